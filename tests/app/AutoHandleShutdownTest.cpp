// The power-off at the end of an automatic run: the program is closed as the user would close it first, and
// the power control is asked once, only with the option on and never after a cancel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/MainWithLinks.h"
#include "app/FormMain.h"
#include "frame/ClassConfig.h"
#include "autovote/FormAutoHandle.h"
#include "datalink/FormNVLink.h"
#include "frame/ClassErrorLog.h"
#include "support/RecordingPower.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

struct AutoHandleShutdownTest : MainWithLinks {
  TfrmAutoHandle* window() const { return main ? main->findChild<TfrmAutoHandle*>("frmAutoHandle") : nullptr; }

  // A run whose end condition holds at its next tick, with a local login open.
  TfrmAutoHandle* endingRun(bool shutdown) {
    EnsureNVLinkForm(main.get());
    EXPECT_EQ(frmNVLink->RakutenLoginCurrent(), 0);
    Config->RakutenLoggedIn = 1;
    main->Act("actAutoHandleShow")->trigger();
    QApplication::processEvents();
    TfrmAutoHandle* w = window();
    if (!w) return nullptr;
    TAutoHandleRun& run = *w->Run();
    run.AutoConfig.Shutdown = shutdown;
    run.AutoConfig.MailEnabled = false;
    run.RunMode = AutoRunMode::Live;
    run.StopFlag = false;
    run.KonyuKingakuJogen = twrt::Yen{1000};
    run.KonyuKingakuGokei = twrt::Yen{1000};
    run.LastTekichuHantei = clock.now();
    w->SetRunState(TAutoHandleState::Running);
    w->timAuto->start();
    return w;
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

TEST_F(AutoHandleShutdownTest, TheProgramClosesBeforeThePowerGoesOff) {
  bool savedFirst = false;
  recordedPower().onPowerOff = [&] {
    savedFirst = fs::exists(home.appFile("twrtauto.ini")) && fs::exists(home.appFile("twrt.ini")) &&
                 calls().ends_with("logout();") && Config == nullptr;
  };
  TfrmAutoHandle* w = endingRun(true);
  ASSERT_NE(w, nullptr);
  w->timAutoTimer();
  EXPECT_TRUE(w->Run()->StopFlag);
  EXPECT_FALSE(w->timAuto->isActive());
  EXPECT_EQ(recordedPower().calls, 0);  // after the tick, once the window is no longer in use
  settle();
  EXPECT_EQ(recordedPower().calls, 1);
  EXPECT_TRUE(savedFirst);
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(window(), nullptr);
}

TEST_F(AutoHandleShutdownTest, NoPowerOffWithTheOptionOffOrAfterACancel) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    TfrmAutoHandle* w = endingRun(cancel);
    ASSERT_NE(w, nullptr);
    if (cancel) w->btnCancel->click();
    w->timAutoTimer();
    settle();
    EXPECT_TRUE(w->Run()->StopFlag);
    EXPECT_EQ(w->RunState(), TAutoHandleState::Idle);
    EXPECT_EQ(recordedPower().calls, 0);
    EXPECT_TRUE(main->isVisible());
  }
}

TEST_F(AutoHandleShutdownTest, ATickThatThrowsIsLoggedAndTheTimerGoesOn) {
  TfrmAutoHandle* w = endingRun(false);
  ASSERT_NE(w, nullptr);
  w->Run()->KonyuKingakuJogen = twrt::Yen{0};
  w->OnTimer = [] { throw std::runtime_error("tick broke"); };
  w->timAutoTimer();
  EXPECT_TRUE(w->timAuto->isActive());
  EXPECT_EQ(w->RunState(), TAutoHandleState::Running);
  EXPECT_NE(ErrorLog->lines().back().find("tick broke"), std::string::npos);
  // Once the run has stopped the timer stays off.
  w->Run()->StopFlag = true;
  w->timAutoTimer();
  EXPECT_FALSE(w->timAuto->isActive());
  w->SetRunState(TAutoHandleState::Idle);
}
