// The routines of the per-race task: the fetches' retry rule, the post-time check, the waiting limit, the
// composite-share table, the voting areas, the jockey test, the going and runner filters and the rates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTohyoTask.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/RaceFixture.h"
#include "platform/ResultCodes.h"
#include "support/FakeWaiter.h"

using namespace twrt;
using namespace twrt::test;
using Lines = std::vector<std::string>;

namespace {

// Nine spaces are the width of a time stamp with its blank ("10:00:00 "), so log lines without a
// stamp line up under stamped ones. The tests that cut a stamp with substr(9) rely on the same
// width.
const std::string kIndent(9, ' ');
const std::string kStamp = "10:00:00 ";

// The base fixture's race is moved into the run, so after construction tests must reach it through
// r(), not through race. run is declared before task because task is a reference into it, and the
// waiter holds the address of the clock, which it moves forward at each wait.
struct AutoTohyoTask : RaceFixture {
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();
  TAutoTohyoTask& task = run->Task;
  FakeWaiter waiter{&clock};

  AutoTohyoTask() {
    ErrorLog = &log;
    run->RunDate = Date{2015, 5, 31};
    run->RunMode = AutoRunMode::Live;
    run->SetDayFolder(run->RunDate);
    run->Race = std::move(race);
  }
  // ErrorLog is a global pointer to this fixture's log. It is cleared here, while the log still
  // exists, so that no later test can reach a destroyed object.
  ~AutoTohyoTask() override { ErrorLog = nullptr; }

  TRace& r() { return *run->Race; }
  // The run's log grows through a whole test, so a check passes the index where its own lines
  // start. The index must not exceed the current number of lines.
  Lines logFrom(std::size_t from) const {
    const Lines& l = run->AutoLog.Lines();
    return Lines(l.begin() + static_cast<long>(from), l.end());
  }
  // Builds a field of n horses numbered from 1 in race 11 of track 05 on the run's date. The
  // starters are counted last, once the field size and the bracket numbers are in place.
  void field(int n) {
    r().SetRaceKey("05", 11, run->RunDate);
    r().SetTosu(static_cast<uint8_t>(n), static_cast<uint8_t>(n));
    for (int h = 1; h <= n; ++h) r().Uma[h].Wakuban = static_cast<uint8_t>(standardWakuban(n, h));
    r().CountStarters();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Retry rule

TEST_F(AutoTohyoTask, DayFetchRetriesUntilItSucceeds) {
  // A retry count of 2 allows three attempts in all. The link below fails on calls 1 and 2 and
  // succeeds on call 3, so there are two waits of 3 s, given to the waiter as 3000 ms, and none
  // after the success.
  run->AutoConfig.TsushinRetryCount = 2;
  run->AutoConfig.RetryWaitTime = 3;
  std::vector<Date> asked;
  int calls = 0;
  task.RequestSokuhoJV = [&](const Date& d) {
    asked.push_back(d);
    return ++calls < 3 ? rc::Invalid : rc::Ok;
  };
  EXPECT_EQ(task.RequestSokuhoInfoJV(run->RunDate), rc::Ok);
  EXPECT_EQ(asked, (std::vector<Date>(3, run->RunDate)));
  EXPECT_EQ(waiter.waits, (std::vector<int>{3000, 3000}));
  // The fake clock moved 3 s with each wait, so the second line is stamped 3 s later.
  EXPECT_EQ(logFrom(0), (Lines{"10:00:03 中央競馬　速報データ取得のリトライ 1回目",
                              "10:00:06 中央競馬　速報データ取得のリトライ 2回目"}));
}

// With one retry, each fetch makes two attempts. A wait also follows the last failure, so two
// waits stand against one retry line in the log.
TEST_F(AutoTohyoTask, EveryFetchWaitsAfterEachFailureAndReturnsTheLastResult) {
  run->AutoConfig.TsushinRetryCount = 1;
  run->AutoConfig.RetryWaitTime = 2;
  struct Case {
    const char* retryLine;
    std::function<int()> call;
  };
  // Each attempt returns the current value and lowers it, so the first gives -1 and the second -2.
  // A fetch that kept its first result would return -1 and fail the check.
  int result = -1;
  task.RequestSokuhoNV = [&](const Date&) { return result--; };
  // Any other track or race number is answered with 0, which ends the retries, so arguments passed
  // on wrongly show up as a result other than -2.
  task.GetOddsJV = [&](const std::string& jo, int no, const Date&) { return jo == "05" && no == 11 ? result-- : 0; };
  task.GetOddsNV = [&](const std::string&, int, const Date&) { return result--; };
  const Case cases[] = {
      {"地方競馬　速報データ取得のリトライ 1回目", [&] { return task.RequestSokuhoInfoNV(run->RunDate); }},
      {"中央競馬　速報オッズ取得のリトライ 1回目", [&] { return task.GetSokuhoOddsJV("05", 11, run->RunDate); }},
      {"地方競馬　速報オッズ取得のリトライ 1回目", [&] { return task.GetSokuhoOddsNV("44", 3, run->RunDate); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retryLine);
    result = -1;
    waiter.waits.clear();
    // The three cases share one log and one clock. Each therefore reads only its own lines and
    // compares them without the stamp, which moves on with every wait.
    const std::size_t from = run->AutoLog.Lines().size();
    EXPECT_EQ(c.call(), -2);  // the second attempt's result
    EXPECT_EQ(waiter.waits, (std::vector<int>{2000, 2000}));
    const Lines lines = logFrom(from);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(9), c.retryLine);
  }
}

// No link is assigned here, so both fetches return Invalid instead of throwing on an empty
// function. A retry count of 0 still means one attempt and one wait for each fetch, but no retry
// line.
TEST_F(AutoTohyoTask, AFetchWithoutItsLinkFails) {
  run->AutoConfig.TsushinRetryCount = 0;
  EXPECT_EQ(task.RequestSokuhoInfoJV(run->RunDate), rc::Invalid);
  EXPECT_EQ(task.GetSokuhoOddsNV("44", 1, run->RunDate), rc::Invalid);
  EXPECT_EQ(waiter.waits.size(), 2u);
  EXPECT_TRUE(run->AutoLog.Lines().empty());
}

// ---------------------------------------------------------------------------------------------
// Post time

TEST_F(AutoTohyoTask, ChangedPostTimeIsLoggedAndStored) {
  // Apart from the post time, the default row stands for the race asked about below: track 05,
  // race 11, on the run's date.
  RaceRow row;
  row.hassoJikoku = "1550";
  insertRace(db.dm(), row);
  // Hour and minute go in by reference: they hold the known post time and are overwritten when the
  // table has another one. That is why the second call, with the same variables, finds no change.
  uint16_t hour = 15, minute = 40;
  EXPECT_TRUE(task.CheckHassoJikokuHenko("05", 11, hour, minute));
  EXPECT_EQ(hour, 15);
  EXPECT_EQ(minute, 50);
  EXPECT_EQ(logFrom(0), (Lines{"", kStamp + "※ 東京11Rの発走時刻変更を確認（15:40→15:50）"}));
  // Now the same time: nothing more.
  EXPECT_FALSE(task.CheckHassoJikokuHenko("05", 11, hour, minute));
  EXPECT_EQ(run->AutoLog.Lines().size(), 2u);
  // The query on the race table must be closed again after the check.
  EXPECT_FALSE(db.dm().tblRA.active());
}

// False means either an unchanged time or a race that was not found. The three calls miss the only
// row by race number, by track and by date in turn, and the caller's 9:05 must survive each of
// them.
TEST_F(AutoTohyoTask, PostTimeOfARaceNotInTheTableIsKept) {
  insertRace(db.dm(), RaceRow{});
  uint16_t hour = 9, minute = 5;
  EXPECT_FALSE(task.CheckHassoJikokuHenko("05", 12, hour, minute));
  EXPECT_FALSE(task.CheckHassoJikokuHenko("06", 11, hour, minute));
  run->RunDate = Date{2015, 6, 1};
  EXPECT_FALSE(task.CheckHassoJikokuHenko("05", 11, hour, minute));
  EXPECT_EQ(hour, 9);
  EXPECT_EQ(minute, 5);
  EXPECT_TRUE(run->AutoLog.Lines().empty());
}

TEST_F(AutoTohyoTask, WaitingLimitIsThreeMinutesBeforePostOnTheRaceDay) {
  EXPECT_EQ(task.GetWaitLimitJikoku(15, 40), at(2015, 5, 31, 15, 37));
  // The limit may cross midnight: three minutes before 0:01 on 31 May is 23:58 on 30 May.
  EXPECT_EQ(task.GetWaitLimitJikoku(0, 1), at(2015, 5, 30, 23, 58));
  run->TestMode = true;  // rehearsed today
  // In test mode the limit is set on the clock's day, 6 January 2024, and not on the run's date.
  // Otherwise a rehearsal of an old race would find its limit long past.
  EXPECT_EQ(task.GetWaitLimitJikoku(15, 40), at(2024, 1, 6, 15, 37));
  EXPECT_THROW(task.GetWaitLimitJikoku(24, 0), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// The race

TEST_F(AutoTohyoTask, ShareTableCountsTheHorsesWithoutShare) {
  field(4);
  // Only horse 2 has a share, so the result is 3 / 4 = 0.75. If scratched horse 3 were left out,
  // it would be 2 / 3.
  const double shares[] = {0, 12.5, 0, 0};
  for (int h = 1; h <= 4; ++h) r().Uma[h].GoseiShare = shares[h - 1];
  r().Uma[3].Status = 1;  // scratched horses are listed and counted too
  EXPECT_DOUBLE_EQ(task.CheckGoseiShare(), 0.75);
  EXPECT_EQ(logFrom(0), (Lines{kIndent + "馬番  合成シェア", kIndent + std::string(16, '-'), kIndent + "01     0.00",
                              kIndent + "02    12.50", kIndent + "03     0.00", kIndent + "04     0.00",
                              kIndent + std::string(16, '-')}));
}

// With no horses the quotient would be 0 / 0. The result must be a plain 0, because a NaN would
// fail this comparison.
TEST_F(AutoTohyoTask, RaceWithoutHorsesHasNoZeroShare) {
  field(0);
  EXPECT_EQ(task.CheckGoseiShare(), 0.0);
}

TEST_F(AutoTohyoTask, VotingAreas) {
  // The columns are areas 0 to 3. The rows sit at the edges of the ranges: 01 and 10 for area 0,
  // 42 and 45 for area 2. Area 3 is area 1 without area 2 and without 84, which belongs to area 1
  // alone. Codes that are not numbers belong to no area.
  struct Case {
    const char* jo;
    bool chuo, chiho, minamiKanto, other;
  } cases[] = {
      {"01", true, false, false, false},  {"10", true, false, false, false}, {"11", false, true, false, true},
      {"41", false, true, false, true},   {"42", false, true, true, false}, {"45", false, true, true, false},
      {"46", false, true, false, true},   {"83", false, true, false, true}, {"84", false, true, false, false},
      {"85", false, false, false, false}, {"00", false, false, false, false},
      {"ab", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jo);
    EXPECT_EQ(TAutoTohyoTask::IsTohyoArea(0, c.jo), c.chuo);
    EXPECT_EQ(TAutoTohyoTask::IsTohyoArea(1, c.jo), c.chiho);
    EXPECT_EQ(TAutoTohyoTask::IsTohyoArea(2, c.jo), c.minamiKanto);
    EXPECT_EQ(TAutoTohyoTask::IsTohyoArea(3, c.jo), c.other);
    EXPECT_FALSE(TAutoTohyoTask::IsTohyoArea(4, c.jo));
    EXPECT_FALSE(TAutoTohyoTask::IsTohyoArea(-1, c.jo));
  }
  // The member form takes the area from the run's condition, so with area 2 it accepts track 44
  // and refuses 05.
  run->Joken.TohyoArea = 2;
  EXPECT_TRUE(task.IsTohyoAreaRace("44"));
  EXPECT_FALSE(task.IsTohyoAreaRace("05"));
}

TEST_F(AutoTohyoTask, ChangedJockeysAreNotAllowed) {
  field(5);
  TKishuCodes recorded;
  for (int h = 1; h <= 18; ++h) recorded[h] = 1000 + h;
  for (int h = 1; h <= 5; ++h) r().Uma[h].KishuCode = 1000 + h;
  r().Uma[2].KishuCode = 2002;
  // A jockey code of 0 differs from the recorded 1005 and therefore counts as a change, just like
  // the other jockey on horse 2.
  r().Uma[5].KishuCode = 0;
  // All flags start as false so that the loops below prove that the routine itself sets them. With
  // the option off it allows every number without comparing jockeys and logs nothing.
  run->Kaime.KyokaUmaban.fill(false);

  run->AutoConfig.KishuHenkoJogai = false;
  task.CheckKishuHenko(recorded);
  for (int h = 1; h <= 18; ++h) EXPECT_TRUE(run->Kaime.KyokaUmaban[h]) << h;
  EXPECT_TRUE(run->AutoLog.Lines().empty());

  run->AutoConfig.KishuHenkoJogai = true;
  task.CheckKishuHenko(recorded);
  // Numbers 6 to 18 have no horse in this field of five and stay allowed; only 2 and 5 are barred.
  for (int h = 1; h <= 18; ++h) EXPECT_EQ(run->Kaime.KyokaUmaban[h], h != 2 && h != 5) << h;
  EXPECT_EQ(logFrom(0), (Lines{kStamp + "騎手変更により馬券対象外となる馬番 = 02,05"}));
  EXPECT_FALSE(task.IsSameKishu(2, recorded));
  EXPECT_TRUE(task.IsSameKishu(3, recorded));

  // With both jockeys restored the log line is still written, now with なし in place of the numbers.
  r().Uma[2].KishuCode = 1002;
  r().Uma[5].KishuCode = 1005;
  task.CheckKishuHenko(recorded);
  EXPECT_EQ(logFrom(1), (Lines{kStamp + "騎手変更により馬券対象外となる馬番 = なし"}));
}

// The jockey test works on numbers up to 18. A field of 19 must end in std::out_of_range and not
// in a comparison for a horse without a recorded jockey.
TEST_F(AutoTohyoTask, MoreThanEighteenHorsesStopTheJockeyTest) {
  field(19);
  TKishuCodes recorded;
  run->AutoConfig.KishuHenkoJogai = true;
  EXPECT_THROW(task.CheckKishuHenko(recorded), std::out_of_range);
}

TEST_F(AutoTohyoTask, GoingFilter) {
  // Going n is checked against flag n, so 稍重 (2) needs the second flag and 不良 (4) the fourth.
  // Going 0 means unknown and passes only if all four goings are accepted, except in a 200 m race,
  // which passes even with three refused.
  struct Case {
    const char* what;
    int kyori;
    int going;
    bool accepted[4];
    const char* cancel;  // nullptr: passes
  } cases[] = {
      {"200 m with going 0", 200, 0, {true, false, false, false}, nullptr},
      {"going 0", 1600, 0, {true, true, true, false}, "馬場状態が不明のため、この条件をキャンセル"},
      {"going 0, every going", 1600, 0, {true, true, true, true}, nullptr},
      {"稍重 accepted", 1600, 2, {false, true, false, false}, nullptr},
      {"稍重 refused", 1600, 2, {true, false, true, true}, "馬場状態稍重が条件に合わないため、この条件をキャンセル"},
      {"不良 refused", 2400, 4, {true, true, true, false}, "馬場状態不良が条件に合わないため、この条件をキャンセル"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r().Kyori = c.kyori;
    r().BabaJotaiCode = static_cast<uint8_t>(c.going);
    TAutoHandleJoken j;
    j.BabaJotai1 = c.accepted[0];
    j.BabaJotai2 = c.accepted[1];
    j.BabaJotai3 = c.accepted[2];
    j.BabaJotai4 = c.accepted[3];
    const std::optional<std::string> cancel = TAutoTohyoTask::BabaJotaiCancel(r(), j);
    // The streamed *cancel is evaluated only when the expectation fails, that is, when there is a
    // text, so an empty optional is not dereferenced.
    if (c.cancel)
      EXPECT_EQ(cancel, std::string(c.cancel));
    else
      EXPECT_FALSE(cancel.has_value()) << *cancel;
  }
}

TEST_F(AutoTohyoTask, RunnersWindow) {
  // Without the range flag a first number fixes both ends ("12" gives 12 to 12) and the second is
  // ignored. If the first is missing or 0, the second still sets the upper end, so ""/"10" gives 0
  // to 10. An end that is empty or not a number stays open, as 0 or 99.
  struct Case {
    bool range;
    const char *first, *second;
    int from, to;
  } cases[] = {
      {false, "12", "", 12, 12},  {false, "12", "16", 12, 12}, {false, "", "", 0, 99},
      {false, "", "10", 0, 10},   {false, "0", "x", 0, 99},    {true, "5", "", 5, 99},
      {true, "", "14", 0, 14},    {true, "8", "12", 8, 12},    {true, "a", "b", 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range ? "range " : "") + c.first + "/" + c.second);
    TAutoHandleJoken j;
    j.TosuRange = c.range;
    j.Tosu1 = c.first;
    j.Tosu2 = c.second;
    const TTosuWindow w = TAutoTohyoTask::GetTosuWindow(j);
    EXPECT_EQ(w.from, c.from);
    EXPECT_EQ(w.to, c.to);
  }
}

TEST_F(AutoTohyoTask, RatesOfEveryBetTypeAndPerHorseRatesWhenTheStyleNeedsThem) {
  field(6);
  // The rates fall from horse 1 to horse 6 and add up to 100, so a horse's expected rank equals
  // its number. Each rate is stored twice, as a plain percentage and as a fixed-point value.
  const double rates[] = {30, 25, 20, 12, 8, 5};
  for (int h = 1; h <= 6; ++h) {
    r().Uma[h].TanshoRitsu = rates[h - 1];
    r().Uma[h].KeisanTanshoRitsu = FixRate::FromPercent(rates[h - 1]);
  }
  // All eight bet types are put on sale so that none is left out of the calculation.
  for (int k = 1; k <= 8; ++k) r().Hatsubai[k] = 1;
  run->Joken.KakeshikiCode = Kakeshiki::Umaren;
  run->Joken.Hoshiki = 0;  // 通常
  task.CalcTekichuRitsu(0);
  // Every bet type is computed, so the race's 単勝 average exists for a 馬連 condition.
  EXPECT_GT(r().HeikinTekichuRitsu[Kakeshiki::Tansho], 0.0);
  EXPECT_GT(r().Sanrentan[1][2][3].TekichuRitsu.value, 0);
  // Rank 0 shows that the per-horse step has not run. The style without it must come first, since
  // the second calculation fills in the ranks.
  EXPECT_EQ(r().Uma[1].RuleRank, 0);
  run->Joken.Hoshiki = 1;  // 流し
  task.CalcTekichuRitsu(0);
  EXPECT_EQ(r().Uma[1].RuleRank, 1);
  EXPECT_EQ(r().Uma[6].RuleRank, 6);
  EXPECT_GT(r().Uma[1].FukushoRitsu, 0.0);
}
