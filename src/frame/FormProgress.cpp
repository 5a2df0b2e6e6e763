/*
 * Shows a small waiting box with a message and, if asked for, a progress bar and a cancel button.
 * ShowProgress sets the box up for one run; SetMaxCount and StepBy then drive the bar. While the
 * cancel button is offered, a timer switches the application's override cursor between arrow and
 * hourglass. ownCursor_ records whether the box pushed that cursor itself, and stopCursorTimer
 * takes it back on closing, hiding or destruction.
 */
#include "frame/FormProgress.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdint>

#include "frame/UnitFormUtility.h"

// Not set by the constructor; the destructor clears it if it points to the box being destroyed.
TfrmProgress* frmProgress = nullptr;

namespace {
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 120;
constexpr int kMargin = 12;
}  // namespace

// Arrow over the box, so that the cancel button can be aimed at, hourglass elsewhere. Points on
// the edge count as inside.
Qt::CursorShape ProgressCursorAt(const QRect& shown, const QPoint& pos) {
  return shown.contains(pos) ? Qt::ArrowCursor : Qt::WaitCursor;
}

// CustomizeWindowHint without a close button hint leaves a title bar that offers no close button.
TfrmProgress::TfrmProgress(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), mainWindow_(mainWindow) {
  setObjectName("frmProgress");
  setWindowTitle("処理中");
  setFixedSize(kClientWidth, kClientHeight);

  lblMsg = new QLabel("しばらくお待ち下さい", this);
  lblMsg->setObjectName("lblMsg");
  QFont f = lblMsg->font();
  f.setBold(true);
  lblMsg->setFont(f);
  lblMsg->setAlignment(Qt::AlignCenter);
  lblMsg->setTextFormat(Qt::PlainText);
  lblMsg->setGeometry(kMargin, kMsgTopAlone, kClientWidth - 2 * kMargin, 18);

  prbProgressBar = new QProgressBar(this);
  prbProgressBar->setObjectName("prbProgressBar");
  prbProgressBar->setTextVisible(false);
  prbProgressBar->setRange(0, 100);
  prbProgressBar->setGeometry(kMargin, 52, kClientWidth - 2 * kMargin, 18);

  btnCancel = new QPushButton("キャンセル", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry((kClientWidth - 90) / 2, 80, 90, 28);
  twrt::ConnectHandler(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);

  timProgress = new QTimer(this);
  timProgress->setObjectName("timProgress");
  timProgress->setInterval(kCursorIntervalMsecs);
  twrt::ConnectHandler(timProgress, &QTimer::timeout, this, &TfrmProgress::timProgressTimer);
}

TfrmProgress::~TfrmProgress() {
  // The pointer may refer to another box, which must stay registered.
  if (frmProgress == this) frmProgress = nullptr;
  stopCursorTimer();
}

void TfrmProgress::ShowProgress(const std::string& msg, bool withBar, bool withCancel) {
  // A cancel from the previous run must not end this one.
  cancelled_ = false;
  lblMsg->setText(twrt::qstr(msg));
  prbProgressBar->setValue(prbProgressBar->minimum());
  prbProgressBar->setVisible(withBar);
  btnCancel->setVisible(withCancel);
  lblMsg->move(lblMsg->x(), (withBar || withCancel) ? kMsgTopWithControls : kMsgTopAlone);
  if (isVisible()) {
    raise();
  } else {
    show();
  }
  // The cursor needs switching only when there is a button to click. The timer starts after
  // show(), whose event sets the rectangle it tests.
  if (withCancel) {
    timProgress->start();
  } else {
    stopCursorTimer();
  }
}

void TfrmProgress::SetMaxCount(int n) {
  // A negative count becomes 0, and a range of 0 to 0 makes QProgressBar show its busy animation.
  prbProgressBar->setRange(0, n < 0 ? 0 : n);
  prbProgressBar->setValue(0);
  prbProgressBar->setVisible(true);
}

void TfrmProgress::StepBy(int n) {
  // The sum is made in 64 bits so that it cannot overflow before clamping. At 95 of 100, a step of
  // 10 ends at 100.
  int64_t v = static_cast<int64_t>(prbProgressBar->value()) + n;
  v = std::clamp<int64_t>(v, prbProgressBar->minimum(), prbProgressBar->maximum());
  prbProgressBar->setValue(static_cast<int>(v));
}

// Only records the request; the box stays open.
void TfrmProgress::btnCancelClick() { cancelled_ = true; }

void TfrmProgress::timProgressTimer() {
  // Without a screen to ask, the step falls back to the hourglass.
  QScreen* s = screen();
  Qt::CursorShape shape = s ? ProgressCursorAt(shownRect_, QCursor::pos(s)) : Qt::WaitCursor;
  // An existing override cursor is changed in place, which keeps Qt's cursor stack at the same
  // depth. A new one is pushed only for the hourglass, and ownCursor_ notes that it must be
  // popped.
  if (QGuiApplication::overrideCursor()) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  } else if (shape != Qt::ArrowCursor) {
    QGuiApplication::setOverrideCursor(QCursor(shape));
    ownCursor_ = true;
  }
}

// May be called repeatedly: the flag is cleared at the first call, so the cursor is popped once
// for each push.
void TfrmProgress::stopCursorTimer() {
  timProgress->stop();
  if (ownCursor_) {
    ownCursor_ = false;
    if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
}

void TfrmProgress::showEvent(QShowEvent* e) {
  // The frame is known here, so the whole window is centred.
  twrt::centreOnMainWindow(this, mainWindow_);
  QWidget::showEvent(e);
  // Taken after centring, and includes the title bar and borders.
  shownRect_ = frameGeometry();
}

void TfrmProgress::closeEvent(QCloseEvent* e) {
  stopCursorTimer();
  QWidget::closeEvent(e);
}

void TfrmProgress::hideEvent(QHideEvent* e) {
  // Hiding the box ends the cursor step as closing does; a hide by the window system
  // (main window minimised) does not.
  if (!e->spontaneous()) stopCursorTimer();
  QWidget::hideEvent(e);
}
