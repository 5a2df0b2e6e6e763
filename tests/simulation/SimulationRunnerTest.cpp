// The window's runner over the race search and the run: the conditions it hands on, and a search without races.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datalink/TablesJVFixture.h"
#include "frame/ClassConfig.h"
#include "simulation/ClassSimulationRunnerImpl.h"

using namespace twrt;

namespace {

// Every field away from its default.
TSimulationInput FullInput() {
  TSimulationInput in;
  in.KikanStart = {2010, 2, 3};
  in.KikanEnd = {2011, 4, 5};
  in.TohyoArea = 2;
  in.JomeiCode = "43";
  in.JomeiName = "船橋";
  in.Track = 2;
  in.ShubetsuCode = 13;
  in.JokenCode = 16;
  in.JuryoCode = 3;
  // The lower and upper limits differ, here and in the two pairs below, so a conversion that swaps
  // them or copies one into both fails the test.
  in.Kyori1 = 1200, in.Kyori2 = 1800;
  // The flags alternate, so a copy shifted by one place or reversed gives a different array.
  in.BabaJotai = {true, false, true, false};
  in.Tosu1 = 8, in.Tosu2 = 16;
  in.RaceNo1 = 3, in.RaceNo2 = 11;
  in.Kakeshiki = Kakeshiki::Umatan;
  in.DaiyoEnabled = true;
  in.Hoshiki = 3;
  // The three values are the lower limit, the upper limit and the switch that turns the range on,
  // as the Odds check in the table reads them back.
  in.Chushutsu.Odds = {2.5, 90, true};
  in.Chushutsu.Kitaichi = {80, 300, true};
  in.Chushutsu.HeikinTekichuRitsuMode = true;
  in.HaibunKubun = 2;
  in.HaibunKingaku = 3000;
  in.ChoseiOption = 2;
  // The two coefficients must differ. With equal values, GensanKeisu and ChoseiKeisu could be
  // exchanged unnoticed.
  in.GensanKeisu = 12500;
  in.ChoseiKeisu = 7500;
  in.TanshoRitsuKeisanKubun = 1;
  in.TanshoRitsuKeisanIndex = 4;
  in.TanshoRitsuKeisanCode = TanshoRitsuKeisan::UmatanShare;
  in.ShukeiTanni = 3;
  // Three separate corners of the horse selection are set: the box, the second formation entry and
  // the multi switch. The run's copy is compared with this one as a whole, so losing one of them
  // is enough to fail.
  in.TaishoUma.Box.RuleNumOrder1 = "2";
  in.TaishoUma.Frm[1].Ritsu2 = "45";
  in.TaishoUma.NagashiMulti = true;
  return in;
}

// One row of the check table. The name is printed when the predicate returns false, and
// std::function lets lambdas of different types share one vector.
struct Field {
  const char* name;
  std::function<bool(const TSimulationRunJoken&)> holds;
};

}  // namespace

TEST(SimulationRunner, EveryConditionReachesTheRun) {
  // The lambdas capture by reference and the TaishoUma check reads this input, so it has to live
  // until the table has been walked.
  const TSimulationInput in = FullInput();
  const TSimulationRunJoken j = RunJokenFromInput(in);
  // Some fields arrive under another type or name. The plain numbers 3, 2, 3 and 1 for Hoshiki,
  // HaibunKubun, ShukeiTanni and TanshoRitsuKeisanKubun become Formation, KintoHaraimodoshi, Month
  // and Fernlock, so renumbering one of these enums breaks its row. JomeiCode and JomeiName turn
  // up as JoCode and JomeiText. A new condition needs a value in FullInput and a row here, or its
  // loss goes unseen.
  const std::vector<Field> table = {
      {"Kikan1",
       [&](auto& j) {
         return j.Kensaku.Kikan1 == Date{2010, 2, 3};
       }},
      {"Kikan2",
       [&](auto& j) {
         return j.Kensaku.Kikan2 == Date{2011, 4, 5};
       }},
      {"TohyoAreaIndex", [&](auto& j) { return j.Kensaku.TohyoAreaIndex == 2; }},
      {"JoCode", [&](auto& j) { return j.Kensaku.JoCode == "43"; }},
      {"TrackIndex", [&](auto& j) { return j.Kensaku.TrackIndex == 2; }},
      {"ShubetsuCode", [&](auto& j) { return j.Kensaku.ShubetsuCode == 13; }},
      {"JokenCode", [&](auto& j) { return j.Kensaku.JokenCode == 16; }},
      {"JuryoCode", [&](auto& j) { return j.Kensaku.JuryoCode == 3; }},
      {"Kyori", [&](auto& j) { return j.Kensaku.Kyori1 == 1200 && j.Kensaku.Kyori2 == 1800; }},
      {"Tosu", [&](auto& j) { return j.Kensaku.Tosu1 == 8 && j.Kensaku.Tosu2 == 16; }},
      {"RaceNo", [&](auto& j) { return j.Kensaku.RaceNo1 == 3 && j.Kensaku.RaceNo2 == 11; }},
      {"Kakeshiki", [&](auto& j) { return j.Kaime.Kakeshiki == Kakeshiki::Umatan; }},
      {"Hoshiki", [&](auto& j) { return j.Kaime.Hoshiki == TKaimeHoshiki::Formation; }},
      {"HaibunKubun", [&](auto& j) { return j.Kaime.HaibunKubun == THaibunKubun::KintoHaraimodoshi; }},
      {"HaibunKingaku", [&](auto& j) { return j.Kaime.HaibunKingaku == Yen(3000); }},
      {"TekichuRitsuChoseiOption", [&](auto& j) { return j.Kaime.TekichuRitsuChoseiOption == 2; }},
      {"TaishoUma", [&](auto& j) { return j.Kaime.TaishoUma == in.TaishoUma; }},
      {"Thresholds.Odds",
       [&](auto& j) {
         return j.Thresholds.Odds.Lower == 2.5 && j.Thresholds.Odds.Upper == 90 && j.Thresholds.Odds.Range;
       }},
      {"Thresholds.Kitaichi",
       [&](auto& j) { return j.Thresholds.Kitaichi.Lower == 80 && j.Thresholds.Kitaichi.Upper == 300; }},
      {"Thresholds.HeikinTekichuRitsuMode", [&](auto& j) { return j.Thresholds.HeikinTekichuRitsuMode; }},
      {"DaiyoEnabled", [&](auto& j) { return j.DaiyoEnabled; }},
      {"BabaJotai",
       [&](auto& j) {
         return j.BabaJotai == std::array<bool, 4>{true, false, true, false};
       }},
      {"TanshoRitsuKeisanKubun",
       [&](auto& j) { return j.TanshoRitsuKeisanKubun == TTanshoRitsuKeisanKubun::Fernlock; }},
      {"TanshoRitsuKeisanCode", [&](auto& j) { return j.TanshoRitsuKeisanCode == TanshoRitsuKeisan::UmatanShare; }},
      {"GensanKeisu", [&](auto& j) { return j.GensanKeisu == FixCoef(12500); }},
      {"ChoseiKeisu", [&](auto& j) { return j.ChoseiKeisu == FixCoef(7500); }},
      {"ShukeiTanni", [&](auto& j) { return j.ShukeiTanni == TShukeiTanni::Month; }},
      {"JomeiText", [&](auto& j) { return j.JomeiText == "船橋"; }},
  };
  // EXPECT rather than ASSERT keeps the loop going after a failure, so one run names every field
  // that was lost.
  for (const auto& f : table) EXPECT_TRUE(f.holds(j)) << f.name;

  // Absent codes stay absent; the AB値 kind keeps its own source.
  TSimulationInput open;
  // Only the kind is set and the calculation code keeps its default, so the ABV answer below has
  // to come from the kind.
  open.TanshoRitsuKeisanKubun = 2;
  const TSimulationRunJoken o = RunJokenFromInput(open);
  // The three codes are joined with ||, so a single one that is set fails the line.
  EXPECT_FALSE(o.Kensaku.ShubetsuCode || o.Kensaku.JokenCode || o.Kensaku.JuryoCode);
  EXPECT_EQ(o.SourceCode(), TanshoRitsuKeisan::ABV);
}

TEST(SimulationRunner, TotalsGoToTheirBoxes) {
  // Each total gets its own text, from "1" to "12", so two boxes that are exchanged show up as two
  // wrong values.
  TSimulationTotals t;
  t.TotalKonyuKingaku = "1", t.TotalHaraimodoshiKingaku = "2", t.TotalTenTekichuRitsu = "3";
  t.TotalRaceTekichuRitsu = "4", t.TotalShushi = "5", t.TotalKaishuRitsu = "6", t.RaceCount = "7";
  t.TekichuCount = "8", t.MaxShushi = "9", t.MinShushi = "10", t.MaxRuikei = "11", t.MinRuikei = "12";
  // This initialisation goes by position. The boxes have to stay in the order purchase, payout,
  // ticket hit rate, race hit rate, balance, return rate, race count, hit count, then the largest
  // and smallest balance and running total.
  const TSimulationGridTotals want{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  EXPECT_EQ(GridTotalsFromRun(t), want);
}

namespace {

// Stands in for the window: it records what the runner reports and never asks for a cancel, so a
// run is not cut short from this side.
struct GridSide : TSimulationGridProgress {
  // The maximum starts at -1 so that a call with 0 races can be told from no call. Closing is
  // counted rather than flagged, which lets the test catch a second close.
  int max = -1, steps = 0, closed = 0;
  std::vector<TSimulationGridRow> rows;
  void SetMaxCount(int races) override { max = races; }
  void Step() override { ++steps; }
  bool IsCancelled() const override { return false; }
  void AddRow(TSimulationGridRow row) override { rows.push_back(std::move(row)); }
  void CloseProgress() override { ++closed; }
};

// Adds a default configuration to the fixture, which brings the data, the log and the recorded
// dialogs that the test uses.
struct SimulationRunnerNoRace : test::TablesJVFixture {
  TConfig config;
};

}  // namespace

TEST_F(SimulationRunnerNoRace, SearchWithoutRacesSaysSoAfterClosingTheProgress) {
  TSimulationRunnerImpl runner(data.dm(), log, config);
  TSimulationInput in;
  in.KikanStart = {2024, 1, 1};
  in.KikanEnd = {2024, 12, 31};
  in.Kakeshiki = Kakeshiki::Tansho;
  in.HaibunKingaku = 100;
  GridSide grid;
  const TSimulationOutcome out = runner.Run(in, grid);
  // The empty search has its own result code, and Totals stays unset, so a caller has to look at
  // Result before it reads the totals.
  EXPECT_EQ(out.Result, -902);
  EXPECT_FALSE(out.Totals);
  // The progress is closed exactly once although no race was stepped through. An early return that
  // skipped the close would leave the count at 0.
  EXPECT_EQ(grid.closed, 1);
  EXPECT_EQ(grid.steps, 0);
  // Comparing the whole list also proves that no second dialog was shown.
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{kKensakuNoRaceMessage});
}
