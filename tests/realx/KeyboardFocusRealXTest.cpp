// The keyboard's focus under a real window manager, in the windows the main window's menus open: each opens on its
// first control, Tab and Shift+Tab go round it stopping only where a control shows the focus, シミュレーション has
// the focus again once a run and its progress box are over, and the keys of the pages turn the automatic mode's
// settings, a dialog of a window in the MDI area.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormAutoHandle.h"
#include "autovote/FormAutoHandleOption.h"
#include "frame/UnitChildWindow.h"
#include "realx/RealX.h"
#include "support/LayoutCheck.h"
#include "support/TabOrder.h"

using namespace twrt;
using namespace twrt::test;

namespace {

struct KeyboardFocusUnderWindowManager : MainWithLinks {
  void SetUp() override {
    MainWithLinks::SetUp();
    main->showNormal();
    main->setGeometry(kWorkArea.x(), 40, 1024, 700);
    settled(main.get());
  }
  // The window the menu item opens once the window manager has made it active; nullptr when it did not open.
  QWidget* open(const char* item, const char* name) {
    main->Item(item)->trigger();
    QWidget* found = nullptr;
    waitUntil(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) found = w;
          for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (ChildForm(s) && ChildForm(s)->objectName() == name) found = ChildForm(s);
          return found && QApplication::activeWindow() == found->window();
        },
        5000);
    return found;
  }
};

TEST_F(KeyboardFocusUnderWindowManager, EveryWindowOfTheMenusOpensOnItsFirstControlAndStopsOnlyOnControls) {
  struct Case {
    const char* item;
    const char* window;
    const char* first;
  };
  for (const Case& c : {Case{"mnuBakenSimulation", "frmBakenSimulation", "edtYY1"},
                        Case{"mnuShushiKanri", "frmShushiKanri", "edtYY1"},
                        Case{"mnuJVImport", "frmJVLink", "rgrShoriKubun0"},
                        Case{"mnuNVImport", "frmNVLink", "rgrShoriKubun0"}}) {
    SCOPED_TRACE(c.window);
    QWidget* w = open(c.item, c.window);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(waitUntil([&] { return NameOf(QApplication::focusWidget()) == c.first; }, 2000))
        << "the focus is on " << NameOf(QApplication::focusWidget());
    if (auto* amount = w->findChild<QLineEdit*>("edtHaibunKingaku")) amount->setText("100");
    const std::vector<std::string> faults = TabRoundFaults(*w, *w->findChild<QWidget*>(c.first));
    EXPECT_TRUE(faults.empty()) << Joined(faults);
    ChildOuter(w)->close();
    settled(main.get());
  }
  // The automatic window cannot be open beside the simulation window.
  QWidget* w = open("mnuAutoHandle", "frmAutoHandle");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(waitUntil([&] { return NameOf(QApplication::focusWidget()) == "cboKaisaibi"; }, 2000))
      << "the focus is on " << NameOf(QApplication::focusWidget());
  const std::vector<std::string> faults = TabRoundFaults(*w, *w->findChild<QWidget*>("cboKaisaibi"));
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST_F(KeyboardFocusUnderWindowManager, AfterASimulationTheFocusIsBackOnItsButton) {
  QWidget* w = open("mnuBakenSimulation", "frmBakenSimulation");
  ASSERT_NE(w, nullptr);
  for (const char* list : {"cboKakeshiki", "cboTanshoRitsuKeisan"}) w->findChild<QComboBox*>(list)->setCurrentIndex(0);
  w->findChild<QLineEdit*>("edtHaibunKingaku")->setText("100");
  auto* button = w->findChild<QPushButton*>("btnSimulate");
  ASSERT_TRUE(button && button->isEnabled());
  button->setFocus(Qt::TabFocusReason);
  dialogs.prompts.clear();
  QTest::keyClick(button, Qt::Key_Space);
  // The run went through its progress box to its end: no race in the empty database.
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"該当するレースがありません"});
  EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == button; }, 5000))
      << "the focus is on " << NameOf(QApplication::focusWidget()) << " in "
      << NameOf(QApplication::activeWindow()) << "; " << Joined(dialogs.texts());
}

TEST_F(KeyboardFocusUnderWindowManager, ThePageKeysTurnTheAutomaticSettings) {
  auto* w = static_cast<TfrmAutoHandle*>(open("mnuAutoHandle", "frmAutoHandle"));
  ASSERT_NE(w, nullptr);
  QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
  // As the window's 設定 makes it, shown without its own event loop.
  TfrmAutoHandleOption dialog(w->Run()->AutoConfig, {}, w);
  dialog.show();
  settled(&dialog);
  const std::vector<std::string> faults = PageKeyFaults(dialog, *dialog.pgcOption, *dialog.btnOK);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  EXPECT_EQ(main->mdiArea()->activeSubWindow(), active);
}

}  // namespace
