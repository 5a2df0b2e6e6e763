/*
 * Checks, through a real main window over a temporary program folder, how the automatic-run window
 * is opened and how a run in progress affects closing the program. Each test triggers the menu
 * action, then sets the run state by hand instead of starting a run. An ordinary close during a
 * run is refused with a message, while a session-end close cancels the run and completes once the
 * state returns to Idle.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>
#include <memory>

#include "app/FormMain.h"
#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/FormAutoHandle.h"
#include "frame/ClassConfig.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

struct AutoHandleActionTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  std::unique_ptr<TempDataModule> data;
  std::unique_ptr<TfrmMain> main;

  void SetUp() override {
    data = std::make_unique<TempDataModule>(home.app());
    main = std::make_unique<TfrmMain>(nullptr, 0);
    main->show();
  }
  void TearDown() override {
    // Goes first because the main window refuses to close while a run is in the Running state.
    if (auto* w = window()) w->SetRunState(TAutoHandleState::Idle);
    if (main) main->close();
    main.reset();
    data.reset();
  }
  // Looks the window up by object name on each call, so it gives null once the window is deleted,
  // where a pointer kept by a test would dangle.
  TfrmAutoHandle* window() const { return main ? main->findChild<TfrmAutoHandle*>("frmAutoHandle") : nullptr; }
  void open() {
    main->Act("actAutoHandleShow")->trigger();
    QApplication::processEvents();
  }
};

}  // namespace

TEST_F(AutoHandleActionTest, TheStartActionOpensTheWindowOnce) {
  EXPECT_TRUE(main->Act("actAutoHandleShow")->isEnabled());
  open();
  TfrmAutoHandle* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(main->mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(main->mdiArea()->subWindowList()[0]->windowTitle(), "自動運転");
  EXPECT_NE(AutoHandleConfig, nullptr);
  open();
  EXPECT_EQ(window(), w);
  EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
}

TEST_F(AutoHandleActionTest, ClosingTheMainWindowDuringARunIsRefused) {
  open();
  TfrmAutoHandle* w = window();
  ASSERT_NE(w, nullptr);
  w->SetRunState(TAutoHandleState::Running);
  EXPECT_FALSE(main->close());
  EXPECT_EQ(dialogs.texts().back(), "自動運転中は画面を閉じられません。「キャンセル」で終了してから閉じてください。");
  // Nothing was saved or freed.
  EXPECT_NE(Config, nullptr);
  EXPECT_EQ(window(), w);
  // A refused close leaves the run going, unlike CloseForShutdown, which requests the cancel.
  EXPECT_FALSE(w->Run()->CancelRequest);
  EXPECT_FALSE(fs::exists(home.appFile("twrt.ini")));
}

TEST_F(AutoHandleActionTest, EndOfTheSessionCancelsTheRunAndClosesWhenItHasEnded) {
  open();
  TfrmAutoHandle* w = window();
  ASSERT_NE(w, nullptr);
  w->SetRunState(TAutoHandleState::Running);
  // Counted before the shutdown so that an equal count afterwards proves it asked the user
  // nothing.
  const std::size_t prompts = dialogs.prompts.size();
  main->CloseForShutdown();
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(w->Run()->CancelRequest);
  EXPECT_EQ(dialogs.prompts.size(), prompts);

  w->SetRunState(TAutoHandleState::Idle);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // Deferred deletions are sent explicitly, since processEvents alone need not carry them out;
  // from here w may no longer be used.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window(), nullptr);
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(Config, nullptr);  // the whole shutdown ran
  EXPECT_TRUE(fs::exists(home.appFile("twrt.ini")));
  EXPECT_TRUE(fs::exists(home.appFile("twrtauto.ini")));
}
