#pragma once
#include <QPointer>
#include <QWidget>
#include <string>

#include "platform/Dialogs.h"

class QLabel;
class QTimer;

// The start-up splash: shown at least for its minimum time, closed once start-up has finished as well.
// Closing it enables the main window and releases the splash (it deletes itself).
//
// Start-up:
//   auto* splash = TfrmSplash::Start(mainWindow);   // after disabling mainWindow
//   ... the rest of start-up ...
//   splash->StartupFinished();                      // closes now or when the minimum time is over
//
// It stays on top, but steps aside while a prompt is up (hidden, and shown again after it), so no box of
// the start-up is ever covered.
class TfrmSplash : public QWidget, private twrt::PromptWatcher {
  Q_OBJECT
 public:
  static constexpr int kMinimumMsecs = 2000;

  // FormCreate: centres the window on the screen. `mainWindow` is enabled when the splash closes.
  explicit TfrmSplash(QWidget* mainWindow = nullptr, int minimumMsecs = kMinimumMsecs);
  ~TfrmSplash() override;

  // Creates the splash, shows and paints it, and starts it with empty texts and the program's version.
  static TfrmSplash* Start(QWidget* mainWindow, int minimumMsecs = kMinimumMsecs);

  // Sets the three labels and starts the minimum-time timer.
  void SetInfo(const std::string& userName, const std::string& edition, const std::string& version);
  // Marks start-up as done and closes when the minimum time is over too.
  void StartupFinished();
  // Timer: marks the minimum time as over and closes when start-up is done too.
  void timSplashTimer();
  // Closes when both marks are set.
  void TryClose();
  // Closes the splash, enables the main window and releases the splash.
  void CloseSplash();

  bool MinimumTimeOver() const { return minimumTimeOver_; }
  bool StartupDone() const { return startupDone_; }
  QWidget* MainWindow() const { return mainWindow_; }

 signals:
  // Emitted by CloseSplash, after the main window was enabled.
  void splashClosed();

 private:
  void promptOpening() override;
  void promptClosed() override;

  QPointer<QWidget> mainWindow_;
  QLabel* imgSplash;
  QLabel* lblUserName;
  QLabel* lblEdition;
  QLabel* lblVersion;
  QTimer* timSplash;
  bool minimumTimeOver_ = false;
  bool startupDone_ = false;
  bool closed_ = false;
  int prompts_ = 0;  // prompts up at the moment
  bool hiddenForPrompt_ = false;
};
