/*
 * Widens table columns to fit their header titles, leaving wider columns and views without a model
 * as they are.
 */
#include "frame/UnitGridWidth.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace twrt {

int ColumnTitleWidth(const QTableView& view, int column) {
  const QHeaderView* h = view.horizontalHeader();
  if (!view.model()) return 0;
  const QString title = view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  // The margin counts on both sides: a 60-pixel title with margin 4 needs 60 + 8 + 2 = 70.
  return h->fontMetrics().horizontalAdvance(title) + 2 * margin + 2;
}

void WidenColumnsToTitles(QTableView& view) {
  if (!view.model()) return;
  for (int c = 0; c < view.model()->columnCount(); ++c)
    view.setColumnWidth(c, std::max(view.columnWidth(c), ColumnTitleWidth(view, c)));
}

}  // namespace twrt
