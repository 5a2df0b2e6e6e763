/*
 * Finds tickets of the voting history and turns them into sums by race and grid texts.
 * CheckKensakuJoken must run first, since it sets the search dates that both ChushutsuRace and
 * LoadDateSearch read. A date search goes on through LoadDateSearch and WorkTorikomi; a detail
 * search takes its races from ChushutsuRace, can narrow them with BabaFilter and goes on through
 * LoadRaceDates and MeisaiTenkai. Both ways fill Details in race order, which Shukei needs to
 * build RaceInfos and Totals. The totals texts follow Details only after Shukei has run again.
 */
#include "history/ClassShushiKanri.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "history/ClassTohyoRireki.h"
#include "history/UnitTohyoLine.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"

namespace db = twrt::db;
namespace cols = twrt::cols;

namespace {

// The race number is padded to two digits so that comparing keys as text gives race order:
// "20240105", "05" and 3 make "202401050503", which sorts before race 10.
std::string raceKey(const std::string& date, const std::string& jo, int raceNo) {
  char rr[16];
  std::snprintf(rr, sizeof rr, "%.2d", raceNo);
  return date + jo + rr;
}

// The value of a date edit: 0 for an empty edit or "*", nullopt for a wrong one (no number, or 0).
std::optional<int> dateEdit(const std::string& text) {
  if (text.empty() || text == "*") return 0;
  const auto v = twrt::parse::integer(text);
  // A typed 0 is refused because 0 is the mark for "not given"; the bounds keep the value within
  // an int.
  if (!v || *v == 0 || *v < -99999 || *v > 99999) return std::nullopt;
  return static_cast<int>(*v);
}

// A distance or runner edit: 0 for empty or "*", nullopt for a text that is no number.
std::optional<int64_t> countEdit(const std::string& text) {
  if (text.empty() || text == "*") return 0;
  const auto v = twrt::parse::integer(text);
  // Unlike a date edit, a typed 0 is accepted here and means the same as an empty edit.
  if (!v || *v < 0 || *v > 99999) return std::nullopt;
  return *v;
}

TShushiCheck warn(const char* message, const char* control) { return {rc::Invalid, message, control, false}; }

struct DateParts {
  int y = 0, m = 0, d = 0;
};

// The checks of one date's edits; Code 0 and the parts when they pass.
TShushiCheck checkDate(const std::string& yy, const std::string& mm, const std::string& dd, const char* edtYY,
                       const char* edtMM, const char* edtDD, DateParts& out) {
  // The checks run in the order year, month, day, and the first one that fails names the control
  // to focus. A missing larger unit is reported at its own edit: month 5 without a year points to
  // the year edit, day 3 with a year but no month to the month edit.
  const auto y = dateEdit(yy), m = dateEdit(mm), d = dateEdit(dd);
  if (!y) return warn("年を正しく指定して下さい", edtYY);
  if (!m) return warn("月を正しく指定して下さい", edtMM);
  if (*m != 0 && *y == 0) return warn("月を指定する場合は年の指定も必要です", edtYY);
  if (!d) return warn("日を正しく指定して下さい", edtDD);
  if (*d != 0 && *y == 0) return warn("日を指定する場合は年の指定も必要です", edtYY);
  if (*d != 0 && *m == 0) return warn("日を指定する場合は月の指定も必要です", edtMM);
  out = {*y, *m, *d};
  return {};
}

// A going code that does not parse counts as 0, so one odd row does not fail the whole race
// search.
int64_t leadingNumber(const std::string& text) {
  const auto v = twrt::parse::integer(text);
  return v ? *v : 0;
}

// Throws both for a missing field and for a text that is no number; parseLine catches either and
// gives up that line.
int64_t field(const std::vector<std::string>& f, std::size_t i) {
  const auto v = twrt::parse::integer(f.at(i));
  if (!v) throw std::invalid_argument("数値ではありません");
  return *v;
}

// One collected line as a detail entry; false when its fields cannot be read.
bool parseLine(const std::string& line, _DetailBetInfo& d) {
  const std::vector<std::string> f = twrt::commatext::split(line);
  // Index 21 is the highest one read below, so a shorter line is refused before the unchecked f[2]
  // and f[3].
  if (f.size() < 22) return false;
  const std::optional<TohyoRowRace> race = ReadTohyoRowRace(f);
  const std::optional<TohyoRowKaime> row = ReadTohyoRowKaime(f);
  if (!race || !row) return false;
  try {
    d.KaisaiDate = race->ymd;
    d.JoCode = race->jo;
    d.RaceNo = static_cast<uint8_t>(race->raceNo);
    d.UketsukeNo = twrt::cp932::toUtf8(f[2]);
    d.TohyoTime = twrt::cp932::toUtf8(f[3]);
    d.Kakeshiki = static_cast<uint8_t>(row->kakeshiki);
    d.Hoshiki = row->hoshiki;
    d.Kaime1 = std::string(row->Leg(0));
    d.Kaime2 = std::string(row->Leg(1));
    d.Kaime3 = std::string(row->Leg(2));
    d.Multi = static_cast<uint8_t>(row->multi);
    d.Tanka = twrt::checkedMul(row->kosu, 100);
    d.Tensu = field(f, 15);
    // Only the number 1 means settled; another number gives 0, while a text that is no number
    // drops the whole line.
    d.Settled = field(f, 17) == 1 ? 1 : 0;
    d.Konyu = field(f, 16);
    d.Haraimodoshi = field(f, 19);
    d.Henkan = field(f, 21);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string shortDate(const std::string& yyyymmdd) {
  // "20240105" becomes "2024/01/05"; a text of another length is shown as it is.
  if (yyyymmdd.size() != 8) return yyyymmdd;
  return yyyymmdd.substr(0, 4) + "/" + yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(6, 2);
}

std::string percent(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.1f%%", v);
  return b;
}

}  // namespace

std::string _DetailBetInfo::RaceKey() const { return raceKey(KaisaiDate, JoCode, RaceNo); }
// The date is put into yyyymmdd text first, because MeisaiTenkai compares this key with the first
// 12 characters of a line.
std::string TShushiRace::RaceKey() const { return raceKey(twrt::fmt::ymd(KaisaiDate), JoCode, RaceNo); }

TShushiKanri::TShushiKanri(TdmdHL& dm, TErrorLog& log) : dm_(dm), log_(log) {}

// ---------------------------------------------------------------------------------------------
// Conditions.

TShushiCheck TShushiKanri::CheckKensakuJoken(const TShushiDateInput& in) {
  DateParts a, b;
  if (TShushiCheck c = checkDate(in.YY1, in.MM1, in.DD1, "edtYY1", "edtMM1", "edtDD1", a); c.Code != 0) return c;
  twrt::Date from, to;
  if (!in.Range) {
    // Without a range the parts of the first date serve both ends, so a date left partly open is
    // handed to the start and the end function alike.
    if (!GetKikanStartDate(a.y, a.m, a.d, from) || !GetKikanEndDate(a.y, a.m, a.d, to))
      return warn("日付の値が不正です", "edtYY1");
  } else {
    if (TShushiCheck c = checkDate(in.YY2, in.MM2, in.DD2, "edtYY2", "edtMM2", "edtDD2", b); c.Code != 0) return c;
    if (!GetKikanStartDate(a.y, a.m, a.d, from)) return warn("日付の値が不正です", "edtYY1");
    if (!GetKikanEndDate(b.y, b.m, b.d, to)) return warn("日付の値が不正です", "edtYY2");
  }
  // The search dates change only after every check has passed; a refused input leaves the previous
  // ones in place.
  KensakuFrom = from;
  KensakuTo = to;
  return {};
}

TShushiCheck TShushiKanri::ChushutsuRace(const TShushiRaceJoken& j) {
  // Emptied before the conditions are checked, so after a warning no races of an earlier search
  // remain.
  Races.clear();
  auto q = [](const char* c) { return std::string("\"") + c + "\""; };
  std::string sql = "SELECT " + q(cols::KaisaiNengappi) + ", " + q(cols::KeibajoCode) + ", " + q(cols::RaceBango) +
                    ", " + q(cols::Kyori) + ", " + q(cols::TrackCode) + ", " + q(cols::ShibaBabaCode) + ", " +
                    q(cols::DirtBabaCode) + " FROM " + q(twrt::tables::RaceShosai) + " WHERE " +
                    q(cols::KaisaiNengappi) + " >= ? AND " + q(cols::KaisaiNengappi) + " <= ?";
  std::vector<db::Value> params = {db::dateValue(KensakuFrom), db::dateValue(KensakuTo)};
  // Adds a condition together with its value, which keeps the question marks and the parameters in
  // the same order for the binding below. Fragments without a question mark are appended to the
  // SQL directly.
  auto add = [&](const std::string& fragment, db::Value v) {
    sql += fragment;
    params.push_back(std::move(v));
  };
  // A chosen racecourse overrides the area. The area bound is the text "10", so a code such as
  // "05" falls under area 1 and "42" under area 2.
  if (!j.JoCode.empty())
    add(" AND " + q(cols::KeibajoCode) + " = ?", j.JoCode);
  else if (j.Area == 1)
    add(" AND " + q(cols::KeibajoCode) + " <= ?", std::string("10"));
  else if (j.Area == 2)
    add(" AND " + q(cols::KeibajoCode) + " > ?", std::string("10"));
  if (!j.Grade.empty()) add(" AND " + q(cols::GradeCode) + " = ?", j.Grade);
  // These codes use -1 for "not given", so 0 still counts as a condition.
  if (j.Juryo >= 0) add(" AND " + q(cols::JuryoCode) + " = ?", int64_t{j.Juryo});
  if (j.Shubetsu >= 0) add(" AND " + q(cols::ShubetsuCode) + " = ?", int64_t{j.Shubetsu});
  if (j.Joken >= 0) add(" AND " + q(cols::JokenCodeSaijakunen) + " = ?", int64_t{j.Joken});
  if (!j.Kigo.empty()) add(" AND " + q(cols::KigoCode) + " = ?", j.Kigo);
  // Position 0 ignores the detail flag as well. With the flag set the exact track code replaces
  // the group, and a position above 3 without it adds no condition.
  if (j.TrackPos > 0) {
    if (j.TrackDetail)
      add(" AND " + q(cols::TrackCode) + " = ?", int64_t{j.TrackCode});
    else if (j.TrackPos == 1)
      sql += " AND " + q(cols::TrackCode) + " in (10,11,12,13,14,15,16,17,18,19,20,21,22)";
    else if (j.TrackPos == 2)
      sql += " AND " + q(cols::TrackCode) + " in (23,24,25,26,29)";
    else if (j.TrackPos == 3)
      sql += " AND " + q(cols::TrackCode) + " >= 51";
  }
  // A distance or runner condition: one value, or a range whose empty upper bound is `ceiling`.
  auto range = [&](const char* column, const std::string& t1, const std::string& t2, bool isRange,
                   int64_t ceiling, const char* message, const char* edt1, const char* edt2) -> TShushiCheck {
    const auto from = countEdit(t1);
    if (!from) return warn(message, edt1);
    if (isRange) {
      const auto to = countEdit(t2);
      if (!to) return warn(message, edt2);
      // A range with both ends open adds nothing. For the distance, 1200 with an empty upper edit
      // gives 1200 to 9999, and an empty lower edit with 1600 gives 0 to 1600.
      if (*from != 0 || *to != 0) {
        add(" AND " + q(column) + " >= ?", *from);
        add(" AND " + q(column) + " <= ?", *to != 0 ? *to : ceiling);
      }
    } else if (*from != 0) {
      add(" AND " + q(column) + " = ?", *from);
    }
    return {};
  };
  if (TShushiCheck c = range(cols::Kyori, j.Kyori1, j.Kyori2, j.KyoriRange, 9999, "距離を正しく指定して下さい",
                             "edtKyori1", "edtKyori2");
      c.Code != 0)
    return c;
  if (j.Weather >= 0) add(" AND " + q(cols::TenkoCode) + " = ?", int64_t{j.Weather});
  if (TShushiCheck c = range(cols::TorokuTosu, j.Tosu1, j.Tosu2, j.TosuRange, 99, "頭数を正しく指定して下さい",
                             "edtTosu1", "edtTosu2");
      c.Code != 0)
    return c;
  // LoadRaceDates and MeisaiTenkai both rely on this order.
  sql += " order by " + q(cols::KaisaiNengappi) + ", " + q(cols::KeibajoCode) + ", " + q(cols::RaceBango);

  try {
    db::Query query(dm_.conRace, sql);
    // Parameter positions count from 1, the vector from 0.
    for (std::size_t i = 0; i < params.size(); ++i) query.bind(static_cast<int>(i + 1), params[i]);
    while (query.next()) {
      TShushiRace r;
      r.KaisaiDate = query.date(cols::KaisaiNengappi).value_or(twrt::Date{});
      r.JoCode = query.text(cols::KeibajoCode);
      r.RaceNo = static_cast<int>(query.integer(cols::RaceBango));
      r.Kyori = static_cast<int>(query.integer(cols::Kyori));
      r.TrackCode = static_cast<int>(query.integer(cols::TrackCode));
      r.ShibaBaba = static_cast<int>(leadingNumber(query.text(cols::ShibaBabaCode)));
      r.DirtBaba = static_cast<int>(leadingNumber(query.text(cols::DirtBabaCode)));
      Races.push_back(std::move(r));
    }
  } catch (const std::exception&) {
    // Drops the rows read before the failure, so a partial list is not taken for a result.
    Races.clear();
    return {rc::Exception, "", "", false};
  }
  if (Races.empty()) return {rc::NotFound, "条件に一致するレースがありません", "", true};
  return {};
}

std::vector<TShushiRace> TShushiKanri::BabaFilter(int babaPos) const {
  std::vector<TShushiRace> kept;
  for (const TShushiRace& r : Races) {
    // Position 0 keeps every race. Races itself is left alone and the order is kept, so the result
    // can go straight to MeisaiTenkai and the filter can be applied again with another position.
    if (r.Kyori != 200 && babaPos > 0 && SelectBabaJotai(r.TrackCode, r.ShibaBaba, r.DirtBaba) != babaPos) continue;
    kept.push_back(r);
  }
  return kept;
}

// ---------------------------------------------------------------------------------------------
// Reading the day files.

void TShushiKanri::LoadDateSearch(TTohyoRireki& rireki) const {
  const std::string from = twrt::fmt::ymd(KensakuFrom), to = twrt::fmt::ymd(KensakuTo);
  for (int y = KensakuFrom.year; y <= KensakuTo.year; ++y) {
    // Only the first and last year are cut to the search months: November 2023 to February 2024
    // reads months 11 and 12, then 1 and 2. The exact from and to dates go along with each month.
    const int m1 = y == KensakuFrom.year ? KensakuFrom.month : 1;
    const int m2 = y == KensakuTo.year ? KensakuTo.month : 12;
    for (int m = m1; m <= m2; ++m)
      for (int kind : {TTohyoRireki::kJra, TTohyoRireki::kNar}) rireki.LoadTsukiData(y, m, kind, from, to);
  }
}

void TShushiKanri::LoadRaceDates(TTohyoRireki& rireki, const std::vector<TShushiRace>& races) {
  const TShushiRace* previous = nullptr;
  for (const TShushiRace& r : races) {
    // Loads a date once per run of equal dates, so the races must be ordered by date. Twenty-four
    // races over two days make six calls, three kinds for each day; with mixed dates a day would
    // be read repeatedly.
    if (!previous || previous->KaisaiDate != r.KaisaiDate)
      for (int kind = 0; kind <= 2; ++kind) rireki.LoadTohyoRireki(twrt::fmt::ymd(r.KaisaiDate), kind);
    previous = &r;
  }
}

int TShushiKanri::WorkTorikomi(std::vector<std::string> lines) {
  Details.clear();
  try {
    // The list is taken by value, so sorting leaves the caller's lines as they are. It brings the
    // lines of a race together, as Shukei requires.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) {
      _DetailBetInfo d;
      if (parseLine(line, d)) Details.push_back(std::move(d));
    }
    return Details.empty() ? rc::NotFound : rc::Ok;
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, "投票履歴 - ワーク取り込み", twrt::errorText(e), "");
    return rc::Exception;
  }
}

// Walks the sorted lines and the races side by side, once through each. This works only while the
// races are in ascending key order; a race out of order would lose its lines.
int TShushiKanri::MeisaiTenkai(std::vector<std::string> lines, const std::vector<TShushiRace>& races, int kakeshiki) {
  Details.clear();
  try {
    std::sort(lines.begin(), lines.end());
    std::size_t r = 0, l = 0;
    while (l < lines.size() && r < races.size()) {
      const std::string race = races[r].RaceKey();
      const std::string key = lines[l].substr(0, 12);
      if (race == key) {
        _DetailBetInfo d;
        if (parseLine(lines[l], d) && (kakeshiki < 1 || d.Kakeshiki == kakeshiki)) Details.push_back(std::move(d));
        // Only the line moves on after a match, since the next line may belong to the same race.
        ++l;
      } else if (race < key) {
        // The race has no further lines: with race ...0503 and line ...0504 the race moves on. In
        // the opposite case the line belongs to a race that was not selected and is skipped.
        ++r;
      } else {
        ++l;
      }
    }
    return Details.empty() ? rc::NotFound : rc::Ok;
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, "投票履歴 - 明細展開", twrt::errorText(e), "");
    return rc::Exception;
  }
}

void TShushiKanri::Shukei() {
  RaceInfos.clear();
  Totals = {};
  try {
    std::string previous;
    for (const _DetailBetInfo& d : Details) {
      const std::string key = d.RaceKey();
      // A new group starts whenever the key differs from the line before, so lines of one race
      // that were not adjacent would give two entries.
      if (RaceInfos.empty() || key != previous) {
        RaceInfos.push_back({d.KaisaiDate, d.JoCode, d.RaceNo});
        previous = key;
      }
      // Fetched anew for each line, because adding a race can move the vector's elements.
      _RaceBetInfo& r = RaceInfos.back();
      r.LineCount += 1;
      r.Tensu = twrt::checkedAdd(r.Tensu, d.Tensu);
      r.Konyu = twrt::checkedAdd(r.Konyu, d.Konyu);
      r.Henkan = twrt::checkedAdd(r.Henkan, d.Henkan);
      r.Haraimodoshi = twrt::checkedAdd(r.Haraimodoshi, d.Haraimodoshi);
      if (d.Haraimodoshi > 0) r.Tekichu = 1;
      if (d.Settled) r.Settled = 1;
    }
    for (const _RaceBetInfo& r : RaceInfos) {
      ++Totals.Races;
      // A race refunded in full, such as 1000 bought and 1000 refunded, is not counted as a bet
      // and so does not lower the hit rate.
      if (r.Konyu != r.Henkan) ++Totals.BetRaces;
      if (r.Tekichu) ++Totals.HitRaces;
      // One settled line is enough to bring in the sums of the whole race; races without one count
      // in Races but add no money.
      if (r.Settled) {
        Totals.Konyu = twrt::checkedAdd(Totals.Konyu, r.Konyu);
        Totals.Haraimodoshi = twrt::checkedAdd(Totals.Haraimodoshi, r.Haraimodoshi);
        Totals.Henkan = twrt::checkedAdd(Totals.Henkan, r.Henkan);
      }
    }
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, "投票履歴 - 集計", twrt::errorText(e), "");
  }
}

// ---------------------------------------------------------------------------------------------
// Texts.

std::vector<std::string> TShushiKanri::RaceRowTexts(const _RaceBetInfo& r) {
  // The balance is payout plus refund less purchase: 1500 + 200 - 1000 gives 700.
  const int64_t shushi = twrt::checkedSub(twrt::checkedAdd(r.Haraimodoshi, r.Henkan), r.Konyu);
  return {"",
          shortDate(r.KaisaiDate),
          GetJomei(r.JoCode),
          std::to_string(r.RaceNo),
          Number(r.LineCount),
          Number(r.Tensu),
          Number(r.Konyu),
          r.Tekichu ? "有" : "",
          Number(r.Haraimodoshi),
          Number(r.Henkan),
          Number(shushi)};
}

std::vector<std::vector<std::string>> TShushiKanri::MeisaiRows(const std::string& date, const std::string& jo,
                                                               int raceNo) const {
  std::vector<std::vector<std::string>> rows;
  const std::string key = raceKey(date, jo, raceNo);
  for (const _DetailBetInfo& d : Details) {
    if (d.RaceKey() != key) continue;
    const int64_t shushi = twrt::checkedSub(twrt::checkedAdd(d.Haraimodoshi, d.Henkan), d.Konyu);
    // Blank until the line is settled, so an open ticket is not shown as a miss.
    const char* tekichu = !d.Settled ? "" : d.Haraimodoshi >= 1 ? "○" : "×";
    // Cells 13 to 17 hold the raw codes that SortMeisaiRows reads by index; a column inserted
    // before them must be followed there.
    rows.push_back({"", d.UketsukeNo, d.TohyoTime, GetJomei(d.JoCode), std::to_string(d.RaceNo),
                    KaimeText(d.Kakeshiki, d.Hoshiki, d.Multi, d.Kaime1, d.Kaime2, d.Kaime3), Number(d.Tensu),
                    Number(d.Tanka), Number(d.Konyu), tekichu, Number(d.Haraimodoshi), Number(d.Henkan),
                    Number(shushi), std::to_string(d.Kakeshiki), d.Hoshiki, d.Kaime1, d.Kaime2, d.Kaime3});
  }
  SortMeisaiRows(rows);
  return rows;
}

void TShushiKanri::SortMeisaiRows(std::vector<std::vector<std::string>>& rows) {
  // Compares cell texts, which is enough for the one-digit bet types. Legs go in descending order
  // so that a flag set further left comes first: "100" before "010". Rows equal in all five cells
  // keep their order from Details.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.at(13) != b.at(13)) return a[13] < b[13];
    if (a.at(14) != b.at(14)) return a[14] < b[14];
    for (std::size_t c = 15; c <= 17; ++c)
      if (a.at(c) != b.at(c)) return a[c] > b[c];
    return false;
  });
}

std::vector<std::string> TShushiKanri::TotalsTexts() const {
  const TShushiTotals& t = Totals;
  const int64_t back = twrt::checkedAdd(t.Haraimodoshi, t.Henkan);
  // Both rates test for a zero divisor first. Three hit races out of 12 bet races give "25.0%".
  const std::string hitRate =
      t.BetRaces == 0 ? "0.0%" : percent(static_cast<double>(t.HitRaces) / static_cast<double>(t.BetRaces) * 100);
  // Refunds count as money returned: a payout of 800 and a refund of 200 on a purchase of 4000
  // give "25.0%".
  const std::string returnRate =
      back == 0 || t.Konyu == 0 ? "0.0%" : percent(static_cast<double>(back) / static_cast<double>(t.Konyu) * 100);
  return {Number(t.Races),   Number(t.Konyu),        Number(t.Henkan),
          Number(twrt::checkedSub(t.Konyu, t.Henkan)),
          Number(t.Haraimodoshi), Number(twrt::checkedSub(back, t.Konyu)), hitRate, returnRate};
}

std::string TShushiKanri::KaimeText(int kakeshiki, const std::string& hoshiki, int multi, const std::string& leg1,
                                    const std::string& leg2, const std::string& leg3) {
  const auto k = static_cast<Kakeshiki>(kakeshiki);
  std::string text = GetKakeshikiName(k) + " " + TTohyoRireki::HoshikiName(kakeshiki, hoshiki) + " " +
                     UmabanBitsToText(k, leg1, leg2, leg3);
  // Only the value 1 adds the suffix; the legs are written the same way with or without it.
  if (multi == 1) text += " マルチ";
  return text;
}
