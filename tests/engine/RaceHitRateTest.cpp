// Hit rates and expected values of every combination, per-horse rates, ranking.
#include <random>

#include "AllocationCounter.h"
#include "RaceFixture.h"
#include "engine/ClassRace.h"
#include "engine/VectorLevel.h"

using twrt::FixCoef;
using twrt::FixRate;
using twrt::Odds10;

namespace {

// Checks how a race turns the win rates of its horses into a hit rate for each ticket and then
// into expected values. Tests put win rates into Uma as integers where 1,000,000 is 100 %;
// CalcTekichuRitsu writes the rates of the cells, with an optional correction, and
// CalcKumibanKitaichi multiplies them by the odds of the bet types on sale. So rates come first,
// and the per-horse sums of CalcUmabetsuRitsu rest on them too. Small races are checked against
// figures worked by hand, random ones against reference formulas at up to two vector levels, and
// reused race objects against fresh ones.
struct RaceHitRate : RaceFixture {
  // A race of the given win rates (1,000,000 = 100 %), horse 1 first, every horse running.
  void setRates(std::initializer_list<int64_t> rates) {
    setField(static_cast<int>(rates.size()));
    int h = 1;
    for (int64_t r : rates) race->Uma[h++].KeisanTanshoRitsu = FixRate(r);
  }
  int64_t tan(int i, int j, int k) { return race->Sanrentan[i][j][k].TekichuRitsu.value; }
  int64_t uma(int i, int j) { return race->Umatan[i][j].TekichuRitsu.value; }
};

// 馬単(i, j) is p(j) / (1 - p(i)) x p(i), rounded at the end. 馬連 adds the two rounded orders,
// 300,000 + 214,286 = 514,286, and ３連複 the six rounded ３連単 cells, 300,000 + 200,000 + 214,286 +
// 85,714 + 125,000 + 75,000 = 1,000,000. With three runners that one triple is certain, so ワイド and
// the first-three rate are 100 % as well.
TEST_F(RaceHitRate, GoldenThreeHorseRace) {
  setRates({500000, 300000, 200000});
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(race->Tansho[1].TekichuRitsu.value, 500000);
  EXPECT_EQ(uma(1, 2), 300000);  // 300,000 / 500,000 x 500,000
  EXPECT_EQ(uma(2, 1), 214286);  // 500,000 / 700,000 x 300,000 = 214,285.71
  EXPECT_EQ(uma(1, 3), 200000);
  EXPECT_EQ(uma(3, 1), 125000);
  EXPECT_EQ(uma(2, 3), 85714);
  EXPECT_EQ(uma(3, 2), 75000);
  EXPECT_EQ(uma(1, 1), 0);
  EXPECT_EQ(race->Umaren[1][2].TekichuRitsu.value, 514286);
  EXPECT_EQ(race->Umaren[1][3].TekichuRitsu.value, 325000);
  EXPECT_EQ(tan(1, 2, 3), 300000);
  EXPECT_EQ(tan(2, 1, 3), 214286);  // the unrounded first factor times 200,000 / 200,000
  EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value, 1000000);
  EXPECT_EQ(race->Wide[1][2].TekichuRitsu.value, 1000000);
  EXPECT_EQ(race->Wide[1][3].TekichuRitsu.value, 1000000);
  EXPECT_EQ(race->Wide[2][3].TekichuRitsu.value, 1000000);
  for (int h = 1; h <= 3; ++h) EXPECT_EQ(race->Fukusho[h].SanchakunaiRitsu.value, 1000000);
  // Frames 1, 2 and 3 of a 3-horse field: each horse pair is its frame pair.
  EXPECT_EQ(race->Wakuren[1][2].TekichuRitsu.value, 514286);
}

TEST_F(RaceHitRate, PaidPlacesDecideThe複勝Sums) {
  struct Case {
    int places;
    int64_t horse1;
  } cases[] = {
      {0, 0},
      {2, 300000 + 214286 + 200000 + 125000},  // every pair with horse 1 in it
      {3, 1000000},                            // every triple with horse 1 in it
      {-1, 0},
  };
  // TekichuRitsu follows the paid places: two of them sum the 馬単 cells with horse 1 first or
  // second, three sum the triples, and 0 or -1 leave 0. SanchakunaiRitsu is the chance of the
  // first three places and stays 100 % for each count.
  for (const Case& c : cases) {
    setRates({500000, 300000, 200000});
    race->FukushoChakubarai = c.places;
    race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
    EXPECT_EQ(race->Fukusho[1].TekichuRitsu.value, c.horse1) << c.places;
    EXPECT_EQ(race->Fukusho[1].SanchakunaiRitsu.value, 1000000) << c.places;
  }
}

// The three calls share one race without loading it again, so a rate from an earlier call would
// stay visible if the later one did not clear the cells it was not asked to compute.
TEST_F(RaceHitRate, OnlyTheAskedStepsRun) {
  setRates({500000, 300000, 200000});
  race->CalcTekichuRitsu(Kakeshiki::Umaren, 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(race->Umaren[1][2].TekichuRitsu.value, 514286);
  EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value, 0);
  race->CalcTekichuRitsu(Kakeshiki::Sanrenpuku, 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(race->Umaren[1][2].TekichuRitsu.value, 0);  // cleared whatever is asked
  EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value, 1000000);
  race->CalcTekichuRitsu(Kakeshiki::Tansho, 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(race->Tansho[2].TekichuRitsu.value, 300000);
  EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value, 0);
}

// Horse 2 does run but has rate 0; the others keep the rates of the three-horse example, so their
// triple 1-3-4 must again come to 100 %.
TEST_F(RaceHitRate, AHorseWithoutWinRateTakesNoPart) {
  setRates({500000, 0, 300000, 200000});
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(race->Tansho[2].TekichuRitsu.value, 0);
  EXPECT_EQ(uma(1, 2), 0);
  EXPECT_EQ(uma(2, 1), 0);
  EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value, 0);
  EXPECT_EQ(race->Sanrenpuku[1][3][4].TekichuRitsu.value, 1000000);
}

// Horse 4 has a rate of 10 %, so it is Status that keeps it out here, not a missing rate.
TEST_F(RaceHitRate, ScratchedHorseTakesNoPart) {
  setRates({500000, 300000, 200000, 100000});
  race->Uma[4].Status = 1;
  race->CountStarters();
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(race->Tansho[4].TekichuRitsu.value, 0);
  EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value, 1000000);
}

TEST_F(RaceHitRate, SubtractionCorrection) {
  // 10 runners at 12 % (one at 8 %): option 1 with 1.0 takes 10 % off every 単勝 and 30 % off every 複勝.
  setField(10);
  // Nine horses at 102,222 and one at 80,000 total 999,998, and the last falls below the 10 % to
  // be taken off, so its 単勝 has to stop at 0.
  for (int h = 1; h <= 10; ++h) race->Uma[h].KeisanTanshoRitsu = FixRate(h == 10 ? 80000 : 102222);
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  const int64_t fukusho1 = race->Fukusho[1].TekichuRitsu.value;
  const int64_t umatan12 = uma(1, 2);
  const double heikinUmatan = race->HeikinTekichuRitsu[Kakeshiki::Umatan];
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 1, FixCoef(10000), FixCoef(0));
  EXPECT_EQ(race->Tansho[1].TekichuRitsu.value, 102222 - 100000);
  EXPECT_EQ(race->Tansho[10].TekichuRitsu.value, 0);
  EXPECT_EQ(race->Fukusho[1].TekichuRitsu.value, std::max<int64_t>(0, fukusho1 - 300000));
  // HeikinTekichuRitsu holds percent and cells hold 10,000 per percent. For 馬単 the average is 100
  // / 90 = 1.11 %, so about 11,111 comes off the 11,639 and leaves 528.
  EXPECT_EQ(uma(1, 2), umatan12 - RoundToInt64(heikinUmatan * 10000));
  EXPECT_EQ(uma(1, 1), 0);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j) EXPECT_GE(race->Wakuren[i][j].TekichuRitsu.value, 0);
  EXPECT_EQ(race->Fukusho[1].SanchakunaiRitsu.value >= fukusho1, true);  // never corrected
}

// The correction multiplies the rate after it has been rounded to an integer, which is how the
// exact half arises. SanchakunaiRitsu is not scaled, and a negative factor gives 0, not a negative
// rate.
TEST_F(RaceHitRate, MultiplicationCorrectionRoundsHalvesToEven) {
  // 馬単(1, 2) = round(499,998 / 700,000 x 300,000) = 214,285; x 0.9 = 192,856.5 -> 192,856.
  setRates({300000, 499998, 200002});
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 2, FixCoef(0), FixCoef(9000));
  EXPECT_EQ(uma(1, 2), 192856);
  setRates({500000, 300000, 200000});
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 2, FixCoef(0), FixCoef(9000));
  EXPECT_EQ(uma(2, 1), 192857);  // 214,286 x 0.9 = 192,857.4
  EXPECT_EQ(race->Tansho[1].TekichuRitsu.value, 450000);
  EXPECT_EQ(race->Fukusho[1].SanchakunaiRitsu.value, 1000000);
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 2, FixCoef(0), FixCoef(-10000));
  EXPECT_EQ(uma(2, 1), 0);
}

TEST_F(RaceHitRate, ExpectedValues) {
  setRates({200000, 300000, 500000});
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->Hatsubai[Kakeshiki::Umatan] = 1;
  race->Tansho[1].Odds = Odds10(50);
  race->Tansho[2].Odds = Odds10(0);
  race->Tansho[3].Odds = Odds10(19);
  race->Umatan[1][2].Odds = Odds10(123);
  race->Umaren[1][2].Odds = Odds10(50);  // 馬連 not on sale
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  // Needs the rates of the call before it. A bet type whose Hatsubai entry is not set gets
  // expected value 0 even when it has odds and a rate, as 馬連 shows until it is put on sale further
  // down.
  race->CalcKumibanKitaichi(KakeshikiSelection::All());
  EXPECT_EQ(race->Tansho[1].Kitaichi.value, 1000000);  // 20 % at 5.0
  EXPECT_EQ(race->Tansho[2].Kitaichi.value, 0);        // no odds
  EXPECT_EQ(race->Tansho[3].Kitaichi.value, 950000);   // 50 % at 1.9
  // 馬単(1, 2) = 300,000 / 800,000 x 200,000 = 75,000: 7.5 % at 12.3 = 92.25 %
  EXPECT_EQ(race->Umatan[1][2].Kitaichi.value, 922500);
  EXPECT_EQ(race->Umaren[1][2].Kitaichi.value, 0);
  race->CalcKumibanKitaichi(Kakeshiki::Umaren);
  EXPECT_EQ(race->Umaren[1][2].Kitaichi.value, 0);
  race->Hatsubai[Kakeshiki::Umaren] = 1;
  race->CalcKumibanKitaichi(Kakeshiki::Umaren);
  EXPECT_EQ(race->Umaren[1][2].Kitaichi.value, race->Umaren[1][2].TekichuRitsu.value * 5);
}

// The per-horse figures are doubles in percent, so the sum of the 馬連 cells with horse 1 is divided
// by 10,000: 839,286 becomes 83.9286. A scratched horse gets 0 in both.
TEST_F(RaceHitRate, PerHorseRates) {
  setRates({500000, 300000, 200000, 0});
  race->Uma[4].Status = 1;
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  race->CalcUmabetsuRitsu();
  EXPECT_DOUBLE_EQ(race->Uma[1].RenshoRitsu, (514286 + 325000) / 10000.0);
  EXPECT_DOUBLE_EQ(race->Uma[1].FukushoRitsu, 100);
  EXPECT_DOUBLE_EQ(race->Uma[4].RenshoRitsu, 0);
  EXPECT_DOUBLE_EQ(race->Uma[4].FukushoRitsu, 0);
}

// Horse 6 has the highest rate but a Status other than 0, so it gets rank 0 and takes no place in
// the order. Horses 3 and 7 tie at 12.5 and receive 2 and 3 in horse order instead of a shared
// rank.
TEST_F(RaceHitRate, RankingKeepsHorseOrderOnEqualRates) {
  setField(8);
  const double rates[] = {20, 5, 12.5, 8, 3, 30, 12.5, 9};
  for (int h = 1; h <= 8; ++h) race->Uma[h].TanshoRitsu = rates[h - 1];
  race->Uma[6].Status = 2;
  race->CalcRuleRanking();
  const int ranks[] = {1, 6, 2, 5, 7, 0, 3, 4};
  for (int h = 1; h <= 8; ++h) EXPECT_EQ(race->Uma[h].RuleRank, ranks[h - 1]) << h;
}

// The denominators 1 - p(i) and 1 - p(i) - p(j) would be zero or negative here. Such terms count
// as 0 instead of producing infinite or negative rates, while terms with a positive denominator
// are computed as usual, even if horse 1 is in them: 馬単(2, 1) is 428,571 for 100 %.
TEST_F(RaceHitRate, AWinRateOfOneHundredPercentOrMoreLeavesItsTermsOut) {
  for (int64_t top : {int64_t{1000000}, int64_t{1200000}}) {
    setRates({top, 300000, 200000, 100000});
    EXPECT_NO_THROW(race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0)));
    EXPECT_EQ(uma(1, 2), 0);  // 1,000,000 - p(1) is not above 0
    EXPECT_EQ(tan(1, 2, 3), 0);
    EXPECT_EQ(tan(2, 1, 3), 0);  // 1,000,000 - p(2) - p(1) is not above 0
    // 馬単(2, 1) = p(1) / 700,000 x 300,000
    EXPECT_EQ(uma(2, 1), RoundToInt64(static_cast<double>(top) / 700000 * 300000));
    EXPECT_GT(tan(2, 3, 1), 0);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k) EXPECT_GE(tan(i, j, k), 0);
  }
}

// SetTosu accepts 25, but the grids end at horse 24. The two calculations take the registered
// count as their loop bound and must throw instead of writing past the arrays.
TEST_F(RaceHitRate, RegisteredCountAboveTheArraysIsARangeError) {
  race->SetTosu(25, 25);
  EXPECT_THROW(race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0)), std::out_of_range);
  EXPECT_THROW(race->CalcKumibanKitaichi(KakeshikiSelection::All()), std::out_of_range);
}

// A 馬連 request also fills 枠連, where the frame number serves as an index; 0 is rejected there. ３連複
// does not touch frames, so the same race passes.
TEST_F(RaceHitRate, RunnerWithoutFrameIsARangeErrorOfThe枠連Step) {
  setRates({500000, 300000, 200000});
  race->Uma[2].Wakuban = 0;
  EXPECT_THROW(race->CalcTekichuRitsu(Kakeshiki::Umaren, 0, FixCoef(0), FixCoef(0)), std::out_of_range);
  EXPECT_NO_THROW(race->CalcTekichuRitsu(Kakeshiki::Sanrenpuku, 0, FixCoef(0), FixCoef(0)));
}

// The kernels run at every vector level this processor offers; each test runs at all of them.
struct AtLevel {
  // The level outlives the test that sets it, so an object changes it: the destructor also runs
  // when an ASSERT leaves the test early. It returns to the best level, not to the one found
  // before, so nested use would lose the outer level.
  explicit AtLevel(twrt::VectorLevel level) { twrt::SetVectorLevel(level); }
  ~AtLevel() { twrt::SetVectorLevel(twrt::BestVectorLevel()); }
};
std::vector<twrt::VectorLevel> levels() {
  std::vector<twrt::VectorLevel> l{twrt::VectorLevel::Baseline};
  // The best level is added only if it differs, so a processor that offers nothing beyond the
  // baseline runs the tests once.
  if (twrt::BestVectorLevel() != twrt::VectorLevel::Baseline) l.push_back(twrt::BestVectorLevel());
  return l;
}

// Random races: every sum bet type equals the sum of its ordered cells.
TEST_F(RaceHitRate, SumsOfOrderedCellsOnRandomRaces) {
  for (twrt::VectorLevel level : levels()) {
    AtLevel at(level);
    // Seeded inside the level loop, so both levels get the same races.
    std::mt19937 rng(20240106);
    for (int round = 0; round < 40; ++round) {
      const int n = 3 + static_cast<int>(rng() % 22);
      setField(n);
      std::uniform_int_distribution<int> weight(1, 1000);
      std::vector<int> w(static_cast<size_t>(n) + 1);
      int64_t total = 0;
      for (int h = 1; h <= n; ++h) total += w[static_cast<size_t>(h)] = weight(rng);
      for (int h = 1; h <= n; ++h) {
        // Weights become shares of 1,000,000; the division truncates, so the field totals
        // 1,000,000 at most. Horses scratched on the next line keep their share, which lowers the
        // total of the starters.
        race->Uma[h].KeisanTanshoRitsu = FixRate(w[static_cast<size_t>(h)] * 1000000 / total);
        if (rng() % 7 == 0) race->Uma[h].Status = 1;
      }
      race->CountStarters();
      race->FukushoChakubarai = 3;
      race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
      for (int i = 1; i <= n; ++i) {
        int64_t fuku = 0;
        for (int j = i + 1; j <= n; ++j) {
          EXPECT_EQ(race->Umaren[i][j].TekichuRitsu.value, uma(i, j) + uma(j, i));
          int64_t wide = 0;
          for (int k = 1; k <= n; ++k) {
            if (k == i || k == j) continue;
            int a = i, b = j, c = k;
            // ３連複 cells are kept under ascending horse numbers, and k runs over horses on both
            // sides of i and j, so the three have to be sorted first.
            SortUmaban3(i, j, k, a, b, c);
            wide += race->Sanrenpuku[a][b][c].TekichuRitsu.value;
            if (k > j) {
              EXPECT_EQ(race->Sanrenpuku[i][j][k].TekichuRitsu.value,
                        tan(i, j, k) + tan(i, k, j) + tan(j, i, k) + tan(j, k, i) + tan(k, i, j) + tan(k, j, i));
            }
          }
          EXPECT_EQ(race->Wide[i][j].TekichuRitsu.value, wide);
        }
        // Three paid places make 複勝 the sum of the triples with horse i, taken over the pairs j <
        // k of other horses so that none counts twice.
        for (int j = 1; j <= n; ++j)
          for (int k = j + 1; k <= n; ++k)
            if (j != i && k != i) {
              int a = i, b = j, c = k;
              SortUmaban3(i, j, k, a, b, c);
              fuku += race->Sanrenpuku[a][b][c].TekichuRitsu.value;
            }
        EXPECT_EQ(race->Fukusho[i].SanchakunaiRitsu.value, fuku);
        EXPECT_EQ(race->Fukusho[i].TekichuRitsu.value, fuku);
      }
    }
  }
}

// Runs with all bet types on sale and correction 1 at 0.5, so the counter spans the correction and
// expected value steps too. A heap allocation added anywhere along these four calls changes the
// count.
TEST_F(RaceHitRate, EvaluatingARaceAllocatesNothing) {
  setField(18);
  for (int h = 1; h <= 18; ++h) race->Uma[h].KeisanTanshoRitsu = FixRate(1000000 / 18);
  for (int k = 1; k <= 8; ++k) race->Hatsubai[k] = 1;
  const std::size_t before = HeapAllocations();
  race->CalcTekichuRitsu(KakeshikiSelection::All(), 1, FixCoef(5000), FixCoef(0));
  race->CalcKumibanKitaichi(KakeshikiSelection::All());
  race->CalcUmabetsuRitsu();
  race->CalcRuleRanking();
  EXPECT_EQ(HeapAllocations(), before);
}

}  // namespace

namespace {

// The products exactly as written: the reference every cell is held to.
int64_t referencePair(int64_t pi, int64_t pj) {
  // The order of operations is part of the reference: regrouping can change the last bit of the
  // double and with it the result at a half. pi must be below 1,000,000.
  return RoundToInt64(static_cast<double>(pj) / (1000000.0 - static_cast<double>(pi)) * static_cast<double>(pi));
}
int64_t referenceTriple(int64_t pi, int64_t pj, int64_t pk) {
  // The pair product goes in unrounded, and its grouping is kept. The caller has to make sure that
  // 1,000,000 - pi - pj is above 0. For 500,000, 300,000 and 200,000 it gives 300,000 x 1 =
  // 300,000.
  const double a = static_cast<double>(pi), b = static_cast<double>(pj), c = static_cast<double>(pk);
  return RoundToInt64((b / (1000000.0 - a) * a) * (c / (1000000.0 - a - b)));
}

// Win rates of a field; -1 marks a horse that does not run.
std::vector<std::vector<int64_t>> randomFields(std::mt19937& rng, int count) {
  // Fields built to put products on half-way points (1.5, 4.5, 7.5 ...), a field with gaps.
  std::vector<std::vector<int64_t>> fields = {{500000, 300000, 1, 3, 5, 7, 9},
                                              {500000, 250000, 125000, 62500, 62500},
                                              {300000, -1, 0, 200000, 250000, -1, 150000, 100000}};
  for (int r = 0; r < count; ++r) {
    const int n = 3 + static_cast<int>(rng() % 22);
    std::vector<int64_t> f;
    // The mean rate is about 1,000,000 / n, so a field totals roughly 100 %. A single rate stays
    // below 1,000,000 (at most 666,666 with three horses), but two of them can pass it together,
    // which reaches the terms to be left out.
    std::uniform_int_distribution<int64_t> rate(1, 2000000 / n);
    for (int h = 0; h < n; ++h) {
      const unsigned kind = rng() % 12;
      f.push_back(kind == 0 ? -1 : kind == 1 ? 0 : rate(rng));
    }
    fields.push_back(f);
  }
  return fields;
}

// The race of a field on t (a negative rate: a scratched horse), in standard frames, `places` paid by 複勝,
// every bet type on sale.
void loadField(TRace& t, const std::vector<int64_t>& f, int places) {
  const int n = static_cast<int>(f.size());
  t.SetRaceKey("05", 11, twrt::Date{2015, 5, 31});
  t.SetTosu(static_cast<uint8_t>(n), static_cast<uint8_t>(n));
  for (int h = 1; h <= n; ++h) {
    const int64_t v = f[static_cast<size_t>(h - 1)];
    t.Uma[h].Wakuban = static_cast<uint8_t>(twrt::test::standardWakuban(n, h));
    t.Uma[h].Status = v < 0 ? 1 : 0;
    t.Uma[h].KeisanTanshoRitsu = FixRate(v < 0 ? 0 : v);
  }
  t.CountStarters();
  t.FukushoChakubarai = places;
  t.Hatsubai.fill(1);
}

TEST_F(RaceHitRate, EveryCellEqualsTheFormulaAsWritten) {
  std::mt19937 rng(42);
  const auto fields = randomFields(rng, 40);
  for (twrt::VectorLevel level : levels()) {
    AtLevel at(level);
    for (const auto& f : fields) {
      const int n = static_cast<int>(f.size());
      setField(n);
      auto takesPart = [&f](int h) { return f[static_cast<size_t>(h - 1)] > 0; };
      for (int h = 1; h <= n; ++h) {
        const int64_t v = f[static_cast<size_t>(h - 1)];
        race->Uma[h].Status = v < 0 ? 1 : 0;
        race->Uma[h].KeisanTanshoRitsu = FixRate(v < 0 ? 123456 : v);  // a rate that must not count
      }
      race->CountStarters();
      race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          const int64_t pi = f[static_cast<size_t>(i - 1)], pj = f[static_cast<size_t>(j - 1)];
          const bool pair = i != j && takesPart(i) && takesPart(j);
          ASSERT_EQ(uma(i, j), pair ? referencePair(pi, pj) : 0) << i << ">" << j;
          for (int k = 1; k <= n; ++k) {
            const bool triple = pair && k != i && k != j && takesPart(k) && 1000000 - pi - pj > 0;
            const int64_t want = triple ? referenceTriple(pi, pj, f[static_cast<size_t>(k - 1)]) : 0;
            ASSERT_EQ(tan(i, j, k), want) << i << ">" << j << ">" << k << " at level " << static_cast<int>(level);
            ASSERT_EQ(race->Sanrentan[i][j][k].Kitaichi.value, 0);
          }
        }
    }
  }
}

// Every cell a race evaluation writes: reusing the race object after other races must give what a
// fresh object gives, on either route (a win rate of 100 % or more takes the general one).
TEST_F(RaceHitRate, AReusedRaceEqualsAFreshOne) {
  std::mt19937 rng(7);
  auto fields = randomFields(rng, 25);
  fields.push_back({1000000, 300000, 200000, 100000, 50000});
  fields.push_back({24, 0});
  fields.back().assign(24, 41666);
  std::uniform_int_distribution<int32_t> odds(0, 99999);
  for (twrt::VectorLevel level : levels()) {
    AtLevel at(level);
    for (size_t r = 0; r < fields.size(); ++r) {
      const auto& f = fields[r];
      const int n = static_cast<int>(f.size());
      // The fresh object has no earlier race behind it; a cell that the reused one still holds
      // from a different field shows up as a difference.
      auto fresh = std::make_unique<TRace>(0, db.dm(), log, settings());
      const int places = static_cast<int>(r % 3) + 1;  // 1, 2, 3 paid places
      std::mt19937 oddsRng(static_cast<unsigned>(r));
      for (TRace* t : {race.get(), fresh.get()}) {
        // Both objects must see the same odds, so the generator restarts for each.
        oddsRng.seed(static_cast<unsigned>(r));
        loadField(*t, f, places);
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) {
            t->Umatan[i][j].Odds = Odds10(odds(oddsRng));
            for (int k = 1; k <= n; ++k) t->Sanrentan[i][j][k].Odds = Odds10(odds(oddsRng));
          }
        t->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
        t->CalcKumibanKitaichi(KakeshikiSelection::All());
      }
      auto same = [&](const RaceKumibanWork& a, const RaceKumibanWork& b, const char* what) {
        EXPECT_EQ(a.TekichuRitsu, b.TekichuRitsu) << what << " race " << r;
        EXPECT_EQ(a.Kitaichi, b.Kitaichi) << what << " race " << r;
      };
      for (int i = 1; i <= n; ++i) {
        same(race->Tansho[i], fresh->Tansho[i], "単勝");
        same(race->Fukusho[i], fresh->Fukusho[i], "複勝");
        EXPECT_EQ(race->Fukusho[i].SanchakunaiRitsu, fresh->Fukusho[i].SanchakunaiRitsu);
        for (int j = 1; j <= n; ++j) {
          same(race->Umatan[i][j], fresh->Umatan[i][j], "馬単");
          if (i < j) {
            same(race->Umaren[i][j], fresh->Umaren[i][j], "馬連");
            same(race->Wide[i][j], fresh->Wide[i][j], "ワイド");
          }
          for (int k = 1; k <= n; ++k) {
            same(race->Sanrentan[i][j][k], fresh->Sanrentan[i][j][k], "３連単");
            if (i < j && j < k) same(race->Sanrenpuku[i][j][k], fresh->Sanrenpuku[i][j][k], "３連複");
          }
        }
      }
      for (int a = 1; a <= 8; ++a)
        for (int b = 1; b <= 8; ++b) same(race->Wakuren[a][b], fresh->Wakuren[a][b], "枠連");
      if (HasFailure()) return;
    }
  }
}

// Races of one bet type after another on one object, with each correction: every cell, the triples' above
// all (which races of pairs alone need not clear again), equals what a fresh object gives. The cells are read
// without being handed out for writing, as the ticket builders read them.
TEST_F(RaceHitRate, AReusedRaceOfVaryingBetTypesEqualsAFreshOne) {
  using K = Kakeshiki;
  std::mt19937 rng(5);
  const auto fields = randomFields(rng, 30);
  const KakeshikiSelection kinds[] = {KakeshikiSelection::All(), K::Umaren, K::Tansho, K::Umaren, K::Sanrentan,
                                      K::Wakuren, K::Umatan, K::Sanrenpuku, K::Umaren};
  struct Correction {
    int option;
    int64_t s, m;
  };
  const Correction corrections[] = {{0, 0, 0}, {1, 5000, 0}, {1, -20000, 0}, {2, 0, 9000}, {2, 0, -10000}};
  for (size_t r = 0; r < fields.size(); ++r) {
    const auto& f = fields[r];
    const int n = static_cast<int>(f.size());
    // The two lists have different lengths, so a bet type meets changing corrections. 馬連 comes
    // after all types, after 単勝 and after ３連複, thus with and without triples left by the race
    // before.
    const KakeshikiSelection which = kinds[r % std::size(kinds)];
    const Correction& c = corrections[(r / 2) % std::size(corrections)];
    auto fresh = std::make_unique<TRace>(0, db.dm(), log, settings());
    for (TRace* t : {race.get(), fresh.get()}) {
      loadField(*t, f, static_cast<int>(r % 3) + 1);
      for (int i = 1; i < n; ++i)
        for (int j = i + 1; j <= n; ++j) t->Umaren[i][j].Odds = Odds10(10 * (i + j));
      t->CalcTekichuRitsu(which, c.option, FixCoef(c.s), FixCoef(c.m));
      t->CalcKumibanKitaichi(which);
    }
    // The const references choose the read access of the grids, so the check itself does not count
    // as a write that would make the next race clear the triples.
    const TRace& a = *race;
    const TRace& b = *fresh;
    auto same = [&](const RaceKumibanWork& x, const RaceKumibanWork& y, const char* what) {
      EXPECT_EQ(x.TekichuRitsu, y.TekichuRitsu) << what << " race " << r;
      EXPECT_EQ(x.Kitaichi, y.Kitaichi) << what << " race " << r;
    };
    for (int i = 1; i <= n; ++i) {
      same(a.Tansho[i], b.Tansho[i], "単勝");
      same(a.Fukusho[i], b.Fukusho[i], "複勝");
      for (int j = 1; j <= n; ++j) {
        same(a.Umatan[i][j], b.Umatan[i][j], "馬単");
        if (i < j) same(a.Umaren[i][j], b.Umaren[i][j], "馬連");
        for (int k = 1; k <= n; ++k) {
          same(a.Sanrentan[i][j][k], b.Sanrentan[i][j][k], "３連単");
          if (i < j && j < k) same(a.Sanrenpuku[i][j][k], b.Sanrenpuku[i][j][k], "３連複");
        }
      }
    }
    if (HasFailure()) return;
  }
}

// A triple cell written from outside, after the race or before the next one, is cleared by the next race of
// pairs alone, also when the races before it left the triples clear.
TEST_F(RaceHitRate, ATripleCellWrittenFromOutsideIsClearedByARaceOfPairs) {
  const TRace& r = *race;
  for (bool beforeKey : {false, true}) {
    SCOPED_TRACE(beforeKey);
    // Two races of pairs in a row leave the triples clear and known to be so, the state in which
    // clearing could be skipped.
    for (int i = 0; i < 2; ++i) {
      setRates({400000, 300000, 200000, 100000});
      race->CalcTekichuRitsu(Kakeshiki::Umaren, 0, FixCoef(0), FixCoef(0));
    }
    // The write falls either before setRates sets the race key or after it; neither moment may let
    // the value survive.
    if (beforeKey) race->Sanrentan[2][1][3].Kitaichi = FixRate(88);
    setRates({400000, 300000, 200000, 100000});
    if (!beforeKey) race->Sanrenpuku[1][2][4].TekichuRitsu = FixRate(77);
    race->CalcTekichuRitsu(Kakeshiki::Umaren, 0, FixCoef(0), FixCoef(0));
    EXPECT_EQ(r.Sanrentan[2][1][3].Kitaichi.value, 0);
    EXPECT_EQ(r.Sanrenpuku[1][2][4].TekichuRitsu.value, 0);
    EXPECT_EQ(r.Umaren[1][2].TekichuRitsu.value, 371429);  // 200,000 + 171,429
  }
}

// A race of pairs alone corrected by subtracting a negative amount raises its triple cells from 0 (the
// computed ones are all 0); the next race of pairs clears them again.
TEST_F(RaceHitRate, ANegativeSubtractionRaisesTheTriplesOfARaceOfPairs) {
  const TRace& r = *race;
  setRates({400000, 300000, 200000, 100000});
  race->CalcTekichuRitsu(Kakeshiki::Umaren, 0, FixCoef(0), FixCoef(0));
  setRates({400000, 300000, 200000, 100000});
  // Taking off -1.0 times the average ticket rate adds it, so cells that were 0 rise although no
  // triple was asked for; the race now has to know that its triples are no longer clear.
  race->CalcTekichuRitsu(Kakeshiki::Umaren, 1, FixCoef(-10000), FixCoef(0));
  EXPECT_EQ(r.Sanrentan[1][2][3].TekichuRitsu.value, 41667);  // 100 / 24 % of every 3連単 ticket
  EXPECT_EQ(r.Sanrenpuku[2][3][4].TekichuRitsu.value, 250000);  // 100 / 4 %
  setRates({400000, 300000, 200000, 100000});
  race->CalcTekichuRitsu(Kakeshiki::Umaren, 0, FixCoef(0), FixCoef(0));
  EXPECT_EQ(r.Sanrentan[1][2][3].TekichuRitsu.value, 0);
  EXPECT_EQ(r.Sanrenpuku[2][3][4].TekichuRitsu.value, 0);
}

// Expected values cell by cell, on rows of every length: exact halves (one cell in ten), odds 0 and
// rates 0, and rows that leave the integer form (negative odds, rates of 2^32, products of 2^46).
TEST_F(RaceHitRate, EveryExpectedValueEqualsTheFormula) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> odds(0, 9999999);
  std::uniform_int_distribution<int64_t> rate(0, 1000000);
  for (twrt::VectorLevel level : levels()) {
    AtLevel at(level);
    // Row lengths from 1 to 24 give the vector kernels full blocks and remainders of different
    // sizes.
    for (int n = 1; n <= 24; ++n) {
      setField(n);
      race->Hatsubai.fill(1);
      auto fill = [&](RaceKumibanWork& c) {
        int32_t o = odds(rng);
        int64_t r = rate(rng);
        // Six of forty draws force a special value; the rest are ordinary, apart from the ties
        // made in the default case: odd odds times a rate ending in 5 end in 5, and a tenth of
        // that is a half-way point.
        switch (rng() % 40) {
          case 0: o = 0; break;
          case 1: r = 0; break;
          case 2: o = -o; break;
          case 3: r += int64_t{1} << 32; break;
          case 4: r = int64_t{1} << 40; break;  // x odds: 2^46 or more
          case 5: r = -r; break;
          default:
            if (o % 2 == 1 && rng() % 3 == 0) r = (r / 10) * 10 + 5;  // ends in 5
        }
        c.Odds = Odds10(o);
        c.TekichuRitsu = FixRate(r);
        // A marker that tells a cell never visited from one computed as 0.
        c.Kitaichi = FixRate(-1);
      };
      // The whole grids are filled, also beyond horse n, so that a kernel running past the end of
      // a row is caught.
      for (auto& c : race->Tansho) fill(c);
      for (auto& c : race->Fukusho) fill(c);
      for (auto& row : race->Wakuren)
        for (auto& c : row) fill(c);
      for (auto& row : race->Umaren)
        for (auto& c : row) fill(c);
      for (auto& row : race->Wide)
        for (auto& c : row) fill(c);
      for (auto& row : race->Umatan)
        for (auto& c : row) fill(c);
      for (auto& plane : race->Sanrenpuku)
        for (auto& row : plane)
          for (auto& c : row) fill(c);
      for (auto& plane : race->Sanrentan)
        for (auto& row : plane)
          for (auto& c : row) fill(c);
      race->CalcKumibanKitaichi(KakeshikiSelection::All());
      // 馬単 and ３連単 rows are computed in full up to n, repeated horses included, while cells beyond
      // n keep the -1.
      auto check = [&](const RaceKumibanWork& c, bool visited) {
        const int64_t want = visited ? twrt::ExpectedValue(c.Odds, c.TekichuRitsu).value : -1;
        ASSERT_EQ(c.Kitaichi.value, want) << c.Odds.value << " x " << c.TekichuRitsu.value << " n " << n;
      };
      for (int i = 1; i <= 24; ++i) {
        check(race->Tansho[i], i <= n);
        check(race->Fukusho[i], i <= n);
        for (int j = 1; j <= 24; ++j) {
          check(race->Umatan[i][j], i <= n && j <= n);
          if (i < j && j <= 24) {
            check(race->Umaren[i][j], j <= n);
            check(race->Wide[i][j], j <= n);
          }
          for (int k = 1; k <= 24; ++k) {
            check(race->Sanrentan[i][j][k], i <= n && j <= n && k <= n);
            if (i < j && j < k) check(race->Sanrenpuku[i][j][k], k <= n);
          }
        }
      }
      // 枠連 does not depend on the number of horses: the pairs with a <= b are computed even for a
      // field of one, and the mirrored cells stay untouched.
      for (int a = 1; a <= 8; ++a)
        for (int b = 1; b <= 8; ++b) check(race->Wakuren[a][b], a <= b);
    }
  }
}

TEST(ExpectedValue, EqualsTheFormulaAsWritten) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> odds(1, 9999999);
  std::uniform_int_distribution<int64_t> rate(1, 1000000);
  int ties = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t o = odds(rng);
    int64_t r = rate(rng);
    if (i % 4 == 0 && (o % 2) == 1) r = (r / 10) * 10 + 5;  // odds x rate ends in 5: a half-way point
    const int64_t want = RoundToInt64(CalcKitaichi(o / 10.0, static_cast<double>(r) / 10000) * 10000);
    ASSERT_EQ(twrt::ExpectedValue(Odds10(o), FixRate(r)).value, want) << o << " x " << r;
    // Counts the half-way products, so that the check after the loop fails if the sample stops
    // covering them. About 25,000 are forced: one draw in four, when its odds are odd.
    ties += (int64_t{o} * r) % 10 == 5;
  }
  EXPECT_GT(ties, 10000);
  EXPECT_EQ(twrt::ExpectedValue(Odds10(0), FixRate(5)).value, 0);
  EXPECT_EQ(twrt::ExpectedValue(Odds10(50), FixRate(0)).value, 0);
  EXPECT_EQ(twrt::ExpectedValue(Odds10(50), FixRate(200000)).value, 1000000);
  // Times 9,999,999 this is about 1.1 x 10^19, more than the 9.2 x 10^18 an int64_t holds, so an
  // integer product would overflow; the result must still match the double formula.
  const int64_t huge = int64_t{1} << 40;
  EXPECT_EQ(twrt::ExpectedValue(Odds10(9999999), FixRate(huge)).value,
            RoundToInt64(CalcKitaichi(999999.9, static_cast<double>(huge) / 10000) * 10000));
}

}  // namespace
