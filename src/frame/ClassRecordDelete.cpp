#include "frame/ClassRecordDelete.h"

#include <exception>

#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

using namespace twrt;

namespace {

// The parameters of the range of race days.
const std::string kFrom = std::string(":") + cols::KaisaiNengappi + "1";
const std::string kTo = std::string(":") + cols::KaisaiNengappi + "2";

// The rows of one table whose race day lies in the range; the dates are bound as stored (ISO).
std::string deleteSql(const char* table) {
  return std::string("DELETE FROM \"") + table + "\" WHERE \"" + cols::KaisaiNengappi + "\" BETWEEN " + kFrom +
         " AND " + kTo;
}

// One date part as typed: its value (0 for text that is no integer), and whether a text other than
// empty or "*" still gave 0.
struct DatePart {
  int value = 0;
  bool bad = false;
};

DatePart datePart(const std::string& text) {
  DatePart p;
  p.value = StrToIntDef(text, 0);
  p.bad = p.value == 0 && !text.empty() && text != "*";
  return p;
}

struct DateCheck {
  int year = 0, month = 0, day = 0;
  const char* warning = nullptr;
  std::string focus;
};

// The tests of one date's three parts; `n` is the number in the edits' names.
DateCheck checkDate(const std::string& yy, const std::string& mm, const std::string& dd, const std::string& n) {
  const DatePart y = datePart(yy), m = datePart(mm), d = datePart(dd);
  DateCheck c{y.value, m.value, d.value, nullptr, {}};
  auto fail = [&](const char* warning, const char* edit) {
    c.warning = warning;
    c.focus = edit + n;
    return c;
  };
  if (y.bad) return fail("年を正しく指定して下さい", "edtYY");
  if (m.bad) return fail("月を正しく指定して下さい", "edtMM");
  if (m.value != 0 && y.value == 0) return fail("月を指定する場合は年の指定も必要です", "edtYY");
  if (d.bad) return fail("日を正しく指定して下さい", "edtDD");
  if (d.value != 0 && y.value == 0) return fail("日を指定する場合は年の指定も必要です", "edtYY");
  if (d.value != 0 && m.value == 0) return fail("日を指定する場合は月の指定も必要です", "edtMM");
  return c;
}

constexpr int kBarMaximum = 8;

}  // namespace

TRecordDelete::TRecordDelete(TdmdHL& dm, TRecordDeleteView& view)
    : qryRA(dm.conRace, deleteSql(tables::RaceShosai)),
      qrySE(dm.conRacese, deleteSql(tables::UmagotoRace)),
      qryHR(dm.conRace, deleteSql(tables::Haraimodoshi)),
      dm_(dm),
      view_(view) {}

bool TRecordDelete::CalcStartDate(int year, int month, int day, Date& out) {
  if (year == 0)
    out = Date{1, 1, 1};
  else if (month == 0)
    out = Date{year, 1, 1};
  else if (day == 0)
    out = Date{year, month, 1};
  else
    out = Date{year, month, day};
  return out.valid();
}

int TRecordDelete::CheckInput(const TDeleteInput& in, std::string* focus) {
  auto refuse = [&](const char* warning, const std::string& edit) {
    dialogs().message(MsgType::Warning, warning);
    if (focus) *focus = edit;
    return rc::Invalid;
  };
  if (focus) focus->clear();
  if (!in.Race) return refuse("削除対象を選択して下さい", "chkRace");
  const DateCheck first = checkDate(in.YY1, in.MM1, in.DD1, "1");
  if (first.warning) return refuse(first.warning, first.focus);
  const DateCheck second = checkDate(in.YY2, in.MM2, in.DD2, "2");
  if (second.warning) return refuse(second.warning, second.focus);
  if (!CalcStartDate(first.year, first.month, first.day, StartDate)) return refuse("日付の値が不正です", "edtYY1");
  if (!GetKikanEndDate(second.year, second.month, second.day, EndDate)) return refuse("日付の値が不正です", "edtYY2");
  if (dialogs().message(MsgType::Warning, "削除すると元に戻す事はできません。\r\n本当に削除してもよろしいですか?",
                        MsgButtons::YesNo) != MsgResult::Yes)
    return rc::Invalid;
  return rc::Ok;
}

int TRecordDelete::ExecDelete(bool race) {
  cancelled_ = false;
  barMax_ = race ? kBarMaximum : 0;
  barPos_ = 0;
  view_.SetBar(barMax_, barPos_);
  const int r = DeleteRaceRecords();
  if (r == rc::Ok) {
    dialogs().message(MsgType::Information, "レコード削除を完了しました");
    barPos_ = 0;
    view_.SetBar(barMax_, barPos_);
  }
  return r;
}

int TRecordDelete::DeleteRaceRecords() {
  auto rollback = [this] {
    for (db::Connection* con : {&dm_.conRace, &dm_.conRacese}) {
      try {
        con->rollbackTrans();
      } catch (const std::exception&) {
        // The error that got here is the one to report.
      }
    }
  };
  // Both connections take their write lock before the first row goes.
  dm_.conRace.beginTrans();
  int r = rc::Ok;
  try {
    dm_.conRacese.beginTrans();
    for (db::Query* q : {&qryRA, &qrySE, &qryHR}) {
      r = ExecDeleteQuery(*q);
      if (r != rc::Ok) break;
    }
    // What ran is kept, also after Cancel. The race file first: should the second commit fail,
    // only per-horse rows of races that are gone remain.
    dm_.conRace.commitTrans();
    dm_.conRacese.commitTrans();
  } catch (...) {
    rollback();
    throw;
  }
  return r;
}

int TRecordDelete::ExecDeleteQuery(db::Query& query) {
  if (CheckCancel()) return rc::Cancelled;
  query.reset();
  query.bindDate(kFrom, StartDate);
  query.bindDate(kTo, EndDate);
  query.exec();
  Step();
  return rc::Ok;
}

bool TRecordDelete::CheckCancel() {
  view_.Pump();
  if (!cancelled_) return false;
  dialogs().message(MsgType::Information, "キャンセルされました");
  barPos_ = 0;
  view_.SetBar(barMax_, barPos_);
  return true;
}

void TRecordDelete::Step() {
  if (barPos_ < barMax_) ++barPos_;
  view_.SetBar(barMax_, barPos_);
}

int TRecordDelete::Execute(const TDeleteInput& in, std::string* focus) {
  try {
    const int r = CheckInput(in, focus);
    if (r != rc::Ok) return r;
    return ExecDelete(in.Race);
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, kRecordDeleteCaption, twrt::errorText(e), "");
    return rc::Exception;
  }
}
