// Candidate tickets of one race and condition.
#include "engine/ClassTempKaime.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ClassHaibun.h"
#include "frame/ClassErrorLog.h"
#include "platform/CheckedInt.h"
#include "platform/ResultCodes.h"

namespace {

const char* const kProcessAdd = "テンポラリ買い目クラス - 買い目追加";
const char* const kProcessHaibun = "テンポラリ買い目クラス - 金額配分";

// Without an ErrorLog the exception leaves no trace beyond the rc::Exception its callers return.
void logException(const char* process, const std::exception& e) {
  if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, process, twrt::errorText(e), "");
}

}  // namespace

using twrt::checkedAdd;
using twrt::checkedMul;

OddsFixed4 OddsFixed4::FromTenths(int64_t tenths) {
  OddsFixed4 o;
  // Tenths carry one decimal and raw carries four, hence the factor 1000: 53 becomes 53000.
  // AddKaime does the same product unchecked below its own limit.
  o.raw = checkedMul(tenths, 1000);
  return o;
}

void TTempKaime::Clear() {
  // Count is public and may have been lowered or set from outside, so the larger of it and the
  // fill mark decides how much is wiped: with 12 entries filled and Count at 3, 12 are reset. The
  // clamp keeps the range inside the array.
  const auto used = static_cast<std::size_t>(std::clamp(std::max(filled_, Count), 0, kTempKaimeCapacity + 1));
  std::fill_n(Kaime.begin(), used, _TempKaimeWork{});
  filled_ = 0;
  splitBudget_ = twrt::Yen{};
  Count = 0;
  SentakuCount = 0;
  SentakuDaiyoCount = 0;
  GokeiKingaku = twrt::Yen{};
}

int TTempKaime::addKaimeChecked(uint8_t daiyo, Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3,
                                double hitRatePercent, int64_t oddsTenths, twrt::Yen amount) {
  try {
    // Repeats the tests of AddKaime to find out which one failed. Capacity comes first, so a full
    // list answers rc::ListFull even for an invalid candidate.
    if (Count >= kTempKaimeCapacity) return rc::ListFull;
    const int code = CodeOf(kakeshiki);
    if (code < 1 || code > 8 || daiyo > 1 || !std::isfinite(hitRatePercent) || oddsTenths < 0 || amount < twrt::Yen{})
      return rc::Invalid;
    const OddsFixed4 odds = OddsFixed4::FromTenths(oddsTenths);
    // The odds and the new total are computed before put writes anything, so an exception from
    // either leaves the list as it was.
    put(daiyo, kakeshiki, uma1, uma2, uma3, hitRatePercent, odds, amount, GokeiKingaku + amount);
    return rc::Ok;
  } catch (const std::exception& e) {
    logException(kProcessAdd, e);
    return rc::Exception;
  }
}

int TTempKaime::ChushutsuKaime(bool limitOn, int rule, twrt::Yen upperAmount) {
  if (Count <= 0) return rc::NotFound;
  if (limitOn && rule != 0 && rule != 1) return rc::Invalid;
  for (int i = 0; i < Count; ++i) Kaime[i].Sentaku = 0;
  // Rule 0 is all or nothing: with a total of 1000 yen, an upper amount of 1000 chooses every
  // entry and 900 chooses none.
  if (!limitOn || (rule == 0 && upperAmount >= GokeiKingaku)) {
    for (int i = 0; i < Count; ++i) Kaime[i].Sentaku = 1;
  } else if (rule == 1) {
    // This reorders the stored entries themselves, so indexes held by a caller no longer match and
    // SplitBudget becomes 0.
    SortByTekichuRitsu();
    ChushutsuUpToJogen(upperAmount);
  }
  // Counted afresh from the flags, whichever branch set them; the capacity of 5000 fits in 16
  // bits.
  int16_t chosen = 0, substitutes = 0;
  for (int i = 0; i < Count; ++i) {
    if (!Kaime[i].Sentaku) continue;
    ++chosen;
    if (Kaime[i].Daiyo == 1) ++substitutes;
  }
  SentakuCount = chosen;
  SentakuDaiyoCount = substitutes;
  return rc::Ok;
}

void TTempKaime::SortByTekichuRitsu() {
  splitBudget_ = twrt::Yen{};
  // The comparison needs real numbers to order by, which holds because AddKaime refuses a hit rate
  // that is not finite.
  std::stable_sort(Kaime.begin(), Kaime.begin() + Count,
                   [](const _TempKaimeWork& a, const _TempKaimeWork& b) { return a.TekichuRitsu > b.TekichuRitsu; });
}

void TTempKaime::ChushutsuUpToJogen(twrt::Yen upperAmount) {
  // The stakes are not negative and their total fits (AddKaime checks it), so the sum never overflows.
  twrt::Yen sum;
  for (int i = 0; i < Count; ++i) {
    _TempKaimeWork& e = Kaime[i];
    // Stops instead of skipping: stakes of 500, 400 and 100 under 600 yield the first alone,
    // though the third would still fit. Earlier Sentaku flags and the counters are not touched
    // here; ChushutsuKaime clears and counts them.
    if (sum + e.Kingaku > upperAmount) break;
    e.Sentaku = 1;
    sum += e.Kingaku;
  }
}

void TTempKaime::SortByUmaban() {
  splitBudget_ = twrt::Yen{};
  const auto end = Kaime.begin() + std::max(Count, 0);
  // An empty list passes this test too, so the text path below has at least one entry.
  if (std::all_of(Kaime.begin(), end, [](const _TempKaimeWork& e) { return e.Uma1 < 100 && e.Uma2 < 100 && e.Uma3 < 100; })) {
    // Legs below 100 give keys of six digits each, which sort as the numbers they write.
    auto key = [](const _TempKaimeWork& e) { return (e.Uma1 * 100 + e.Uma2) * 100 + e.Uma3; };
    std::stable_sort(Kaime.begin(), end, [&](const _TempKaimeWork& a, const _TempKaimeWork& b) { return key(a) < key(b); });
    return;
  }
  // A leg of 100 or more takes three digits, so text order and number order part: 100-1-2 gives
  // 1000102, which sorts before 110102 from 11-1-2. The longest key is nine digits and the
  // terminator.
  struct Keyed {
    std::array<char, 16> key;
    int index;
  };
  std::vector<Keyed> keyed(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) {
    const _TempKaimeWork& e = Kaime[i];
    keyed[i].index = i;
    // Each leg in at least two digits, as "%.2d" writes it.
    char* p = keyed[i].key.data();
    for (const uint8_t v : {e.Uma1, e.Uma2, e.Uma3}) {
      if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
      *p++ = static_cast<char>('0' + v / 10 % 10);
      *p++ = static_cast<char>('0' + v % 10);
    }
    *p = '\0';
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::string_view(a.key.data()) < std::string_view(b.key.data());
  });
  // The entries are gathered in a second list because writing them straight back would overwrite
  // some still to be read.
  std::vector<_TempKaimeWork> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& k : keyed) sorted.push_back(Kaime[k.index]);
  std::copy(sorted.begin(), sorted.end(), Kaime.begin());
}

int TTempKaime::KingakuHaibun(int mode, twrt::Yen value) {
  try {
    if (Count <= 0) return rc::NotFound;
    if (value <= twrt::Yen{}) return rc::Invalid;
    // New stakes are collected here and summed before any entry changes, so a refused mode, a
    // failed split or an exception leaves the old stakes in place.
    std::vector<twrt::Yen> stakes(static_cast<size_t>(Count));
    if (mode == 0) {
      std::fill(stakes.begin(), stakes.end(), value);
    } else if (mode == 1) {
      for (int i = 0; i < Count; ++i) stakes[i] = CalcTekichuRitsuKingaku(1, value, Kaime[i].TekichuRitsu);
    } else if (mode == 2) {
      // The budget must hold 100 yen for each entry, those with odds 0 included: 1000 yen cover 10
      // entries but not 11.
      if (value.value / 100 < Count) return rc::Invalid;
      THaibun haibun;
      haibun.SetCount(Count);
      for (int i = 0; i < Count; ++i) haibun.SetItem(i, true, Kaime[i].Odds.Real());
      if (haibun.HaibunHaraimodoshi(value) != rc::Ok) return rc::Invalid;
      for (int i = 0; i < Count; ++i) stakes[i] = haibun.GetKingaku(i);
    } else {
      return rc::Invalid;
    }
    twrt::Yen total;
    for (twrt::Yen s : stakes) total += s;
    for (int i = 0; i < Count; ++i) {
      Kaime[i].Kingaku = stakes[i];
      Kaime[i].Kosu = stakes[i].value / 100;
    }
    GokeiKingaku = total;
    // Set last, once the entries hold the stakes of this split; the other modes reset it because
    // their stakes come from no budget.
    splitBudget_ = mode == 2 ? value : twrt::Yen{};
    return rc::Ok;
  } catch (const std::exception& e) {
    logException(kProcessHaibun, e);
    return rc::Exception;
  }
}
