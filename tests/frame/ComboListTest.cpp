// A drop-down box narrower than its items still shows each of them whole: its list is as wide as the widest item,
// also after its items change, and the chosen item's whole text is the box's tip.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include "frame/UnitComboList.h"

namespace {

void ExpectListShowsEveryItemWhole(QComboBox& box) {
  box.showPopup();
  QApplication::processEvents();
  QAbstractItemView* list = box.view();
  ASSERT_TRUE(list->isVisible());
  for (int i = 0; i < box.count(); ++i) {
    const QRect item = list->visualRect(box.model()->index(i, 0));
    const int need = list->fontMetrics().horizontalAdvance(box.itemText(i));
    EXPECT_GE(list->viewport()->width(), need) << box.itemText(i).toStdString();
    EXPECT_GE(item.width(), need) << box.itemText(i).toStdString();
  }
  box.hidePopup();
  QApplication::processEvents();
}

TEST(ComboList, ANarrowBoxListsEveryItemWholeAndTipsTheChosenOne) {
  QWidget window;
  auto* box = new QComboBox(&window);
  box->setFixedWidth(102);
  twrt::showItemsWhole(*box);
  box->addItems({"", QString::fromUtf8("芝"), QString::fromUtf8("ダート")});
  window.show();
  QApplication::processEvents();
  ExpectListShowsEveryItemWhole(*box);
  // Filled again with longer items, as the detailed track names replace the short ones.
  box->clear();
  box->addItems({"", QString::fromUtf8("平地　芝　左回り　内－外回り"), QString::fromUtf8("障害　芝→ダート")});
  ExpectListShowsEveryItemWhole(*box);
  box->setCurrentIndex(1);
  EXPECT_EQ(box->toolTip(), QString::fromUtf8("平地　芝　左回り　内－外回り"));
  box->setItemText(1, QString::fromUtf8("平地　芝　左回り　内－外回り　２周"));
  ExpectListShowsEveryItemWhole(*box);
}

}  // namespace
