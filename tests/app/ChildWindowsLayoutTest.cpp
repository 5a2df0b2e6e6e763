// The three working windows as a user meets them: opened through the main window's menu at its default size
// (restored and maximised), each child restored and maximised, in the states that change its layout. No two
// controls overlap, every text fits, and every button, edit and check box lies in the visible part of the
// child area or in a scroll area; the tilings of the Window menu put no child below its minimum size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "autovote/FormAutoHandle.h"
#include "frame/ClassConfig.h"
#include "frame/UnitChildWindow.h"
#include "support/LayoutCheck.h"
#include "support/ScriptedDialogs.h"

using namespace twrt::test;

namespace {

// What a test case does to the window once it is open.
using Step = std::function<void(QWidget&)>;

struct Case {
  const char* name;
  const char* item;  // the Start menu item that opens it
  const char* window;
  Step state;
  bool mainMaximised;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << (c.mainMaximised ? " in a maximised" : " in a restored") << " main window"; }

QString Q(const char* s) { return QString::fromUtf8(s); }

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Clicks every visible, unticked "範囲指定" box until none is left (ticking one may show another).
void TickEveryRange(QWidget& w) {
  for (bool more = true; more;) {
    more = false;
    for (QCheckBox* b : w.findChildren<QCheckBox*>()) {
      if (b->text() != Q("範囲指定") || !b->isVisible() || !b->isEnabled() || b->isChecked()) continue;
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
      Settle();
      EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
      more = b->isChecked();
    }
  }
}

void ChooseArea(QWidget& w, const char* area) {
  auto* c = w.findChild<QComboBox*>("cboTohyoArea");
  ASSERT_NE(c, nullptr);
  const int i = c->findText(Q(area));
  ASSERT_GE(i, 0) << area;
  c->setCurrentIndex(i);
  Settle();
}

void ClickButton(QWidget& w, const char* name) {
  auto* b = w.findChild<QAbstractButton*>(name);
  ASSERT_NE(b, nullptr) << name;
  QTest::mouseClick(b, Qt::LeftButton);
  Settle();
}

// The history window's detail search.
void DetailSearch(QWidget& w) {
  for (QRadioButton* r : w.findChildren<QRadioButton*>())
    if (r->text() == Q("詳細") && r->parentWidget()->objectName() == "rgrKensakuHoho") {
      QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, r->height() / 2));
      Settle();
      ASSERT_TRUE(r->isChecked());
      return;
    }
  FAIL() << "no detail search";
}

const Step kAsOpened = [](QWidget&) {};
const Step kRanges = [](QWidget& w) { TickEveryRange(w); };
const Step kLocal = [](QWidget& w) { ChooseArea(w, "地方"); };
const Step kLocalRanges = [](QWidget& w) {
  ChooseArea(w, "地方");
  TickEveryRange(w);
};
const Step kInputsHidden = [](QWidget& w) { ClickButton(w, "btnHideJokenArea"); };
const Step kRunLocked = [](QWidget& w) {
  auto* a = qobject_cast<TfrmAutoHandle*>(&w);
  ASSERT_NE(a, nullptr);
  a->SetRunState(TAutoHandleState::Running);
  Settle();
};
const Step kSimulationLocked = [](QWidget& w) {
  auto* a = qobject_cast<TfrmAutoHandle*>(&w);
  ASSERT_NE(a, nullptr);
  a->SetRunState(TAutoHandleState::Simulating);
  Settle();
};
const Step kDetailRanges = [](QWidget& w) {
  DetailSearch(w);
  TickEveryRange(w);
};
// The detail search with the track chosen among the detailed names, the widest one shown, and every range ticked.
const Step kTrackDetailRanges = [](QWidget& w) {
  DetailSearch(w);
  auto* detail = w.findChild<QCheckBox*>("chkTrackDetail");
  ASSERT_NE(detail, nullptr);
  QTest::mouseClick(detail, Qt::LeftButton, {}, QPoint(4, detail->height() / 2));
  Settle();
  ASSERT_TRUE(detail->isChecked());
  auto* track = w.findChild<QComboBox*>("cboTrack");
  ASSERT_NE(track, nullptr);
  ASSERT_GT(track->count(), 4) << "no detailed track names";
  int widest = 0;
  for (int i = 1; i < track->count(); ++i)
    if (track->fontMetrics().horizontalAdvance(track->itemText(i)) >
        track->fontMetrics().horizontalAdvance(track->itemText(widest)))
      widest = i;
  track->setCurrentIndex(widest);
  Settle();
  TickEveryRange(w);
};

std::vector<Case> Cases() {
  struct Shape {
    const char* name;
    const char* item;
    const char* window;
    Step state;
  };
  const Shape shapes[] = {
      {"Simulation", "mnuBakenSimulation", "frmBakenSimulation", kAsOpened},
      {"SimulationRanges", "mnuBakenSimulation", "frmBakenSimulation", kRanges},
      {"SimulationLocalRanges", "mnuBakenSimulation", "frmBakenSimulation", kLocalRanges},
      {"AutoHandle", "mnuAutoHandle", "frmAutoHandle", kAsOpened},
      {"AutoHandleRanges", "mnuAutoHandle", "frmAutoHandle", kRanges},
      {"AutoHandleLocal", "mnuAutoHandle", "frmAutoHandle", kLocal},
      {"AutoHandleLocalRanges", "mnuAutoHandle", "frmAutoHandle", kLocalRanges},
      {"AutoHandleInputsHidden", "mnuAutoHandle", "frmAutoHandle", kInputsHidden},
      {"AutoHandleInputsShownAgain", "mnuAutoHandle", "frmAutoHandle", [](QWidget& w) {
         ClickButton(w, "btnHideJokenArea");
         ClickButton(w, "btnHideJokenArea");
       }},
      {"AutoHandleRunning", "mnuAutoHandle", "frmAutoHandle", kRunLocked},
      {"AutoHandleAdjustingRunning", "mnuAutoHandle", "frmAutoHandle", [](QWidget& w) {
         // The adjustment indicator beside the run's indicator in the status bar.
         Config->TanshoRitsuChoseiOption = 1;
         Config->TanshoRitsuGensanKeisu = 5000;
         auto* a = qobject_cast<TfrmAutoHandle*>(&w);
         ASSERT_NE(a, nullptr);
         a->ShowChoseiIndicator();
         kRunLocked(w);
       }},
      {"AutoHandleSimulating", "mnuAutoHandle", "frmAutoHandle", kSimulationLocked},
      {"ShushiKanri", "mnuShushiKanri", "frmShushiKanri", kAsOpened},
      {"ShushiKanriRange", "mnuShushiKanri", "frmShushiKanri", kRanges},
      {"ShushiKanriDetail", "mnuShushiKanri", "frmShushiKanri", kDetailRanges},
      {"ShushiKanriTrackDetail", "mnuShushiKanri", "frmShushiKanri", kTrackDetailRanges},
      {"ShushiKanriDetailLocal", "mnuShushiKanri", "frmShushiKanri", [](QWidget& w) {
         DetailSearch(w);
         ChooseArea(w, "地方");
       }},
  };
  std::vector<Case> out;
  for (bool maximised : {false, true})
    for (const Shape& s : shapes)
      out.push_back({s.name, s.item, s.window, s.state, maximised});
  return out;
}

struct ChildWindows : MainWithLinks {
  // The main window restored at its default size, or maximised on the screen.
  void PlaceMain(bool maximised) {
    if (maximised) {
      main->showMaximized();
    } else {
      main->showNormal();
      main->resize(Config->FormMainWidth, Config->FormMainHeight);
    }
    Settle();
  }
  QMdiSubWindow* Open(const char* item, const char* window) {
    QAction* a = main->Item(item);
    EXPECT_NE(a, nullptr) << item;
    if (!a) return nullptr;
    a->trigger();
    Settle();
    for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
      if (twrt::ChildForm(sub) && twrt::ChildForm(sub)->objectName() == window) return sub;
    ADD_FAILURE() << window << " not opened";
    return nullptr;
  }
  QWidget& Area() const { return *main->mdiArea()->viewport(); }
};

struct ChildWindowLayout : ChildWindows, ::testing::WithParamInterface<Case> {};

// The faults of the child on every page of its tabs: its own layout and what lies out of sight.
std::vector<std::string> Faults(QMdiSubWindow& sub, const QWidget& area) {
  QWidget& w = *twrt::ChildForm(&sub);
  std::vector<std::string> faults = LayoutFaults(w);
  for (std::string& f : OutOfSight(w, area)) faults.push_back(f);
  for (QTabWidget* tabs : w.findChildren<QTabWidget*>()) {
    if (!tabs->isVisible()) continue;
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (i == was || !tabs->isTabVisible(i)) continue;
      tabs->setCurrentIndex(i);
      Settle();
      const std::string page = tabs->tabText(i).toStdString() + ": ";
      for (std::string& f : LayoutFaults(*tabs->widget(i))) faults.push_back(page + f);
      for (std::string& f : OutOfSight(w, area)) faults.push_back(page + f);
    }
    tabs->setCurrentIndex(was);
    Settle();
  }
  return faults;
}

std::string Where(const QMdiSubWindow& sub, const QWidget& area) {
  return std::string(sub.isMaximized() ? "maximised" : "restored") + " child " + std::to_string(sub.width()) + "x" +
         std::to_string(sub.height()) + " in an area of " + std::to_string(area.width()) + "x" +
         std::to_string(area.height());
}

TEST_P(ChildWindowLayout, EveryControlIsInSightAndFits) {
  const Case& c = GetParam();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->geometry().contains(QRect(0, 0, Config->FormMainWidth, Config->FormMainHeight)))
      << "the test screen is smaller than the main window";
  PlaceMain(c.mainMaximised);
  if (!c.mainMaximised) {
    ASSERT_EQ(main->size(), QSize(Config->FormMainWidth, Config->FormMainHeight));
  }
  QMdiSubWindow* sub = Open(c.item, c.window);
  ASSERT_NE(sub, nullptr);
  c.state(*twrt::ChildForm(sub));
  // As it opened, then in the other state of the child frame.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      if (sub->isMaximized())
        sub->showNormal();
      else
        sub->showMaximized();
      Settle();
    }
    const std::vector<std::string> faults = Faults(*sub, Area());
    EXPECT_TRUE(faults.empty()) << c.name << ", " << Where(*sub, Area()) << "\n" << Joined(faults);
    // Maximised, the window fits the child area: nothing of it, the button row included, is scrolled out of view.
    if (auto* view = qobject_cast<QScrollArea*>(sub->widget()); view && sub->isMaximized()) {
      EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << Where(*sub, Area());
      EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << Where(*sub, Area());
    }
    // The condition list shows at least four conditions.
    if (auto* grid = twrt::ChildForm(sub)->findChild<QTableView*>("grdList"); grid && grid->isVisible()) {
      EXPECT_GE(VisibleRows(*grid, grid->verticalHeader()->defaultSectionSize()), 4) << Where(*sub, Area());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ChildWindowLayout, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(info.param.name) + (info.param.mainMaximised ? "InMaximisedMain" : "InRestoredMain");
});

// Switching the voting place between JRA and local changes the inputs beside it, never the panes below them.
TEST_F(ChildWindows, AutomaticPanesStayPutWhenTheAreaChanges) {
  PlaceMain(false);
  QMdiSubWindow* sub = Open("mnuAutoHandle", "frmAutoHandle");
  ASSERT_NE(sub, nullptr);
  QWidget& w = *twrt::ChildForm(sub);
  auto place = [&](const char* name) {
    auto* p = w.findChild<QWidget*>(name);
    return p ? QRect(p->mapTo(&w, QPoint(0, 0)), p->size()) : QRect();
  };
  const char* panes[] = {"pnlMain", "pnlShuryoJoken", "pnlButtom"};
  std::vector<QRect> before;
  for (const char* p : panes) before.push_back(place(p));
  for (const char* area : {"地方", "中央", "地方"}) {
    ChooseArea(w, area);
    for (std::size_t i = 0; i < std::size(panes); ++i)
      EXPECT_EQ(place(panes[i]), before[i]) << panes[i] << " after " << area;
  }
}

// The two tilings of the Window menu with the windows that can be open together.
TEST_F(ChildWindows, TilingsKeepEveryChildAtItsMinimumSize) {
  PlaceMain(false);
  for (const char* first : {"mnuBakenSimulation", "mnuAutoHandle"}) {
    main->mdiArea()->closeAllSubWindows();
    Settle();
    ASSERT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    Open(first, first == std::string("mnuAutoHandle") ? "frmAutoHandle" : "frmBakenSimulation");
    Open("mnuShushiKanri", "frmShushiKanri");
    ASSERT_EQ(main->mdiArea()->subWindowList().size(), 2);
    for (const char* tiling : {"mnuTileHorizontal", "mnuTileVertical"}) {
      QAction* a = main->Item(tiling);
      ASSERT_NE(a, nullptr) << tiling;
      a->trigger();
      Settle();
      for (QMdiSubWindow* sub : main->mdiArea()->subWindowList()) {
        const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
        EXPECT_GE(sub->width(), least.width()) << tiling << " " << twrt::ChildForm(sub)->objectName().toStdString();
        EXPECT_GE(sub->height(), least.height()) << tiling << " " << twrt::ChildForm(sub)->objectName().toStdString();
        const QSize inner = twrt::ChildForm(sub)->minimumSizeHint().expandedTo(twrt::ChildForm(sub)->minimumSize());
        EXPECT_GE(twrt::ChildForm(sub)->width(), inner.width()) << tiling << " " << twrt::ChildForm(sub)->objectName().toStdString();
        EXPECT_GE(twrt::ChildForm(sub)->height(), inner.height())
            << tiling << " " << twrt::ChildForm(sub)->objectName().toStdString();
      }
    }
  }
}

// Whether the control lies wholly in the visible part of the scroll area around it.
bool InView(const QWidget& control, const QScrollArea& view) {
  const QRect at(control.mapTo(view.viewport(), QPoint(0, 0)), control.size());
  return view.viewport()->rect().contains(at);
}

// The history at its default size with the detail search open: four detail lines and 閉じる in sight without
// scrolling, in the main window's default size and on a laptop of 1366 x 768.
TEST_F(ChildWindows, HistoryDetailSearchFitsItsDefaultSize) {
  for (QSize size : {QSize(1024, 740), QSize(1366, 740)}) {
    main->showNormal();
    main->resize(size);
    Settle();
    QMdiSubWindow* sub = Open("mnuShushiKanri", "frmShushiKanri");
    ASSERT_NE(sub, nullptr);
    QWidget& w = *twrt::ChildForm(sub);
    EXPECT_EQ(w.size(), QSize(960, 640));
    DetailSearch(w);
    auto* detail = w.findChild<QTableView*>("grdDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_GE(VisibleRows(*detail, detail->verticalHeader()->defaultSectionSize()), 4) << Where(*sub, Area());
    auto* view = qobject_cast<QScrollArea*>(sub->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << Where(*sub, Area());
    auto* close = w.findChild<QPushButton*>("btnClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(InView(*close, *view)) << Where(*sub, Area());
    sub->close();
    Settle();
  }
}

// The history at its default size in every state of its search inputs, every range ticked included: nothing of it
// scrolls either way, 閉じる and the bet-type box lie whole in sight, no caption is cut, and the ranges take no
// line from the detail grid.
TEST_F(ChildWindows, HistoryFitsItsDefaultSizeInEveryStateOfItsInputs) {
  struct State {
    const char* name;
    bool detail;
    Step step;
  };
  const State states[] = {
      {"date search", false, kAsOpened},
      {"date search over a range", false, kRanges},
      {"detail search", true, [](QWidget& w) { DetailSearch(w); }},
      {"detail search with every range", true, kDetailRanges},
      {"detail search by a detailed track with every range", true, kTrackDetailRanges},
  };
  for (QSize size : {QSize(1024, 740), QSize(1366, 740)}) {
    main->showNormal();
    main->resize(size);
    Settle();
    int detailRows = -1;
    for (const State& s : states) {
      const std::string where = std::string(s.name) + " in a main window " + std::to_string(size.width()) + "x" +
                                std::to_string(size.height());
      QMdiSubWindow* sub = Open("mnuShushiKanri", "frmShushiKanri");
      ASSERT_NE(sub, nullptr) << where;
      QWidget& w = *twrt::ChildForm(sub);
      s.step(w);
      auto* view = qobject_cast<QScrollArea*>(sub->widget());
      ASSERT_NE(view, nullptr) << where;
      EXPECT_EQ(w.size(), QSize(960, 640)) << where << ", needs " << w.minimumSizeHint().width() << "x"
                                           << w.minimumSizeHint().height();
      EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << where;
      EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << where;
      const std::vector<std::string> faults = LayoutFaults(w);
      EXPECT_TRUE(faults.empty()) << where << "\n" << Joined(faults);
      for (const char* name : {"btnClose", "rgrKakeshiki", "grpShosaiJoken", "btnKensaku"}) {
        auto* c = w.findChild<QWidget*>(name);
        ASSERT_NE(c, nullptr) << name;
        if (!s.detail && std::string(name) != "btnClose" && std::string(name) != "btnKensaku") {
          EXPECT_FALSE(c->isVisible()) << name << ", " << where;
          continue;
        }
        EXPECT_TRUE(c->isVisible()) << name << ", " << where;
        EXPECT_TRUE(InView(*c, *view)) << name << ", " << where;
      }
      if (s.detail) {
        auto* detail = w.findChild<QTableView*>("grdDetail");
        ASSERT_NE(detail, nullptr);
        const int rows = VisibleRows(*detail, detail->verticalHeader()->defaultSectionSize());
        EXPECT_GE(rows, 4) << where;
        if (detailRows < 0) detailRows = rows;
        EXPECT_EQ(rows, detailRows) << where;
      }
      sub->close();
      Settle();
    }
  }
}

// With the toolbar on, its buttons show their whole captions and a restored window stays inside the smaller child
// area: made smaller, scrolling what does not fit, and keeping its own size for the next opening.
TEST_F(ChildWindows, ToolbarKeepsRestoredWindowsInReach) {
  Config->MainToolBarVisible = true;
  main->ApplyMainLayout();
  PlaceMain(false);
  for (const char* name : {"btnBakenSimulation", "btnShushiKanri", "btnAutoHandle"}) {
    auto* b = main->findChild<QToolButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->isVisible()) << name;
    EXPECT_GE(b->width(), std::max(144, b->sizeHint().width())) << name;
  }
  Config->FormAutoHandleWidth = 1000;
  Config->FormAutoHandleHeight = 660;
  struct Opened {
    const char* item;
    const char* window;
    QSize own;
  };
  for (const Opened& o : {Opened{"mnuBakenSimulation", "frmBakenSimulation", {1000, 680}},
                          Opened{"mnuShushiKanri", "frmShushiKanri", {960, 640}},
                          Opened{"mnuAutoHandle", "frmAutoHandle", {1000, 660}}}) {
    QMdiSubWindow* sub = Open(o.item, o.window);
    ASSERT_NE(sub, nullptr);
    QWidget& w = *twrt::ChildForm(sub);
    EXPECT_FALSE(sub->isMaximized()) << o.window;
    EXPECT_TRUE(Area().rect().contains(sub->geometry())) << o.window << ", " << Where(*sub, Area());
    const std::vector<std::string> faults = Faults(*sub, Area());
    EXPECT_TRUE(faults.empty()) << o.window << ", " << Where(*sub, Area()) << "\n" << Joined(faults);
    auto* view = qobject_cast<QScrollArea*>(sub->widget());
    ASSERT_NE(view, nullptr);
    if (w.height() > view->viewport()->height()) {
      EXPECT_TRUE(view->verticalScrollBar()->isVisible()) << o.window;
      EXPECT_EQ(view->verticalScrollBar()->maximum(), w.height() - view->viewport()->height()) << o.window;
    }
    if (std::string(o.window) == "frmAutoHandle") {
      // The automatic window gives way within its minimum: its start button and status bar are in sight.
      for (const char* name : {"btnStart", "stbStatusBar"}) {
        auto* c = w.findChild<QWidget*>(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(InView(*c, *view)) << name << ", " << Where(*sub, Area());
      }
      // Without the toolbar it comes back to its own size.
      Config->MainToolBarVisible = false;
      main->ApplyMainLayout();
      Settle();
      EXPECT_EQ(w.size(), o.own);
      Config->MainToolBarVisible = true;
      main->ApplyMainLayout();
      Settle();
    }
    sub->close();
    Settle();
    const QSize stored = std::string(o.window) == "frmBakenSimulation"
                             ? QSize(Config->FormBakenSimulationWidth, Config->FormBakenSimulationHeight)
                         : std::string(o.window) == "frmShushiKanri"
                             ? QSize(Config->FormShushiKanriWidth, Config->FormShushiKanriHeight)
                             : QSize(Config->FormAutoHandleWidth, Config->FormAutoHandleHeight);
    EXPECT_EQ(stored, o.own) << o.window;
  }
}

// A warning that focuses an input scrolls it into view: the expected value of the automatic window's inputs
// scrolled to their end, and the year of the history scrolled out of its tile.
TEST_F(ChildWindows, WarningsScrollTheFocusedInputIntoView) {
  PlaceMain(false);
  QMdiSubWindow* sub = Open("mnuAutoHandle", "frmAutoHandle");
  ASSERT_NE(sub, nullptr);
  QWidget& w = *twrt::ChildForm(sub);
  auto* inputs = w.findChild<QScrollArea*>("scrJoken");
  auto* splitter = w.findChild<QSplitter*>("splitter");
  ASSERT_TRUE(inputs && splitter);
  // The user gives the list most of the room: the inputs scroll in a low pane.
  QList<int> sizes = splitter->sizes();
  ASSERT_EQ(sizes.size(), 3);
  const int low = inputs->minimumSizeHint().height() + 40;
  sizes[1] += sizes[0] - low;
  sizes[0] = low;
  splitter->setSizes(sizes);
  Settle();
  ASSERT_GT(inputs->verticalScrollBar()->maximum(), 0) << "the inputs fit: nothing to scroll";
  w.findChild<QComboBox*>("cboKakeshiki")->setCurrentIndex(0);
  w.findChild<QComboBox*>("cboPatNo")->setCurrentIndex(0);
  w.findChild<QLineEdit*>("edtHaibunKingaku")->setText("100");
  auto* kitaichi = w.findChild<QLineEdit*>("edtKitaichi1");
  ASSERT_NE(kitaichi, nullptr);
  kitaichi->clear();
  inputs->verticalScrollBar()->setValue(inputs->verticalScrollBar()->maximum());
  Settle();
  ASSERT_FALSE(InView(*kitaichi, *inputs));
  ClickButton(w, "btnNew");
  const std::vector<std::string> texts = dialogs.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "期待値の指定は必須です");
  EXPECT_EQ(w.focusWidget(), kitaichi);
  EXPECT_TRUE(InView(*kitaichi, *inputs));
  sub->close();
  Settle();

  // Tiled with the simulation, the history scrolls in its tile.
  Open("mnuBakenSimulation", "frmBakenSimulation");
  sub = Open("mnuShushiKanri", "frmShushiKanri");
  ASSERT_NE(sub, nullptr);
  main->Item("mnuTileHorizontal")->trigger();
  Settle();
  QWidget& h = *twrt::ChildForm(sub);
  auto* view = qobject_cast<QScrollArea*>(sub->widget());
  ASSERT_NE(view, nullptr);
  ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << Where(*sub, Area());
  auto* year = h.findChild<QLineEdit*>("edtYY1");
  ASSERT_NE(year, nullptr);
  year->setText("0");
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  Settle();
  ASSERT_FALSE(InView(*year, *view));
  ClickButton(h, "btnKensaku");
  EXPECT_EQ(dialogs.texts().back(), "年を正しく指定して下さい");
  EXPECT_EQ(h.focusWidget(), year);
  EXPECT_TRUE(InView(*year, *view));
}

// On a taller screen (1280 x 1024 with a desktop panel) the inputs of the automatic window take what they need and
// no more, and the condition list takes the rest, also when the main window grows with the window open.
TEST_F(ChildWindows, TallerScreenGivesTheSpareHeightToTheList) {
  auto check = [this](QMdiSubWindow& sub, const char* when) {
    QWidget& w = *twrt::ChildForm(&sub);
    auto* inputs = w.findChild<QScrollArea*>("scrJoken");
    auto* joken = w.findChild<QWidget*>("pnlJoken");
    auto* grid = w.findChild<QTableView*>("grdList");
    ASSERT_TRUE(inputs && joken && grid);
    // Every input in sight, no empty room below them.
    EXPECT_EQ(inputs->verticalScrollBar()->maximum(), 0) << when << ", " << Where(sub, Area());
    EXPECT_EQ(inputs->viewport()->height(), joken->sizeHint().height()) << when << ", " << Where(sub, Area());
    EXPECT_GT(VisibleRows(*grid, grid->verticalHeader()->defaultSectionSize()), 4) << when << ", " << Where(sub, Area());
  };
  main->showNormal();
  main->resize(1280, 990);
  Settle();
  QMdiSubWindow* sub = Open("mnuAutoHandle", "frmAutoHandle");
  ASSERT_NE(sub, nullptr);
  check(*sub, "opened");
  sub->close();
  Settle();

  main->resize(1024, 740);
  Settle();
  sub = Open("mnuAutoHandle", "frmAutoHandle");
  ASSERT_NE(sub, nullptr);
  main->resize(1280, 990);
  Settle();
  QTest::qWait(20);
  check(*sub, "grown");
}

// The simulation with the toolbar on a laptop of 1366 x 768 with a desktop panel (the main window restored or
// maximised in its 736 lines, title bar included): at its default size its buttons and status bar are in sight
// without scrolling; the conditions scroll in their own pane.
TEST_F(ChildWindows, SimulationButtonsInSightWithTheToolbar) {
  // Where the window has the room (the main window's default size without the toolbar), the conditions show whole.
  PlaceMain(false);
  {
    QMdiSubWindow* sub = Open("mnuBakenSimulation", "frmBakenSimulation");
    ASSERT_NE(sub, nullptr);
    auto* conditions = twrt::ChildForm(sub)->findChild<QScrollArea*>("scrJoken");
    ASSERT_NE(conditions, nullptr);
    EXPECT_EQ(conditions->verticalScrollBar()->maximum(), 0) << Where(*sub, Area());
    EXPECT_FALSE(conditions->horizontalScrollBar()->isVisible()) << Where(*sub, Area());
    sub->close();
    Settle();
  }
  Config->MainToolBarVisible = true;
  main->ApplyMainLayout();
  for (QSize size : {QSize(1024, 700), QSize(1366, 700)}) {
    main->showNormal();
    main->resize(size);
    Settle();
    QMdiSubWindow* sub = Open("mnuBakenSimulation", "frmBakenSimulation");
    ASSERT_NE(sub, nullptr);
    QWidget& w = *twrt::ChildForm(sub);
    auto* view = qobject_cast<QScrollArea*>(sub->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Area().rect().contains(sub->geometry())) << Where(*sub, Area());
    EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << Where(*sub, Area());
    for (const char* name : {"btnSimulate", "btnSaveJoken", "btnLoadJoken", "btnClearJoken", "btnClose", "stbStatusBar"}) {
      auto* c = w.findChild<QWidget*>(name);
      ASSERT_NE(c, nullptr) << name;
      EXPECT_TRUE(InView(*c, *view)) << name << ", " << Where(*sub, Area());
    }
    auto* conditions = w.findChild<QScrollArea*>("scrJoken");
    ASSERT_NE(conditions, nullptr);
    EXPECT_GT(conditions->verticalScrollBar()->maximum(), 0) << "the conditions fit: nothing shows the fault";
    auto* grid = w.findChild<QTableView*>("grdSimulation");
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(VisibleRows(*grid, grid->verticalHeader()->defaultSectionSize()), 8) << Where(*sub, Area());
    const std::vector<std::string> faults = Faults(*sub, Area());
    EXPECT_TRUE(faults.empty()) << Where(*sub, Area()) << "\n" << Joined(faults);
    // The warning of an empty condition scrolls its input into view in the pane.
    conditions->verticalScrollBar()->setValue(conditions->verticalScrollBar()->maximum());
    Settle();
    const std::size_t warned = dialogs.texts().size();
    ClickButton(w, "btnSimulate");
    EXPECT_EQ(dialogs.texts().size(), warned + 1);
    QWidget* focused = w.focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(conditions->widget()->isAncestorOf(focused)) << focused->objectName().toStdString();
    EXPECT_TRUE(InView(*focused, *conditions)) << focused->objectName().toStdString();
    sub->close();
    Settle();
    EXPECT_EQ(QSize(Config->FormBakenSimulationWidth, Config->FormBakenSimulationHeight), QSize(1000, 680));
  }
}

// The automatic window after its first, maximised opening, restored in a main window of a 1366-wide laptop screen:
// wide enough for its conditions without scrolling them sideways.
TEST_F(ChildWindows, AutomaticWindowRestoredShowsItsConditionsWithoutScrollingSideways) {
  for (QSize size : {QSize(1366, 736), QSize(1366, 600)}) {
    SCOPED_TRACE(std::to_string(size.height()));
    main->showNormal();
    main->resize(size);
    Settle();
    Config->FormAutoHandleWidth = Config->FormAutoHandleHeight = 0;
    Config->ChildFormMaximize = false;
    QMdiSubWindow* sub = Open("mnuAutoHandle", "frmAutoHandle");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->isMaximized());
    sub->showNormal();
    Settle();
    QWidget& w = *twrt::ChildForm(sub);
    auto* inputs = w.findChild<QScrollArea*>("scrJoken");
    ASSERT_NE(inputs, nullptr);
    EXPECT_TRUE(Area().rect().contains(sub->geometry())) << Where(*sub, Area());
    EXPECT_EQ(inputs->horizontalScrollBar()->maximum(), 0) << Where(*sub, Area());
    for (const char* name : {"grpKingakuHaibun", "cboPatNo", "btnClear", "btnNew", "btnUpdate"}) {
      auto* c = w.findChild<QWidget*>(name);
      if (!c || !c->isVisibleTo(&w)) continue;
      // Within the inputs' viewport, or, outside the scrolled inputs, within their pane.
      const QWidget& within = inputs->isAncestorOf(c) ? *inputs->viewport() : static_cast<const QWidget&>(*inputs);
      const QRect seen(c->mapTo(&w, QPoint(0, 0)), c->size());
      EXPECT_LE(seen.right(), within.mapTo(&w, QPoint(within.width(), 0)).x()) << name << ", " << Where(*sub, Area());
    }
    sub->close();
    Settle();
  }
}

// Opened from the menu, the automatic window shows the buttons that store a condition whole, wherever its inputs
// end: where the window has the room the inputs show whole above them, and where it has not, the inputs' pane ends
// below a whole row of them, so that no control of theirs is cut in half.
TEST_F(ChildWindows, AutomaticConditionButtonsInSightWhenOpened) {
  struct Opening {
    const char* name;
    QSize main;  // the restored main window's size; empty: maximised
    int shuryoJoken = 0;  // the stored height of the end conditions
    bool room = false;    // the inputs fit without scrolling
  };
  const Opening openings[] = {
      {"main window at its default size", QSize(Config->FormMainWidth, Config->FormMainHeight)},
      {"main window maximised", QSize()},
      {"laptop of 1366 x 768 with a desktop panel", QSize(1366, 736)},
      {"end conditions stored at their highest", QSize(Config->FormMainWidth, Config->FormMainHeight), 360},
      {"taller screen", QSize(1280, 990), 0, true},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.name);
    if (o.main.isEmpty()) {
      PlaceMain(true);
    } else {
      main->showNormal();
      main->resize(o.main);
      Settle();
    }
    Config->FormAutoHandlePnlShuryoJokenHeight = o.shuryoJoken;
    QMdiSubWindow* sub = Open("mnuAutoHandle", "frmAutoHandle");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->isMaximized());
    QWidget& w = *twrt::ChildForm(sub);
    auto* inputs = w.findChild<QScrollArea*>("scrJoken");
    ASSERT_NE(inputs, nullptr);
    for (const char* name : {"btnClear", "btnNew", "btnUpdate"}) {
      auto* b = w.findChild<QPushButton*>(name);
      ASSERT_NE(b, nullptr) << name;
      EXPECT_TRUE(WhollyInSight(*b, Area())) << name << ", " << Where(*sub, Area());
    }
    const std::vector<std::string> cut = CutByViewport(*inputs);
    EXPECT_TRUE(cut.empty()) << Where(*sub, Area()) << "\n" << Joined(cut);
    EXPECT_EQ(inputs->verticalScrollBar()->maximum() == 0, o.room) << Where(*sub, Area());
    sub->close();
    Settle();
  }
}

}  // namespace
