// Payouts of one race from the payout table.
#include "engine/ClassHaito.h"

#include <exception>
#include <stdexcept>

#include "frame/AutoLogSink.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "platform/Cp932.h"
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

std::string payColumn(const KindColumns& c, int slot) { return twrt::cols::PayoutAmount(c.names, slot + 1); }
std::string kumiColumn(const KindColumns& c, int slot) { return twrt::cols::PayoutCombo(c.names, slot + 1); }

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

int THaito::FindRace(const std::string& keibajoCode, uint8_t raceBango, const twrt::Date& kaisaiDate) {
  keibajoCode_ = keibajoCode;
  raceBango_ = raceBango;
  kaisaiDate_ = kaisaiDate;
  found_ = 0;
  for (auto& s : slots_) s.clear();
  try {
    openTable();
    db::Table& t = dm_->tblRefHaraimodoshi;
    if (!t.seek({db::dateValue(kaisaiDate), keibajoCode, int64_t{raceBango}}, db::SeekOption::FirstEq))
      return rc::NotFound;
    const int64_t starters = t.integer(twrt::cols::ShussoTosu);
    readRow();
    shussoTosu_ = starters >= 0 && starters <= 255 ? static_cast<uint8_t>(starters) : 0;
    found_ = 1;
    return rc::Ok;
  } catch (const std::exception& e) {
    for (auto& s : slots_) s.clear();
    logOnce(findLogged_, kProcessFind, twrt::errorText(e), raceDetail());
    return rc::Exception;
  }
}

void THaito::readRow() {
  const db::Table& t = dm_->tblRefHaraimodoshi;
  for (int k = 0; k < 8; ++k) {
    const KindColumns& c = kColumns[k];
    slots_[k].assign(static_cast<std::size_t>(c.names.Slots), Slot{});
    for (int s = 0; s < c.names.Slots; ++s) {
      Slot& slot = slots_[k][s];
      try {
        slot.haraimodoshi = t.value(payColumn(c, s));
      } catch (const std::exception& e) {
        slot.payError = twrt::errorText(e);
      }
      try {
        slot.kumiban = t.value(kumiColumn(c, s));
      } catch (const std::exception& e) {
        slot.kumiError = twrt::errorText(e);
      }
    }
  }
}

bool THaito::readSlot(Kakeshiki kakeshiki, int slot, Paid& paid, std::string& column) const {
  const KindColumns& c = *columnsOf(kakeshiki);
  const Slot& s = slots_.at(static_cast<std::size_t>(CodeOf(kakeshiki) - 1)).at(static_cast<std::size_t>(slot));
  column = payColumn(c, slot);
  if (!s.payError.empty()) throw std::runtime_error(s.payError);
  paid.haraimodoshi = twrt::Yen(db::asInteger(s.haraimodoshi));
  if (paid.haraimodoshi == twrt::Yen{}) return false;
  if (paid.haraimodoshi < twrt::Yen{}) throw std::runtime_error("払戻金が負です : " + db::asText(s.haraimodoshi));
  column = kumiColumn(c, slot);
  if (!s.kumiError.empty()) throw std::runtime_error(s.kumiError);
  const std::string text = db::asText(s.kumiban);
  for (int leg = 0; leg < c.legs; ++leg) {
    const std::size_t from = c.width * static_cast<std::size_t>(leg);
    const std::string part = c.legs == 1 ? text : from < text.size() ? text.substr(from, c.width) : std::string();
    const auto n = ToInt32(part);
    if (!n) throw std::runtime_error("組番を読めません : " + text);
    paid.uma[leg] = *n;
  }
  return true;
}

twrt::Yen THaito::GetHaraimodoshi(Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3) {
  const KindColumns* c = columnsOf(kakeshiki);
  if (!c || !found_) return twrt::Yen{};
  const int ticket[3] = {uma1, uma2, uma3};
  std::string column;
  try {
    for (int s = 0; s < c->names.Slots; ++s) {
      Paid paid;
      if (!readSlot(kakeshiki, s, paid, column)) return twrt::Yen{};
      bool same = true;
      for (int leg = 0; leg < c->legs; ++leg) same = same && paid.uma[leg] == ticket[leg];
      if (same) return paid.haraimodoshi;
    }
    return twrt::Yen{};
  } catch (const std::exception& e) {
    logOnce(readLogged_, kProcessRead, twrt::errorText(e), raceDetail() + "\r\n列 = " + column);
    return twrt::Yen{};
  }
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
        std::string column;
        for (int s = 0; s < columnsOf(k)->names.Slots; ++s) {
          Paid paid;
          if (!readSlot(k, s, paid, column)) break;
          std::string kumiban = std::to_string(paid.uma[0]);
          for (int leg = 1; leg < columnsOf(k)->legs; ++leg) kumiban += separator + std::to_string(paid.uma[leg]);
          text += "\r\n" + (s == 0 ? name : blanks) + " " + kumiban + " " +
                  twrt::fmt::thousands(paid.haraimodoshi.value) + "円";
        }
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
