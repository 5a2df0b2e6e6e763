#pragma once
#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "platform/DateTime.h"

class QPushButton;
class TRightEdit;

// The modal dialog "日付入力": the race day of a simulation, typed as year, month and day.
class TfrmDateInput : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDateInput(QWidget* owner = nullptr);

  // A text of exactly 8 characters ("yyyymmdd") fills the year with characters 1-4, the month with 5-6
  // and the day with 7-8; any other text empties the three edits.
  void SetDate(const std::string& text);
  // The date of the three edits (each read as an integer, 0 when empty or no number); meant after OK.
  twrt::Date GetDate() const;

  TRightEdit* edtYY;
  TRightEdit* edtMM;
  TRightEdit* edtDD;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  // A valid date closes the dialog with OK; another shows "入力された日付が不正です" and closes it as
  // cancelled.
  void btnOKClick();
};

// How a shown date dialog is answered: told the dialog, it returns how the dialog closed
// (QDialog::Accepted or QDialog::Rejected). Unset, the user answers it modally.
using TDateInputAnswer = std::function<int(TfrmDateInput&)>;
// Installs an answer (tests); an empty one restores the modal dialog.
void SetDateInputAnswer(TDateInputAnswer answer);

// The race day of a simulation: the dialog, owned by `owner` and preset with `simYMD`; its date when it
// closed with OK, else nullopt (cancelled, or a date that was refused).
std::optional<twrt::Date> InputDate(const std::string& simYMD, QWidget* owner);
