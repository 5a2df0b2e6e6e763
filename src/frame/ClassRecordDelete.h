#pragma once
#include <string>

#include "platform/Db.h"
#include "platform/DateTime.h"

class TdmdHL;

// Caption of the record deletion dialog, also the process of its error entry.
inline constexpr const char* kRecordDeleteCaption = "レコード削除";

// What the record deletion dialog holds: the target box and the six date parts as typed
// (a number, empty, or "*"; empty and "*" mean the part is not given).
struct TDeleteInput {
  bool Race = true;
  std::string YY1, MM1, DD1, YY2, MM2, DD2;
};

// What the deletion shows while it runs; the dialog shows it on its controls, a test records it.
class TRecordDeleteView {
 public:
  virtual ~TRecordDeleteView() = default;
  virtual void SetBar(int maximum, int position) { (void)maximum, (void)position; }
  // Lets the window process its events (the Cancel button); called before each query.
  virtual void Pump() {}
};

// Deletion of the race, per-horse and payout rows of a date range, both ends included. The three
// queries run in one transaction on each of the two connections: an error rolls both back, Cancel
// keeps what already ran and runs no further query.
class TRecordDelete {
 public:
  // The data module and the view must outlive the deletion.
  TRecordDelete(TdmdHL& dm, TRecordDeleteView& view);

  // The input checks (warning boxes) and the final question. 0, or -900 with `focus` set to the
  // control to focus (empty when the user said No). Sets StartDate and EndDate.
  int CheckInput(const TDeleteInput& in, std::string* focus = nullptr);
  // First day of the range: no year gives 0001-01-01, a year alone its January 1, year and month
  // the 1st; false for an invalid date.
  static bool CalcStartDate(int year, int month, int day, twrt::Date& out);

  // Runs the deletion of StartDate..EndDate: 0 when it ran to its end (with the completion box),
  // -901 when cancelled. A database error rolls back and throws.
  int ExecDelete(bool race);
  // The three queries in order, stopping at the first cancelled one: 0 or -901.
  int DeleteRaceRecords();
  // One query unless cancelled (-901); advances the bar.
  int ExecDeleteQuery(twrt::db::Query& query);
  // Processes pending events; true (with the cancel box) when Cancel was pressed.
  bool CheckCancel();

  // CheckInput, then ExecDelete; an exception becomes the error entry. 0, -900, -901 or -999.
  int Execute(const TDeleteInput& in, std::string* focus = nullptr);

  // Cancel: takes effect before the next query.
  void Cancel() { cancelled_ = true; }

  twrt::Date StartDate{1, 1, 1};
  twrt::Date EndDate{2099, 12, 31};

  twrt::db::Query qryRA;  // conRace
  twrt::db::Query qrySE;  // conRacese
  twrt::db::Query qryHR;  // conRace

 private:
  void Step();

  TdmdHL& dm_;
  TRecordDeleteView& view_;
  bool cancelled_ = false;
  int barMax_ = 0;
  int barPos_ = 0;
};
