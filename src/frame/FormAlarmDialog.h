#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

// Two-line question box with OK (accepted) and Cancel (rejected), shown modally by its owner.
class TfrmAlarmDialog : public QDialog {
  Q_OBJECT
 public:
  // Centred on `mainWindow` when shown.
  explicit TfrmAlarmDialog(QWidget* mainWindow = nullptr);
  ~TfrmAlarmDialog() override;

  // Window caption, first line, second line and the caption of the OK button.
  void SetMessage(const std::string& caption, const std::string& line1, const std::string& line2,
                  const std::string& okCaption);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* mainWindow_;
  QLabel* lblMsg1;
  QLabel* lblMsg2;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};
