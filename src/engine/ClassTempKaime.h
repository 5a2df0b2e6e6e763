#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"
#include "platform/Yen.h"

// Odds as fixed point with four decimals: 5.3 is 53000.
struct OddsFixed4 {
  int64_t raw = 0;
  // Odds in tenths as the data links deliver them (53 for 5.3); an overflow throws std::overflow_error.
  static OddsFixed4 FromTenths(int64_t tenths);
  double Real() const { return static_cast<double>(raw) / 10000.0; }
  friend bool operator==(const OddsFixed4&, const OddsFixed4&) = default;
};

// One candidate ticket.
struct _TempKaimeWork {
  uint8_t Sentaku = 0;  // 1 = chosen to become a ticket (ChushutsuKaime)
  uint8_t Daiyo = 0;    // 1 = stands for a substitute ticket set: Kakeshiki is the substitute bet type,
                        // the horses those of the ticket it replaces
  ::Kakeshiki Kakeshiki = ::Kakeshiki::None;
  uint8_t Uma1 = 0;  // horse numbers (frame numbers for 枠連), 0 for legs the bet type does not use
  uint8_t Uma2 = 0;
  uint8_t Uma3 = 0;
  double TekichuRitsu = 0;  // hit rate in percent
  OddsFixed4 Odds;
  int64_t Kosu = 0;   // 100-yen units of the stake
  twrt::Yen Kingaku;  // stake
};

inline constexpr int kTempKaimeCapacity = 5000;

// Candidate tickets of one race and condition ("テンポラリ買い目クラス"): collected by the ticket builders,
// staked, then chosen under the condition's upper amount.
class TTempKaime {
 public:
  TTempKaime() = default;
  TTempKaime(const TTempKaime&) = delete;
  TTempKaime& operator=(const TTempKaime&) = delete;

  // Every counter and every field of every entry 0.
  void Clear();
  // Appends a candidate (not chosen): rc::Ok, rc::ListFull when 5000 are in use (nothing changes),
  // rc::Invalid for a bet type outside 1-8, a substitute flag other than 0 and 1, a hit rate that is no finite number, negative odds
  // or a negative stake (nothing changes), rc::Exception after a logged exception.
  int AddKaime(uint8_t daiyo, Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3, double hitRatePercent,
               int64_t oddsTenths, twrt::Yen amount) {
    // A candidate that passes every test and cannot overflow is written here; the rest go the checked way.
    int64_t total;
    const int code = CodeOf(kakeshiki);
    if (Count >= kTempKaimeCapacity || code < 1 || code > 8 || daiyo > 1 || !std::isfinite(hitRatePercent) ||
        oddsTenths < 0 || oddsTenths > kMaxOddsTenths || amount < twrt::Yen{} ||
        __builtin_add_overflow(GokeiKingaku.value, amount.value, &total))
      return addKaimeChecked(daiyo, kakeshiki, uma1, uma2, uma3, hitRatePercent, oddsTenths, amount);
    OddsFixed4 odds;
    odds.raw = oddsTenths * 1000;
    put(daiyo, kakeshiki, uma1, uma2, uma3, hitRatePercent, odds, amount, twrt::Yen(total));
    return rc::Ok;
  }
  // Chooses the candidates that become tickets and counts them: without a limit all; with a limit, rule 0
  // all when the upper amount (yen) is at least the total, else none; rule 1 by hit rate, highest first,
  // up to the first that would exceed the upper amount. rc::Ok, rc::NotFound when empty, rc::Invalid for another rule.
  int ChushutsuKaime(bool limitOn, int rule, twrt::Yen upperAmount);
  // Ascending by the text of the three horse numbers, two digits each; equal keys keep their order.
  void SortByUmaban();
  // Recomputes the stakes. Mode 0: every stake `value` yen. Mode 1: `value` yen times the entry's hit rate,
  // rounded down to 100 yen, at least 100. Mode 2: equal payout of the budget `value` yen over all
  // entries (an entry with odds 0 gets 0). The total becomes the sum of the stakes. rc::Ok, rc::NotFound when empty,
  // rc::Invalid (no value, another mode, less than 100 yen a ticket, a failed split: stakes unchanged), rc::Exception
  // after a logged exception.
  int KingakuHaibun(int mode, twrt::Yen value);
  // Highest hit rate first; equal hit rates keep their order.
  void SortByTekichuRitsu();
  // Chooses entries from the first while the running sum stays within the upper amount (yen); stops at
  // the first that does not fit.
  void ChushutsuUpToJogen(twrt::Yen upperAmount);

  const _TempKaimeWork& Item(int i) const { return Kaime.at(static_cast<size_t>(i)); }
  // The budget of the equal-payout split (mode 2) that gave the stakes, while the entries are those it split
  // in that order; 0 after anything else changed the list through this class.
  twrt::Yen SplitBudget() const { return splitBudget_; }

  std::array<_TempKaimeWork, kTempKaimeCapacity + 1> Kaime{};
  int32_t Count = 0;              // entries in use, always the first ones
  int16_t SentakuCount = 0;       // chosen entries
  int16_t SentakuDaiyoCount = 0;  // chosen substitute entries
  twrt::Yen GokeiKingaku;         // total of the stakes

 private:
  // Odds in tenths whose fixed-point value cannot overflow.
  static constexpr int64_t kMaxOddsTenths = INT64_MAX / 1000;
  // Writes the next entry whole (Count is below the capacity) and counts it.
  void put(uint8_t daiyo, Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3, double hitRatePercent,
           OddsFixed4 odds, twrt::Yen amount, twrt::Yen total) {
    _TempKaimeWork& e = Kaime[static_cast<std::size_t>(Count)];
    e.Sentaku = 0;
    e.Daiyo = daiyo;
    e.Kakeshiki = kakeshiki;
    e.Uma1 = uma1;
    e.Uma2 = uma2;
    e.Uma3 = uma3;
    e.TekichuRitsu = hitRatePercent;
    e.Odds = odds;
    e.Kosu = amount.value / 100;
    e.Kingaku = amount;
    ++Count;
    if (filled_ < Count) filled_ = Count;
    splitBudget_ = twrt::Yen{};
    GokeiKingaku = total;
  }
  int addKaimeChecked(uint8_t daiyo, Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3,
                      double hitRatePercent, int64_t oddsTenths, twrt::Yen amount);

  // Entries from this index on were not filled since the last Clear, so they are still empty.
  int32_t filled_ = 0;
  twrt::Yen splitBudget_;
};
