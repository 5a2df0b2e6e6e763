/*
 * Turns the race-search conditions into one SELECT and reads its rows into the list of races a
 * simulation walks. BuildKensakuSQL needs no database: it appends clauses to the statement and
 * their values to a parameter list, and ExecKensaku binds those values by name and converts the
 * rows. Select list and row reading share the Column enum, so a column's position is defined once.
 * A failure at any row discards the rows already read, so the caller gets the whole list or an
 * empty one.
 */
#include "simulation/ClassSimulationKensaku.h"

#include <exception>
#include <stdexcept>

#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"

namespace c = twrt::cols;

namespace {

using std::string;

// The clause must already contain the placeholder `name`, colon included; the two meet again only
// when ExecKensaku binds by name.
void add(TRaceQuery& q, const std::string& clause, const std::string& name, twrt::db::Value v) {
  q.SQL += clause;
  q.Params.emplace_back(name, std::move(v));
}

// " AND <column> = :<column>", bound to v.
void equals(TRaceQuery& q, const char* column, twrt::db::Value v) {
  // The column name is also the placeholder name, so a column can be tested this way once per
  // statement. The other clauses add a digit or a prefix to stay distinct.
  add(q, string(" AND ") + column + " = :" + column, string(":") + column, std::move(v));
}

// The columns the run reads, in the order of the select list.
enum Column { colDate, colJo, colRaceNo, colKyori, colTrack, colShiba, colDirt, colToroku, colShusso, kColumnCount };
// Needs one entry per enumerator: a missing one would be a null pointer, which the select-list
// loop would append.
constexpr const char* kColumns[kColumnCount] = {c::KaisaiNengappi, c::KeibajoCode, c::RaceBango,
                                                c::Kyori,          c::TrackCode,   c::ShibaBabaCode,
                                                c::DirtBabaCode,   c::TorokuTosu,  c::ShussoTosu};

int32_t integerAt(const twrt::db::Query& q, Column col) { return static_cast<int32_t>(q.integerAt(col)); }
// Text that is not a number, an empty one included, reads as 0.
int32_t codeAt(const twrt::db::Query& q, Column col) { return StrToIntDef(q.textAt(col), 0); }

}  // namespace

TRaceQuery BuildKensakuSQL(const TKensakuJoken& j) {
  TRaceQuery q;
  const char* kinds[] = {"5", "6", "7", "A"};
  q.SQL = "SELECT ";
  for (int i = 0; i < kColumnCount; ++i) q.SQL += string(i ? ", " : "") + kColumns[i];
  q.SQL += string(" FROM ") + twrt::tables::RaceShosai + " WHERE " + c::DataKubun + " IN (";
  for (int i = 0; i < 4; ++i) {
    // Each value of the IN list needs its own placeholder, hence the suffixes 1 to 4.
    const string name = string(":") + c::DataKubun + std::to_string(i + 1);
    q.SQL += (i ? ", " : "") + name;
    q.Params.emplace_back(name, string(kinds[i]));
  }
  q.SQL += ")";
  const string day = c::KaisaiNengappi;
  // A first day after the last one matches no row and ends as NotFound, not as an error.
  add(q, " AND " + day + " >= :" + day + "1", ":" + day + "1", twrt::db::dateValue(j.Kikan1));
  add(q, " AND " + day + " <= :" + day + "2", ":" + day + "2", twrt::db::dateValue(j.Kikan2));

  const string jo = c::KeibajoCode;
  if (!j.JoCode.empty()) equals(q, c::KeibajoCode, j.JoCode);
  // As text, "05" <= "10" and "42" > "10" hold, but "5" would sort after "10", so this relies on
  // two-digit codes.
  const auto jraLimit = [&](const char* op) {
    add(q, " AND " + jo + " " + op + " :中央" + jo, ":中央" + jo, string("10"));
  };
  const auto nankan = [&](const char* op) {
    q.SQL += " AND " + jo + " " + op + " :南関東" + jo + "1 AND :南関東" + jo + "2";
    q.Params.emplace_back(":南関東" + jo + "1", string("42"));
    q.Params.emplace_back(":南関東" + jo + "2", string("45"));
  };
  switch (j.TohyoAreaIndex) {
    case 0: jraLimit("<="); break;
    case 1: jraLimit(">"); break;
    case 2: nankan("BETWEEN"); break;
    case 3:
      // Both limits are needed: "43" passes the first and is refused by the second, "30" passes
      // both.
      jraLimit(">");
      nankan("NOT BETWEEN");
      break;
    default: break;  // no area chosen
  }
  // A code in none of the three groups, such as 27, is found only without a track condition.
  const string track = string(" AND ") + c::TrackCode;
  if (j.TrackIndex == 1) q.SQL += track + " in (10,11,12,13,14,15,16,17,18,19,20,21,22)";
  if (j.TrackIndex == 2) q.SQL += track + " in (23,24,25,26,29)";
  if (j.TrackIndex == 3) q.SQL += track + " >= 51";
  if (j.ShubetsuCode) equals(q, c::ShubetsuCode, int64_t{*j.ShubetsuCode});
  if (j.JokenCode) equals(q, c::JokenCodeSaijakunen, int64_t{*j.JokenCode});
  if (j.JuryoCode) equals(q, c::JuryoCode, int64_t{*j.JuryoCode});

  // Applied even with the default bounds, so a row whose column is NULL is dropped.
  auto window = [&](const string& column, int32_t lo, int32_t hi) {
    q.SQL += " AND (" + column + " >= :" + column + "1 AND " + column + " <= :" + column + "2)";
    q.Params.emplace_back(":" + column + "1", int64_t{lo});
    q.Params.emplace_back(":" + column + "2", int64_t{hi});
  };
  window(c::Kyori, j.Kyori1, j.Kyori2);
  window(c::ShussoTosu, j.Tosu1, j.Tosu2);
  window(c::RaceBango, j.RaceNo1, j.RaceNo2);
  // The date must lead: the tally closes a day or month as soon as the date changes, and scattered
  // dates would split a period over several rows.
  q.SQL += " ORDER BY " + day + ", " + jo + ", " + c::RaceBango;
  return q;
}

int ExecKensaku(TdmdHL& dm, const TKensakuJoken& joken, std::vector<TSimulationRace>& races) {
  races.clear();
  const TRaceQuery q = BuildKensakuSQL(joken);
  try {
    twrt::db::Query query(dm.conRace, q.SQL);
    for (const auto& [name, value] : q.Params) query.bind(name, value);
    while (query.step()) {
      TSimulationRace r;
      const auto date = twrt::db::toDate(query.value(colDate));
      // One unreadable date fails the whole search through the handler below.
      if (!date) throw std::runtime_error(string(c::KaisaiNengappi) + "が正しくありません");
      r.KaisaiDate = *date;
      r.JoCode = query.textAt(colJo);
      r.RaceNo = integerAt(query, colRaceNo);
      r.Kyori = integerAt(query, colKyori);
      r.TrackCode = integerAt(query, colTrack);
      r.ShibaBabaJotaiCode = codeAt(query, colShiba);
      r.DirtBabaJotaiCode = codeAt(query, colDirt);
      r.TorokuTosu = integerAt(query, colToroku);
      r.ShussoTosu = integerAt(query, colShusso);
      races.push_back(std::move(r));
    }
  } catch (const std::exception& e) {
    races.clear();
    if (ErrorLog)
      ErrorLog->AddErrorLog(rc::Exception, "馬券購入シミュレーション - 検索実行", twrt::errorText(e), "SQL文 = " + q.SQL);
    return rc::Exception;
  }
  return races.empty() ? rc::NotFound : rc::Ok;
}
