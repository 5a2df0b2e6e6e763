/*
 * Shows a start-up window that closes by itself once two events have happened, in either order:
 * the minimum-time timer ran out and the caller reported the end of start-up. Each event sets its
 * own mark and goes through TryClose to CloseSplash. The timer runs from SetInfo, not from the
 * constructor, so a splash made without Start needs that call first. Prompt notifications hide and
 * reshow the window without touching either mark.
 */
#include "frame/FormSplash.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include "frame/FormAbout.h"
#include "frame/UnitFormUtility.h"

namespace {
constexpr int kWidth = 360;
constexpr int kHeight = 246;
}  // namespace

TfrmSplash::TfrmSplash(QWidget* mainWindow, int minimumMsecs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow) {
  setObjectName("frmSplash");
  setFixedSize(kWidth, kHeight);

  imgSplash = new QLabel(this);
  imgSplash->setObjectName("imgSplash");
  imgSplash->setGeometry(0, 0, kWidth, kHeight);
  imgSplash->setPixmap(twrt::productPicture(QSize(kWidth, kHeight)));

  auto label = [this](const char* name, int top, Qt::Alignment align) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    l->setGeometry(16, top, kWidth - 32, 18);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet("color: #ffffff; background: transparent;");
    return l;
  };
  lblUserName = label("lblUserName", 176, Qt::AlignLeft);
  lblEdition = label("lblEdition", 196, Qt::AlignLeft);
  lblVersion = label("lblVersion", 216, Qt::AlignRight);
  twrt::makeRedBold(lblVersion);

  timSplash = new QTimer(this);
  timSplash->setObjectName("timSplash");
  timSplash->setSingleShot(true);
  timSplash->setInterval(minimumMsecs < 0 ? 0 : minimumMsecs);
  twrt::ConnectHandler(timSplash, &QTimer::timeout, this, &TfrmSplash::timSplashTimer);

  twrt::centreOnScreen(this);
  twrt::addPromptWatcher(this);
}

TfrmSplash::~TfrmSplash() { twrt::removePromptWatcher(this); }

void TfrmSplash::promptOpening() {
  if (prompts_++ == 0 && isVisible()) {
    hide();
    hiddenForPrompt_ = true;
  }
}

void TfrmSplash::promptClosed() {
  // With two prompts up, the first close leaves a count of 1 and returns; the second reaches 0 and
  // brings the splash back.
  if (prompts_ == 0 || --prompts_ > 0 || !hiddenForPrompt_) return;
  hiddenForPrompt_ = false;
  // The splash may have closed while the prompt was up; it must then stay hidden until its
  // deletion.
  if (!closed_) show();
}

TfrmSplash* TfrmSplash::Start(QWidget* mainWindow, int minimumMsecs) {
  auto* s = new TfrmSplash(mainWindow, minimumMsecs);
  s->show();
  s->repaint();
  s->SetInfo("", "", kVersionText);
  QCoreApplication::processEvents();
  return s;
}

void TfrmSplash::SetInfo(const std::string& userName, const std::string& edition, const std::string& version) {
  lblUserName->setText(twrt::qstr(userName));
  lblEdition->setText(twrt::qstr(edition));
  lblVersion->setText(twrt::qstr(version));
  // Starting a running timer begins the interval again, so a later SetInfo extends the minimum
  // time.
  timSplash->start();
}

void TfrmSplash::StartupFinished() {
  startupDone_ = true;
  TryClose();
}

void TfrmSplash::timSplashTimer() {
  timSplash->stop();
  minimumTimeOver_ = true;
  TryClose();
}

void TfrmSplash::TryClose() {
  if (minimumTimeOver_ && startupDone_) CloseSplash();
}

void TfrmSplash::CloseSplash() {
  // A second call must not enable the main window or emit the signal again.
  if (closed_) return;
  closed_ = true;
  timSplash->stop();
  hide();
  if (mainWindow_) mainWindow_->setEnabled(true);
  emit splashClosed();
  // Deletion waits for the event loop, because this can run inside the splash's own timer handler.
  deleteLater();
}
