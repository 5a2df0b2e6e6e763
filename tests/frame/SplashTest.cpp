/*
 * Follows the splash window from construction to its own deletion. It closes only when two
 * conditions hold, in whichever order they arrive: start-up has been reported finished and the
 * minimum display time is over. Closing enables the main window again, emits splashClosed once and
 * leaves the deletion to the event loop, so the tests hold the splash in a QPointer that turns
 * null. The timer is either left to run with a short interval or replaced by a direct call of
 * timSplashTimer(). Centring arithmetic and hiding behind message boxes are checked as well.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "frame/FormAbout.h"
#include "frame/FormSplash.h"
#include "frame/UnitFormUtility.h"
#include "support/ScriptedDialogs.h"

namespace {

struct SplashTest : ::testing::Test {
  QWidget main;
  void SetUp() override {
    main.setEnabled(false);  // start-up disables the main window first
    main.show();
  }
  // The label must exist, as the result of findChild is used directly.
  static QString text(TfrmSplash* s, const char* name) { return s->findChild<QLabel*>(name)->text(); }
};

}  // namespace

TEST(CentreOffset, HalfTheDifferenceRoundedDown) {
  struct Case {
    int outer, inner, offset;
  } cases[] = {{1024, 360, 332}, {1025, 360, 332}, {360, 360, 0}, {361, 360, 0},
               {300, 360, -30},  {299, 360, -31},  {0, 1, -1},    {0, 0, 0}};
  // Odd differences round towards minus infinity: 1025 - 360 = 665 gives 332, and 299 - 360 = -61
  // gives -31. Plain integer division would cut the second to -30.
  for (const auto& c : cases) EXPECT_EQ(twrt::centreOffset(c.outer, c.inner), c.offset) << c.outer << " " << c.inner;
  // (101 - 20) / 2 gives 40 and (51 - 10) / 2 gives 20; both are added to the outer rectangle's
  // own origin.
  EXPECT_EQ(twrt::centredOrigin(QRect(10, 20, 101, 51), QSize(20, 10)), QPoint(10 + 40, 20 + 20));
}

TEST_F(SplashTest, CreatedCentredWithItsParts) {
  QPointer<TfrmSplash> s = new TfrmSplash(&main);
  EXPECT_EQ(s->objectName(), "frmSplash");
  EXPECT_EQ(s->size(), QSize(360, 246));
  EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
  QRect screen = s->screen()->geometry();
  // The screen's left and top are included because a screen need not start at 0,0 on a desktop
  // with several.
  EXPECT_EQ(s->pos(), QPoint(screen.left() + twrt::centreOffset(screen.width(), 360),
                             screen.top() + twrt::centreOffset(screen.height(), 246)));
  ASSERT_NE(s->findChild<QLabel*>("imgSplash"), nullptr);
  EXPECT_FALSE(s->findChild<QLabel*>("imgSplash")->pixmap().isNull());
  QLabel* version = s->findChild<QLabel*>("lblVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version->font().bold());
  EXPECT_NE(s->findChild<QLabel*>("lblUserName"), nullptr);
  EXPECT_NE(s->findChild<QLabel*>("lblEdition"), nullptr);
  QTimer* t = s->findChild<QTimer*>("timSplash");
  ASSERT_NE(t, nullptr);
  // The minimum time in milliseconds when the constructor gets no second argument.
  EXPECT_EQ(t->interval(), 2000);
  EXPECT_FALSE(t->isActive());  // off until SetInfo
  // The splash was never closed, so it has not released itself and must be freed here.
  delete s;
}

TEST_F(SplashTest, SetInfoFillsTheLabelsAndStartsTheTimer) {
  QPointer<TfrmSplash> s = new TfrmSplash(&main);
  s->SetInfo("利用者", "Edition", "Ver.9");
  EXPECT_EQ(text(s, "lblUserName"), "利用者");
  EXPECT_EQ(text(s, "lblEdition"), "Edition");
  EXPECT_EQ(text(s, "lblVersion"), "Ver.9");
  EXPECT_TRUE(s->findChild<QTimer*>("timSplash")->isActive());
  delete s;
}

TEST_F(SplashTest, StartShowsEmptyTextsAndTheVersion) {
  QPointer<TfrmSplash> s = TfrmSplash::Start(&main);
  ASSERT_FALSE(s.isNull());
  EXPECT_TRUE(s->isVisible());
  EXPECT_EQ(text(s, "lblUserName"), "");
  EXPECT_EQ(text(s, "lblEdition"), "");
  EXPECT_EQ(text(s, "lblVersion"), "Ver.2.0.0");
  EXPECT_EQ(std::string(kVersionText), "Ver.2.0.0");
  EXPECT_TRUE(s->findChild<QTimer*>("timSplash")->isActive());
  EXPECT_FALSE(main.isEnabled());
  delete s;
}

TEST_F(SplashTest, QuickStartupWaitsForTheMinimumTime) {
  QPointer<TfrmSplash> s = TfrmSplash::Start(&main, 150);
  // Attached in time: the 150 ms timer can fire only once the event loop runs, which happens
  // further down.
  QSignalSpy closed(s.data(), &TfrmSplash::splashClosed);
  s->StartupFinished();  // start-up was faster than the minimum time
  EXPECT_TRUE(s->StartupDone());
  EXPECT_FALSE(s->MinimumTimeOver());
  EXPECT_TRUE(s->isVisible());
  EXPECT_FALSE(main.isEnabled());
  EXPECT_EQ(closed.count(), 0);
  // Runs the event loop until the timer has fired; 3000 ms is a limit for slow machines, not a
  // fixed wait.
  QTRY_VERIFY_WITH_TIMEOUT(main.isEnabled(), 3000);
  EXPECT_EQ(closed.count(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 3000);  // the splash releases itself
}

TEST_F(SplashTest, SlowStartupClosesAsSoonAsItIsDone) {
  QPointer<TfrmSplash> s = TfrmSplash::Start(&main, 20);
  QSignalSpy closed(s.data(), &TfrmSplash::splashClosed);
  QTRY_VERIFY_WITH_TIMEOUT(s->MinimumTimeOver(), 3000);
  // The minimum time is over but start-up goes on: the splash stays and the main window stays disabled.
  QTest::qWait(30);
  ASSERT_FALSE(s.isNull());
  EXPECT_TRUE(s->isVisible());
  EXPECT_FALSE(main.isEnabled());
  EXPECT_EQ(closed.count(), 0);
  s->StartupFinished();
  // With the minimum time already over, closing happens inside StartupFinished(). The object is
  // still there for the next checks because its deletion waits for the event loop.
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(closed.count(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 3000);
}

TEST_F(SplashTest, ClosesOnceOnly) {
  // SetInfo is not called, so the timer stays off and the test plays its tick by hand.
  QPointer<TfrmSplash> s = new TfrmSplash(&main, 10);
  QSignalSpy closed(s.data(), &TfrmSplash::splashClosed);
  s->timSplashTimer();
  EXPECT_TRUE(s->MinimumTimeOver());
  EXPECT_FALSE(main.isEnabled());
  s->StartupFinished();
  // These extra calls reach a splash that is closed but not yet deleted; they must not emit the
  // signal again.
  s->TryClose();
  s->StartupFinished();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(main.isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 3000);
}

TEST_F(SplashTest, WithoutMainWindowItStillCloses) {
  // With a null main window there is nothing to enable, and closing must cope with that. Here the
  // tick arrives after start-up has finished.
  QPointer<TfrmSplash> s = new TfrmSplash(nullptr, 10);
  s->show();
  s->StartupFinished();
  s->timSplashTimer();
  EXPECT_FALSE(s->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 3000);
}

TEST_F(SplashTest, StepsAsideWhileABoxIsUp) {
  // Notes at the start of every box whether the splash is in view.
  struct Seeing : twrt::test::ScriptedDialogs {
    QPointer<TfrmSplash> splash;
    std::vector<bool> inView;
    twrt::MsgResult message(twrt::MsgType t, const std::string& x, twrt::MsgButtons b, const std::string& c) override {
      inView.push_back(splash && splash->isVisible());
      // Only the first box raises another; at the nested call the list already holds two entries,
      // which ends the recursion.
      if (inView.size() == 1) twrt::dialogs().message(t, "nested", b, c);  // a box raised from a box
      return ScriptedDialogs::message(t, x, b, c);
    }
  } dialogs;
  // StartupFinished() is never called, so the splash can leave the view only because of the boxes.
  QPointer<TfrmSplash> s = TfrmSplash::Start(&main, 10000);
  dialogs.splash = s;
  ASSERT_TRUE(s->isVisible());
  twrt::dialogs().message(twrt::MsgType::Error, "box");
  EXPECT_EQ(dialogs.inView, (std::vector<bool>{false, false}));
  EXPECT_TRUE(s->isVisible());  // back once the boxes are gone
  dialogs.splash = nullptr;
  delete s;
}
