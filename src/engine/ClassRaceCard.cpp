// The race header and the card from the race database.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

namespace {

using twrt::db::Table;
using twrt::db::Value;

// A stored number that must fit the field it goes into.
template <class T, class Row>
T fieldAs(const Row& t, const std::string& field, int64_t lo, int64_t hi) {
  const int64_t v = t.integer(field);
  if (v < lo || v > hi)
    throw std::range_error(field + " が範囲外です（" + std::to_string(v) + "、" + std::to_string(lo) + "～" + std::to_string(hi) + "）");
  return static_cast<T>(v);
}
template <class Row>
uint8_t byteField(const Row& t, const std::string& field) {
  return fieldAs<uint8_t>(t, field, 0, 255);
}

// "$" + the two going characters of a ban'ei race read as a hexadecimal number; 0 when unreadable.
int banneiMoisture10(const std::string& turf, const std::string& dirt) {
  const std::string hex = turf + dirt;
  if (hex.empty() || hex.size() > 7) return 0;
  int v = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::string BanneiBabaJotai(int moisture10) {
  if (moisture10 == 0) return ZenkakuSpaces(1);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", moisture10 / 10.0);
  return buf;
}

void TRace::openTables() {
  // The race table stays open for the object's life; without a connection the first read opens it.
  try {
    if (!dm_.tblRefRace.active() && dm_.tblRefRace.connection().connected()) dm_.tblRefRace.open();
  } catch (const std::exception&) {
    // ReadRaceInfo tries again and reports what fails.
  }
}

TRace::~TRace() {
  try {
    dm_.tblRefRace.close();
    (Mode == 1 ? dm_.tblRefDenmaSim : dm_.tblRefDenma).close();
  } catch (...) {
  }
}

int TRace::ReadRaceInfo() {
  try {
    Table& t = dm_.tblRefRace;
    if (!t.active()) t.open();
    if (!t.seek({twrt::db::dateValue(KaisaiDate), Value(JoCode), Value(int64_t{RaceNo})})) return rc::Invalid;
    DataKubun = t.text(twrt::cols::DataKubun);
    TorokuTosu = byteField(t, twrt::cols::TorokuTosu);
    ShussoTosu = byteField(t, twrt::cols::ShussoTosu);
    HassoJikoku = t.text(twrt::cols::HassoJikoku);
    JoName = t.text("RefJomei");
    Kyori = fieldAs<int32_t>(t, twrt::cols::Kyori, INT32_MIN, INT32_MAX);
    CourseKubun = t.text(twrt::cols::CourseKubun);
    TrimBlanks(CourseKubun, TrimMode::Both, false);
    TrackCode = byteField(t, twrt::cols::TrackCode);
    BabaKubun = static_cast<uint8_t>(GetBabaKubun(TrackCode));
    TrackKubun = static_cast<uint8_t>(GetTrackKubun(TrackCode));
    const std::string turf = t.text(twrt::cols::ShibaBabaCode);
    const std::string dirt = t.text(twrt::cols::DirtBabaCode);
    if (Kyori == 200) {
      // Ban'ei: the two going fields hold the moisture in tenths as a hexadecimal number.
      BabaJotai = BanneiBabaJotai(banneiMoisture10(turf, dirt));
      BabaJotaiCode = 0;
    } else {
      BabaJotaiCode = static_cast<uint8_t>(SelectBabaJotai(TrackCode, StrToIntDef(turf, 0), StrToIntDef(dirt, 0)));
      BabaJotai = GetBabaJotaiName(BabaJotaiCode);
    }
    JokenName = t.text("RefJoken");
    JuryoName = t.text("RefJuryo");
    return rc::Ok;
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, "RaceClass - レース情報読込", twrt::errorText(e));
    return rc::Exception;
  }
}

int TRace::ReadShutsubahyo() { return readCard(false); }
int TRace::ReadShutsubahyoSim() { return readCard(true); }

namespace {

// The card fields by name, made once (a name built for every row would allocate).
struct CardFields {
  std::string umaban = twrt::cols::Umaban, ijo = twrt::cols::IjoKubunCode, wakuban = twrt::cols::Wakuban,
              kishu = twrt::cols::KishuCode;
};
const CardFields& cardFields() {
  static const CardFields fields;
  return fields;
}

}  // namespace

// A card row of the day read, as the card reader asks for its fields.
struct TRace::DayCardView {
  const DayCardRow& row;
  const std::vector<std::array<Value, 3>>& odd;
  int64_t integer(const std::string& field) const {
    const CardFields& f = cardFields();
    // The reader passes the names of cardFields(); any other string is compared by its text.
    auto is = [&](const std::string& name) { return &field == &name || field == name; };
    const std::size_t at = is(f.umaban) ? 0 : is(f.ijo) ? 1 : 2;
    if (row.odd >= 0) return twrt::db::asInteger(odd[static_cast<std::size_t>(row.odd)][at]);
    return row.number[at];
  }
};

void TRace::ReadCardsByDay(bool on) {
  cardsByDay_ = on;
  cardDayRead_ = false;
  cardDayRows_.clear();
  cardDayOdd_.clear();
}

void TRace::ReadPastDays(bool on) {
  ReadCardsByDay(on);
  for (OddsSource& src : oddsFiles_) src.file.CheckOnce(on);
  yoso_.file.CheckOnce(on);
}

void TRace::readCardDay() {
  namespace c = twrt::cols;
  cardDayRead_ = false;
  cardDayRows_.clear();
  cardDayOdd_.clear();
  cardDayNext_ = 0;
  if (!cardDayQuery_)
    cardDayQuery_ = std::make_unique<twrt::db::Query>(
        dm_.conRacese, std::string("SELECT \"") + c::KeibajoCode + "\", \"" + c::RaceBango + "\", \"" + c::Umaban +
                           "\", \"" + c::IjoKubunCode + "\", \"" + c::Wakuban + "\" FROM \"" + twrt::tables::UmagotoRace +
                           "\" WHERE \"" + c::KaisaiNengappi + "\" = ?1 AND \"" + c::Umaban + "\" > 0 ORDER BY \"" +
                           c::KeibajoCode + "\", \"" + c::RaceBango + "\", \"" + c::Umaban + "\"");
  twrt::db::Query& q = *cardDayQuery_;
  q.reset();
  q.bind(1, twrt::db::dateValue(KaisaiDate));
  struct Done {
    twrt::db::Query& q;
    ~Done() { q.reset(); }
  } done{q};
  while (q.step()) {
    DayCardRow& r = cardDayRows_.emplace_back();
    try {
      r.joCode.assign(q.textAt(0));
      r.raceNo = q.integerAt(1);
    } catch (const std::exception&) {
      cardDayRows_.pop_back();
      continue;  // a key no race asks for
    }
    try {
      for (int i = 0; i < 3; ++i) r.number[static_cast<std::size_t>(i)] = q.integerAt(2 + i);
    } catch (const std::exception&) {
      // Kept as read: the race asking for it meets the failure.
      r.odd = static_cast<int32_t>(cardDayOdd_.size());
      cardDayOdd_.push_back({q.value(2), q.value(3), q.value(4)});
    }
  }
  cardDay_ = KaisaiDate;
  cardDayRead_ = true;
}

int TRace::readCard(bool sim) {
  static const std::string kProcess = "RaceClass - 出馬表情報読込";
  namespace c = twrt::cols;
  int count = 0;
  try {
    // One row of the race: false once the count is complete.
    auto take = [&](const auto& row, bool kishu) {
      const CardFields& f = cardFields();
      RaceUmaWork& u = Uma[fieldAs<int>(row, f.umaban, 1, kMaxUma)];
      const int64_t ijo = row.integer(f.ijo);
      if (ijo >= 1 && ijo <= 3) u.Status = static_cast<uint8_t>(ijo);
      u.Wakuban = byteField(row, f.wakuban);
      if (kishu) u.KishuCode = fieldAs<int32_t>(row, f.kishu, INT32_MIN, INT32_MAX);
      return ++count != TorokuTosu;
    };
    if (sim && cardsByDay_) {
      // The rows of the day, read once; the race's rows follow each other.
      if (!cardDayRead_ || cardDay_ != KaisaiDate) readCardDay();
      // The rows of a race follow each other, and races are mostly asked for in key order: the search starts
      // at the first row of the race found last.
      auto ofRace = [&](const DayCardRow& r) { return r.raceNo == RaceNo && r.joCode == JoCode; };
      const auto from = cardDayRows_.begin() + static_cast<std::ptrdiff_t>(std::min(cardDayNext_, cardDayRows_.size()));
      auto row = std::find_if(from, cardDayRows_.end(), ofRace);
      if (row == cardDayRows_.end()) row = std::find_if(cardDayRows_.begin(), from, ofRace);
      if (row == from && row != cardDayRows_.end() && !ofRace(*row)) row = cardDayRows_.end();
      if (row == cardDayRows_.end()) return rc::NotFound;
      cardDayNext_ = static_cast<std::size_t>(row - cardDayRows_.begin());
      for (; row != cardDayRows_.end() && row->raceNo == RaceNo && row->joCode == JoCode; ++row)
        if (!take(DayCardView{*row, cardDayOdd_}, false)) break;
    } else {
      // The rows of the race after horse number 0, in key order, by one prepared statement.
      if (!card_)
        card_ = std::make_unique<twrt::db::Query>(
            dm_.conRacese, std::string("SELECT \"") + c::Umaban + "\", \"" + c::IjoKubunCode + "\", \"" + c::Wakuban +
                               "\", \"" + c::KishuCode + "\" FROM \"" + twrt::tables::UmagotoRace + "\" WHERE \"" +
                               c::KaisaiNengappi + "\" = ?1 AND \"" + c::KeibajoCode + "\" = ?2 AND \"" + c::RaceBango +
                               "\" = ?3 AND \"" + c::Umaban + "\" > 0 ORDER BY \"" + c::Umaban + "\"");
      twrt::db::Query& q = *card_;
      q.reset();
      q.bind(1, twrt::db::dateValue(KaisaiDate)).bind(2, Value(JoCode)).bind(3, Value(int64_t{RaceNo}));
      struct Done {
        twrt::db::Query& q;
        ~Done() { q.reset(); }
      } done{q};
      if (!q.step()) return rc::NotFound;
      do {
        if (!take(q, !sim)) break;
      } while (q.step());
    }
    CountStarters();
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, kProcess, twrt::errorText(e));
    return rc::Invalid;
  }
  if (count != TorokuTosu) {
    // The caller skips the race; the entry says why, without a box in the middle of a run.
    log_.AddErrorLogNoDialog(
        rc::Invalid, kProcess,
        "出馬表が不完全です（出馬表 " + std::to_string(count) + " 頭、登録頭数 " + std::to_string(TorokuTosu) + " 頭）",
        RaceKeyDetail());
    return rc::Invalid;
  }
  return rc::Ok;
}

bool TRace::IsKochiLastRace(const std::string& joCode, int raceNo, const twrt::Date& kaisaiDate) {
  if (joCode != "54") return false;
  try {
    Table& t = dm_.tblRefRace;
    if (!t.active()) t.open();
    if (!t.seek({twrt::db::dateValue(kaisaiDate), Value(std::string("54"))}, twrt::db::SeekOption::LastEq))
      return false;
    return t.integer(twrt::cols::RaceBango) == raceNo;
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, "RaceClass - 高知最終レース判断", twrt::errorText(e),
                     "開催日 = " + twrt::fmt::shortDate(kaisaiDate) + "\r\nレース番号 = " + std::to_string(raceNo));
    return false;
  }
}
