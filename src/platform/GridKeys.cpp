#include "platform/GridKeys.h"

#include <QAbstractItemView>

namespace twrt {

void TabLeavesGrid(QAbstractItemView& grid) {
  // A table moves from cell to cell by Tab unless told otherwise, and then never gives the focus up.
  grid.setTabKeyNavigation(false);
}

}  // namespace twrt
