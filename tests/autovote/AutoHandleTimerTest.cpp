// The timer loop of a live run on the fake clock: due races, moved post times, the hit-check pass and its
// interval, the end conditions with their mail, the cancel and the power-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoHandleTimer.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/Mailer.h"
#include "platform/ResultCodes.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/RaceRows.h"
#include "support/ReceivedMail.h"
#include "support/RecordingPower.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
using Timer = TAutoHandleTimer;

namespace {

const Date kDay{2024, 1, 6};

struct CapturingMailer : Mailer {
  std::vector<std::string> messages;
  MailResult send(const MailRequest& r) override {
    messages.push_back(r.message);
    return {true, {}};
  }
};

struct View : TAutoHandleStartView {
  bool running = true, timer = true;
  std::optional<Date> SelectedKaisaibi() const override { return kDay; }
  std::array<std::string, 3> ShuryoJokenTexts() const override { return {}; }
  void EnableWindow(bool) override {}
  void ShowRunning(bool on) override { running = on; }
  void SwitchTimer(bool on) override { timer = on; }
};

struct AutoHandleTimerTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 6, 9, 0, 0)};
  TErrorLog log{false};
  TempDataModule data{home.app()};
  TConfig config;
  CapturingMailer mails;
  View view;
  TAutoHandleRun run;
  std::vector<std::size_t> tasks;  // races handed to the task, in order
  std::vector<DateTime> fetches;   // hit-check fetches
  std::set<std::pair<std::string, int>> stored;  // races with a row

  AutoHandleTimerTest() {
    ErrorLog = &log;
    Config = &config;
    setMailer(&mails);
    run.RunDate = kDay;
    run.RunMode = AutoRunMode::Live;
    run.StartTime = 90000;
    run.SetDayFolder(kDay);
    run.Start.View = &view;
    run.LastTekichuHantei = clock.now();
    AutoHandleConfigDefaults();
    run.Timer.OnPumpMessages = [] {};
    run.Timer.OnTohyoTask = [this](std::size_t i) {
      tasks.push_back(i);
      run.RaceKanri[i].Done = true;
    };
    run.Tekichu.RequestSokuhoInfo = [this](std::string_view, const Date&) {
      fetches.push_back(clock.now());
      return rc::Invalid;  // the race stays unchecked
    };
  }
  ~AutoHandleTimerTest() override {
    setMailer(nullptr);
    Config = nullptr;
    ErrorLog = nullptr;
  }
  void AutoHandleConfigDefaults() {
    TAutoHandleConfig& c = run.AutoConfig;
    c.ShoriTimeNN = 1;
    c.ShoriTimeSS = 0;
    c.TekichuHanteiStart = 10;
    c.TekichuHanteiSpan = 3;
    c.MailEnabled = true;
    c.MailServer = "127.0.0.1";
    c.MailFrom = "twrt@example.jp";
    c.MailTo = "me@example.jp";
    run.Mail.Settings = &run.AutoConfig;
  }

  // A race of the list with one link, post time hh:mm; its row in レース詳細 holds `stored` (the post time
  // unless given).
  _RaceKanriWork& race(const std::string& jo, int no, int hh, int mm, std::optional<std::string> stored = {}) {
    _RaceKanriWork r;
    r.JoCode = jo;
    r.RaceNo = static_cast<uint8_t>(no);
    r.HassoHour = static_cast<uint16_t>(hh);
    r.HassoMinute = static_cast<uint16_t>(mm);
    r.AddLink(1);
    run.RaceKanri.push_back(r);
    RaceRow row;
    row.date = kDay;
    row.jo = jo;
    row.raceNo = no;
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%.2d%.2d", hh, mm);
    row.hassoJikoku = stored.value_or(hhmm);
    if (this->stored.insert({jo, no}).second) insertRace(data.dm(), row);
    return run.RaceKanri.back();
  }
  // A race already bought for `yen` whose hit is still to be checked.
  _RaceKanriWork& bought(const std::string& jo, int no, int hh, int mm, int64_t yen = 1000) {
    _RaceKanriWork& r = race(jo, no, hh, mm);
    r.Done = true;
    r.RaceKingaku = twrt::Yen{yen};
    return r;
  }
  void tickAt(int hh, int mm, int ss) {
    clock.set(at(2024, 1, 6, hh, mm, ss));
    run.AutoHandleTick();
  }
  // Ticks every 10 seconds from one time of the day to another (both included).
  void ticks(int h1, int m1, int h2, int m2) {
    for (DateTime t = at(2024, 1, 6, h1, m1, 0); t <= at(2024, 1, 6, h2, m2, 0); t = t.addSeconds(10)) {
      clock.set(t);
      run.AutoHandleTick();
    }
  }
  const std::vector<std::string>& screen() const { return run.AutoLog.Lines(); }
  bool logged(const std::string& text) const {
    return std::any_of(screen().begin(), screen().end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> mailTexts() const {
    std::vector<std::string> out;
    for (const std::string& m : mails.messages) out.push_back(Mail(m).text());
    return out;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Due races

TEST_F(AutoHandleTimerTest, ARaceIsDueAtTheFirstTickAfterItsProcessingTime) {
  struct Case {
    int nn, ss;
    std::array<int, 3> notYet, due;
  };
  for (const Case& c : {Case{1, 0, {15, 37, 0}, {15, 37, 10}}, Case{0, 30, {15, 37, 30}, {15, 37, 40}}}) {
    SCOPED_TRACE(c.nn * 100 + c.ss);
    run.RaceKanri.clear();
    tasks.clear();
    run.AutoConfig.ShoriTimeNN = static_cast<uint16_t>(c.nn);
    run.AutoConfig.ShoriTimeSS = static_cast<uint16_t>(c.ss);
    race("05", static_cast<int>(10 + c.nn), 15, 40);
    tickAt(c.notYet[0], c.notYet[1], c.notYet[2]);
    EXPECT_TRUE(tasks.empty());
    tickAt(c.due[0], c.due[1], c.due[2]);
    EXPECT_EQ(tasks, std::vector<std::size_t>{0});
    tickAt(c.due[0], c.due[1], c.due[2] + 10);
    EXPECT_EQ(tasks.size(), 1u);  // done: never again
  }
}

TEST_F(AutoHandleTimerTest, RacesDueTogetherRunOnSuccessiveTicksInListOrder) {
  race("05", 11, 15, 40);
  race("06", 11, 15, 40);
  race("08", 11, 15, 45);
  _RaceKanriWork& unlinked = race("09", 11, 15, 30);
  unlinked.LinkCount = 0;
  run.RaceKanri.push_back(_RaceKanriWork{});  // the end of the listed races
  const _RaceKanriWork first = run.RaceKanri[0];
  run.RaceKanri.push_back(first);  // after the end: never looked at
  ticks(15, 30, 15, 44);
  EXPECT_EQ(tasks, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(clock.now(), at(2024, 1, 6, 15, 44, 0));
}

TEST_F(AutoHandleTimerTest, AMovedPostTimeIsLoggedAndDueAtItsNewTime) {
  race("05", 11, 15, 40, "1550");
  tickAt(15, 37, 10);
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(logged("※ 東京11Rの発走時刻変更を確認（15:40→15:50）"));
  EXPECT_EQ(run.RaceKanri[0].HassoHour * 100 + run.RaceKanri[0].HassoMinute, 1550);
  tickAt(15, 47, 0);
  EXPECT_TRUE(tasks.empty());
  tickAt(15, 47, 10);
  EXPECT_EQ(tasks, std::vector<std::size_t>{0});
}

TEST_F(AutoHandleTimerTest, AStoredPostTimeThatIsNoTimeCountsAsUnchanged) {
  int no = 0;
  for (const char* text : {"2599", "15:4", "1560", ""}) {
    SCOPED_TRACE(text);
    run.RaceKanri.clear();
    tasks.clear();
    const std::size_t entries = errorProcesses(log).size();
    race("05", ++no, 15, 40, text);
    tickAt(15, 37, 10);
    EXPECT_EQ(tasks, std::vector<std::size_t>{0});
    EXPECT_EQ(run.RaceKanri[0].HassoHour * 100 + run.RaceKanri[0].HassoMinute, 1540);
    const std::vector<std::string> processes = errorProcesses(log);
    ASSERT_EQ(processes.size(), entries + 1);
    EXPECT_EQ(processes.back(), "自動運転 - 発走時刻変更確認");
  }
}

TEST_F(AutoHandleTimerTest, ARaceWaitingForOddsRunsAgainAtItsNextTry) {
  _RaceKanriWork& r = race("05", 11, 15, 40);
  r.RetryPending = true;
  r.NextTry = at(2024, 1, 6, 15, 38, 0);
  ticks(15, 37, 15, 37);
  tickAt(15, 37, 50);
  EXPECT_TRUE(tasks.empty());
  tickAt(15, 38, 0);
  EXPECT_EQ(tasks, std::vector<std::size_t>{0});
}

TEST_F(AutoHandleTimerTest, ATimeThatCannotBeComputedFailsEachTickWithoutEndingTheRun) {
  race("05", 11, 15, 40);
  race("06", 11, 15, 45);
  run.AutoConfig.ShoriTimeNN = 60;  // a hand-edited file
  tickAt(15, 50, 0);
  tickAt(15, 50, 10);
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(std::count_if(screen().begin(), screen().end(),
                          [](const std::string& l) { return l.find("処理実行時刻取得に失敗") != std::string::npos; }),
            2);  // the search stops at the first race
  EXPECT_EQ(errorProcesses(log),
            (std::vector<std::string>{"自動運転 - 処理実行時刻取得", "自動運転 - 処理実行時刻取得"}));
  EXPECT_FALSE(run.StopFlag);
  EXPECT_TRUE(view.running);
}

// ---------------------------------------------------------------------------------------------
// Hit-check pass

TEST_F(AutoHandleTimerTest, HitChecksComeEverySpanOfWholeMinutes) {
  struct Case {
    std::array<int, 3> lastPass;
    int postH, postM;
    std::array<int, 4> range;  // ticks from h:m to h:m
    std::vector<std::array<int, 3>> expected;
  };
  const std::vector<Case> cases = {
      // Checked at its start, then every 3 minutes.
      {{15, 0, 0}, 15, 40, {15, 49, 15, 57}, {{15, 50, 0}, {15, 53, 0}, {15, 56, 0}}},
      // Whole minutes across the hour.
      {{15, 59, 30}, 15, 40, {15, 59, 16, 3}, {{16, 2, 30}}},
      // A start more than an hour after the last pass: the first tick at the start.
      {{13, 0, 0}, 15, 40, {15, 49, 15, 50}, {{15, 50, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastPass[0] * 100 + c.lastPass[1]);
    run.RaceKanri.clear();
    fetches.clear();
    bought("05", static_cast<int>(run.RaceKanri.size() + fetches.size()) + c.lastPass[0], c.postH, c.postM);
    run.LastTekichuHantei = at(2024, 1, 6, c.lastPass[0], c.lastPass[1], c.lastPass[2]);
    ticks(c.range[0], c.range[1], c.range[2], c.range[3]);
    std::vector<DateTime> want;
    for (const auto& t : c.expected) want.push_back(at(2024, 1, 6, t[0], t[1], t[2]));
    EXPECT_EQ(fetches, want);
    EXPECT_FALSE(run.RaceKanri[0].TekichuDone);
  }
}

TEST_F(AutoHandleTimerTest, OnlyBoughtRacesAreCheckedAndTestModeOnlyMarksThem) {
  bought("05", 11, 15, 40);
  bought("05", 12, 15, 40, 0);
  race("06", 11, 15, 40);  // not yet done
  tickAt(15, 50, 0);
  EXPECT_EQ(fetches.size(), 1u);
  EXPECT_TRUE(logged("東京11R 的中判定"));

  // Test mode: today's times, races marked, nothing checked.
  run.TestMode = true;
  fetches.clear();
  clock.set(at(2024, 1, 10, 15, 50, 0));
  run.LastTekichuHantei = at(2024, 1, 10, 9, 0, 0);
  run.AutoHandleTick();
  EXPECT_TRUE(fetches.empty());
  for (const _RaceKanriWork& r : run.RaceKanri) EXPECT_TRUE(r.TekichuDone);
}

// ---------------------------------------------------------------------------------------------
// End conditions

TEST_F(AutoHandleTimerTest, EndConditions) {
  struct Case {
    int64_t cap, plus, minus, bought, paid;
    bool allDone;
    const char* reason;  // nullptr: the run goes on
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 50000, 0, false, nullptr},
      {10000, 0, 0, 9900, 0, false, nullptr},
      {10000, 0, 0, 10000, 0, false, Timer::kJogen},
      {0, 5000, 0, 1000, 5900, false, nullptr},
      {0, 5000, 0, 1000, 6000, false, Timer::kPlus},
      {0, 0, 3000, 0, 0, false, nullptr},  // a loss bound does not end the run at a balance of 0
      {0, 0, 3000, 2900, 0, false, nullptr},
      {0, 0, 3000, 4000, 1000, false, Timer::kMinus},
      {10000, 5000, 3000, 12000, 0, false, Timer::kJogen},  // the first that holds
      {0, 0, 3000, 1000, 0, true, Timer::kKanryo},
      {0, 0, 0, std::numeric_limits<int64_t>::max() / 2, std::numeric_limits<int64_t>::max() / 2, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bought) + " " + std::to_string(c.paid));
    run.RaceKanri.clear();
    mails.messages.clear();
    run.StopFlag = false;
    view.running = view.timer = true;
    _RaceKanriWork& r = bought("05", 11, 15, 40);
    r.TekichuDone = c.allDone;
    run.KonyuKingakuJogen = twrt::Yen{c.cap};
    run.ShushiPlus = twrt::Yen{c.plus};
    run.ShushiMinus = twrt::Yen{c.minus};
    run.KonyuKingakuGokei = twrt::Yen{c.bought};
    run.HaraimodoshiGokei = twrt::Yen{c.paid};
    run.LastTekichuHantei = at(2024, 1, 6, 14, 0, 0);
    const std::size_t before = screen().size();
    tickAt(14, 1, 0);
    EXPECT_EQ(run.StopFlag, c.reason != nullptr);
    EXPECT_EQ(view.running, c.reason == nullptr);
    EXPECT_EQ(view.timer, c.reason == nullptr);
    if (!c.reason) {
      EXPECT_EQ(screen().size(), before);
      EXPECT_TRUE(mails.messages.empty());
      continue;
    }
    // The reason, the mail's progress, the end.
    ASSERT_GT(screen().size(), before + 4);
    EXPECT_EQ(screen()[before], std::string("14:01:00 ") + c.reason);
    const std::vector<std::string> tail(screen().end() - 4, screen().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"", "14:01:00 自動運転終了", "", ""}));
    ASSERT_EQ(mails.messages.size(), 1u);
    const std::string body = std::string(c.reason) == Timer::kKanryo
                                 ? "14:01\r\n自動運転終了\r\n"
                                 : std::string("14:01\r\n自動運転終了\r\n") + c.reason + "\r\n";
    EXPECT_EQ(mailTexts()[0], body);
    EXPECT_EQ(Mail(mails.messages[0]).subject(), "01/06自動運転");
  }
}

// Before a due race is handed to the task, the hit checks whose time has come are tried whatever the interval; one
// that cannot be made counts nothing, and the loss bound the figures meet ends the run as the last step would,
// nothing handed over. The time of the last pass stays.
TEST_F(AutoHandleTimerTest, AnEndConditionMetBeforeAPurchaseEndsTheRunInstead) {
  bought("05", 10, 15, 0);
  race("05", 11, 15, 40);
  run.AutoConfig.Shutdown = true;
  run.ShushiMinus = twrt::Yen{1000};
  run.KonyuKingakuGokei = twrt::Yen{1000};
  run.LastTekichuHantei = at(2024, 1, 6, 15, 36, 0);
  tickAt(15, 37, 10);
  EXPECT_EQ(fetches, std::vector<DateTime>{at(2024, 1, 6, 15, 37, 10)});
  EXPECT_FALSE(run.RaceKanri[0].TekichuDone);
  EXPECT_EQ(run.LastTekichuHantei, at(2024, 1, 6, 15, 36, 0));
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(run.StopFlag);
  EXPECT_FALSE(view.running);
  EXPECT_TRUE(logged(std::string("15:37:10 ") + Timer::kMinus));
  EXPECT_EQ(mailTexts(), std::vector<std::string>{std::string("15:37\r\n自動運転終了\r\n") + Timer::kMinus + "\r\n"});
  EXPECT_EQ(recordedPower().calls, 1);
}

// A purchase that could not be recorded ends the run at the tick of its task, before any other end condition,
// with the end mail naming it; the later races are not handed to the task.
TEST_F(AutoHandleTimerTest, APurchaseThatCannotBeRecordedEndsTheRun) {
  race("05", 11, 15, 40);
  race("05", 12, 15, 40);
  run.KonyuKingakuJogen = twrt::Yen{100};
  const std::string lost = "東京11R 口座1（メイン） 購入金額 2,400円";
  run.Timer.OnTohyoTask = [&](std::size_t i) {
    tasks.push_back(i);
    run.RaceKanri[i].Done = true;
    run.RaceKanri[i].RaceKingaku = twrt::Yen{2400};
    run.KonyuKingakuGokei += twrt::Yen{2400};
    run.TohyoLogFailure = lost;
  };
  tickAt(15, 37, 10);
  EXPECT_TRUE(run.StopFlag);
  EXPECT_FALSE(view.running);
  EXPECT_EQ(tasks, std::vector<std::size_t>{0});
  const std::string reason = std::string(Timer::kKirokuFuka) + "（" + lost + "）";
  EXPECT_TRUE(logged("15:37:10 " + reason));
  EXPECT_FALSE(logged(Timer::kJogen));
  ASSERT_EQ(mails.messages.size(), 1u);
  EXPECT_EQ(mailTexts()[0], "15:37\r\n自動運転終了\r\n" + reason + "\r\n");
  tickAt(15, 37, 20);
  EXPECT_EQ(tasks, std::vector<std::size_t>{0});
}

TEST_F(AutoHandleTimerTest, EveryLinkedRaceBoughtNothingEndsWhenTheLastIsDone) {
  race("05", 11, 15, 40);
  race("05", 12, 16, 0);
  run.Timer.OnTohyoTask = [this](std::size_t i) {
    tasks.push_back(i);
    run.RaceKanri[i].Done = true;
    run.RaceKanri[i].TekichuDone = true;  // what the task does when nothing was bought
  };
  ticks(15, 37, 15, 57);
  EXPECT_FALSE(run.StopFlag);
  tickAt(15, 57, 10);
  EXPECT_TRUE(run.StopFlag);
  EXPECT_TRUE(logged(Timer::kKanryo));
  EXPECT_EQ(tasks, (std::vector<std::size_t>{0, 1}));
}

TEST_F(AutoHandleTimerTest, ACancelEndsTheRunAtTheNextTickWithoutMail) {
  race("05", 11, 15, 40);
  run.AutoConfig.Shutdown = true;
  run.CancelRequest = true;
  tickAt(15, 38, 0);
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(run.StopFlag);
  EXPECT_FALSE(view.running);
  EXPECT_TRUE(mails.messages.empty());
  EXPECT_EQ(recordedPower().calls, 0);
  const std::vector<std::string> tail(screen().end() - 6, screen().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "15:38:00 キャンセルされました", "", "15:38:00 自動運転終了", "", ""}));
  EXPECT_TRUE(log.showDialog());
}

TEST_F(AutoHandleTimerTest, ShutdownFollowsTheEndOnlyWhenSet) {
  for (const bool shutdown : {false, true}) {
    run.RaceKanri.clear();
    run.StopFlag = false;
    recordedPower().reset();
    run.AutoConfig.Shutdown = shutdown;
    run.KonyuKingakuJogen = twrt::Yen{100};
    run.KonyuKingakuGokei = twrt::Yen{100};
    tickAt(15, 0, 0);
    EXPECT_TRUE(run.StopFlag);
    EXPECT_EQ(recordedPower().calls, shutdown ? 1 : 0);
  }
  // A refused power-off is an error entry.
  recordedPower().reset();
  recordedPower().failWith = "Access denied";
  run.ShutdownPC();
  EXPECT_EQ(errorProcesses(log), std::vector<std::string>{"自動運転 - 電源オフ"});
}
