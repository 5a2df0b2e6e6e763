// The scrolling panes of the working windows, opened through the main window's menu on a laptop's screen, under
// the mouse wheel: a turn over a list box that has not the focus scrolls the pane and changes no choice; a list
// box the user focused takes the wheel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "frame/ClassConfig.h"
#include "frame/UnitChildWindow.h"
#include "support/Wheel.h"

using namespace twrt::test;

namespace {

struct Pane {
  const char* name;
  const char* item;  // the Start menu item that opens the window
  const char* window;
  const char* pane;  // the pane's object name; nullptr for the view that holds the window in its frame
  QSize frame;       // the window's frame, restored, in a main window of 1024 x 740; empty: as it opens
  void (*prepare)(QWidget&);  // brings the window's lists into use
};

void PrintTo(const Pane& p, std::ostream* os) { *os << p.name; }

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void AsOpened(QWidget&) {}

// The history window's detail search, which enables its lists.
void DetailSearch(QWidget& w) {
  for (QRadioButton* r : w.findChildren<QRadioButton*>())
    if (r->text() == QString::fromUtf8("詳細") && r->parentWidget()->objectName() == "rgrKensakuHoho") {
      QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, r->height() / 2));
      Settle();
      ASSERT_TRUE(r->isChecked());
      return;
    }
  FAIL() << "no detail search";
}

struct WheelOverPanes : MainWithLinks, ::testing::WithParamInterface<Pane> {};

TEST_P(WheelOverPanes, ScrollsThePaneAndChangesNoChoiceOfAListWithoutFocus) {
  const Pane& p = GetParam();
  main->showNormal();
  main->resize(1024, 740);
  Settle();
  main->Item(p.item)->trigger();
  Settle();
  QMdiSubWindow* sub = nullptr;
  for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
    if (twrt::ChildForm(s) && twrt::ChildForm(s)->objectName() == p.window) sub = s;
  ASSERT_NE(sub, nullptr);
  if (!p.frame.isEmpty()) {
    sub->showNormal();
    sub->resize(p.frame);
    Settle();
  }
  QWidget& w = *twrt::ChildForm(sub);
  p.prepare(w);
  Settle();
  auto* pane = p.pane ? w.findChild<QScrollArea*>(p.pane) : qobject_cast<QScrollArea*>(sub->widget());
  ASSERT_NE(pane, nullptr);
  QScrollBar* bar = pane->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "nothing to scroll";

  // Only the lists the pane itself scrolls: not those of a pane inside it.
  std::vector<QComboBox*> lists;
  for (QComboBox* c : pane->widget()->findChildren<QComboBox*>()) {
    QWidget* up = c->parentWidget();
    while (up != pane->widget() && !qobject_cast<QScrollArea*>(up)) up = up->parentWidget();
    if (up == pane->widget() && c->isVisible() && c->isEnabled()) lists.push_back(c);
  }
  ASSERT_FALSE(lists.empty()) << "no list box in the pane";
  auto choices = [&] {
    std::vector<int> v;
    for (const QComboBox* c : lists) v.push_back(c->currentIndex());
    return v;
  };
  const std::vector<int> before = choices();
  for (QComboBox* list : lists) {
    const std::string name = list->objectName().toStdString();
    pane->ensureWidgetVisible(list, 0, 0);
    Settle();
    const int from = bar->value();
    ASSERT_EQ(turnWheel(*list, from < bar->maximum() ? -1 : 1), list) << name;
    EXPECT_NE(bar->value(), from) << name << ": the pane did not scroll";
    EXPECT_EQ(choices(), before) << name;
    EXPECT_NE(QApplication::focusWidget(), list) << name;
  }

  // The user focuses a list: it takes the wheel, the pane stays.
  QComboBox* list = lists.front();
  pane->ensureWidgetVisible(list, 0, 0);
  Settle();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  list->setFocus();
  ASSERT_TRUE(list->hasFocus());
  const int at = bar->value();
  const int chosen = list->currentIndex();
  ASSERT_LT(chosen + 1, list->count());
  turnWheel(*list, -1);
  EXPECT_EQ(list->currentIndex(), chosen + 1);
  EXPECT_EQ(bar->value(), at);
  sub->close();
  Settle();
}

INSTANTIATE_TEST_SUITE_P(
    Window, WheelOverPanes,
    ::testing::Values(
        Pane{"SimulationConditions", "mnuBakenSimulation", "frmBakenSimulation", "scrJoken", QSize(1010, 600), AsOpened},
        Pane{"AutomaticConditions", "mnuAutoHandle", "frmAutoHandle", "scrJoken", QSize(), AsOpened},
        Pane{"HistoryInItsView", "mnuShushiKanri", "frmShushiKanri", nullptr, QSize(700, 400), DetailSearch}),
    [](const ::testing::TestParamInfo<Pane>& i) { return std::string(i.param.name); });

}  // namespace
