#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The version text of the program, as the splash and the version dialog show it.
inline constexpr const char* kVersionText = "Ver.2.0.0";

// The modal version dialog. Writes its opening, OK and closing operation lines to the event log.
class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  // FormCreate; centred on `mainWindow` when shown.
  explicit TfrmAbout(QWidget* mainWindow = nullptr);
  ~TfrmAbout() override;

  void btnOKClick();
  // Closing by any way (OK, Escape, the window's close box) ends here: FormClose.
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void opLine(const char* text);

  QWidget* mainWindow_;
  QLabel* Image1;
  QLabel* lblEditionName;
  QLabel* lblVersion;
  QPushButton* btnOK;
  bool closed_ = false;
};
