#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "platform/ChoiceBox.h"
#include "support/LayoutCheck.h"
#include "support/PurchasesToCheck.h"
#include "support/ScriptedDialogs.h"
#include "support/TabOrder.h"

using namespace twrt;

namespace {

// A frame as a window manager puts it around a dialog: a title bar and thin borders.
constexpr QMargins kFrame{4, 32, 4, 4};
const QRect kLaptop(0, 0, 1366, 736);

ChoiceList purchases(std::size_t n) { return test::PurchasesToCheck(n); }

struct Shown {
  ChoiceList list;
  std::unique_ptr<QDialog> d;
  QTableWidget* table = nullptr;
  explicit Shown(std::size_t n, const QRect& area = kLaptop) : list(purchases(n)) {
    d = NewChoiceList(nullptr, MsgType::Warning, list, area);
    d->show();
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
    table = d->findChild<QTableWidget*>("tblChoices");
  }
  QPushButton* button(const char* name) const { return d->findChild<QPushButton*>(name); }
  // Tab until `w` has the focus: whether it was reached.
  bool tabTo(QWidget* w) const {
    for (int n = 0; n < 20 && QApplication::focusWidget() != w; ++n)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.get(), Qt::Key_Tab);
    return QApplication::focusWidget() == w;
  }
  // Whether the control lies wholly within the dialog.
  bool inside(const QWidget* w) const { return d->rect().contains(QRect(w->mapTo(d.get(), QPoint()), w->size())); }
};

}  // namespace

// Sixty purchases on a laptop's available area: the dialog and its frame lie within it, nothing is cut, OK is
// in view, the table scrolls to the last record and to the whole of its 221-character file name.
TEST(ChoiceList, SixtyItemsStayWithinTheAvailableAreaOfALaptop) {
  Shown s(60);
  // Placed by its frame's corner, and small enough for a frame around it.
  EXPECT_TRUE(kLaptop.contains(s.d->frameGeometry()));
  EXPECT_TRUE(QRect(QPoint(), kLaptop.size()).contains(QRect(QPoint(), s.d->size().grownBy(kFrame))))
      << s.d->width() << "x" << s.d->height();
  const std::vector<std::string> faults = test::LayoutFaults(*s.d);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
  const std::vector<std::string> hidden = test::OutOfSight(*s.d, *s.d);
  EXPECT_TRUE(hidden.empty()) << test::Joined(hidden);
  for (const char* name : {"btnOK", "btnSelectAll", "btnSet0", "btnSet1", "btnSet2"}) {
    ASSERT_NE(s.button(name), nullptr) << name;
    EXPECT_TRUE(s.button(name)->isVisible()) << name;
    EXPECT_TRUE(s.inside(s.button(name))) << name;
  }
  ASSERT_NE(s.table, nullptr);
  EXPECT_EQ(s.table->rowCount(), 60);
  EXPECT_GT(s.table->verticalScrollBar()->maximum(), 0);  // it scrolls rather than grows
  EXPECT_TRUE(s.inside(s.table));
  QTableWidgetItem* last = s.table->item(59, 6);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text().size(), QString::fromStdString(s.list.items[59][5]).size());
  s.table->scrollToItem(last);
  QApplication::processEvents();
  const QRect cell = s.table->visualItemRect(last);
  EXPECT_TRUE(s.table->viewport()->rect().intersects(cell));
  EXPECT_GE(s.table->columnWidth(6), s.table->fontMetrics().horizontalAdvance(last->text()));
  // The whole file name also in the detail of the current record.
  s.table->setCurrentCell(59, 0);
  EXPECT_NE(s.d->findChild<QPlainTextEdit*>("edtDetail")->toPlainText().toStdString().find(s.list.items[59][5]),
            std::string::npos);
  // Every record starts at the fallback.
  for (int r = 0; r < 60; ++r) EXPECT_EQ(s.table->item(r, 0)->text().toStdString(), "あとで確認する") << r;
}

// A few records: the dialog is no taller than they need, and as wide as their fields within the area.
TEST(ChoiceList, AFewItemsGiveASmallDialog) {
  Shown s(2);
  EXPECT_LT(s.d->height(), 600);
  EXPECT_EQ(s.table->verticalScrollBar()->maximum(), 0);
  const std::vector<std::string> faults = test::LayoutFaults(*s.d);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

// By keyboard alone: rows chosen with Shift and the arrows get a choice from its button, reached by Tab; the rows
// not chosen keep the fallback; OK, reached by Tab, accepts.
TEST(ChoiceList, ChoicesAreGivenToSeveralRowsByKeyboard) {
  Shown s(5);
  ASSERT_EQ(QApplication::focusWidget(), s.table);
  QTest::keyClick(s.table, Qt::Key_Down);
  QTest::keyClick(s.table, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(s.table, Qt::Key_Down, Qt::ShiftModifier);  // rows 2 to 4
  ASSERT_TRUE(s.tabTo(s.button("btnSet1")));
  QTest::keyClick(s.button("btnSet1"), Qt::Key_Space);
  ASSERT_TRUE(s.tabTo(s.button("btnOK")));
  QTest::keyClick(s.button("btnOK"), Qt::Key_Return);
  EXPECT_EQ(s.d->result(), QDialog::Accepted);
  EXPECT_EQ(ChoiceListAnswer(*s.d, s.list), (std::vector<std::size_t>{2, 1, 1, 1, 2}));
}

// The table keeps the keys of every grid of the program: Tab and Shift+Tab leave it for the detail and OK, the
// arrow keys move within it; Tab goes round the dialog.
TEST(ChoiceList, TabLeavesTheTableAndGoesRoundTheDialog) {
  Shown s(5);
  std::vector<std::string> faults =
      test::GridKeyFaults(*s.table, *s.button("btnOK"), *s.d->findChild<QWidget*>("edtDetail"));
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
  faults = test::TabRoundFaults(*s.d, *s.table);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

// By mouse: a row clicked gets a choice, all rows at once through すべて選択, and OK accepts; Esc gives every row
// the fallback whatever was set.
TEST(ChoiceList, ChoicesByMouseAndEscGivesTheFallback) {
  {
    Shown s(4);
    QTest::mouseClick(s.button("btnSelectAll"), Qt::LeftButton);
    QTest::mouseClick(s.button("btnSet1"), Qt::LeftButton);
    const QRect row = s.table->visualItemRect(s.table->item(2, 1));
    QTest::mouseClick(s.table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(s.button("btnSet0"), Qt::LeftButton);
    EXPECT_EQ(s.table->item(2, 0)->text().toStdString(), "送信どおり購入された");
    QTest::mouseClick(s.button("btnOK"), Qt::LeftButton);
    EXPECT_EQ(ChoiceListAnswer(*s.d, s.list), (std::vector<std::size_t>{1, 1, 0, 1}));
  }
  {
    Shown s(3);
    QTest::mouseClick(s.button("btnSelectAll"), Qt::LeftButton);
    QTest::mouseClick(s.button("btnSet0"), Qt::LeftButton);
    QTest::keyClick(s.table, Qt::Key_Escape);
    EXPECT_EQ(s.d->result(), QDialog::Rejected);
    EXPECT_EQ(ChoiceListAnswer(*s.d, s.list), (std::vector<std::size_t>(3, 2)));
  }
}

// The test double answers a list from its script, or leaves every item at its fallback and counts it unanswered.
TEST(ChoiceList, TheTestDoubleAnswersFromItsScript) {
  test::ScriptedDialogs d;
  const ChoiceList list = purchases(3);
  d.answerChoiceList({0, 1});
  EXPECT_EQ(dialogs().chooseEach(MsgType::Warning, list), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(d.unanswered, 0);
  EXPECT_EQ(dialogs().chooseEach(MsgType::Warning, list), (std::vector<std::size_t>(3, 2)));
  EXPECT_EQ(d.unanswered, 1);
  ASSERT_EQ(d.choiceListPrompts.size(), 2u);
  EXPECT_EQ(d.choiceListPrompts[0].list.items, list.items);
}
