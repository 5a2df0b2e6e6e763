// Tallies of a simulation run over a stream of race results: rows by race, day or month, running totals,
// extremes, totals, the money and rate formats and the tickets text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ClassTohyoKaime.h"
#include "simulation/ClassSimulationRun.h"

using twrt::Date;
using K = Kakeshiki;
using Cells = std::array<std::string, 11>;

namespace {

// One race of the stream: reached the win rates (BeginRace) and, unless `skipped`, tallied.
struct FakeRace {
  // The later fields have defaults, but the helpers below fill the struct by position, so the
  // order of the members matters.
  Date date;
  std::string jo = "05";
  int raceNo = 1;
  int64_t tickets = 0, hits = 0, purchase = 0, payout = 0;
  bool skipped = false;
};

// The amounts are in yen for the whole race, not per ticket: 3 tickets with a purchase of 300 are
// passed as 3 and 300.
FakeRace tallied(Date d, int no, int64_t tickets, int64_t hits, int64_t purchase, int64_t payout) {
  return FakeRace{d, "05", no, tickets, hits, purchase, payout, false};
}
// The racecourse, race number and zero counts never reach the tally, because Stream stops after
// BeginRace for such a race. Only the date counts.
FakeRace skipped(Date d, int no) { return FakeRace{d, "06", no, 0, 0, 0, 0, true}; }

// Feeds a list of races through a tally in its constructor and keeps the result: the rows as the
// tally hands them out, and the totals from Finish.
struct Stream {
  std::vector<TSimulationRow> rows;
  TSimulationTotals totals;

  Stream(TShukeiTanni tanni, const std::vector<FakeRace>& races, bool race100 = false, std::string jomei = "東京") {
    // The callback gets each row by reference and stores a copy. It captures this, which holds
    // because the tally is local and ends with the constructor.
    TSimulationTally tally(tanni, race100, std::move(jomei), [this](const TSimulationRow& r) { rows.push_back(r); });
    for (const FakeRace& f : races) {
      // BeginRace comes first for each race, skipped or not. It is what lets a day without a
      // tallied race still get its row of zeros.
      tally.BeginRace(f.date);
      if (f.skipped) continue;
      TSimulationRaceTally t;
      t.KaisaiDate = f.date;
      t.JoCode = f.jo;
      t.RaceNo = f.raceNo;
      // The order is tickets, races, hit tickets, hit races, purchase, payout. A race with 2 hit
      // tickets is one hit race, so the hits become 2 and 1. The two hit counts feed different
      // rates.
      t.Counts = {f.tickets, 1, f.hits, f.hits > 0 ? 1 : 0, twrt::Yen(f.purchase), twrt::Yen(f.payout)};
      t.KaimeText = "01 02";
      tally.AddRace(t);
    }
    // Finish has to follow the last race, since no later date comes to close the last day or
    // month.
    totals = tally.Finish();
  }
  std::vector<Cells> cells() const {
    std::vector<Cells> v;
    for (const auto& r : rows) v.push_back(r.Cells);
    return v;
  }
};

// Two days in one month and a third in the next, so the same dates serve to split the stream by
// day and by month.
const Date d1{2024, 1, 6}, d2{2024, 1, 7}, d3{2024, 2, 3};

}  // namespace

TEST(SimulationTally, KeiNomiWritesNoRowAndNoExtremes) {
  // The skipped race adds nothing, which leaves 2 races with 5 tickets and 1 hit: 1/5 is 20.0%,
  // 1/2 is 50.0%, and a payout of 1,250 for 500 is 250.0%.
  const Stream s(TShukeiTanni::KeiNomi,
                 {tallied(d1, 1, 3, 1, 300, 1250), skipped(d2, 2), tallied(d2, 3, 2, 0, 200, 0)});
  EXPECT_TRUE(s.rows.empty());
  const TSimulationTotals& t = s.totals;
  // Without rows the extremes are empty texts, unlike a run by race in which every race is
  // skipped, where the starting values show.
  EXPECT_EQ(t.MaxShushi, "");
  EXPECT_EQ(t.MinShushi, "");
  EXPECT_EQ(t.MaxRuikei, "");
  EXPECT_EQ(t.MinRuikei, "");
  EXPECT_EQ(t.TotalKonyuKingaku, "500");
  EXPECT_EQ(t.TotalHaraimodoshiKingaku, "1,250");
  EXPECT_EQ(t.TotalTenTekichuRitsu, "20.0%");
  EXPECT_EQ(t.TotalRaceTekichuRitsu, "50.0%");
  EXPECT_EQ(t.TotalShushi, "750");
  EXPECT_EQ(t.TotalKaishuRitsu, "250.0%");
  EXPECT_EQ(t.RaceCount, "2");
  EXPECT_EQ(t.TekichuCount, "1");
}

TEST(SimulationTally, DayRowsCarryTheRunningTotal) {
  // Day 1 gains 950, day 2 loses 1,800; a race that got its win rates and was then skipped still opens its day.
  const Stream s(
      TShukeiTanni::Day,
      {tallied(d1, 1, 3, 1, 300, 1250), tallied(d1, 2, 2, 0, 200, 0), tallied(d2, 1, 18, 0, 1800, 0), skipped(d3, 1)},
      false, "");
  // The last two columns are the row's own balance and the running total. Day 1 gives 1,250 - 500
  // = 750, day 2 gives 0 - 1,800, and 750 - 1,800 leaves -1,050. The third day changes nothing but
  // repeats the running total.
  EXPECT_EQ(s.cells(), (std::vector<Cells>{
                           {"2024/01/06", "", "", "", "", "500", "1,250", "20.0%", "50.0%", "750", "750"},
                           {"2024/01/07", "", "", "", "", "1,800", "0", "0.0%", "0.0%", "-1,800", "-1,050"},
                           {"2024/02/03", "", "", "", "", "0", "0", "0.0%", "0.0%", "0", "-1,050"},
                       }));
  EXPECT_EQ(s.rows[1].Ruikei, s.rows[0].Balance + s.rows[1].Balance);
  // The extremes are taken over the day rows, not the races. The first race alone gained 950, yet
  // the largest balance is the day's 750.
  EXPECT_EQ(s.totals.MaxShushi, "750");
  EXPECT_EQ(s.totals.MinShushi, "-1,800");
  EXPECT_EQ(s.totals.MaxRuikei, "750");
  EXPECT_EQ(s.totals.MinRuikei, "-1,050");
  EXPECT_EQ(s.totals.RaceCount, "3");
  EXPECT_EQ(s.totals.TotalShushi, "-1,050");
}

TEST(SimulationTally, MonthRowsNameTheRacecourseChoice) {
  const Stream s(TShukeiTanni::Month, {tallied(d1, 1, 4, 2, 400, 100), tallied(d2, 5, 4, 1, 400, 3400),
                                       tallied(d3, 1, 1, 1, 1000000, 2500000)});
  // January merges two races: 3 hits in 8 tickets are 37.5%, and 3 hits over 2 races are 150.0%.
  // Its balance of 2,700 is carried into February, where 1,500,000 makes 1,502,700.
  EXPECT_EQ(s.cells(),
            (std::vector<Cells>{
                {"2024/01", "東京", "", "", "", "800", "3,500", "37.5%", "150.0%", "2,700", "2,700"},
                {"2024/02", "東京", "", "", "", "1,000,000", "2,500,000", "100.0%", "100.0%", "1,500,000", "1,502,700"},
            }));
  // Column 8 with the switch off is hits over races (January: three hit tickets in two races); on, race hits.
  const Stream on(TShukeiTanni::Month, {tallied(d1, 1, 4, 2, 400, 100), tallied(d2, 5, 4, 1, 400, 3400)}, true);
  // Both January races have a hit, so with the switch on the rate is 2/2 where it was 3/2.
  EXPECT_EQ(on.rows.at(0).Cells[8], "100.0%");
}

TEST(SimulationTally, RaceRowsAndTheirRunningTotal) {
  const Stream s(TShukeiTanni::Race, {tallied(d1, 11, 3, 2, 300, 560), tallied(d2, 1, 2, 0, 200, 0)});
  // The hit mark depends on the race having a hit, not on its balance. 2 hits in 3 tickets are cut
  // to 66.6%, and 2 hits over 1 race give 200.0%.
  EXPECT_EQ(s.cells(), (std::vector<Cells>{
                           {"2024/01/06", "東京", "11", "01 02", "的中", "300", "560", "66.6%", "200.0%", "260", "260"},
                           {"2024/01/07", "東京", "1", "01 02", "×", "200", "0", "0.0%", "0.0%", "-200", "60"},
                       }));
  // With the switch off this counts hit tickets, so one race gives 2. With it on, below, the same
  // race counts once.
  EXPECT_EQ(s.totals.TekichuCount, "2");
  EXPECT_EQ(s.totals.MaxShushi, "260");
  EXPECT_EQ(s.totals.MinShushi, "-200");
  EXPECT_EQ(s.totals.MaxRuikei, "260");
  // The smallest running total is 260 - 200 = 60. It stays positive because it is taken from the
  // totals after each row, not from a start at 0.
  EXPECT_EQ(s.totals.MinRuikei, "60");
  const Stream on(TShukeiTanni::Race, {tallied(d1, 11, 3, 2, 300, 560)}, true);
  EXPECT_EQ(on.rows.at(0).Cells[8], "100.0%");
  EXPECT_EQ(on.totals.TekichuCount, "1");
  EXPECT_EQ(on.totals.TotalRaceTekichuRitsu, "100.0%");
}

TEST(SimulationTally, EveryRaceSkippedLeavesTheInitialExtremes) {
  const Stream s(TShukeiTanni::Race, {skipped(d1, 1), skipped(d2, 2)});
  EXPECT_TRUE(s.rows.empty());
  const TSimulationTotals& t = s.totals;
  // The extremes start beyond the opposite end so that the first row replaces both. With no row
  // they come out as they began.
  EXPECT_EQ(t.MaxShushi, "-999,999,999");
  EXPECT_EQ(t.MinShushi, "999,999,999");
  EXPECT_EQ(t.MaxRuikei, "-999,999,999");
  EXPECT_EQ(t.MinRuikei, "999,999,999");
  EXPECT_EQ(t.RaceCount, "0");
  EXPECT_EQ(t.TekichuCount, "0");
  // Nothing was bought, so no rate can be divided out. The return rate then reads "0%" without a
  // decimal, while the two hit rates stay empty.
  EXPECT_EQ(t.TotalKaishuRitsu, "0%");
  EXPECT_EQ(t.TotalTenTekichuRitsu, "");
  EXPECT_EQ(t.TotalRaceTekichuRitsu, "");
  EXPECT_EQ(t.TotalKonyuKingaku, "0");
  EXPECT_EQ(t.TotalShushi, "0");
}

TEST(SimulationTally, RatesAreCutNotRounded) {
  // Rounding would turn 2/3 into 66.7% and 1/7 into 14.3%. The last case shows that rates get no
  // thousands separator, unlike money.
  struct Case {
    double a, b;
    const char* text;
  } cases[] = {{2, 3, "66.6%"}, {1, 3, "33.3%"}, {1, 1, "100.0%"}, {2, 1, "200.0%"},
               {0, 5, "0.0%"},  {1, 7, "14.2%"}, {5, 4, "125.0%"}, {123456, 1000, "12345.6%"}};
  for (const auto& c : cases) EXPECT_EQ(TSimulationTally::FormatRate(c.a, c.b), c.text) << c.a << "/" << c.b;
  EXPECT_EQ(TSimulationTally::FormatMoney(twrt::Yen(0)), "0");
  EXPECT_EQ(TSimulationTally::FormatMoney(twrt::Yen(-1234567)), "-1,234,567");
  EXPECT_EQ(TSimulationTally::FormatMoney(twrt::Yen(999)), "999");
}

TEST(SimulationTally, MoneyOverflowStopsInsteadOfWrapping) {
  TSimulationTally tally(TShukeiTanni::KeiNomi, false, "", [](const TSimulationRow&) {});
  TSimulationRaceTally t;
  // The first race still fits, as its payout is exactly the largest 64-bit value. Adding the same
  // payout again passes the limit and has to throw.
  t.Counts = {1, 1, 1, 1, twrt::Yen(100), twrt::Yen(INT64_MAX)};
  tally.AddRace(t);
  EXPECT_THROW(tally.AddRace(t), std::overflow_error);
}

TEST(SimulationKaimeText, CoversMarkedAndLongListsCut) {
  auto list = std::make_unique<TTohyoKaime>();
  ASSERT_EQ(list->AddKaime(K::Umaren, 3, 7, 0, twrt::Yen(300), 5), 0);
  ASSERT_EQ(list->AddKaime(K::Umatan, 3, 7, 0, twrt::Yen(100), 2), 0);
  ASSERT_EQ(list->AddKaime(K::Umaren, 4, 5, 0, twrt::Yen(0), 1), 0);  // no stake: not listed
  ASSERT_EQ(list->AddKaime(K::Umatan, 7, 3, 0, twrt::Yen(200), 2), 0);
  // The star marks tickets of a bet type other than the one asked for. The order of the list stays
  // the same for both calls, and only the marks move.
  EXPECT_EQ(SimulationKaimeText(*list, K::Umaren), "03-07 *03>07 *07>03");
  EXPECT_EQ(SimulationKaimeText(*list, K::Umatan), "*03-07 03>07 07>03");

  // ３連単 tickets take 8 characters and a blank: 3,333 of them make 29,996 characters, one more passes 30,000.
  list->Clear();
  // The first horse repeats after 18 tickets, so the list holds many equal ones. They are not
  // merged: 3,333 × 9 - 1 = 29,996 needs each of them listed, with no blank after the last.
  for (int i = 0; i < 3333; ++i) ASSERT_EQ(list->AddKaime(K::Sanrentan, 1 + i % 18, 2, 3, twrt::Yen(100), 0.1), 0);
  EXPECT_EQ(SimulationKaimeText(*list, K::Sanrentan).size(), 29996u);
  ASSERT_EQ(list->AddKaime(K::Sanrentan, 1, 2, 3, twrt::Yen(100), 0.1), 0);
  // One more ticket would make 30,005 characters. The whole text is then replaced by the fixed
  // message, not cut off at the limit.
  EXPECT_EQ(SimulationKaimeText(*list, K::Sanrentan), kKaimeTasuText);
}

TEST(SimulationRunJoken, SubstituteOddsByBetType) {
  struct Case {
    K k;
    std::vector<K> kinds;
  } cases[] = {{K::Tansho, {K::Tansho, K::Umatan, K::Sanrentan}},
               {K::Fukusho, {K::Fukusho, K::Wide}},
               {K::Wakuren, {K::Wakuren, K::Umaren, K::Umatan}},
               {K::Umaren, {K::Wakuren, K::Umaren, K::Umatan}},
               {K::Wide, {K::Wide, K::Sanrenpuku}},
               {K::Umatan, {K::Umatan, K::Sanrentan}},
               {K::Sanrenpuku, {K::Sanrenpuku, K::Sanrentan}},
               {K::Sanrentan, {K::Sanrentan}}};
  // The vectors are compared in order, so the sequence of bet types is part of the result. The
  // type itself need not come first: Umaren starts with Wakuren.
  for (const auto& c : cases) EXPECT_EQ(DaiyoOddsKakeshiki(c.k), c.kinds) << CodeOf(c.k);
  TSimulationRunJoken j;
  j.TanshoRitsuKeisanCode = TanshoRitsuKeisan::UmarenShare;
  EXPECT_EQ(j.SourceCode(), TanshoRitsuKeisan::UmarenShare);
  // The code set above is still there, but this kind overrides it, so SourceCode has to be asked
  // instead of reading the field.
  j.TanshoRitsuKeisanKubun = TTanshoRitsuKeisanKubun::TandemixAB;
  EXPECT_EQ(j.SourceCode(), TanshoRitsuKeisan::ABV);
}
