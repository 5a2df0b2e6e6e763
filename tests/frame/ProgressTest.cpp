/*
 * Drives the progress box through real Qt widgets. Tests call ShowProgress, SetMaxCount, StepBy or
 * close, then read the child widgets, the cancel flag or the stored rectangle. The cursor tests
 * read the application-wide override cursor, which outlives a single box, so it has to be reset
 * between tests. Most of them move the pointer and call the timer handler directly; one waits for
 * the real timer.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "frame/FormProgress.h"
#include "platform/Dialogs.h"

namespace {

// The box is a child of main, so Qt deletes it when main goes. The raw pointers are borrowed from
// that tree and are never freed here.
struct ProgressTest : ::testing::Test {
  QWidget main;
  TfrmProgress* box = nullptr;
  QLabel* lblMsg = nullptr;
  QProgressBar* bar = nullptr;
  QPushButton* cancel = nullptr;
  QTimer* timer = nullptr;

  void SetUp() override {
    // The main window gets its geometry and is shown before the box exists, because the centring
    // test measures the box against it.
    main.setGeometry(100, 80, 800, 600);
    main.show();
    box = new TfrmProgress(&main);
    lblMsg = box->findChild<QLabel*>("lblMsg");
    bar = box->findChild<QProgressBar*>("prbProgressBar");
    cancel = box->findChild<QPushButton*>("btnCancel");
    timer = box->findChild<QTimer*>("timProgress");
    // A fatal failure in SetUp skips the test body, so tests can use these pointers without
    // checking them again.
    ASSERT_TRUE(lblMsg && bar && cancel && timer);
  }
  void TearDown() override { twrt::resetCursor(); }
};

}  // namespace

TEST_F(ProgressTest, LooksAsDesigned) {
  EXPECT_EQ(box->objectName(), "frmProgress");
  EXPECT_EQ(box->windowTitle(), "処理中");
  EXPECT_TRUE(box->windowFlags() & Qt::Tool);
  EXPECT_EQ(box->parentWidget(), &main);
  EXPECT_EQ(lblMsg->text(), "しばらくお待ち下さい");
  EXPECT_TRUE(lblMsg->font().bold());
  EXPECT_TRUE(lblMsg->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(cancel->text(), "キャンセル");
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_FALSE(timer->isActive());
  EXPECT_FALSE(box->isVisible());
}

TEST_F(ProgressTest, LayoutFollowsBarAndCancel) {
  // One box serves all rows, so each row also tests the change from the row before. The message
  // sits at 52 only when it stands alone; a bar or a button moves it up to 28. The timer follows
  // the cancel button and ignores the bar.
  struct Case {
    bool withBar, withCancel;
    int msgTop;
    bool timerOn;
  };
  const Case cases[] = {
      {false, false, 52, false}, {true, false, 28, false},  {false, true, 28, true},
      {true, true, 28, true},    {false, false, 52, false},  // back again: the timer started before stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.withBar << " cancel " << c.withCancel);
    box->ShowProgress("読込中です", c.withBar, c.withCancel);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(lblMsg->text(), "読込中です");
    EXPECT_EQ(lblMsg->y(), c.msgTop);
    EXPECT_EQ(bar->isVisible(), c.withBar);
    EXPECT_EQ(cancel->isVisible(), c.withCancel);
    EXPECT_EQ(timer->isActive(), c.timerOn);
  }
}

TEST_F(ProgressTest, ShowResetsTheBar) {
  box->ShowProgress("a", true, false);
  box->SetMaxCount(10);
  box->StepBy(7);
  EXPECT_EQ(bar->value(), 7);
  // A second showing resets the position from 7 to 0 but keeps the maximum of 10.
  box->ShowProgress("b", true, false);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->maximum(), 10);
}

TEST_F(ProgressTest, CountAndSteps) {
  box->ShowProgress("件数", false, true);
  EXPECT_FALSE(bar->isVisible());
  // Setting a count reveals the bar even though the box was shown without one.
  box->SetMaxCount(10);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 10);
  EXPECT_EQ(bar->value(), 0);
  box->StepBy(3);
  box->StepBy(3);
  EXPECT_EQ(bar->value(), 6);
  // 6 + 100 must end at 10. QProgressBar ignores values outside its range, so passing 106 straight
  // on would leave 6; the step has to be clamped.
  box->StepBy(100);
  EXPECT_EQ(bar->value(), 10);
  box->SetMaxCount(4);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->maximum(), 4);
}

TEST_F(ProgressTest, CancelFlagLastsUntilTheNextShowing) {
  box->ShowProgress("一回目", true, true);
  EXPECT_FALSE(box->IsCancelled());
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(box->IsCancelled());
  EXPECT_TRUE(box->isVisible());  // the box stays until its caller closes it
  EXPECT_TRUE(box->IsCancelled());
  // Closing keeps the flag, so a caller may close first and ask afterwards. Only the next
  // ShowProgress clears it.
  box->close();
  EXPECT_TRUE(box->IsCancelled());
  box->ShowProgress("二回目", true, true);
  EXPECT_FALSE(box->IsCancelled());
}

TEST_F(ProgressTest, CentredOnTheMainWindowAndRectStored) {
  box->ShowProgress("位置", false, false);
  QRect f = box->frameGeometry();
  QRect m = main.frameGeometry();
  // One pixel of tolerance, since centres are whole numbers and an even and an odd size cannot
  // share one exactly.
  EXPECT_LE(std::abs(f.center().x() - m.center().x()), 1);
  EXPECT_LE(std::abs(f.center().y() - m.center().y()), 1);
  EXPECT_EQ(box->ShownRect(), f);
}

TEST_F(ProgressTest, CloseStopsTheCursorTimer) {
  box->ShowProgress("停止", false, true);
  EXPECT_TRUE(timer->isActive());
  box->close();
  EXPECT_FALSE(timer->isActive());
  EXPECT_FALSE(box->isVisible());
}

TEST_F(ProgressTest, TheCursorTimerRuns) {
  // The pointer is parked in the corner, because the hourglass is expected only outside the box.
  // The assertion below confirms that the box did not land there.
  QCursor::setPos(box->screen(), QPoint(1, 1));
  box->ShowProgress("待機", false, true);
  ASSERT_FALSE(box->ShownRect().contains(QPoint(1, 1)));
  // Runs the event loop until the cursor appears. With a 500 ms interval, 3 seconds leave room for
  // several ticks.
  QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::overrideCursor() != nullptr, 3000);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  box->close();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the box's own hourglass goes with it
}

TEST_F(ProgressTest, CursorIsTheArrowOnlyOverTheBox) {
  box->ShowProgress("処理", true, true);
  QRect r = box->ShownRect();
  QPoint inside = r.center();
  QPoint outside = r.bottomRight() + QPoint(20, 20);
  EXPECT_EQ(ProgressCursorAt(r, inside), Qt::ArrowCursor);
  EXPECT_EQ(ProgressCursorAt(r, outside), Qt::WaitCursor);
  EXPECT_EQ(ProgressCursorAt(r, r.topLeft()), Qt::ArrowCursor);
  // An empty rectangle contains no point, so the answer is the hourglass even for a point that was
  // inside before.
  EXPECT_EQ(ProgressCursorAt(QRect(), inside), Qt::WaitCursor);

  // The caller's work holds the hourglass; over the box it becomes the arrow, and back.
  {
    twrt::BusyCursor busy;
    QCursor::setPos(box->screen(), inside);
    // Calling the handler directly makes the result depend on the pointer alone, not on when a
    // tick arrives.
    box->timProgressTimer();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QCursor::setPos(box->screen(), outside);
    box->timProgressTimer();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    box->close();
    // The caller's busy cursor is its own to drop.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ProgressTest, WithoutBusyCursorTheBoxSetsTheHourglassOutside) {
  box->ShowProgress("処理", false, true);
  QRect r = box->ShownRect();
  QCursor::setPos(box->screen(), r.center());
  box->timProgressTimer();
  // Starting inside adds no override. Once the hourglass has been set outside, coming back turns
  // that override into an arrow, and close removes it.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the arrow is the normal cursor
  QCursor::setPos(box->screen(), r.bottomRight() + QPoint(30, 30));
  box->timProgressTimer();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QCursor::setPos(box->screen(), r.center());
  box->timProgressTimer();
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  box->close();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ProgressTest, GlobalReferenceClearedWhenFreed) {
  frmProgress = box;
  delete box;
  // Deleting the box also takes it out of main's children, so main will not delete it again.
  box = nullptr;
  EXPECT_EQ(frmProgress, nullptr);
}
