#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The shared modeless progress box: a message, an optional bar and an optional Cancel button.
// Callers pump events themselves and poll IsCancelled; they close the box when their work ends.
class TfrmProgress : public QWidget {
  Q_OBJECT
 public:
  // Owned by (and kept in front of) the main window; centred on it each time it is shown.
  explicit TfrmProgress(QWidget* mainWindow = nullptr);
  ~TfrmProgress() override;

  // Clears the cancel flag, sets the message, resets the bar, shows the box without blocking.
  void ShowProgress(const std::string& msg, bool withBar, bool withCancel);
  // Bar maximum n, position 0, bar visible.
  void SetMaxCount(int n);
  // Bar position + n (held within the bar's range).
  void StepBy(int n);
  // True once Cancel was pressed since the last ShowProgress.
  bool IsCancelled() const { return cancelled_; }

  // Screen rectangle of the box when it was last shown.
  QRect ShownRect() const { return shownRect_; }

  void btnCancelClick();
  // Cursor step: the arrow inside the shown rectangle, the hourglass outside it.
  void timProgressTimer();

  static constexpr int kMsgTopWithControls = 28;
  static constexpr int kMsgTopAlone = 52;
  static constexpr int kCursorIntervalMsecs = 500;

 protected:
  void showEvent(QShowEvent* e) override;    // FormShow
  void closeEvent(QCloseEvent* e) override;  // FormClose
  void hideEvent(QHideEvent* e) override;

 private:
  void stopCursorTimer();

  QPointer<QWidget> mainWindow_;
  QLabel* lblMsg;
  QProgressBar* prbProgressBar;
  QPushButton* btnCancel;
  QTimer* timProgress;
  bool cancelled_ = false;
  bool ownCursor_ = false;  // an override cursor pushed by the cursor step
  QRect shownRect_;
};

// The one progress box of the program; created by the main window when it is first shown.
extern TfrmProgress* frmProgress;

// The cursor the progress box wants at a point: the arrow inside `shown`, the hourglass elsewhere.
Qt::CursorShape ProgressCursorAt(const QRect& shown, const QPoint& pos);
