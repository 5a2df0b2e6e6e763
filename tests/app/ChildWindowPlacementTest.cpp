// The working windows inside the main window, opened through its menus: their size when they open (also while
// another one is maximised), the sizes they store, and the two tilings of the Window menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainWithLinks.h"
#include "frame/ClassConfig.h"
#include "frame/UnitChildWindow.h"
#include "support/LayoutCheck.h"

using namespace twrt::test;

namespace {

// A working window: its name, its menu item and the size it opens at without a stored one.
struct Child {
  const char* form;
  const char* item;
  QSize size;
};

const Child kSimulation{"frmBakenSimulation", "mnuBakenSimulation", {1000, 680}};
const Child kHistory{"frmShushiKanri", "mnuShushiKanri", {960, 640}};
// The automatic window has no size of its own: it opens maximised until it has stored one (here one above its
// minimum that the child area of the main window's default size holds).
const Child kAutoHandle{"frmAutoHandle", "mnuAutoHandle", {1000, 660}};

struct Placement : MainWithLinks {
  void SetUp() override {
    MainWithLinks::SetUp();
    // The main window at its default size.
    main->showNormal();
    main->resize(1024, 740);
    QApplication::processEvents();
    // The automatic window opens at a size of its own, not maximised.
    Config->FormAutoHandleWidth = kAutoHandle.size.width();
    Config->FormAutoHandleHeight = kAutoHandle.size.height();
  }
  QMdiSubWindow* Open(const Child& c) {
    QAction* item = main->findChild<QAction*>(c.item);
    EXPECT_NE(item, nullptr) << c.item;
    if (!item) return nullptr;
    item->trigger();
    QApplication::processEvents();
    for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
      if (twrt::ChildForm(sub) && twrt::ChildForm(sub)->objectName() == c.form) return sub;
    ADD_FAILURE() << c.form << " did not open";
    return nullptr;
  }
  static QWidget* Form(QMdiSubWindow* sub) { return twrt::ChildForm(sub); }
  // Whether the window is larger than what its frame shows.
  static bool Scrolls(QMdiSubWindow* sub) {
    const QSize shown = qobject_cast<QScrollArea*>(sub->widget())->viewport()->size();
    return Form(sub)->width() > shown.width() || Form(sub)->height() > shown.height();
  }
  // Closes the window as the user does, with its own close button.
  static void CloseByButton(QMdiSubWindow* sub) {
    auto* close = Form(sub)->findChild<QPushButton*>("btnClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The rows of a grid of the window in sight (-1 when it has no such grid).
  static int Rows(QMdiSubWindow* sub, const char* grid) {
    auto* g = Form(sub)->findChild<QTableView*>(grid);
    EXPECT_NE(g, nullptr) << grid;
    return g ? VisibleRows(*g, g->verticalHeader()->defaultSectionSize()) : -1;
  }
  QSize Stored(const Child& c) const {
    const std::string f = c.form;
    if (f == kSimulation.form) return {Config->FormBakenSimulationWidth, Config->FormBakenSimulationHeight};
    if (f == kHistory.form) return {Config->FormShushiKanriWidth, Config->FormShushiKanriHeight};
    return {Config->FormAutoHandleWidth, Config->FormAutoHandleHeight};
  }
};

TEST_F(Placement, SimulationOpensAtItsDefaultSizeWithEightGridRows) {
  ASSERT_EQ(main->size(), QSize(1024, 740));
  QMdiSubWindow* sub = Open(kSimulation);
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(sub->isMaximized());
  EXPECT_EQ(sub->pos(), QPoint(0, 0));
  // The content has the default size, the frame is around it, and the whole window fits the main window.
  EXPECT_EQ(Form(sub)->size(), kSimulation.size);
  EXPECT_TRUE(main->mdiArea()->viewport()->rect().contains(sub->geometry())) << sub->width() << "x" << sub->height();
  auto* grid = Form(sub)->findChild<QTableView*>("grdSimulation");
  ASSERT_NE(grid, nullptr);
  EXPECT_GE(VisibleRows(*grid, grid->verticalHeader()->defaultSectionSize()), 8);
  auto* view = qobject_cast<QScrollArea*>(sub->widget());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(view->verticalScrollBar()->isVisible());
}

// Tiled windows fill their tiles; none is laid out below its minimum, the one that does not fit scrolls, and a
// window closed while tiled stores no squeezed size.
struct Tiling {
  const char* name;
  const char* item;
  Child first, second;
};

struct TiledWindows : Placement, ::testing::WithParamInterface<Tiling> {};

TEST_P(TiledWindows, KeepTheirMinimumAndScroll) {
  const Tiling& t = GetParam();
  QMdiSubWindow* a = Open(t.first);
  QMdiSubWindow* b = Open(t.second);
  ASSERT_TRUE(a && b);
  main->findChild<QAction*>(t.item)->trigger();
  QApplication::processEvents();

  const QRect area = main->mdiArea()->viewport()->rect();
  EXPECT_FALSE(a->geometry().intersects(b->geometry()));
  EXPECT_EQ(a->geometry().united(b->geometry()), area);
  for (QMdiSubWindow* sub : {a, b}) {
    QWidget* form = Form(sub);
    const std::string name = form->objectName().toStdString();
    EXPECT_TRUE(area.contains(sub->geometry())) << name;
    EXPECT_GE(form->width(), form->minimumSizeHint().width()) << name;
    EXPECT_GE(form->height(), form->minimumSizeHint().height()) << name;
    const std::vector<std::string> faults = LayoutFaults(*form);
    EXPECT_TRUE(faults.empty()) << name << "\n" << Joined(faults);
    // What the tile does not show is reached by scrolling.
    auto* view = qobject_cast<QScrollArea*>(sub->widget());
    ASSERT_NE(view, nullptr) << name;
    if (form->height() > view->viewport()->height()) {
      EXPECT_TRUE(view->verticalScrollBar()->isVisible()) << name;
      EXPECT_EQ(view->verticalScrollBar()->maximum(), form->height() - view->viewport()->height()) << name;
    }
    if (form->width() > view->viewport()->width()) EXPECT_TRUE(view->horizontalScrollBar()->isVisible()) << name;
  }
  // Both tilings squeeze one of these windows below its minimum in the main window's default size.
  EXPECT_TRUE(Scrolls(a) || Scrolls(b));

  const QSize minA = Form(a)->minimumSizeHint(), minB = Form(b)->minimumSizeHint();
  CloseByButton(b);
  CloseByButton(a);
  EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
  for (auto [c, least] : {std::pair{t.first, minA}, std::pair{t.second, minB}}) {
    EXPECT_GE(Stored(c).width(), least.width()) << c.form;
    EXPECT_GE(Stored(c).height(), least.height()) << c.form;
    // The tile is no size of the window's own: it stores the one it had before, and opens at it again.
    EXPECT_EQ(Stored(c), c.size) << c.form;
  }
  for (const Child& c : {t.first, t.second}) {
    QMdiSubWindow* again = Open(c);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Form(again)->size(), c.size) << c.form;
    CloseByButton(again);
  }
}

// A window resized by the user after the tiling stores the size the user gave it.
TEST_F(Placement, WindowResizedAfterTheTilingStoresItsNewSize) {
  QMdiSubWindow* a = Open(kSimulation);
  QMdiSubWindow* b = Open(kHistory);
  ASSERT_TRUE(a && b);
  main->findChild<QAction*>("mnuTileVertical")->trigger();
  QApplication::processEvents();
  const QSize given = Form(b)->minimumSizeHint().expandedTo({700, 600});
  twrt::ResizeChild(*Form(b), given);
  QApplication::processEvents();
  CloseByButton(b);
  EXPECT_EQ(Stored(kHistory), given);
  CloseByButton(a);
  EXPECT_EQ(Stored(kSimulation), kSimulation.size);
}

const Tiling kTilings[] = {
    {"SimulationAndHistoryAboveEachOther", "mnuTileHorizontal", kSimulation, kHistory},
    {"SimulationAndHistorySideBySide", "mnuTileVertical", kSimulation, kHistory},
    {"AutoHandleAndHistoryAboveEachOther", "mnuTileHorizontal", kAutoHandle, kHistory},
    {"HistoryAndAutoHandleSideBySide", "mnuTileVertical", kHistory, kAutoHandle},
};

INSTANTIATE_TEST_SUITE_P(Window, TiledWindows, ::testing::ValuesIn(kTilings),
                         [](const auto& info) { return std::string(info.param.name); });

// A window opened while another one is maximised opens in its own state at its own size, and stores that size.
struct OpenedBeside {
  const char* name;
  Child maximised, opened;
};

struct OpenedWhileMaximised : Placement, ::testing::WithParamInterface<OpenedBeside> {};

TEST_P(OpenedWhileMaximised, KeepsItsOwnSize) {
  const OpenedBeside& p = GetParam();
  QMdiSubWindow* first = Open(p.maximised);
  ASSERT_NE(first, nullptr);
  first->showMaximized();
  QApplication::processEvents();
  QMdiSubWindow* sub = Open(p.opened);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(Form(sub)->minimumSizeHint().expandedTo(p.opened.size), p.opened.size) << "a size below the minimum";
  EXPECT_FALSE(sub->isMaximized());
  EXPECT_EQ(main->mdiArea()->activeSubWindow(), sub);
  EXPECT_EQ(Form(sub)->size(), p.opened.size);
  EXPECT_EQ(sub->pos(), QPoint(0, 0));

  CloseByButton(sub);
  EXPECT_EQ(Stored(p.opened), p.opened.size);
  EXPECT_FALSE(Config->ChildFormMaximize);
  sub = Open(p.opened);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(Form(sub)->size(), p.opened.size);
}

const OpenedBeside kOpenings[] = {
    {"HistoryBesideSimulation", kSimulation, kHistory},
    {"SimulationBesideHistory", kHistory, kSimulation},
    {"HistoryBesideAutoHandle", kAutoHandle, kHistory},
    {"AutoHandleBesideHistory", kHistory, kAutoHandle},
};

INSTANTIATE_TEST_SUITE_P(Window, OpenedWhileMaximised, ::testing::ValuesIn(kOpenings),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that opens maximised comes back to its own size when the user restores it.
TEST_F(Placement, MaximisedWindowRestoresToItsOwnSize) {
  Config->ChildFormMaximize = true;
  for (const Child& c : {kHistory, kSimulation}) {
    QMdiSubWindow* sub = Open(c);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized()) << c.form;
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(Form(sub)->size(), c.size) << c.form;
    CloseByButton(sub);
    EXPECT_EQ(Stored(c), c.size) << c.form;
    EXPECT_FALSE(Config->ChildFormMaximize);
    Config->ChildFormMaximize = true;
  }
}

// On a laptop screen of 1366 x 768: the automatic window opened maximised (it has no size of its own yet) and the
// history tiled with it; the automatic window closed while tiled stores no tile and opens again showing four
// conditions.
TEST_F(Placement, WindowClosedWhileTiledReopensShowingFourConditions) {
  main->resize(1366, 740);
  QApplication::processEvents();
  Config->FormAutoHandleWidth = 0;
  Config->FormAutoHandleHeight = 0;
  QMdiSubWindow* a = Open(kAutoHandle);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->isMaximized());
  ASSERT_NE(Open(kHistory), nullptr);
  main->findChild<QAction*>("mnuTileHorizontal")->trigger();
  QApplication::processEvents();
  const int tile = Form(a)->height();
  const int least = Form(a)->minimumSizeHint().height();
  CloseByButton(a);
  EXPECT_NE(Config->FormAutoHandleHeight, tile);
  EXPECT_GE(Config->FormAutoHandleHeight, least);
  EXPECT_FALSE(Config->ChildFormMaximize);
  a = Open(kAutoHandle);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(Rows(a, "grdList"), 4);
  EXPECT_FALSE(Scrolls(a));
}

// Sizes that an older twrt.ini holds from a tile: the windows open no smaller than what shows four conditions or
// eight result rows.
TEST_F(Placement, SmallStoredSizesStillShowTheirRows) {
  main->resize(1366, 740);
  QApplication::processEvents();
  Config->FormAutoHandleWidth = 1344;
  Config->FormAutoHandleHeight = 406;
  QMdiSubWindow* a = Open(kAutoHandle);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(Rows(a, "grdList"), 4);
  EXPECT_FALSE(Scrolls(a));
  CloseByButton(a);

  Config->FormBakenSimulationWidth = 948;
  Config->FormBakenSimulationHeight = 300;
  QMdiSubWindow* s = Open(kSimulation);
  ASSERT_NE(s, nullptr);
  EXPECT_GE(Form(s)->height(), Form(s)->minimumSizeHint().height());
  EXPECT_GE(Rows(s, "grdSimulation"), 8);
  EXPECT_FALSE(Scrolls(s));
}

// Each window tiled in one of its states and closed there stores the size it had before the tiling, also where
// that size is below its minimum in that state and the window scrolls inside its frame; it opens again at it.
struct TiledClose {
  const char* name;
  Child window, beside;
  QSize given;  // the size the user gives it before the tiling; empty for its default size
  bool detailRanges;  // the history's detail search with every range ticked
  QSize Expected(QWidget& form) const {
    return given.isEmpty() ? window.size : given.expandedTo(form.minimumSizeHint());
  }
};

void PrintTo(const TiledClose& t, std::ostream* os) { *os << t.name; }

struct ClosedWhileTiled : Placement, ::testing::WithParamInterface<TiledClose> {
  static void DetailSearchWithEveryRange(QWidget& form) {
    auto* detail = form.findChild<QRadioButton*>("radKensakuHoho1");
    ASSERT_NE(detail, nullptr);
    QTest::mouseClick(detail, Qt::LeftButton, {}, QPoint(4, detail->height() / 2));
    for (const char* name : {"chkKaisaiYMDRange", "chkKyoriRange", "chkTosuRange"}) {
      auto* box = form.findChild<QCheckBox*>(name);
      ASSERT_NE(box, nullptr) << name;
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
      ASSERT_TRUE(box->isChecked()) << name;
    }
    QApplication::processEvents();
    ASSERT_TRUE(form.findChild<QWidget*>("grpShosaiJoken")->isVisible());
  }
};

TEST_P(ClosedWhileTiled, StoresAndReopensAtTheSizeItHad) {
  const TiledClose& t = GetParam();
  for (const char* tiling : {"mnuTileHorizontal", "mnuTileVertical"}) {
    QMdiSubWindow* beside = Open(t.beside);
    QMdiSubWindow* sub = Open(t.window);
    ASSERT_TRUE(sub && beside) << tiling;
    QWidget* form = Form(sub);
    if (t.detailRanges) {
      DetailSearchWithEveryRange(*form);
      if (HasFatalFailure()) return;
    }
    if (!t.given.isEmpty()) {
      ASSERT_LT(t.given.width(), form->minimumSizeHint().width()) << "a size the window does not scroll at";
      ASSERT_GE(t.given.height(), form->minimumSizeHint().height());
      twrt::ResizeChild(*form, t.given);
      QApplication::processEvents();
      ASSERT_TRUE(Scrolls(sub)) << tiling;
    }
    const QSize expected = t.Expected(*form);
    main->findChild<QAction*>(tiling)->trigger();
    QApplication::processEvents();
    CloseByButton(sub);
    EXPECT_EQ(Stored(t.window), expected) << tiling;
    sub = Open(t.window);
    ASSERT_NE(sub, nullptr) << tiling;
    EXPECT_EQ(Form(sub)->size(), expected) << tiling;
    CloseByButton(sub);
    CloseByButton(beside);
    ASSERT_TRUE(main->mdiArea()->subWindowList().isEmpty()) << tiling;
    // The next tiling starts from the default size again.
    Config->FormShushiKanriWidth = Config->FormShushiKanriHeight = 0;
    Config->FormBakenSimulationWidth = Config->FormBakenSimulationHeight = 0;
    Config->FormAutoHandleWidth = kAutoHandle.size.width();
    Config->FormAutoHandleHeight = kAutoHandle.size.height();
  }
}

const TiledClose kTiledCloses[] = {
    {"HistoryDateSearch", kHistory, kSimulation, {}, false},
    {"HistoryDetailSearchWithEveryRange", kHistory, kSimulation, {}, true},
    {"HistoryDetailSearchNarrowerThanItsInputs", kHistory, kSimulation, {700, 640}, true},
    {"HistoryBesideAutoHandle", kHistory, kAutoHandle, {}, true},
    {"Simulation", kSimulation, kHistory, {}, false},
    {"SimulationNarrowerThanItsMinimum", kSimulation, kHistory, {400, 680}, false},
    {"AutoHandle", kAutoHandle, kHistory, {}, false},
};

INSTANTIATE_TEST_SUITE_P(Window, ClosedWhileTiled, ::testing::ValuesIn(kTiledCloses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
