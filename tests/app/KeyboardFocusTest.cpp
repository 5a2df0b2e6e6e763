// The keyboard's focus in the windows the main window's menus open, at the main window's default size: each opens
// with its focus on its first control, Tab and Shift+Tab go round it stopping only where a control shows the focus,
// a control reached by Tab in a scrolled pane is brought into sight, and the keys of the pages turn them wherever
// the focus is, also in a dialog of a window in the MDI area.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormAutoHandle.h"
#include "autovote/FormAutoHandleOption.h"
#include "frame/UnitChildWindow.h"
#include "support/LayoutCheck.h"
#include "support/TabOrder.h"

using namespace twrt::test;

namespace {

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct KeyboardFocus : MainWithLinks {
  void SetUp() override {
    MainWithLinks::SetUp();
    main->showNormal();
    main->resize(1024, 740);
    Settle();
    Activate(*main);  // the user picks the menu item in it
  }
  // The window the menu item opens: the working window inside its frame, or an import window of its own.
  QWidget* open(const char* item, const char* window) {
    main->Item(item)->trigger();
    Settle();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == window && w->isVisible()) return w;
    for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
      if (twrt::ChildForm(s) && twrt::ChildForm(s)->objectName() == window) return twrt::ChildForm(s);
    return nullptr;
  }
};

// ---------------------------------------------------------------------------------------------
// Opening and going round

struct Opened {
  const char* name;
  const char* item;
  const char* window;
  const char* first;  // the control the window opens on
  void (*prepare)(QWidget&);
};

void PrintTo(const Opened& o, std::ostream* os) { *os << o.name; }

void AsOpened(QWidget&) {}
// An amount, without which the simulation's amount edit keeps the focus when it is left.
void WithAmount(QWidget& w) { w.findChild<QLineEdit*>("edtHaibunKingaku")->setText("100"); }

struct WindowsOpenedByTheMenus : KeyboardFocus, ::testing::WithParamInterface<Opened> {};

TEST_P(WindowsOpenedByTheMenus, OpenOnTheirFirstControlAndStopOnlyWhereTheFocusShows) {
  const Opened& o = GetParam();
  QWidget* w = open(o.item, o.window);
  ASSERT_NE(w, nullptr);
  // The control the window gives the focus while it is active.
  EXPECT_EQ(NameOf(w->window()->focusWidget()), o.first);
  o.prepare(*w);
  auto* first = w->findChild<QWidget*>(o.first);
  ASSERT_NE(first, nullptr);
  const std::vector<std::string> faults = TabRoundFaults(*w, *first);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowsOpenedByTheMenus,
    ::testing::Values(Opened{"Simulation", "mnuBakenSimulation", "frmBakenSimulation", "edtYY1", WithAmount},
                      Opened{"History", "mnuShushiKanri", "frmShushiKanri", "edtYY1", AsOpened},
                      Opened{"Automatic", "mnuAutoHandle", "frmAutoHandle", "cboKaisaibi", AsOpened},
                      Opened{"JRAImport", "mnuJVImport", "frmJVLink", "rgrShoriKubun0", AsOpened},
                      Opened{"LocalImport", "mnuNVImport", "frmNVLink", "rgrShoriKubun0", AsOpened}),
    [](const ::testing::TestParamInfo<Opened>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Tab into a scrolled pane

struct IntoPane {
  const char* name;
  const char* item;
  const char* window;
  QSize frame;       // the window's frame, restored; empty: as it opens
  const char* pane;  // nullptr: the view that holds the window in its frame
  bool atTop;        // the pane scrolled to its top (else to its end) before the key
  const char* from;
  bool forward;
  const char* to;
};

void PrintTo(const IntoPane& c, std::ostream* os) { *os << c.name; }

struct TabIntoAScrolledPane : KeyboardFocus, ::testing::WithParamInterface<IntoPane> {};

TEST_P(TabIntoAScrolledPane, BringsTheControlIntoSight) {
  const IntoPane& c = GetParam();
  QWidget* w = open(c.item, c.window);
  ASSERT_NE(w, nullptr);
  QMdiSubWindow* sub = twrt::ChildFrame(w);
  ASSERT_NE(sub, nullptr);
  if (!c.frame.isEmpty()) {
    sub->showNormal();
    sub->resize(c.frame);
    Settle();
  }
  auto* pane = c.pane ? w->findChild<QScrollArea*>(c.pane) : qobject_cast<QScrollArea*>(sub->widget());
  ASSERT_NE(pane, nullptr);
  QScrollBar* bar = pane->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "nothing to scroll";
  auto* from = w->findChild<QWidget*>(c.from);
  auto* to = w->findChild<QWidget*>(c.to);
  ASSERT_TRUE(from && to);
  Activate(*w);
  from->setFocus(Qt::OtherFocusReason);
  bar->setValue(c.atTop ? 0 : bar->maximum());
  Settle();
  ASSERT_FALSE(WhollyInSight(*to, *pane->viewport())) << c.to << " is in sight already";
  EXPECT_EQ(NameOf(PressTab(c.forward)), c.to);
  Settle();
  EXPECT_TRUE(WhollyInSight(*to, *main->mdiArea()->viewport())) << c.to << " out of sight";
}

INSTANTIATE_TEST_SUITE_P(
    Window, TabIntoAScrolledPane,
    ::testing::Values(IntoPane{"AutomaticConditionsFromBelow", "mnuAutoHandle", "frmAutoHandle", QSize(1010, 600), "scrJoken",
                               true, "btnClear", false, "cboPatNo"},
                      IntoPane{"AutomaticConditionsFromAbove", "mnuAutoHandle", "frmAutoHandle", QSize(1010, 600), "scrJoken",
                               false, "btnHideJokenArea", true, "cboTohyoArea"},
                      IntoPane{"SimulationConditionsFromBelow", "mnuBakenSimulation", "frmBakenSimulation",
                               QSize(1010, 480), "scrJoken", true, "grdSimulation", false, "cboTanshoRitsuKeisan"},
                      IntoPane{"HistoryInItsViewRound", "mnuShushiKanri", "frmShushiKanri", QSize(700, 400), nullptr,
                               true, "edtYY1", false, "btnClose"}),
    [](const ::testing::TestParamInfo<IntoPane>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// The keys of the pages

TEST_F(KeyboardFocus, ThePageKeysTurnTheAutomaticSettingsWhileAnotherWindowIsOpen) {
  ASSERT_NE(open("mnuShushiKanri", "frmShushiKanri"), nullptr);
  auto* w = static_cast<TfrmAutoHandle*>(open("mnuAutoHandle", "frmAutoHandle"));
  ASSERT_NE(w, nullptr);
  QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
  ASSERT_EQ(twrt::ChildForm(active), w);
  // As the window's 設定 makes it, shown without its own event loop.
  TfrmAutoHandleOption dialog(w->Run()->AutoConfig, {}, w);
  dialog.show();
  const std::vector<std::string> faults = PageKeyFaults(dialog, *dialog.pgcOption, *dialog.btnOK);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  EXPECT_EQ(main->mdiArea()->activeSubWindow(), active);
}

TEST_F(KeyboardFocus, ThePageKeysTurnTheImportWindow) {
  QWidget* w = open("mnuJVImport", "frmJVLink");
  ASSERT_NE(w, nullptr);
  auto* pages = w->findChild<QTabWidget*>("pagJVImport");
  ASSERT_NE(pages, nullptr);
  const std::vector<std::string> faults = PageKeyFaults(*w, *pages, *w->findChild<QWidget*>("btnClose"));
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

}  // namespace
