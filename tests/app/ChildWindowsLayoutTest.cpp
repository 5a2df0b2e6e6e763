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
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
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

}  // namespace
