// The race's working ticket list: adding tickets, totals, the hit-rate sort and the stakes.
#include <random>

#include "RaceFixture.h"
#include "engine/ClassRace.h"

using twrt::FixRate;
using twrt::Odds10;

namespace {

// A cell belongs to one bet type: "all eight" and bare codes are refused when the program is built.
template <class T>
concept AddressesACell = requires(TRace& r, T t) {
  // The call is checked for form at compile time and is never run, so a new overload or implicit
  // conversion that accepted an int would break the build here.
  r.Cell(t, 1, 2, 3);
};
static_assert(AddressesACell<Kakeshiki>);
static_assert(!AddressesACell<KakeshikiSelection>);
static_assert(!AddressesACell<int>);

struct RaceKaime : RaceFixture {
  RaceKaime() {
    setField(18);
    // AddKaime refuses a bet type whose flag is 0, so the types 1 to 8 are put on sale before a
    // test adds tickets.
    for (int k = 1; k <= 8; ++k) race->Hatsubai[k] = 1;
  }
  // n 単勝 tickets on horses 1..n with the given odds (tenths) and hit rates (percent).
  void tanshoTickets(std::initializer_list<std::pair<int, double>> tickets) {
    // AddKaime appends at KaimeCount, so the list is emptied first and a second call within one
    // test starts again at entry 0.
    race->ClearKaimeList(TRace::kKaimeLast);
    int h = 1;
    for (auto [odds, rate] : tickets) {
      // The cell must be filled before AddKaime, which copies odds and hit rate into the ticket.
      // Odds of 35 mean 3.5.
      race->Tansho[h].Odds = Odds10(odds);
      race->Tansho[h].TekichuRitsu = FixRate::FromPercent(rate);
      // A failed ASSERT leaves this helper but not the calling test, which would go on with a
      // shorter list.
      ASSERT_EQ(race->AddKaime(Kakeshiki::Tansho, h, 0, 0), 1);
      ++h;
    }
  }
  std::vector<int> horses() const {
    std::vector<int> v;
    for (int i = 0; i < race->KaimeCount; ++i) v.push_back(race->Kaime[i].Uma1);
    return v;
  }
};

// Six entries are made dirty and the list is cleared up to index 3, so entries 4 and 5 show where
// the clearing stops.
TEST_F(RaceKaime, ClearKaimeListClearsUpToItsIndexInclusive) {
  for (int i = 0; i <= 5; ++i) {
    race->Kaime[i].Kingaku = twrt::Yen(700);
    race->Kaime[i].Sentaku = 0;
  }
  // The count and the combined odds belong to the whole list and are reset whatever index is
  // passed.
  race->KaimeCount = 6;
  race->KaimeGoseiOdds = 3;
  race->ClearKaimeList(3);
  for (int i = 0; i <= 3; ++i) {
    EXPECT_EQ(race->Kaime[i].Sentaku, 1);
    EXPECT_EQ(race->Kaime[i].Kingaku.value, 0);
  }
  EXPECT_EQ(race->Kaime[4].Kingaku.value, 700);
  EXPECT_EQ(race->Kaime[4].Sentaku, 0);
  EXPECT_EQ(race->KaimeCount, 0);
  EXPECT_EQ(race->KaimeGoseiOdds, 0);
  race->ClearKaimeList(TRace::kKaimeLast);
  EXPECT_EQ(race->Kaime[TRace::kKaimeLast].Sentaku, 1);
}

TEST_F(RaceKaime, TicketsTakeTheirCellsInCanonicalOrder) {
  race->ClearKaimeList(TRace::kKaimeLast);
  // Each ticket below must find its odds in exactly this cell. 馬単 keeps the order of finish, so
  // 9-2 is looked up as [9][2], while ３連複 uses ascending horses.
  race->Sanrenpuku[2][5][9].Odds = Odds10(1234);
  race->Sanrenpuku[2][5][9].TekichuRitsu = FixRate(12345);
  race->Umatan[9][2].Odds = Odds10(77);
  // A 枠連 ticket may name the same frame twice, unlike the pools that pair horses.
  race->Wakuren[3][3].Odds = Odds10(150);
  race->Tansho[4].Odds = Odds10(31);
  EXPECT_EQ(race->AddKaime(Kakeshiki::Sanrenpuku, 2, 5, 9), 1);
  EXPECT_EQ(race->AddKaime(Kakeshiki::Umatan, 9, 2, 0), 1);
  EXPECT_EQ(race->AddKaime(Kakeshiki::Wakuren, 3, 3, 0), 1);
  EXPECT_EQ(race->AddKaime(Kakeshiki::Tansho, 4, 0, 0), 1);
  ASSERT_EQ(race->KaimeCount, 4);
  const RaceKaimeWork& a = race->Kaime[0];
  EXPECT_EQ(a.Kakeshiki, Kakeshiki::Sanrenpuku);
  // The three legs are packed into one number for a single comparison: 2 x 10000 + 5 x 100 + 9 =
  // 20509.
  EXPECT_EQ(a.Uma1 * 10000 + a.Uma2 * 100 + a.Uma3, 20509);
  EXPECT_EQ(a.Odds, Odds10(1234));
  // FixRate counts ten-thousandths of a percent, so 12345 reads as 1.2345.
  EXPECT_DOUBLE_EQ(a.TekichuRitsu, 1.2345);
  EXPECT_EQ(race->Kaime[1].Uma1 * 100 + race->Kaime[1].Uma2, 902);
  EXPECT_EQ(race->Kaime[1].Odds, Odds10(77));
  EXPECT_EQ(race->Kaime[2].Odds, Odds10(150));
  EXPECT_EQ(race->Kaime[3].Uma2, 0);
  EXPECT_EQ(race->Kaime[3].Odds, Odds10(31));
}

TEST_F(RaceKaime, RefusedTickets) {
  race->ClearKaimeList(TRace::kKaimeLast);
  race->Hatsubai[Kakeshiki::Umaren] = 0;
  EXPECT_EQ(race->AddKaime(Kakeshiki::Umaren, 3, 7, 0), 0);   // 馬連 not on sale
  EXPECT_EQ(race->AddKaime(Kakeshiki::Wide, 7, 3, 0), 0);     // not in ascending order
  EXPECT_EQ(race->AddKaime(Kakeshiki::Tansho, 19, 0, 0), 0);  // beyond the registered horses
  EXPECT_EQ(race->KaimeCount, 0);
  // The three refusals above are ordinary answers and leave no entry in the log; a full list does.
  EXPECT_EQ(errorCount(), 0);
  // 4,896 ３連単 tickets and one 単勝 fill the list; the next is refused with an error entry.
  for (int i = 1; i <= 18; ++i)
    for (int j = 1; j <= 18; ++j)
      for (int k = 1; k <= 18; ++k)
        if (i != j && j != k && i != k) {
          // Ordered triples of different horses: 18 x 17 x 16 = 4,896.
          ASSERT_EQ(race->AddKaime(Kakeshiki::Sanrentan, i, j, k), 1);
        }
  EXPECT_EQ(race->AddKaime(Kakeshiki::Tansho, 1, 0, 0), 1);
  EXPECT_EQ(race->KaimeCount, 4897);
  // The next call logs an error, so message boxes are switched off first.
  log.SetShowDialog(false);
  EXPECT_EQ(race->AddKaime(Kakeshiki::Tansho, 2, 0, 0), 0);
  EXPECT_EQ(race->KaimeCount, 4897);
  EXPECT_EQ(errorCount(), 1);
  EXPECT_TRUE(logHas("処理 : RaceClass - 買い目追加関数"));
  EXPECT_TRUE(logHas("レース番号 = 11\r\n賭式 = 単勝\r\n買い目カウント = 4897\r\n目 = 2,0,0"));
}

// The odds combine as 1 / sum(1 / odds). Tickets at 2.0 and 4.0 give 1 / (0.5 + 0.25) = 1.33, and
// with a summed hit rate of 60 the expectation is 60 x 1.33 = 80. A ticket without odds adds its
// hit rate but no odds.
TEST_F(RaceKaime, CombinedOddsAndSums) {
  struct Case {
    std::initializer_list<std::pair<int, double>> tickets;
    double odds, rate, kitaichi;
  } cases[] = {
      {{{35, 25.0}}, 3.5, 25.0, 87.5},
      {{{20, 40.0}, {40, 20.0}}, 1 / 0.75, 60.0, 60.0 / 0.75},
      {{{20, 40.0}, {0, 20.0}}, 2.0, 60.0, 120.0},
      {{{0, 40.0}, {0, 20.0}}, 0, 60.0, 0},
      {{{0, 10.0}}, 0, 10.0, 0},
  };
  for (const Case& c : cases) {
    tanshoTickets(c.tickets);
    race->CalcKaimeGokei();
    EXPECT_DOUBLE_EQ(race->KaimeGoseiOdds, c.odds);
    EXPECT_DOUBLE_EQ(race->KaimeTekichuRitsu, c.rate);
    EXPECT_NEAR(race->KaimeKitaichi, c.kitaichi, 1e-9);
  }
  // A ticket left out of the totals.
  tanshoTickets({{20, 40.0}, {40, 20.0}, {50, 10.0}});
  // Sentaku 0 takes the 4.0 ticket out of both sums: the rate is 40 + 10 and the odds are 1 / (0.5
  // + 0.2).
  race->Kaime[1].Sentaku = 0;
  race->CalcKaimeGokei();
  EXPECT_DOUBLE_EQ(race->KaimeTekichuRitsu, 50.0);
  EXPECT_DOUBLE_EQ(race->KaimeGoseiOdds, 1 / (10.0 / 20 + 10.0 / 50));
}

TEST_F(RaceKaime, SortOrderOfThePartitionScheme) {
  // Equal hit rates come out as the partition leaves them: worked out by hand for these lists.
  struct Case {
    // For five equal rates, each pass moves the middle entry to the front of its range and the
    // former front entry into the middle: 1 2 3 4 5, then 3 2 1 4 5, 3 1 2 4 5 and 3 1 4 2 5.
    std::vector<double> rates;
    std::vector<int> order;  // horses, best first
  } cases[] = {
      {{5, 5, 5, 5, 5}, {3, 1, 4, 2, 5}},
      {{1, 2, 1, 2, 1}, {4, 2, 3, 1, 5}},
      {{3, 1, 4, 1, 5}, {5, 3, 1, 4, 2}},
      {{7}, {1}},
  };
  for (const Case& c : cases) {
    race->ClearKaimeList(TRace::kKaimeLast);
    for (size_t i = 0; i < c.rates.size(); ++i) {
      const int h = static_cast<int>(i) + 1;
      // Each horse gets odds of its own, so the odds show whether an entry moved as a whole or
      // just its rate.
      race->Tansho[h].Odds = Odds10(10 * h);
      race->Tansho[h].TekichuRitsu = FixRate::FromPercent(c.rates[i]);
      race->AddKaime(Kakeshiki::Tansho, h, 0, 0);
    }
    race->SortKaimeByTekichuRitsu();
    EXPECT_EQ(horses(), c.order);
    EXPECT_EQ(race->Kaime[0].Odds, Odds10(10 * c.order[0]));  // whole entries move
  }
}

// The sort as the partition scheme reads, recursion for recursion: the reference for long lists.
void referenceSort(std::vector<RaceKaimeWork>& v, int lo, int hi) {
  if (lo >= hi) return;
  const RaceKaimeWork pivot = v[static_cast<size_t>((lo + hi) / 2)];
  // The pivot is held in a copy and the first entry takes its place, which leaves position lo free
  // until the end of the pass.
  v[static_cast<size_t>((lo + hi) / 2)] = v[static_cast<size_t>(lo)];
  // Entries lo + 1 to a are those found greater than the pivot. The comparison is strict, so equal
  // rates stay to its right.
  int a = lo;
  for (int j = lo + 1; j <= hi; ++j)
    if (v[static_cast<size_t>(j)].TekichuRitsu > pivot.TekichuRitsu)
      std::swap(v[static_cast<size_t>(++a)], v[static_cast<size_t>(j)]);
  // The last greater entry fills the free position and the pivot takes its place at a, its final
  // position. With nothing greater, a is still lo and the pivot goes to the front.
  v[static_cast<size_t>(lo)] = v[static_cast<size_t>(a)];
  v[static_cast<size_t>(a)] = pivot;
  referenceSort(v, lo, a - 1);
  // With equal rates the left part is empty and the right part shrinks by one, so a full list
  // recurses thousands of levels deep.
  referenceSort(v, a + 1, hi);
}

TEST_F(RaceKaime, SortOfFullListsMatchesThePartitionScheme) {
  // A fixed seed repeats the same lists, so a failure can be reproduced.
  std::mt19937 rng(3);
  for (int kind = 0; kind < 3; ++kind) {
    race->ClearKaimeList(TRace::kKaimeLast);
    std::uniform_int_distribution<int> few(1, 20), many(1, 1000000);
    for (int i = 1; i <= 18; ++i)
      for (int j = 1; j <= 18; ++j)
        for (int k = 1; k <= 18; ++k) {
          if (i == j || j == k || i == k) continue;
          // Kind 0 makes every rate equal, kind 1 draws from 20 values for many ties, and kind 2
          // draws from a million values for few.
          const int64_t r = kind == 0 ? 1000 : kind == 1 ? few(rng) * 100 : many(rng);
          race->Sanrentan[i][j][k].TekichuRitsu = FixRate(r);
          race->AddKaime(Kakeshiki::Sanrentan, i, j, k);
        }
    ASSERT_EQ(race->KaimeCount, 4896);
    // The copy must be taken before the sort, because the order of ties depends on the starting
    // order.
    std::vector<RaceKaimeWork> want(race->Kaime.begin(), race->Kaime.begin() + race->KaimeCount);
    referenceSort(want, 0, static_cast<int>(want.size()) - 1);
    race->SortKaimeByTekichuRitsu();
    for (size_t i = 0; i < want.size(); ++i) {
      const RaceKaimeWork& got = race->Kaime[static_cast<long>(i)];
      // Comparing the horses rather than the rates also catches tied tickets that come out in
      // another order.
      ASSERT_EQ(got.Uma1 * 10000 + got.Uma2 * 100 + got.Uma3, want[i].Uma1 * 10000 + want[i].Uma2 * 100 + want[i].Uma3)
          << "kind " << kind << " at " << i;
    }
  }
}

// Stakes are multiples of 100 yen. When the amount is too small for a stake on each ticket, the
// best hit rates are served first: 300 yen goes to horses 1, 3 and 5 with 30, 25 and 20 percent.
TEST_F(RaceKaime, StakesForAnEqualPayout) {
  struct Case {
    int64_t amount;
    int32_t count;
    int64_t total;
    std::vector<int32_t> stakes;  // by horse
  } cases[] = {
      {500, 5, 500, {100, 100, 100, 100, 100}},
      {300, 3, 300, {100, 0, 100, 0, 100}},  // the three best hit rates
      {350, 3, 300, {100, 0, 100, 0, 100}},  // 50 yen cannot be staked
      {0, 0, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    tanshoTickets({{20, 30.0}, {40, 10.0}, {50, 25.0}, {90, 5.0}, {35, 20.0}});
    // Both outputs start at -1, so a call that left them unwritten would show.
    int32_t count = -1;
    twrt::Yen total(-1);
    race->KingakuHaibun(2, twrt::Yen(c.amount), count, total);
    EXPECT_EQ(count, c.count) << c.amount;
    EXPECT_EQ(total.value, c.total) << c.amount;
    // The stake is looked up by the horse of the entry, so the check does not depend on the list
    // order after the call.
    for (int i = 0; i < race->KaimeCount; ++i)
      EXPECT_EQ(race->Kaime[i].Kingaku.value, c.stakes[static_cast<size_t>(race->Kaime[i].Uma1 - 1)]) << c.amount;
  }
}

// Stakes of 1100, 600 and 300 at 2.5, 4.0 and 10.0 pay 2750, 2400 and 3000, as near as steps of
// 100 yen come here. At 50.0 an even share would be about 20 yen, yet the ticket gets 100.
TEST_F(RaceKaime, EqualPayoutSplit) {
  struct Case {
    std::initializer_list<std::pair<int, double>> tickets;
    int64_t amount, total;
    std::vector<int32_t> stakes;
  } cases[] = {
      {{{25, 30.0}, {40, 20.0}, {100, 10.0}}, 2000, 2000, {1100, 600, 300}},
      {{{25, 30.0}, {40, 20.0}, {100, 10.0}}, 2050, 2000, {1100, 600, 300}},  // 50 yen left unspent
      {{{15, 30.0}, {30, 20.0}, {500, 10.0}}, 1000, 1000, {600, 300, 100}},
      {{{25, 30.0}, {0, 20.0}, {40, 20.0}, {100, 10.0}}, 2000, 2000, {1100, 0, 600, 300}},  // no odds: no stake
  };
  for (const Case& c : cases) {
    tanshoTickets(c.tickets);
    int32_t count = -1;
    twrt::Yen total(-1);
    race->KingakuHaibun(2, twrt::Yen(c.amount), count, total);
    // The count covers the whole list, including the ticket without odds that receives no stake.
    EXPECT_EQ(count, race->KaimeCount);
    EXPECT_EQ(total.value, c.total) << c.amount;
    for (int i = 0; i < race->KaimeCount; ++i)
      EXPECT_EQ(race->Kaime[i].Kingaku.value, c.stakes[static_cast<size_t>(i)]) << i;
  }
}

TEST_F(RaceKaime, AFailedSplitReportsNothingAndKeepsTheStakes) {
  tanshoTickets({{0, 30.0}, {0, 20.0}});
  // A stake from before the call shows that the failed split leaves the entries alone; with no
  // odds in the list there is no payout to equalize.
  race->Kaime[0].Kingaku = twrt::Yen(400);
  int32_t count = -1;
  twrt::Yen total(-1);
  race->KingakuHaibun(2, twrt::Yen(1000), count, total);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(total.value, 0);
  EXPECT_EQ(race->Kaime[0].Kingaku.value, 400);
  EXPECT_EQ(race->Kaime[1].Kingaku.value, 0);
}

TEST_F(RaceKaime, FixedAndHitRateStakes) {
  tanshoTickets({{20, 30.0}, {40, 10.0}, {50, 0.5}});
  int32_t count = -1;
  twrt::Yen total(-1);
  // Mode 0 puts the full amount on each ticket: 3 x 300 = 900.
  race->KingakuHaibun(0, twrt::Yen(300), count, total);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(total.value, 900);
  EXPECT_EQ(race->Kaime[2].Kingaku.value, 300);
  // Mode 1 stakes the amount times the hit rate. The third ticket would get 5 yen and is raised,
  // so the total is 300 + 100 + 100.
  race->KingakuHaibun(1, twrt::Yen(1000), count, total);
  EXPECT_EQ(race->Kaime[0].Kingaku.value, 300);  // 1,000 yen x 30 %
  EXPECT_EQ(race->Kaime[1].Kingaku.value, 100);
  EXPECT_EQ(race->Kaime[2].Kingaku.value, 100);  // at least 100 yen
  EXPECT_EQ(count, 3);
  EXPECT_EQ(total.value, 500);
  // No split belongs to mode 3; it reports zero for both outputs.
  race->KingakuHaibun(3, twrt::Yen(1000), count, total);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(total.value, 0);
  log.SetShowDialog(false);
  // The cast widens the 1 before the shift, since shifting a 32-bit int by 40 is undefined.
  race->KingakuHaibun(0, twrt::Yen(int64_t{1} << 40), count, total);  // no stake of the list holds that
  EXPECT_EQ(count, 0);
  EXPECT_EQ(total.value, 0);
  EXPECT_TRUE(logHas("RaceClass - 金額配分"));
}

}  // namespace
