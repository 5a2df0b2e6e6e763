// Processing and hit-check times of the races of a run, and the spacing of the hit-check passes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/UnitAutoHandleJikoku.h"
#include "frame/ClassErrorLog.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::at;
using twrt::test::FakeClock;
using twrt::test::TempHome;

namespace {

struct Line {
  std::string text;
  int emptyBefore;
  bool stamp;
};

// The screen log as the times write to it.
struct RecordingLog : TAutoLogSink {
  std::vector<Line> lines;
  void WriteAutoLog(const std::string& text, int emptyLinesBefore, bool timeStamp, bool) override {
    lines.push_back({text, emptyLinesBefore, timeStamp});
  }
  void SaveAutoLog() override {}
};

// Eight days before the fixture's clock, so a time computed on the wrong one of the two days
// cannot pass by chance.
const Date kRunDate{2024, 6, 2};

// Starts with settings that compute without failure. expectFailure wants a single log line and a
// single error process, so call it after exactly one failing call.
struct AutoHandleJikokuTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 6, 10, 9, 0, 0)};
  TErrorLog errors{false};
  TAutoHandleConfig config;
  RecordingLog log;

  AutoHandleJikokuTest() {
    ErrorLog = &errors;
    config.ShoriTimeNN = 1;
    config.ShoriTimeSS = 0;
    config.TekichuHanteiStart = 10;
    config.TekichuHanteiSpan = 3;
  }
  // ErrorLog points at a member of this fixture, which is destroyed after this body runs, so the
  // pointer is cleared first.
  ~AutoHandleJikokuTest() override { ErrorLog = nullptr; }

  void expectFailure(const char* line, const char* process) {
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, line);
    EXPECT_TRUE(log.lines[0].stamp);
    EXPECT_EQ(log.lines[0].emptyBefore, 0);
    EXPECT_EQ(test::errorProcesses(errors), std::vector<std::string>{process});
    ASSERT_FALSE(errors.lines().empty());
    EXPECT_NE(errors.lines().back().find("エラー : -999"), std::string::npos) << errors.lines().back();
  }
};

}  // namespace

// The result is the post time less two fixed minutes and less the NN minutes and SS seconds of the
// settings: 15:40 with 0/30 gives 15:37:30, and with 59/59 gives 14:38:01.
TEST_F(AutoHandleJikokuTest, ProcessingTimesAndWhenTheyAreDue) {
  struct Case {
    int nn, ss, hour, minute;
    DateTime shori;
  } cases[] = {
      {1, 0, 15, 40, at(2024, 6, 2, 15, 37, 0)},  // the defaults: 3 minutes before
      {0, 30, 15, 40, at(2024, 6, 2, 15, 37, 30)},
      {0, 0, 15, 50, at(2024, 6, 2, 15, 48, 0)},
      {1, 0, 15, 50, at(2024, 6, 2, 15, 47, 0)},  // a post time moved from 15:40
      {59, 59, 15, 40, at(2024, 6, 2, 14, 38, 1)},
      {1, 0, 0, 1, at(2024, 6, 1, 23, 58, 0)},  // back into the day before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nn) + "/" + std::to_string(c.ss) + " " + std::to_string(c.hour) + ":" +
                 std::to_string(c.minute));
    config.ShoriTimeNN = static_cast<uint16_t>(c.nn);
    config.ShoriTimeSS = static_cast<uint16_t>(c.ss);
    const std::optional<DateTime> t = GetShoriJikoku(c.hour, c.minute, false, kRunDate, config, log);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.shori);
    // Not due at the processing time itself, due at the next tick.
    EXPECT_FALSE(IsShoriDue(c.shori, *t));
    EXPECT_FALSE(IsShoriDue(c.shori.addSeconds(-10), *t));
    EXPECT_TRUE(IsShoriDue(c.shori.addSeconds(10), *t));
  }
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(errors.lines().empty());
}

// Test mode takes the day from the clock and keeps the hour and minute of the race: 15:40 less
// three minutes is 15:37, and plus ten is 15:50, both on 10 June and not on 2 June.
TEST_F(AutoHandleJikokuTest, TestModeComputesOnTodayWithTheRaceDaysPostTimes) {
  EXPECT_EQ(GetShoriJikoku(15, 40, true, kRunDate, config, log), at(2024, 6, 10, 15, 37, 0));
  EXPECT_EQ(GetTekichuHanteiJikoku(15, 40, true, kRunDate, config, log), at(2024, 6, 10, 15, 50, 0));
  EXPECT_EQ(JikokuBaseDay(kRunDate, false), kRunDate);
  EXPECT_EQ(JikokuBaseDay(kRunDate, true), (Date{2024, 6, 10}));
}

// The start setting is added to the post time in minutes and the date carries over: 23:55 plus 10
// is 0:05 on 3 June. Unlike the processing time, the limit itself already counts as due.
TEST_F(AutoHandleJikokuTest, HitCheckStartsAndWhenTheyAreDue) {
  struct Case {
    int start, hour, minute;
    DateTime from;
  } cases[] = {
      {10, 15, 40, at(2024, 6, 2, 15, 50, 0)},
      {1, 15, 40, at(2024, 6, 2, 15, 41, 0)},
      {59, 15, 40, at(2024, 6, 2, 16, 39, 0)},
      {10, 23, 55, at(2024, 6, 3, 0, 5, 0)},  // into the next day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    config.TekichuHanteiStart = static_cast<uint16_t>(c.start);
    const std::optional<DateTime> s = GetTekichuHanteiJikoku(c.hour, c.minute, false, kRunDate, config, log);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, c.from);
    EXPECT_FALSE(IsTekichuHanteiDue(c.from.addSeconds(-1), *s));
    EXPECT_TRUE(IsTekichuHanteiDue(c.from, *s));  // from the start itself
  }
  EXPECT_TRUE(log.lines.empty());
}

// Each case puts one value just outside its range and leaves the rest valid. Nothing wraps round:
// hour 24 does not become 0:00 of the next day, it gives nullopt.
TEST_F(AutoHandleJikokuTest, AProcessingTimeThatCannotBeComputedIsLoggedAndGivesNone) {
  struct Case {
    int nn, ss, hour, minute;
  } cases[] = {
      {1, 0, 24, 0}, {1, 0, 15, 60}, {1, 0, -1, 0}, {1, 0, 15, -1}, {60, 0, 15, 40}, {0, 60, 15, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nn) + "/" + std::to_string(c.ss) + " " + std::to_string(c.hour) + ":" +
                 std::to_string(c.minute));
    log.lines.clear();
    // A new error log for each case lets the check below expect exactly one entry; in the
    // fixture's log the entries of the six cases would add up.
    TErrorLog fresh{false};
    ErrorLog = &fresh;
    config.ShoriTimeNN = static_cast<uint16_t>(c.nn);
    config.ShoriTimeSS = static_cast<uint16_t>(c.ss);
    EXPECT_EQ(GetShoriJikoku(c.hour, c.minute, false, kRunDate, config, log), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "処理実行時刻取得に失敗");
    EXPECT_TRUE(log.lines[0].stamp);
    EXPECT_EQ(test::errorProcesses(fresh), std::vector<std::string>{"自動運転 - 処理実行時刻取得"});
    EXPECT_NE(fresh.lines().back().find("エラー : -999"), std::string::npos) << fresh.lines().back();
    // fresh is destroyed at the end of this round, so the pointer goes back to the fixture's log
    // first.
    ErrorLog = &errors;
  }
}

// 59 is accepted in the start test above and 60 is refused here, with a valid post time, so the
// setting alone causes the failure.
TEST_F(AutoHandleJikokuTest, AHitCheckStartThatCannotBeComputedIsLoggedAndGivesNone) {
  config.TekichuHanteiStart = 60;
  EXPECT_EQ(GetTekichuHanteiJikoku(15, 40, false, kRunDate, config, log), std::nullopt);
  expectFailure("的中判定開始時刻取得に失敗", "自動運転 - 的中判定開始時刻取得");
}

// Here the setting is the valid 10 and hour 25 is at fault; the checked log line and process name
// are the same as for a bad setting.
TEST_F(AutoHandleJikokuTest, ABadPostTimeFailsTheHitCheckStartToo) {
  EXPECT_EQ(GetTekichuHanteiJikoku(25, 0, false, kRunDate, config, log), std::nullopt);
  expectFailure("的中判定開始時刻取得に失敗", "自動運転 - 的中判定開始時刻取得");
}

// Seconds are cut off, not rounded: 15:58:30 to 16:01:20 is 170 seconds, so 2 minutes, and with an
// interval of 3 no pass is due until ten seconds later. Full dates are compared, so 14:00 to 16:01
// gives 121 and not 1.
TEST_F(AutoHandleJikokuTest, ThePassIntervalCountsWholeMinutesAcrossHoursAndDays) {
  struct Case {
    DateTime last, now;
    int64_t minutes;
    bool due;  // with an interval of 3
  } cases[] = {
      {at(2024, 6, 2, 15, 58, 30), at(2024, 6, 2, 16, 1, 20), 2, false},  // 2 min 50 s
      {at(2024, 6, 2, 15, 58, 30), at(2024, 6, 2, 16, 1, 30), 3, true},
      {at(2024, 6, 2, 15, 59, 0), at(2024, 6, 2, 16, 2, 0), 3, true},  // across the hour
      {at(2024, 6, 2, 14, 0, 0), at(2024, 6, 2, 16, 1, 0), 121, true},  // hours included
      {at(2024, 6, 2, 14, 1, 0), at(2024, 6, 2, 15, 2, 0), 61, true},
      {at(2024, 6, 2, 23, 59, 30), at(2024, 6, 3, 0, 2, 30), 3, true},  // across midnight
      {at(2024, 6, 2, 15, 0, 0), at(2024, 6, 2, 15, 0, 0), 0, false},
      {at(2024, 6, 2, 15, 5, 0), at(2024, 6, 2, 15, 0, 0), -5, false},  // the clock went back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::dateTime(c.last) + " -> " + fmt::dateTime(c.now));
    EXPECT_EQ(WholeMinutesBetween(c.last, c.now), c.minutes);
    // A negative count is below the interval, so no pass becomes due just because the clock went
    // back.
    EXPECT_EQ(IsTekichuHanteiPassDue(c.last, c.now, 3), c.due);
  }
}
