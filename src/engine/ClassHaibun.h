#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Yen.h"

// One ticket of an equal-payout split.
struct _HaibunWork {
  uint8_t Sentaku = 0;  // 1 = takes part in the split
  double Odds = 0;      // real odds (5.3), never tenths
  double Weight = 0;    // working value of the split
  twrt::Yen Kingaku;    // stake
};

// Equal-payout split of a budget over tickets ("資金配分クラス"): every ticket gets at least 100 yen and the
// stakes are chosen so that each ticket would pay back about the same. Lives for one split.
class THaibun {
 public:
  // n items, every field of every item 0. A negative n throws std::out_of_range.
  void SetCount(int n);
  int Count() const { return static_cast<int>(items_.size()); }
  // Flag and real odds of item i. Odds that are not a finite number above 0 leave the odds as they were
  // and clear the flag. An index outside the items throws std::out_of_range.
  void SetItem(int i, bool selected, double realOdds);
  // Splits the budget (yen) over the selected items in multiples of 100 yen; rc::Ok, or rc::Invalid (nothing selected,
  // less than 100 yen a ticket) or rc::Exception (exception), each failure written to the event log. After a
  // failure every amount is 0. A rest below 100 yen stays unspent.
  int HaibunHaraimodoshi(twrt::Yen budget);
  // Stake of item i; an index outside the items throws std::out_of_range.
  twrt::Yen GetKingaku(int i) const;
  // Sum of all stakes.
  twrt::Yen GetGokeiKingaku() const;

  const _HaibunWork& Item(int i) const { return items_.at(static_cast<std::size_t>(i)); }

 private:
  void split(twrt::Yen budget);
  std::vector<_HaibunWork> items_;
};
