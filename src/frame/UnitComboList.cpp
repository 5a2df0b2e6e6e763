#include "frame/UnitComboList.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "frame/UnitFormUtility.h"

void twrt::setComboList(QComboBox& box, const TComboList& list) {
  const QSignalBlocker quiet(&box);
  box.clear();
  for (const std::string& s : list.Items) box.addItem(qstr(s));
  box.setCurrentIndex(list.ItemIndex);
}
