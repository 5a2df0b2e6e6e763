#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "frame/ClassRecordDelete.h"

class QCheckBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class TRightEdit;
class TdmdHL;

// The record deletion dialog: deletes the race, per-horse and payout rows of a date range from the
// race database. Shown modally by the main window; Close stores the range and the target box, the
// window's close box stores nothing.
class TfrmDelete : public QDialog, private TRecordDeleteView {
  Q_OBJECT
 public:
  // FormCreate (the queries on the connections of `dm`) and CreateParams; owned by and centred on
  // `mainWindow`. The data module must outlive the dialog.
  explicit TfrmDelete(TdmdHL& dm, QWidget* mainWindow = nullptr);
  ~TfrmDelete() override;

  void btnExecuteClick();
  void btnCancelClick();
  void btnCloseClick();
  // The key filter of the six date edits: digits and backspace.
  static bool PermitIntOnly(char32_t ch);

  TRecordDelete& Deletion() { return *delete_; }
  // The dialog's values as typed.
  TDeleteInput Input() const;

  // Not closed while a deletion runs (its events are pumped between the queries).
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void CreateParams();
  void SetBar(int maximum, int position) override;
  void Pump() override;
  void OpLine(const char* text);

  QWidget* mainWindow_;
  std::unique_ptr<TRecordDelete> delete_;
  bool running_ = false;
  TRightEdit* edtYY1;
  TRightEdit* edtMM1;
  TRightEdit* edtDD1;
  TRightEdit* edtYY2;
  TRightEdit* edtMM2;
  TRightEdit* edtDD2;
  QProgressBar* prbBar;
  QGroupBox* grpTarget;
  QCheckBox* chkRace;
  QPushButton* btnExecute;
  QPushButton* btnCancel;
  QPushButton* btnClose;
};
