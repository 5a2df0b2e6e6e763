// Payouts of one race from the payout table.
#include "engine/ClassHaito.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "frame/AutoLogSink.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "platform/Cp932.h"
#include "platform/ErrorText.h"
#include "platform/ResultCodes.h"

namespace db = twrt::db;

namespace {

const char* const kProcessFind = "ClassHaito - 払戻データ検索";
const char* const kProcessRead = "ClassHaito - 払戻金取得";

// Columns of one bet type (twrt::cols::kPayouts). A combination of one leg is the whole text; otherwise
// `width` characters per leg.
struct KindColumns {
  // Refers to the entry in the shared column table, so nothing is copied.
  const twrt::cols::PayoutColumns& names;
  int legs;
  std::size_t width;
};

// Indexed by bet type code minus 1, so the order of the rows must follow the codes. With 2 legs of
// width 2 the text "0312" reads as 3 and 12; with width 1, "36" reads as 3 and 6.
constexpr KindColumns kColumns[8] = {
    {twrt::cols::kPayouts[0], 1, 0}, {twrt::cols::kPayouts[1], 1, 0}, {twrt::cols::kPayouts[2], 2, 1},
    {twrt::cols::kPayouts[3], 2, 2}, {twrt::cols::kPayouts[4], 2, 2}, {twrt::cols::kPayouts[5], 2, 2},
    {twrt::cols::kPayouts[6], 3, 2}, {twrt::cols::kPayouts[7], 3, 2},
};

// Codes outside 1 to 8 have no columns and give nullptr, which callers have to test.
const KindColumns* columnsOf(Kakeshiki kakeshiki) {
  const int code = CodeOf(kakeshiki);
  return code >= 1 && code <= 8 ? &kColumns[code - 1] : nullptr;
}

// The two column names of every slot, made once.
struct SlotNames {
  std::string pay, kumi;
};
// Takes the zero-based kind, not the code. The static is built on the first call and never
// changes, so references and pointers to its strings stay valid.
const std::vector<SlotNames>& slotNames(int kind) {
  static const auto names = [] {
    std::array<std::vector<SlotNames>, 8> n;
    for (int k = 0; k < 8; ++k)
      for (int s = 0; s < kColumns[k].names.Slots; ++s)
        n[static_cast<std::size_t>(k)].push_back(
            {twrt::cols::PayoutAmount(kColumns[k].names, s + 1), twrt::cols::PayoutCombo(kColumns[k].names, s + 1)});
    return n;
  }();
  return names[static_cast<std::size_t>(kind)];
}

}  // namespace

// A null argument falls back to the global data module. If that is null too, openTable throws and
// the object still gets constructed.
THaito::THaito(TdmdHL* dm) : dm_(dm ? dm : dmdHL) {
  try {
    openTable();
  } catch (const std::exception&) {
    // FindRace opens it again and reports the failure.
  }
}

// An exception leaving a destructor would end the program, so a failed close is swallowed.
THaito::~THaito() {
  try {
    if (dm_) dm_->tblRefHaraimodoshi.close();
  } catch (const std::exception&) {
  }
}

bool THaito::openTable() {
  if (!dm_) throw std::runtime_error("データモジュールがありません");
  if (!dm_->tblRefHaraimodoshi.active()) dm_->tblRefHaraimodoshi.open();
  return true;
}

// Builds the SELECT and notes where each slot's columns land in the result. The `leading` argument
// must equal the number of columns in `head`: with 3 of them, the first payout column gets index
// 3. Bit k of `kinds` requests kind k.
void THaito::prepare(Statement& s, uint8_t kinds, const std::string& head, int leading, const std::string& where) {
  // The table as opened lists the columns there are; a slot column it lacks fails that slot alone.
  const db::Table& t = dm_->tblRefHaraimodoshi;
  std::string sql = "SELECT " + head;
  int next = leading;
  for (int k = 0; k < 8; ++k) {
    auto& places = s.places[static_cast<std::size_t>(k)];
    places.clear();
    for (const SlotNames& names : slotNames(k)) {
      // -1 marks a column that is not in the SELECT. Unrequested kinds get such entries too, so
      // places always has as many slots as slotNames and both can share an index.
      std::array<int, 2> at{-1, -1};
      const std::string* column[2] = {&names.pay, &names.kumi};
      for (int c = 0; c < 2 && (kinds >> k & 1) != 0; ++c) {
        if (!t.hasField(*column[c])) continue;
        sql += ", \"" + *column[c] + "\"";
        // The index advances only when a column was really added to the SELECT, which keeps it in
        // step with the result row.
        at[static_cast<std::size_t>(c)] = next++;
      }
      places.push_back(at);
    }
  }
  sql += std::string(" FROM \"") + twrt::tables::Haraimodoshi + "\" " + where;
  // Made last: if this throws, the query stays null and the next read prepares the statement
  // again.
  s.query = std::make_unique<db::Query>(dm_->conRace, sql);
}

// A mask of 0 switches back to reading race by race. Another mask needs other columns, so the
// prepared statement is dropped. The current race may lie in the list cleared here, so FindRace
// has to run before payouts are asked for again.
void THaito::ReadByDay(uint8_t kinds) {
  if (kinds != dayKinds_) day_ = Statement{};
  dayKinds_ = kinds;
  dayRead_ = false;
  dayRaces_.clear();
}

int THaito::FindRace(const std::string& keibajoCode, uint8_t raceBango, const twrt::Date& kaisaiDate) {
  keibajoCode_ = keibajoCode;
  raceBango_ = raceBango;
  kaisaiDate_ = kaisaiDate;
  found_ = 0;
  // Has to come before readDay, which clears the list that current_ may still point into. 0xFF
  // means that all eight kinds count as decoded.
  current_ = &decoded_;
  currentKinds_ = 0xFF;
  for (auto& d : decoded_) d = Decoded{};
  try {
    openTable();
    int64_t starters = 0;
    if (dayKinds_ != 0) {
      // The whole day is read once and kept until a race of another date is asked for or ReadByDay
      // is called.
      if (!dayRead_ || dayDate_ != kaisaiDate) readDay(kaisaiDate);
      const auto it = std::find_if(dayRaces_.begin(), dayRaces_.end(), [&](const DayRace& r) {
        return r.raceBango == raceBango && r.keibajoCode == keibajoCode;
      });
      if (it == dayRaces_.end()) return rc::NotFound;
      starters = db::asInteger(it->starters);
      current_ = &it->decoded;
      currentKinds_ = dayKinds_;
    } else if (readRace(starters) != rc::Ok) {
      return rc::NotFound;
    }
    // A count that does not fit a byte becomes 0 instead of wrapping: 300 would otherwise turn
    // into 44.
    shussoTosu_ = starters >= 0 && starters <= 255 ? static_cast<uint8_t>(starters) : 0;
    found_ = 1;
    return rc::Ok;
  } catch (const std::exception& e) {
    // A read that failed halfway may have left some kinds decoded, so everything goes back to
    // empty.
    for (auto& d : decoded_) d = Decoded{};
    current_ = &decoded_;
    currentKinds_ = 0xFF;
    logOnce(findLogged_, kProcessFind, twrt::errorText(e), raceDetail());
    return rc::Exception;
  }
}

// Fills decoded_ with all eight kinds but leaves current_ alone; switching over is up to the
// caller. The statement is prepared on first use and then only bound anew.
int THaito::readRace(int64_t& starters) {
  if (!race_.query)
    prepare(race_, 0xFF, std::string("\"") + twrt::cols::ShussoTosu + "\"", 1,
            std::string("WHERE \"") + twrt::cols::KaisaiNengappi + "\" = ?1 AND \"" + twrt::cols::KeibajoCode +
                "\" = ?2 AND \"" + twrt::cols::RaceBango + "\" = ?3");
  db::Query& q = *race_.query;
  q.reset();
  q.bind(1, db::dateValue(kaisaiDate_)).bind(2, keibajoCode_).bind(3, int64_t{raceBango_});
  // Resets the statement on every way out, including an exception from step or decode.
  struct Done {
    db::Query& q;
    ~Done() { q.reset(); }
  } done{q};
  if (!q.step()) return rc::NotFound;
  starters = db::asInteger(q.value(0));
  for (int k = 0; k < 8; ++k) decode(race_, k, decoded_[static_cast<std::size_t>(k)]);
  return rc::Ok;
}

void THaito::readDay(const twrt::Date& kaisaiDate) {
  namespace c = twrt::cols;
  // Stays false until the last row is in, so a read broken off by an exception is repeated by the
  // next FindRace instead of passing for a full day.
  dayRead_ = false;
  dayRaces_.clear();
  if (!day_.query)
    prepare(day_, dayKinds_,
            std::string("\"") + c::KeibajoCode + "\", \"" + c::RaceBango + "\", \"" + c::ShussoTosu + "\"", 3,
            std::string("WHERE \"") + c::KaisaiNengappi + "\" = ?1 ORDER BY \"" + c::KeibajoCode + "\", \"" +
                c::RaceBango + "\"");
  db::Query& q = *day_.query;
  q.reset();
  q.bind(1, db::dateValue(kaisaiDate));
  struct Done {
    db::Query& q;
    ~Done() { q.reset(); }
  } done{q};
  while (q.step()) {
    DayRace& r = dayRaces_.emplace_back();
    try {
      r.keibajoCode.assign(q.textAt(0));
      r.raceBango = q.integerAt(1);
    } catch (const std::exception&) {
      dayRaces_.pop_back();
      continue;  // a key no race asks for
    }
    // Kept as the raw value; FindRace converts it only for the race that is asked for.
    r.starters = q.value(2);
    for (int k = 0; k < 8; ++k)
      if ((dayKinds_ >> k & 1) != 0) decode(day_, k, r.decoded[static_cast<std::size_t>(k)]);
  }
  dayDate_ = kaisaiDate;
  dayRead_ = true;
}

// Takes the code from 1 to 8. A kind left out of the day's mask is fetched by reading the whole
// race, after which current_ moves to decoded_, so further kinds of this race need no more reads.
// Clearing decoded_ cannot hurt data in use, because while current_ points there the mask is 0xFF
// and this branch is skipped.
const THaito::Decoded* THaito::decodedOf(int code) {
  if ((currentKinds_ >> (code - 1) & 1) == 0) {
    try {
      for (auto& d : decoded_) d = Decoded{};
      int64_t starters = 0;
      if (readRace(starters) != rc::Ok) return nullptr;
      current_ = &decoded_;
      currentKinds_ = 0xFF;
    } catch (const std::exception& e) {
      logOnce(findLogged_, kProcessFind, twrt::errorText(e), raceDetail());
      return nullptr;
    }
  }
  return &(*current_)[static_cast<std::size_t>(code - 1)];
}

// Appends to d.paid, so d must come in empty. An unreadable slot ends the kind: earlier slots stay
// usable, and the error and its column are kept in d for the caller to report.
void THaito::decode(const Statement& s, int kind, Decoded& d) const {
  const db::Query& q = *s.query;
  const KindColumns& c = kColumns[kind];
  const auto& names = slotNames(kind);
  // Called inside the try below, so a missing column becomes that slot's error rather than failing
  // the race.
  auto place = [&](int at, const std::string& column) {
    if (at < 0) throw db::DbError("項目がありません : " + std::string(twrt::tables::Haraimodoshi) + "." + column);
    return at;
  };
  static_assert(
      [] {
        for (const auto& p : twrt::cols::kPayouts)
          if (p.Slots > static_cast<int>(std::tuple_size_v<decltype(PaidSlots::slot)>)) return false;
        return true;
      }(),
      "every slot of a bet type fits");
  // Follows the column being read, so that the catch block can name it.
  const std::string* column = nullptr;
  for (std::size_t slot = 0; slot < names.size(); ++slot) {
    const std::array<int, 2>& at = s.places[static_cast<std::size_t>(kind)][slot];
    column = &names[slot].pay;
    try {
      Paid paid;
      const int pay = place(at[0], names[slot].pay);
      paid.haraimodoshi = twrt::Yen(q.integerAt(pay));
      // The first amount of 0 ends the list; later slots are not looked at.
      if (paid.haraimodoshi == twrt::Yen{}) break;
      if (paid.haraimodoshi < twrt::Yen{}) throw std::runtime_error("払戻金が負です : " + std::string(q.textAt(pay)));
      column = &names[slot].kumi;
      const std::string_view text = q.textAt(place(at[1], names[slot].kumi));
      for (int leg = 0; leg < c.legs; ++leg) {
        const std::size_t from = c.width * static_cast<std::size_t>(leg);
        const std::string_view all(text);
        // The length test matters because substr throws when the start lies beyond the end of a
        // short text.
        const std::string_view part = c.legs == 1 ? all : from < all.size() ? all.substr(from, c.width) : std::string_view();
        const auto n = ToInt32(part);
        if (!n) throw std::runtime_error("組番を読めません : " + std::string(text));
        paid.uma[leg] = *n;
      }
      // Added only once all legs are read, so the list holds no half-filled entry.
      d.paid.push_back(paid);
    } catch (const std::exception& e) {
      d.error = twrt::errorText(e);
      d.column = *column;
      return;
    }
  }
  d.column.clear();
}

// Legs are compared by position, so 12 and 3 do not match a stored 3 and 12; the caller passes
// them in the stored order. Zero stands for an unpaid ticket as well as for no race found or a
// failed read.
twrt::Yen THaito::GetHaraimodoshi(Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3) {
  const KindColumns* c = columnsOf(kakeshiki);
  if (!c || !found_) return twrt::Yen{};
  const int ticket[3] = {uma1, uma2, uma3};
  const Decoded* kind = decodedOf(CodeOf(kakeshiki));
  if (!kind) return twrt::Yen{};
  const Decoded& d = *kind;
  for (const Paid& paid : d.paid) {
    bool same = true;
    for (int leg = 0; leg < c->legs; ++leg) same = same && paid.uma[leg] == ticket[leg];
    if (same) return paid.haraimodoshi;
  }
  // Reached only without a match: a ticket found in the slots before the bad one is paid without a
  // log entry.
  if (!d.error.empty()) logOnce(readLogged_, kProcessRead, d.error, raceDetail() + "\r\n列 = " + d.column);
  return twrt::Yen{};
}

// Any failure empties the whole text, even lines already built, and out is assigned only at the
// end. Each line starts with its line break, so without the heading the text begins with one.
void THaito::GetHaraimodoshiText(KakeshikiSelection kakeshiki, std::string& out) {
  std::string text;
  try {
    if (found_) {
      if (kakeshiki.IsAll()) text = "[払戻金]";
      for (Kakeshiki k : kAllKakeshiki) {
        if (!kakeshiki.Includes(k)) continue;
        const std::string name = GetKakeshikiName(k);
        // Counts the width in code page 932 rather than in bytes of the string, so the further
        // lines of a bet type line up under the first.
        const std::string blanks(twrt::cp932::width(name), ' ');
        const std::string separator = GetKaimeSeparator(k);
        const Decoded* kind = decodedOf(CodeOf(k));
        if (!kind) throw std::runtime_error("払戻データを読めません");
        const Decoded& d = *kind;
        for (std::size_t s = 0; s < d.paid.size(); ++s) {
          const Paid& paid = d.paid[s];
          std::string kumiban = std::to_string(paid.uma[0]);
          for (int leg = 1; leg < columnsOf(k)->legs; ++leg) kumiban += separator + std::to_string(paid.uma[leg]);
          text += "\r\n" + (s == 0 ? name : blanks) + " " + kumiban + " " +
                  twrt::fmt::thousands(paid.haraimodoshi.value) + "円";
        }
        if (!d.error.empty()) throw std::runtime_error(d.error);
      }
    }
  } catch (const std::exception& e) {
    text.clear();
    if (AutoLogSink) {
      AutoLogSink->WriteAutoLog(std::string("本文構成（払戻情報）処理時エラー（") + twrt::errorText(e) + "）", 0, true, false);
      AutoLogSink->SaveAutoLog();
    }
  }
  out = text;
}

std::string THaito::raceDetail() const {
  return "開催日 = " + twrt::fmt::shortDate(kaisaiDate_) + "\r\n競馬場 = " + keibajoCode_ +
         "\r\nレース番号 = " + std::to_string(raceBango_);
}

// The flag belongs to one kind of failure and is never cleared here, so a fault that recurs for
// race after race is logged once. Without a log the flag stays unset, and a later failure can
// still be written.
void THaito::logOnce(bool& logged, const std::string& process, const std::string& content, const std::string& detail) {
  if (logged || !ErrorLog) return;
  logged = true;
  ErrorLog->AddErrorLog(rc::Exception, process, content, detail);
}
