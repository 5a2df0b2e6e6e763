/*
 * Fills combo boxes from prepared lists and keeps their drop-down wide enough for the longest
 * item, measuring again when the model reports changes.
 */
#include "frame/UnitComboList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalBlocker>
#include <QStyle>

#include "frame/UnitFormUtility.h"

void twrt::setComboList(QComboBox& box, const TComboList& list) {
  // Refilling must not look like a choice by the user, so the box's own signals stay silent; the
  // model's signals still reach the handlers of showItemsWhole.
  const QSignalBlocker quiet(&box);
  box.clear();
  for (const std::string& s : list.Items) box.addItem(qstr(s));
  box.setCurrentIndex(list.ItemIndex);
}

void twrt::showItemsWhole(QComboBox& box) {
  QComboBox* b = &box;
  const auto tip = [b] { b->setToolTip(b->currentText()); };
  const auto fit = [b, tip] {
    QAbstractItemView* list = b->view();
    const int bar = b->count() > b->maxVisibleItems() ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    list->setMinimumWidth(b->count() > 0 ? list->sizeHintForColumn(0) + 2 * list->frameWidth() + bar : 0);
    tip();
  };
  // The connections belong to the model the box has now, so set another model before this call.
  QAbstractItemModel* model = box.model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, b, fit);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, b, fit);
  QObject::connect(model, &QAbstractItemModel::modelReset, b, fit);
  QObject::connect(model, &QAbstractItemModel::dataChanged, b, fit);
  QObject::connect(b, &QComboBox::currentIndexChanged, b, tip);
  fit();
}
