// The run over stored races: the steps that skip a race, the end of a run (cancel, a card that cannot be read,
// the closing warning, the end sound) and the equal-payout restaking.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SimulationRunFixture.h"
#include "engine/ClassRace.h"
#include "engine/ClassTohyoKaime.h"
#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"

using namespace twrt;
using K = Kakeshiki;
using S = TSimulationSkip;

namespace {

// Adds one generated race day, the first with races from 6 January 2024 on. The day exists only in
// memory until a test calls load, which is where records can be left out.
struct SimulationRun : test::SimulationRunFixture {
  jvgen::RaceDay day = raceDay({2024, 1, 6}, 11);

  // Works from the generated race, not from the stored row, so it does not see a going changed
  // through setRace.
  int going(const jvgen::Race& r) const { return SelectBabaJotai(r.track, r.shibaBaba, r.dirtBaba); }
  // Changes a stored race in place, so it belongs after load and before simulate, which selects
  // the races from the database. The assignments go into the statement as written; only the race
  // key is bound.
  void setRace(const jvgen::Race& r, const std::string& assignments) {
    data.dm().conRace.execute("UPDATE \"レース詳細\" SET " + assignments +
                                  " WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND \"レース番号\" = ?",
                              {db::dateValue(r.date), r.jo, int64_t{r.raceNo}});
  }
  std::vector<S> expected(const std::function<S(const jvgen::Race&)>& why) const {
    std::vector<S> v;
    for (const auto* r : loadedRaces()) v.push_back(why(*r));
    return v;
  }
};

}  // namespace

namespace {

// Race 3 exists once per racecourse, so this can match several races of one day.
bool third(const jvgen::Race& r) { return r.raceNo == 3; }

// One way for a race to drop out of a run. The parts are used in order: leaveOut while the day is
// loaded, set once the rows are stored, and why to work out the expected reason for each race.
struct SkipCase {
  const char* name;
  // Answers true for a record to drop; nullptr keeps them all.
  std::function<bool(const std::string&, const jvgen::Race&)> leaveOut;  // records not loaded
  std::function<void(SimulationRun&, TSimulationRunJoken&)> set;         // conditions and stored rows
  std::function<S(const SimulationRun&, const jvgen::Race&)> why;        // expected per race
};

const std::vector<SkipCase>& skipCases() {
  // Case 0 must stay the one that skips nothing, because the test demands at least one skipped
  // race from every later index. New cases go after it.
  static const std::vector<SkipCase> cases = {
      {"EveryRaceTallied", nullptr, [](SimulationRun&, TSimulationRunJoken&) {},
       [](const SimulationRun&, const jvgen::Race&) { return S::Tallied; }},
      {"NoPayoutRow", [](const std::string& kind, const jvgen::Race& r) { return kind == "HR" && third(r); },
       [](SimulationRun&, TSimulationRunJoken&) {},
       [](const SimulationRun&, const jvgen::Race& r) { return third(r) ? S::NoPayout : S::Tallied; }},
      {"ProbabilityFileMissing", nullptr,
       [](SimulationRun&, TSimulationRunJoken& j) {
         // The fixture writes odds files but no probability file, so no race of the day can get
         // its win rates.
         j.TanshoRitsuKeisanKubun = TTanshoRitsuKeisanKubun::Fernlock;
         j.TanshoRitsuKeisanCode = TanshoRitsuKeisan::Yosou;
       },
       [](const SimulationRun&, const jvgen::Race&) { return S::NoOdds; }},
      // A style that reads every pool gets -902 without 単勝 odds and skips the race.
      {"NoTanshoOdds", [](const std::string& kind, const jvgen::Race& r) { return kind == "O1" && third(r); },
       [](SimulationRun&, TSimulationRunJoken& j) {
         j.Kaime.Kakeshiki = K::Umaren;
         j.Kaime.Hoshiki = TKaimeHoshiki::Box;
       },
       [](const SimulationRun&, const jvgen::Race& r) { return third(r) ? S::NoOdds : S::Tallied; }},
      {"WakurenNotOnSaleBelowNineRunners", nullptr,
       [](SimulationRun&, TSimulationRunJoken& j) { j.Kaime.Kakeshiki = K::Wakuren; },
       [](const SimulationRun&, const jvgen::Race& r) { return r.n() < 9 ? S::NotOnSale : S::Tallied; }},
      {"NoTickets", nullptr, [](SimulationRun&, TSimulationRunJoken& j) { j.Thresholds.TekichuRitsu.Lower = 101; },
       [](const SimulationRun&, const jvgen::Race&) { return S::NoTickets; }},
      {"ExpectedValueFilterRefusing", nullptr,
       [](SimulationRun&, TSimulationRunJoken& j) { j.Thresholds.KitaichiGokei.Lower = 1000000; },
       [](const SimulationRun&, const jvgen::Race&) { return S::RaceFilter; }},
      {"HitRateSumRefusing", nullptr,
       [](SimulationRun&, TSimulationRunJoken& j) {
         // The conditions buy every runner, so the hit rates of a race add up to far more than 0.5
         // and each race is refused.
         j.Thresholds.TekichuRitsuGokei.Upper = 0.5;
         j.Thresholds.TekichuRitsuGokei.Range = true;
       },
       [](const SimulationRun&, const jvgen::Race&) { return S::RaceFilter; }},
      {"TanshoAverageMultipleRefusing", nullptr,
       [](SimulationRun&, TSimulationRunJoken& j) {
         // Switches the race filter to its other threshold, which is then set too high for any
         // race of the day.
         j.Thresholds.TekichuRitsuGokeiTHTRMode = true;
         j.Thresholds.TekichuRitsuGokeiTHTR.Lower = 1000;
       },
       [](const SimulationRun&, const jvgen::Race&) { return S::RaceFilter; }},
      {"GoingUnticked", nullptr, [](SimulationRun&, TSimulationRunJoken& j) { j.BabaJotai[0] = false; },
       [](const SimulationRun& f, const jvgen::Race& r) { return f.going(r) == 1 ? S::Going : S::Tallied; }},
      {"GoingCodeZeroWithOneBoxUnticked", nullptr,
       [](SimulationRun& f, TSimulationRunJoken& j) {
         // Only the fourth box is off, but race 3 gets going code 0, which belongs to no box and
         // so cannot match a ticked one.
         j.BabaJotai[3] = false;
         for (const auto* r : f.loadedRaces())
           if (third(*r)) f.setRace(*r, "\"芝馬場状態コード\" = '0', \"ダート馬場状態コード\" = '0'");
       },
       [](const SimulationRun& f, const jvgen::Race& r) {
         // going() still sees the generated codes, so race 3 has to be named here beside the races
         // whose real going is 4.
         return third(r) || f.going(r) == 4 ? S::Going : S::Tallied;
       }},
      {"BanEi200mIgnoresTheGoing", nullptr,
       [](SimulationRun& f, TSimulationRunJoken& j) {
         // With all four boxes off no going can match, so a tallied race must have bypassed the
         // going step. Only the races changed to 200 m do so.
         j.BabaJotai = {false, false, false, false};
         for (const auto* r : f.loadedRaces())
           if (third(*r)) f.setRace(*r, "\"距離\" = 200");
       },
       [](const SimulationRun&, const jvgen::Race& r) { return third(r) ? S::Tallied : S::Going; }},
  };
  return cases;
}

// The parameter is an index into skipCases(), so the test body and the test name look up the same
// case.
struct SimulationRunSkip : SimulationRun, ::testing::WithParamInterface<std::size_t> {};

}  // namespace

TEST_P(SimulationRunSkip, Reasons) {
  const SkipCase& c = skipCases().at(GetParam());
  // Loading comes before c.set, because some cases update rows that must already be stored.
  load(day, c.leaveOut);
  TSimulationRunJoken j = joken();
  // One row per race makes the number of rows equal to the number of tallied races.
  j.ShukeiTanni = TShukeiTanni::Race;
  c.set(*this, j);
  const TSimulationResult& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  std::vector<S> want;
  for (const auto* race : loadedRaces()) want.push_back(c.why(*this, *race));
  // The run keeps one entry for each selected race, in run order, with Tallied for those that were
  // not skipped.
  EXPECT_EQ(run->Skips(), want);
  const auto tallied = std::count(want.begin(), want.end(), S::Tallied);
  // Each case but the first skips something on the generated day.
  if (GetParam() > 0) {
    EXPECT_LT(tallied, static_cast<std::ptrdiff_t>(want.size()));
  }
  EXPECT_EQ(static_cast<int64_t>(progress.rows.size()), tallied);
  EXPECT_TRUE(r.HasTotals);
  // Skipped races are left out of the total, which is held as text.
  EXPECT_EQ(r.Totals.RaceCount, std::to_string(tallied));
  // Skipped silently: no error box (only the closing warning when nothing got its win rates).
  for (const auto& t : dialogs.texts()) EXPECT_EQ(t, kNoSimulatedRaceMessage);
}

// The range excludes its end, so the size covers every index. The names must be unique and made of
// letters, digits or underscores, as gtest requires. Since the list is a static inside a function,
// it is ready whenever gtest asks for it.
INSTANTIATE_TEST_SUITE_P(Cases, SimulationRunSkip, ::testing::Range<std::size_t>(0, skipCases().size()),
                         [](const auto& info) { return std::string(skipCases().at(info.param).name); });

TEST_F(SimulationRun, ProbabilityFileMissingIsSkippedSilently) {
  load(day);
  TSimulationRunJoken j = joken();
  // No file for this source exists either, so every race is skipped before its win rates.
  j.TanshoRitsuKeisanKubun = TTanshoRitsuKeisanKubun::TandemixAB;
  const auto& r = simulate(j);
  // A run that simulated nothing still counts as completed: the code is 0 and the totals exist.
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.SimulatedRaces, 0);
  // Nothing reached the win rates: the closing warning, and no error box.
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kNoSimulatedRaceMessage}));
  EXPECT_EQ(r.Totals.RaceCount, "0");
}

TEST_F(SimulationRun, RowsTheProgressKeepsAreLeftOutOfTheResult) {
  load(day);
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Race;
  // Taken by value, because the next simulate() destroys the run that handed out the reference.
  const std::vector<TSimulationRow> written = simulate(j).Rows;
  ASSERT_GE(written.size(), 2u);
  // The recorder is shared by both runs, so the rows of the first must go before the second is
  // counted.
  progress.rows.clear();
  // From here Row moves each row out and answers true, which tells the run not to keep it.
  progress.keepRows = true;
  const auto& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  EXPECT_TRUE(r.HasTotals);
  // Totals are still formed although the result holds no rows, so they cannot depend on the rows
  // being kept.
  EXPECT_TRUE(r.Rows.empty());
  ASSERT_EQ(progress.rows.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(progress.rows[i].Cells, written[i].Cells) << i;
    EXPECT_EQ(progress.rows[i].Ruikei, written[i].Ruikei) << i;
  }
}

TEST_F(SimulationRun, CancelAfterSomeRacesKeepsTheirRowsAndWritesNoTotals) {
  load(day);
  // The sound is switched on and its file exists, so silence at the end can only come from the
  // cancelled run.
  config.SimulationEndSound = true;
  config.SimulationEndSoundFileName = home.appFile("end.wav");
  test::writeFile(config.SimulationEndSoundFileName, "RIFF");
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Race;
  // The fourth step is reported before Cancelled is asked, so four steps are recorded but only
  // three races are finished.
  progress.cancelAtStep = 4;
  const auto& r = simulate(j);
  EXPECT_EQ(r.Code, rc::Cancelled);
  EXPECT_FALSE(r.HasTotals);
  // A cancelled run leaves the total as empty text, which differs from the "0" of a run that
  // tallied nothing.
  EXPECT_EQ(r.Totals.RaceCount, "");
  EXPECT_EQ(progress.rows.size(), 3u);
  EXPECT_EQ(r.Rows.size(), 3u);
  EXPECT_EQ(progress.steps.size(), 4u);
  // The second number is the count of all selected races and does not shrink when the run is
  // cancelled.
  EXPECT_EQ(progress.steps.back(), (std::pair<int, int>{4, static_cast<int>(day.races.size())}));
  // Finished is called on a cancelled run too, so the window can rely on it to leave its running
  // state.
  EXPECT_EQ(progress.finished, 1);
  EXPECT_TRUE(dialogs.texts().empty());
  EXPECT_TRUE(shell.sounds.empty());
}

TEST_F(SimulationRun, TheEndSoundPlaysOnlyWhenItsFileExists) {
  load(day);
  config.SimulationEndSound = true;
  config.SimulationEndSoundFileName = home.appFile("end.wav");
  // The sound is switched on but its file does not exist yet, so the run ends silently and without
  // failing.
  simulate(joken());
  EXPECT_TRUE(shell.sounds.empty());
  test::writeFile(config.SimulationEndSoundFileName, "RIFF");
  simulate(joken());
  EXPECT_EQ(shell.sounds, (std::vector<std::string>{config.SimulationEndSoundFileName}));
  // Now the file exists and the setting is off, so the count of sounds must stay at one.
  config.SimulationEndSound = false;
  simulate(joken());
  EXPECT_EQ(shell.sounds.size(), 1u);
  // Once for each of the three runs, with or without a sound.
  EXPECT_EQ(progress.finished, 3);
}

TEST_F(SimulationRun, ACardThatCannotBeReadEndsTheRunWithItsBox) {
  // Drops the runner records of race 3 while its race record stays, so the race is selected but
  // its card cannot be read.
  const auto third = [](const std::string& kind, const jvgen::Race& r) { return kind == "SE" && r.raceNo == 3; };
  load(day, third);
  const auto races = loadedRaces();
  // Several courses may have a race 3; the run stops at the first one in its own order.
  const auto stop = std::find_if(races.begin(), races.end(), [&](const auto* r) { return r->raceNo == 3; });
  ASSERT_NE(stop, races.end());
  config.SimulationEndSound = true;
  config.SimulationEndSoundFileName = home.appFile("end.wav");
  test::writeFile(config.SimulationEndSoundFileName, "RIFF");
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Race;
  const auto& r = simulate(j);
  EXPECT_EQ(r.Code, rc::Invalid);
  EXPECT_FALSE(r.HasTotals);
  // All races before the stopping one are tallied under these conditions, so their number equals
  // its position. Their rows are kept although the run failed.
  EXPECT_EQ(static_cast<std::ptrdiff_t>(r.Rows.size()), stop - races.begin());
  const jvgen::Race& s = **stop;
  // One box only, with the date, the name of the course and the race number; the run adds no
  // second message.
  EXPECT_EQ(dialogs.texts(),
            (std::vector<std::string>{"馬毎レース情報が正しくありません\r\n\r\n開催年月日：" + fmt::shortDate(s.date) +
                                      "\r\n競馬場：" + GetJomei(s.jo) + "\r\nレース番号：3"}));
  EXPECT_TRUE(shell.sounds.empty());
}

TEST_F(SimulationRun, DayTallyOverTwoStoredDays) {
  load(day);
  // raceDay searches forward from the following day until it finds races, so the second date is
  // always later than the first.
  load(raceDay(day.date.addDays(1), 11));
  ASSERT_NE(days[0].date, days[1].date);
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Day;
  const auto& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_EQ(r.Rows[0].Cells[0], fmt::shortDate(days[0].date));
  EXPECT_EQ(r.Rows[1].Cells[0], fmt::shortDate(days[1].date));
  // Ruikei is the running balance: the second row carries the first day's balance plus its own.
  EXPECT_EQ(r.Rows[1].Ruikei, r.Rows[0].Balance + r.Rows[1].Balance);
  EXPECT_EQ(r.Rows[0].Purchase + r.Rows[1].Purchase, r.Totals.Counts.Purchase);
  // The total is the running balance of the last row, written as money text.
  EXPECT_EQ(r.Totals.TotalShushi, TSimulationTally::FormatMoney(r.Rows[1].Ruikei));
}

TEST_F(SimulationRun, SubstitutesReadTheCoverOddsAndMarkTheCovers) {
  load(day);
  TSimulationRunJoken j = joken();
  j.Kaime.Kakeshiki = K::Umaren;
  j.Kaime.HaibunKingaku = twrt::Yen(1000);  // a stake that two 馬単 covers fit in
  j.DaiyoEnabled = true;
  j.ShukeiTanni = TShukeiTanni::Race;
  const auto& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  // The 枠連, 馬連 and 馬単 pools of every race were read.
  EXPECT_EQ(run->Race().Hatsubai[CodeOf(K::Umatan)], 1);
  EXPECT_EQ(run->Race().Hatsubai[CodeOf(K::Umaren)], 1);
  int covers = 0, plain = 0;
  for (const auto& row : r.Rows) {
    std::string text = row.Cells[3];
    // Walks the tickets separated by spaces; min turns "not found" into the text's end. For "1-2
    // *3>4" the first ticket ends at 3 and p becomes 4, the second ends at 8 and p becomes 9,
    // which stops the loop.
    for (std::size_t p = 0; p < text.size();) {
      const std::size_t e = std::min(text.find(' ', p), text.size());
      const std::string t = text.substr(p, e - p);
      // A leading '*' marks a cover. The sign between the numbers then tells the bet types apart:
      // '>' for 馬単 and '-' for 馬連.
      if (t[0] == '*') {
        ++covers;
        EXPECT_NE(t.find('>'), std::string::npos) << t;  // a 馬単 cover
      } else {
        ++plain;
        EXPECT_NE(t.find('-'), std::string::npos) << t;
      }
      p = e + 1;
    }
  }
  EXPECT_GT(plain, 0);
  // How many covers are bought depends on the generated odds, so the number is only recorded and
  // not required to be above 0.
  RecordProperty("covers", covers);
}

TEST_F(SimulationRun, EqualPayoutRestakesTheWholeList) {
  load(day);
  TSimulationRunJoken j = joken();
  j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
  j.Kaime.HaibunKingaku = twrt::Yen(10000);
  j.ShukeiTanni = TShukeiTanni::Race;
  const auto& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  ASSERT_FALSE(r.Rows.empty());
  for (const auto& row : r.Rows) {
    // Stakes are whole 100-yen units, so the split may fall short of 10,000 yen but must not
    // exceed it. The lower bound of 5,000 shows that the amount was really spread and not left at
    // a token stake.
    EXPECT_LE(row.Purchase, twrt::Yen(10000));
    EXPECT_GT(row.Purchase, twrt::Yen(5000));
    EXPECT_EQ(row.Purchase.value % 100, 0);
  }
}

TEST_F(SimulationRun, EqualPayoutRefusesAListLargerThanTheRaceList) {
  load(day);
  TSimulationRunJoken j = joken();
  j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
  j.Kaime.HaibunKingaku = twrt::Yen(1000);
  // The run is not started here. The test fills its race by hand, in the order key, runner count,
  // card and odds, and then calls the restaking step alone.
  TSimulationRun r(data.dm(), log, config, j);
  const jvgen::Race& g = day.races.front();
  TRace& race = r.Race();
  race.SetRaceKey(g.jo, static_cast<uint8_t>(g.raceNo), g.date);
  race.SetTosu(static_cast<uint8_t>(g.n()), static_cast<uint8_t>(g.n()));
  ASSERT_EQ(race.ReadShutsubahyoSim(), 0);
  ASSERT_EQ(race.ReadOddsJRA(), 0);
  TTohyoKaime& list = r.Kosei().TohyoKaime();
  // An empty purchase list has nothing to split and is answered with NotFound.
  EXPECT_EQ(r.HaibunHaraimodoshiTohyoKaime(), rc::NotFound);
  // Two horses at 100 yen each become an equal payout of 1,000 yen, by their odds.
  ASSERT_EQ(list.AddKaime(K::Tansho, 1, 0, 0, twrt::Yen(100), 10), 0);
  ASSERT_EQ(list.AddKaime(K::Tansho, 2, 0, 0, twrt::Yen(100), 10), 0);
  ASSERT_EQ(r.HaibunHaraimodoshiTohyoKaime(), 0);
  EXPECT_EQ(list.Count, 2);
  EXPECT_LE(list.GokeiKingaku, twrt::Yen(1000));
  // Above the 200 yen that the two tickets came with, so the stakes were truly replaced.
  EXPECT_GT(list.GokeiKingaku, twrt::Yen(200));
  // Odds are held in tenths, so a value of 25 means 2.5.
  const double o1 = race.Tansho[1].Odds.value / 10.0, o2 = race.Tansho[2].Odds.value / 10.0;
  // The shorter price takes the larger stake.
  EXPECT_TRUE(o1 < o2 ? list.Kaime[0].Kingaku >= list.Kaime[1].Kingaku
                      : list.Kaime[0].Kingaku <= list.Kaime[1].Kingaku);
  // One ticket more than the race's ticket list holds.
  list.Clear();
  // The horse number wraps within the runners: with 10 runners, i = 10 gives horse 1 again. The
  // purchase list accepts such repeats, so it can outgrow the race's list.
  for (int i = 0; i <= TRace::kKaimeLast; ++i)
    ASSERT_EQ(list.AddKaime(K::Tansho, 1 + i % g.n(), 0, 0, twrt::Yen(100), 1), 0);
  // The overflow comes back as a result code; no exception reaches the caller.
  EXPECT_EQ(r.HaibunHaraimodoshiTohyoKaime(), rc::Exception);
}

TEST_F(SimulationRun, IsTaishoBabaJotai) {
  TSimulationRunJoken j = joken();
  j.BabaJotai = {true, false, true, false};
  TSimulationRun r(data.dm(), log, config, j);
  // Codes 1 to 4 stand for boxes 0 to 3, so code 3 reads the third box, which is ticked. Codes 0
  // and 5 have no box and are refused.
  const bool want[] = {false, true, false, true, false, false};
  for (int code = 0; code <= 5; ++code) EXPECT_EQ(r.IsTaishoBabaJotai(code), want[code]) << code;
}

TEST_F(SimulationRun, AnExceptionEndsTheRunWithAnErrorEntryNamingTheRace) {
  load(day);
  const auto races = loadedRaces();
  // The third race in run order, so exactly two rows come before the failure.
  const jvgen::Race& bad = *races.at(2);
  // A running horse without a frame: the 枠連 step of the hit rates cannot place it.
  data.dm().conRacese.execute(
      "UPDATE \"馬毎レース情報\" SET \"枠番\" = 0 WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND "
      "\"レース番号\" = ? AND \"馬番\" = 1",
      {db::dateValue(bad.date), bad.jo, int64_t{bad.raceNo}});
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Race;
  const auto& r = simulate(j);
  EXPECT_EQ(r.Code, rc::Exception);
  EXPECT_FALSE(r.HasTotals);
  EXPECT_EQ(r.Rows.size(), 2u);
  // The progress is closed even when the run ends through an exception.
  EXPECT_EQ(progress.finished, 1);
  const std::string detail = "開催日 = " + fmt::shortDate(bad.date) + "\r\n競馬場 = " + bad.jo +
                             "\r\nレース番号 = " + std::to_string(bad.raceNo);
  ASSERT_EQ(dialogs.texts().size(), 1u);
  const std::string entry = dialogs.texts()[0];
  // Searching backwards from position 0 tests for a prefix. The text of the exception after its
  // type name is left open.
  EXPECT_EQ(entry.rfind("エラー : -999\r\n処理 : 馬券購入シミュレーション - 統計処理\r\n内容 : std::out_of_range ", 0),
            0u)
      << entry;
  // The detail must name the very race that failed, here with the course code and not its name.
  EXPECT_NE(entry.find("\r\n詳細 : " + detail), std::string::npos) << entry;
}

TEST_F(SimulationRun, AFailedOddsReadEndsTheRunWithoutAMessageOfItsOwn) {
  load(day);
  const auto races = loadedRaces();
  const jvgen::Race& bad = *races.at(4);
  // The first 単勝 entry of the race's O1 line gets a horse number that is no number.
  const std::string path = datapath::oddsFile(config.DBPath, datapath::Org::JRA, "O1", day.date);
  std::string bytes = test::readFile(path);
  const std::string line = jvgen::oddsRecords(bad).at(0);
  // The file holds the lines of all races of the day, so the race's own line is located by its
  // full content.
  const std::size_t at = bytes.find(line);
  ASSERT_NE(at, std::string::npos);
  // Two bytes replace two bytes, so the line keeps its length and the lines after it keep their
  // places.
  bytes.replace(at + 43, 2, "0X");
  test::writeFile(path, bytes);
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Race;
  const auto& r = simulate(j);
  // The reader reports -999 in its own box, while the run itself ends with Invalid and adds no
  // box.
  EXPECT_EQ(r.Code, rc::Invalid);
  EXPECT_FALSE(r.HasTotals);
  EXPECT_EQ(r.Rows.size(), 4u);
  // Only the reader's own error entry.
  const auto texts = dialogs.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("エラー : -999\r\n処理 : RaceClass - 単複枠オッズ読込", 0), 0u) << texts[0];
  EXPECT_TRUE(shell.sounds.empty());
}

namespace {

// A style other than 通常 reads the odds of the bet types it uses: a ワイド file that cannot be read does not
// stop a ３連単 BOX run, which tallies what it tallies with the file intact.
TEST_F(SimulationRun, BoxRunReadsOnlyTheOddsItUses) {
  load(day);
  TSimulationRunJoken j = joken();
  j.Kaime.Kakeshiki = K::Sanrentan;
  j.Kaime.Hoshiki = TKaimeHoshiki::Box;
  // A copy, since the second simulate() below replaces the run.
  const TSimulationResult intact = simulate(j);
  ASSERT_EQ(intact.Code, 0);
  // Guards the comparison below: two runs that tallied nothing would also agree.
  ASSERT_GT(intact.Totals.Counts.Races, 0);
  const std::string wide = datapath::oddsFile(config.DBPath, datapath::Org::JRA, "O3", day.date);
  ASSERT_TRUE(std::filesystem::remove(wide));
  // A directory under the file's name exists but cannot be read as a file, so any attempt to read
  // this pool would fail and not pass for a missing file.
  ASSERT_TRUE(std::filesystem::create_directory(wide));
  const TSimulationResult& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(r.Totals.Counts.Races, intact.Totals.Counts.Races);
  EXPECT_EQ(r.Totals.Counts.Tickets, intact.Totals.Counts.Tickets);
  EXPECT_EQ(r.Totals.Counts.Purchase, intact.Totals.Counts.Purchase);
  EXPECT_EQ(r.Totals.Counts.Payout, intact.Totals.Counts.Payout);
  EXPECT_TRUE(dialogs.texts().empty());
}

// With substitutes a 馬連 ticket's 馬単 cover is two tickets: a fixed 100-yen stake never buys it, so the 馬単
// file is not read (one that cannot be read changes nothing); a 200-yen stake can buy it, and reads it.
TEST_F(SimulationRun, SubstitutesReadTheUmatanPoolOnlyWhenTheStakeBuysACover) {
  load(day);
  const std::string umatan = datapath::oddsFile(config.DBPath, datapath::Org::JRA, "O4", day.date);
  for (const int64_t stake : {100, 200}) {
    SCOPED_TRACE(stake);
    TSimulationRunJoken j = joken();
    j.Kaime.Kakeshiki = K::Umaren;
    j.Kaime.HaibunKingaku = twrt::Yen(stake);
    j.DaiyoEnabled = true;
    j.ShukeiTanni = TShukeiTanni::Race;
    const TSimulationResult intact = simulate(j);
    ASSERT_EQ(intact.Code, 0);
    ASSERT_GT(intact.Totals.Counts.Tickets, 0);
    // Taken from the intact run: at 100 yen the pool was never read, at 200 yen it was.
    EXPECT_EQ(run->Race().Hatsubai[CodeOf(K::Umatan)], stake == 100 ? 0 : 1);
    const std::string kept = umatan + ".kept";
    std::filesystem::rename(umatan, kept);
    // The real file waits under another name, so the same run can be repeated with an unreadable
    // 馬単 file.
    ASSERT_TRUE(std::filesystem::create_directory(umatan));
    const TSimulationResult r = simulate(j);
    // Puts the file back before anything is judged, so the next stake starts from a readable one.
    std::filesystem::remove(umatan);
    std::filesystem::rename(kept, umatan);
    if (stake == 100) {
      ASSERT_EQ(r.Code, 0);
      ASSERT_EQ(r.Rows.size(), intact.Rows.size());
      // With the pool unread, every cell must match the intact run, not only the totals.
      for (std::size_t i = 0; i < r.Rows.size(); ++i) EXPECT_EQ(r.Rows[i].Cells, intact.Rows[i].Cells) << i;
      EXPECT_EQ(r.Totals.Counts.Tickets, intact.Totals.Counts.Tickets);
      EXPECT_EQ(r.Totals.Counts.Purchase, intact.Totals.Counts.Purchase);
      EXPECT_EQ(r.Totals.Counts.Payout, intact.Totals.Counts.Payout);
      EXPECT_TRUE(dialogs.texts().empty());
    } else {
      // Here the cover is affordable, the read is attempted, and its failure ends the run without
      // totals.
      EXPECT_EQ(r.Code, rc::Invalid);
      EXPECT_FALSE(r.HasTotals);
    }
    // The dialogs are shared by both stakes, so boxes shown for one must not count for the other.
    dialogs.prompts.clear();
  }
}

}  // namespace

namespace {

// The race's own equal-payout split of the purchase list: the stakes above 0, in list order.
std::vector<int64_t> raceSplit(TRace& race, const TTohyoKaime& list, twrt::Yen amount) {
  const int n = list.Count;
  // Replaces the race's own ticket list with the tickets of the purchase list. Their stakes are
  // not carried over, since the split sets new ones.
  race.ClearKaimeList(n);
  for (int i = 0; i < n; ++i) {
    const _TohyoKaimeWork& t = list.Kaime[static_cast<std::size_t>(i)];
    race.AddKaime(t.Kakeshiki, t.Uma1, t.Uma2, t.Uma3);
  }
  int32_t count = 0;
  twrt::Yen total;
  // The stakes are written into race.Kaime; count and total are only required by the call and are
  // not used here.
  race.KingakuHaibun(2, amount, count, total);
  // Tickets that the split leaves at 0 yen are dropped, because they would not be bought.
  std::vector<int64_t> stakes;
  for (int i = 0; i < n; ++i)
    if (race.Kaime[i].Kingaku > twrt::Yen(0)) stakes.push_back(race.Kaime[i].Kingaku.value);
  return stakes;
}

TEST_F(SimulationRun, EqualPayoutRestakingGivesTheRaceSplitOfTheList) {
  load(day);
  struct Case {
    const char* what;
    K kakeshiki;
    TKaimeHoshiki hoshiki;
    // Zero stands for 100 yen per ticket of the full list, which depends on the number of runners.
    int64_t amount;
  } cases[] = {
      {"単勝 of every runner", K::Tansho, TKaimeHoshiki::TsuJo, 3000},
      {"馬連 BOX, 100 yen each", K::Umaren, TKaimeHoshiki::Box, 0},
      {"３連複 BOX", K::Sanrenpuku, TKaimeHoshiki::Box, 100000},
  };
  int compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const jvgen::Race& g : day.races) {
      TSimulationRunJoken j = joken();
      j.Kaime.Kakeshiki = c.kakeshiki;
      j.Kaime.Hoshiki = c.hoshiki;
      j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
      const int n = g.n();
      // Tickets of a full list for n runners: with n = 10 that is 10 for 単勝, 45 for 馬連 BOX and 120
      // for ３連複 BOX, so the 馬連 case gets 4,500 yen.
      const int64_t tickets = c.kakeshiki == K::Tansho ? n : c.kakeshiki == K::Umaren ? n * (n - 1) / 2
                                                                                       : n * (n - 1) * (n - 2) / 6;
      j.Kaime.HaibunKingaku = twrt::Yen(c.amount == 0 ? 100 * tickets : c.amount);
      TSimulationRun r(data.dm(), log, config, j);
      TRace& race = r.Race();
      race.SetRaceKey(g.jo, static_cast<uint8_t>(g.raceNo), g.date);
      race.SetTosu(static_cast<uint8_t>(n), static_cast<uint8_t>(n));
      ASSERT_EQ(race.ReadShutsubahyoSim(), 0);
      ASSERT_EQ(race.ReadOddsJRA(), 0);
      // The odds must already be read, because these conditions take the win rates from the shares
      // of the 単勝 pool. Hit rates, target horses and tickets follow in that order.
      race.CalcTanshoRitsu(CodeOf(j.SourceCode()));
      race.CopyTanshoRitsu();
      r.Kosei().CheckYukoUmaban();
      r.CalcTekichuRitsu(0);
      r.Kosei().SetTaishoUma();
      if (r.Kosei().KaimeKosei(c.kakeshiki) != 0) continue;  // more tickets than the amount covers
      TTohyoKaime& list = r.Kosei().TohyoKaime();
      ASSERT_GT(list.Count, 0);
      const int before = list.Count;
      // Saved before the restaking, which rewrites the list. Only the first Count entries are
      // tickets, so the copy stops there.
      std::vector<_TohyoKaimeWork> tickets0(list.Kaime.begin(), list.Kaime.begin() + before);
      // The split the race itself gives, on a copy of the purchase list.
      TTohyoKaime copy;
      for (const auto& t : tickets0) ASSERT_EQ(copy.AddKaime(t.Kakeshiki, t.Uma1, t.Uma2, t.Uma3, t.Kingaku, 1), 0);
      const std::vector<int64_t> want = raceSplit(race, copy, j.Kaime.HaibunKingaku);
      ASSERT_EQ(r.HaibunHaraimodoshiTohyoKaime(), 0);
      std::vector<int64_t> got;
      for (int i = 0; i < list.Count; ++i) got.push_back(list.Kaime[static_cast<std::size_t>(i)].Kingaku.value);
      // Compared in order and in length, so a ticket dropped by one side and kept by the other
      // shows up.
      EXPECT_EQ(got, want) << g.jo << " " << g.raceNo;
      ++compared;
    }
  }
  // Races whose tickets exceed the amount are passed over above, so this makes sure that at least
  // one was compared.
  EXPECT_GT(compared, 0);
}

TEST_F(SimulationRun, ARunReadsThePayoutsAndCardsAsTheyAreWhenItStarts) {
  load(day);
  const TSimulationRunJoken j = joken();
  // Copied before the stored rows change, as the second simulate() discards this run.
  const TSimulationCounts first = simulate(j).Totals.Counts;
  // Every 単勝 payout doubled, and the first race's horse 1 scratched, after the first run.
  const jvgen::Race& g = *loadedRaces().front();
  // Goes straight to the stored rows, so a run that used figures remembered from the first would
  // show the old payouts.
  data.dm().conRace.execute("UPDATE \"払戻\" SET \"単勝払戻払戻金1\" = 2 * \"単勝払戻払戻金1\"", {});
  data.dm().conRacese.execute("UPDATE \"馬毎レース情報\" SET \"異常区分コード\" = 1 WHERE \"開催年月日\" = ? AND "
                              "\"競馬場コード\" = ? AND \"レース番号\" = ? AND \"馬番\" = 1",
                              {db::dateValue(g.date), g.jo, int64_t{g.raceNo}});
  const TSimulationCounts second = simulate(j).Totals.Counts;
  // Each runner is bought with one 単勝 ticket, so scratching one horse removes exactly one.
  EXPECT_EQ(second.Tickets, first.Tickets - 1);
  // The payout need not be exactly double, since the scratched horse may take a winning ticket
  // with it.
  EXPECT_NE(second.Payout, first.Payout);
}

}  // namespace
