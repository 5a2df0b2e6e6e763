// Payouts of one race from the payout table.
#include "engine/ClassHaito.h"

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
  const twrt::cols::PayoutColumns& names;
  int legs;
  std::size_t width;
};

constexpr KindColumns kColumns[8] = {
    {twrt::cols::kPayouts[0], 1, 0}, {twrt::cols::kPayouts[1], 1, 0}, {twrt::cols::kPayouts[2], 2, 1},
    {twrt::cols::kPayouts[3], 2, 2}, {twrt::cols::kPayouts[4], 2, 2}, {twrt::cols::kPayouts[5], 2, 2},
    {twrt::cols::kPayouts[6], 3, 2}, {twrt::cols::kPayouts[7], 3, 2},
};

const KindColumns* columnsOf(Kakeshiki kakeshiki) {
  const int code = CodeOf(kakeshiki);
  return code >= 1 && code <= 8 ? &kColumns[code - 1] : nullptr;
}

// The two column names of every slot, made once.
struct SlotNames {
  std::string pay, kumi;
};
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

THaito::THaito(TdmdHL* dm) : dm_(dm ? dm : dmdHL) {
  try {
    openTable();
  } catch (const std::exception&) {
    // FindRace opens it again and reports the failure.
  }
}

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

void THaito::prepare() {
  // The table as opened lists the columns there are; a slot column it lacks fails that slot alone.
  const db::Table& t = dm_->tblRefHaraimodoshi;
  std::string sql = std::string("SELECT \"") + twrt::cols::ShussoTosu + "\"";
  int next = 1;
  for (int k = 0; k < 8; ++k) {
    places_[static_cast<std::size_t>(k)].clear();
    for (const SlotNames& names : slotNames(k)) {
      std::array<int, 2> at{-1, -1};
      const std::string* column[2] = {&names.pay, &names.kumi};
      for (int c = 0; c < 2; ++c) {
        if (!t.hasField(*column[c])) continue;
        sql += ", \"" + *column[c] + "\"";
        at[static_cast<std::size_t>(c)] = next++;
      }
      places_[static_cast<std::size_t>(k)].push_back(at);
    }
  }
  sql += std::string(" FROM \"") + twrt::tables::Haraimodoshi + "\" WHERE \"" + twrt::cols::KaisaiNengappi +
         "\" = ?1 AND \"" + twrt::cols::KeibajoCode + "\" = ?2 AND \"" + twrt::cols::RaceBango + "\" = ?3";
  row_ = std::make_unique<db::Query>(dm_->conRace, sql);
}

int THaito::FindRace(const std::string& keibajoCode, uint8_t raceBango, const twrt::Date& kaisaiDate) {
  keibajoCode_ = keibajoCode;
  raceBango_ = raceBango;
  kaisaiDate_ = kaisaiDate;
  found_ = 0;
  for (auto& d : decoded_) d = Decoded{};
  try {
    openTable();
    if (!row_) prepare();
    db::Query& q = *row_;
    q.reset();
    q.bind(1, db::dateValue(kaisaiDate)).bind(2, keibajoCode).bind(3, int64_t{raceBango});
    struct Done {
      db::Query& q;
      ~Done() { q.reset(); }
    } done{q};
    if (!q.next()) return rc::NotFound;
    const int64_t starters = db::asInteger(q.value(0));
    for (int k = 0; k < 8; ++k) decode(k);
    shussoTosu_ = starters >= 0 && starters <= 255 ? static_cast<uint8_t>(starters) : 0;
    found_ = 1;
    return rc::Ok;
  } catch (const std::exception& e) {
    for (auto& d : decoded_) d = Decoded{};
    logOnce(findLogged_, kProcessFind, twrt::errorText(e), raceDetail());
    return rc::Exception;
  }
}

void THaito::decode(int kind) {
  const db::Query& q = *row_;
  const KindColumns& c = kColumns[kind];
  Decoded& d = decoded_[static_cast<std::size_t>(kind)];
  const auto& names = slotNames(kind);
  auto value = [&](int place, const std::string& column) {
    if (place < 0) throw db::DbError("項目がありません : " + std::string(twrt::tables::Haraimodoshi) + "." + column);
    return q.value(place);
  };
  for (std::size_t s = 0; s < names.size(); ++s) {
    const std::array<int, 2>& at = places_[static_cast<std::size_t>(kind)][s];
    d.column = names[s].pay;
    try {
      Paid paid;
      const db::Value pay = value(at[0], names[s].pay);
      paid.haraimodoshi = twrt::Yen(db::asInteger(pay));
      if (paid.haraimodoshi == twrt::Yen{}) break;
      if (paid.haraimodoshi < twrt::Yen{}) throw std::runtime_error("払戻金が負です : " + db::asText(pay));
      d.column = names[s].kumi;
      const std::string text = db::asText(value(at[1], names[s].kumi));
      for (int leg = 0; leg < c.legs; ++leg) {
        const std::size_t from = c.width * static_cast<std::size_t>(leg);
        const std::string_view all(text);
        const std::string_view part = c.legs == 1 ? all : from < all.size() ? all.substr(from, c.width) : std::string_view();
        const auto n = ToInt32(part);
        if (!n) throw std::runtime_error("組番を読めません : " + text);
        paid.uma[leg] = *n;
      }
      d.paid.push_back(paid);
    } catch (const std::exception& e) {
      d.error = twrt::errorText(e);
      return;
    }
  }
  d.column.clear();
}

twrt::Yen THaito::GetHaraimodoshi(Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3) {
  const KindColumns* c = columnsOf(kakeshiki);
  if (!c || !found_) return twrt::Yen{};
  const int ticket[3] = {uma1, uma2, uma3};
  const Decoded& d = decoded_[static_cast<std::size_t>(CodeOf(kakeshiki) - 1)];
  for (const Paid& paid : d.paid) {
    bool same = true;
    for (int leg = 0; leg < c->legs; ++leg) same = same && paid.uma[leg] == ticket[leg];
    if (same) return paid.haraimodoshi;
  }
  if (!d.error.empty()) logOnce(readLogged_, kProcessRead, d.error, raceDetail() + "\r\n列 = " + d.column);
  return twrt::Yen{};
}

void THaito::GetHaraimodoshiText(KakeshikiSelection kakeshiki, std::string& out) {
  std::string text;
  try {
    if (found_) {
      if (kakeshiki.IsAll()) text = "[払戻金]";
      for (Kakeshiki k : kAllKakeshiki) {
        if (!kakeshiki.Includes(k)) continue;
        const std::string name = GetKakeshikiName(k);
        const std::string blanks(twrt::cp932::width(name), ' ');
        const std::string separator = GetKaimeSeparator(k);
        const Decoded& d = decoded_[static_cast<std::size_t>(CodeOf(k) - 1)];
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

void THaito::logOnce(bool& logged, const std::string& process, const std::string& content, const std::string& detail) {
  if (logged || !ErrorLog) return;
  logged = true;
  ErrorLog->AddErrorLog(rc::Exception, process, content, detail);
}
