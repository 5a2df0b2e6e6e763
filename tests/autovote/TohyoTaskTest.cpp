// The per-race task over a generated JRA race reflected into fresh databases with its odds files: early exits,
// the fetches, a changed post time, the zero-share wait, conditions into buckets, merging, purchases by account,
// test mode and the race's amount on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JVGen.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTohyoTask.h"
#include "datalink/TablesJVFixture.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassRace.h"
#include "frame/ClassConfig.h"
#include "platform/DataLink.h"
#include "platform/ResultCodes.h"
#include "support/FakeWaiter.h"
#include "TanshoJoken.h"

using namespace twrt;
using namespace twrt::test;
using Lines = std::vector<std::string>;

namespace {

// One call of the purchase callback as the task made it, with the lines already cut to the count
// it passed.
struct Purchase {
  int account;
  int32_t sequence;
  Lines lines;
};

// Replaces the task's fetch and purchase callbacks and the run's mail hook with recorders. A test
// calls load() first, then link() once per condition, then task.TohyoTask(entry), and reads the
// outcome from entry, run, the recorded calls and the log.
struct TohyoTask : TablesJVFixture {
  TConfig config;
  FakeWaiter waiter{&clock};
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();
  // Refers into *run, so run must be declared before it and must not be replaced during a test.
  TAutoTohyoTask& task = run->Task;
  jvgen::Race race;
  _RaceKanriWork entry;
  std::vector<Purchase> purchases;
  // The counters include retries; dayFetchResult below is what each day fetch answers.
  int dayFetches = 0, oddsFetches = 0;
  int dayFetchResult = 0;
  bool purchaseThrows = false;
  std::vector<std::string> mails;

  TohyoTask() {
    // The global points at a member of this fixture, so the destructor has to clear it before the
    // member goes away.
    Config = &config;
    config.JVLinkInstalled = 1;
    config.NVLinkInstalled = 1;
    config.DBPath = data.dbPath() + "/";
    // A JRA race of 18 horses that all run.
    for (Date d{2024, 1, 6}; race.runners.empty(); d = d.addDays(1))
      for (const jvgen::Race& r : jvgen::generateDay(d, 7).races)
        if (race.runners.empty() && !r.local() && r.n() == 18 && r.shusso() == 18) race = r;
    run->RunDate = race.date;
    run->RunMode = AutoRunMode::Live;
    run->SetDayFolder(run->RunDate);
    TRaceSettings s;
    s.DBPath = config.DBPath;
    run->Race = std::make_unique<TRace>(0, data.dm(), log, s);
    run->AutoConfig.RetryWaitTime = 1;
    // Three minutes before the post, which is also the limit GetWaitLimitJikoku gives for this
    // race.
    clock.set(DateTime{race.date, race.hour, race.minute, 0, 0}.addSeconds(-180));
    task.RequestSokuhoJV = [this](const Date&) {
      ++dayFetches;
      return dayFetchResult;
    };
    // Fetches nothing and reports success: the odds the task reads are the files load() has
    // written.
    task.GetOddsJV = [this](const std::string&, int, const Date&) {
      ++oddsFetches;
      return 0;
    };
    // Stands for a purchase that succeeds in full: it records the call, prices the lines, and
    // leaves the result where the run adds up its totals. Tests that need another outcome replace
    // or wrap it.
    task.IpatTohyo = [this](_RaceTohyoWork& r, int account, int32_t sequence, const Lines& lines, int32_t count) {
      // count bounds the lines that belong to this purchase, not the size of the vector.
      purchases.push_back({account, sequence, Lines(lines.begin(), lines.begin() + count)});
      run->InitTohyoKekka(54);
      twrt::Yen yen;
      // The five digits from column 65 are units of 100 yen: "00002" adds 200 yen, and 18 lines of
      // "00001" make 1,800 yen.
      for (int i = 0; i < count; ++i)
        yen += twrt::kYen100 * std::stoll(lines[static_cast<std::size_t>(i)].substr(65, 5));
      _TohyoKekkaWork& k = run->TohyoKekka[0];
      k.Called = true;
      k.Kingaku = yen;
      // One '0' per line, the answer that the task logs as a normal result.
      k.Kekka = std::u16string(static_cast<std::size_t>(count), u'0');
      r.Ipat[static_cast<std::size_t>(account)].Kingaku += yen;
      // Thrown only after the amounts are entered, so the failure comes with money already spent.
      if (purchaseThrows) throw std::runtime_error("投票ライブラリの障害");
    };
    run->OnSendMail = [this](int, const std::string& subject, const std::string& body) {
      mails.push_back(subject + "|" + body);
    };
  }
  // Keeps the global from dangling once config is destroyed.
  ~TohyoTask() override { Config = nullptr; }

  // Reflects the race and writes its odds files.
  void load() {
    // The race and its horses must be in the database before ReadRaceInfo and ReadShutsubahyo
    // below, which are expected to find them.
    reflect("RA", {jvgen::raRecord(race)});
    reflect("SE", jvgen::seRecords(race));
    const auto odds = jvgen::oddsRecords(race);
    // Six files, O1 to O6, from the six record sets in the same order.
    for (std::size_t k = 0; k < 6; ++k)
      writeFile(datapath::oddsFile(config.DBPath, datapath::Org::JRA, "O" + std::to_string(k + 1), race.date),
                odds.at(k));
    // The entry as the start of the run makes it.
    TRace& r = *run->Race;
    // The key selects the race, so it has to be set before the two reads.
    r.SetRaceKey(race.jo, static_cast<uint8_t>(race.raceNo), race.date);
    EXPECT_EQ(r.ReadRaceInfo(), 0);
    EXPECT_EQ(r.ReadShutsubahyo(), 0);
    // The course values come from what was just read and the post time from the same race, so the
    // task sees neither a course change nor a changed post time unless a test alters the entry.
    entry.DataKubun = r.DataKubun;
    entry.JoCode = race.jo;
    entry.RaceNo = static_cast<uint8_t>(race.raceNo);
    entry.HassoHour = static_cast<uint16_t>(race.hour);
    entry.HassoMinute = static_cast<uint16_t>(race.minute);
    entry.TrackCode = r.TrackCode;
    entry.Kyori = r.Kyori;
    entry.CourseKubun = r.CourseKubun;
    // Indexed by horse number, from 1; index 0 stays unused and 18 is the cap.
    for (int h = 1; h <= std::min<int>(r.TorokuTosu, 18); ++h) entry.KishuCode[static_cast<std::size_t>(h)] = r.Uma[h].KishuCode;
  }

  // A condition: 単勝 通常 of every horse at 100 yen on the 単勝 share rates, account 1; linked to the race.
  int link(const std::function<void(TAutoHandleJoken&)>& set = nullptr) {
    // Changes by `set` are made before the condition is turned into text, since the list takes
    // only that text. The new link keeps SeqNo 0, which marks it as not yet handled.
    TAutoHandleJoken j = tanshoJoken();
    if (set) set(j);
    const int row = run->JokenList.Append(run->Joken, j.GetCommaText());
    EXPECT_GT(row, 0);
    entry.Links.at(entry.LinkCount++).Row = row;
    return row;
  }

  // Searches the run's own log for a part of a line; the general log of the fixture is a separate
  // one.
  bool logHas(const std::string& text) const {
    for (const std::string& l : run->AutoLog.Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Also the number of lines a default condition yields, one per horse, so such a condition costs
  // runners() * 100 yen: 1,800 yen for 18 horses.
  int runners() const { return race.shusso(); }
  // The race's amount, the run's running total and the end check's total are all `yen`.
  void expectTotals(int64_t yen) const {
    EXPECT_EQ(entry.RaceKingaku, twrt::Yen{yen});
    EXPECT_EQ(run->TohyoRuikei, twrt::Yen{yen});
    EXPECT_EQ(run->KonyuKingakuGokei, twrt::Yen{yen});
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Early exits

namespace {

// One way for the race to end with nothing bought. `set` spoils the fixture after it has been
// loaded.
struct ExitCase {
  const char* name;
  std::function<void(TohyoTask&)> set;
  const char* line;  // the log line or notice
  bool fetches;      // the real-time fetches were made
};

// Built on the first call, so the list is ready whenever the parameter range or the test names ask
// for it.
const std::vector<ExitCase>& exitCases() {
  static const std::vector<ExitCase> cases = {
      {"LinkMissing", [](TohyoTask& t) { t.config.JVLinkInstalled = 0; },
       "JV-Linkがインストールされていないため中央競馬の処理はできません", false},
      {"RaceNotStored", [](TohyoTask& t) { t.entry.RaceNo = 13; }, "レース情報読込エラー", true},
      {"CourseChange",
       [](TohyoTask& t) {
         // The entry moves 200 away from the stored distance; the cancel option must be on for
         // this to drop the race.
         t.run->AutoConfig.CourseHenkoCancel = true;
         t.entry.Kyori += 200;
       },
       "コース変更があったため、このレースを対象から除外", true},
      {"OddsMissing",
       [](TohyoTask& t) {
         // Removed after load(), so the odds fetch still succeeds and only the reading fails.
         std::filesystem::remove(datapath::oddsFile(t.config.DBPath, datapath::Org::JRA, "O1", t.race.date));
       },
       "オッズ情報読込エラー", true},
      {"AccountZeroAfterAConditionWithLines",
       [](TohyoTask& t) {
         // The lines of the conditions before the faulty one must not be bought either.
         t.link();
         t.link([](TAutoHandleJoken& j) { j.PatNo = 0; });
       },
       "投票実行エラー（認証コードを設定し直した場合、", true},
  };
  return cases;
}

// The parameter is an index into exitCases(), not the case itself.
struct TohyoTaskExit : TohyoTask, ::testing::WithParamInterface<std::size_t> {};

}  // namespace

// `set` has to run after load() and link(), because it edits the entry and files they make. Every
// case must leave the same end state: the race is done, and with no tickets there are no hits left
// to check.
TEST_P(TohyoTaskExit, EndsTheRaceWithoutBuying) {
  const ExitCase& c = exitCases().at(GetParam());
  load();
  if (entry.LinkCount == 0) link();
  c.set(*this);
  EXPECT_EQ(task.TohyoTask(entry), rc::Invalid);
  EXPECT_TRUE(logHas(c.line));
  EXPECT_EQ(dayFetches > 0, c.fetches);
  EXPECT_EQ(oddsFetches > 0, c.fetches);
  EXPECT_TRUE(purchases.empty());
  EXPECT_TRUE(entry.Done);
  EXPECT_TRUE(entry.TekichuDone);
  EXPECT_EQ(entry.RaceKingaku, twrt::Yen{0});
  EXPECT_TRUE(logHas("終了"));
}

// Names each instance after its case, so a failure shows the case and not just an index.
INSTANTIATE_TEST_SUITE_P(Cases, TohyoTaskExit, ::testing::Range<std::size_t>(0, exitCases().size()),
                         [](const auto& info) { return std::string(exitCases().at(info.param).name); });

// The database value stands left of the arrow and the entry's value right: with 2000 stored the
// line reads 2000→2200.
TEST_F(TohyoTask, CourseChangeListsTheCurrentValueFirst) {
  load();
  link();
  run->AutoConfig.CourseHenkoCancel = true;
  const int32_t stored = entry.Kyori;
  entry.Kyori = stored + 200;
  task.TohyoTask(entry);
  EXPECT_TRUE(logHas(std::string(9, ' ') + "距離 " + std::to_string(stored) + "→" + std::to_string(stored + 200)));
}

// ---------------------------------------------------------------------------------------------
// Fetches and post time

TEST_F(TohyoTask, FailedDayFetchIsNoticedAndTheOddsAreStillFetched) {
  load();
  link();
  // Retries come on top of the first attempt, hence 3 calls for a count of 2. A day fetch that
  // fails to the end is only logged, and the purchase still follows.
  run->AutoConfig.TsushinRetryCount = 2;
  dayFetchResult = rc::Invalid;
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_EQ(dayFetches, 3);
  EXPECT_EQ(oddsFetches, 1);
  EXPECT_TRUE(logHas("中央競馬　速報データ取得のリトライ 2回目"));
  EXPECT_TRUE(logHas("中央競馬　速報データ取得エラーですが自動運転は続行します"));
  EXPECT_TRUE(logHas("中央競馬　速報オッズ取得成功"));
  EXPECT_EQ(purchases.size(), 1u);
}

// A changed post time is taken over into the entry and the call ends before the odds are fetched.
// Done stays false and the link keeps SeqNo 0, so a later call can handle the race in full.
TEST_F(TohyoTask, ChangedPostTimeLeavesTheRacePending) {
  load();
  link();
  // The modulo keeps the minute valid: 55 becomes 5. The hour stays, as the two times only need to
  // differ.
  entry.HassoMinute = static_cast<uint16_t>((race.minute + 10) % 60);
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_EQ(entry.HassoMinute, race.minute);
  EXPECT_FALSE(entry.Done);
  EXPECT_FALSE(logHas("終了"));
  EXPECT_EQ(oddsFetches, 0);
  EXPECT_TRUE(purchases.empty());
  EXPECT_EQ(entry.Links[0].SeqNo, 0);
}

// The clock stands on the day after the race. The amount is still counted as planned although the
// purchase callback is not called.
TEST_F(TohyoTask, SimulationOfAStoredDayFetchesOnlyTheOdds) {
  load();
  link();
  run->RunMode = AutoRunMode::Simulation;
  entry.DataKubun = "7";
  clock.set(DateTime{race.date.addDays(1), 10, 0, 0, 0});
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_EQ(dayFetches, 0);
  EXPECT_EQ(oddsFetches, 1);
  EXPECT_TRUE(purchases.empty());
  EXPECT_TRUE(entry.Done);
  EXPECT_GT(entry.RaceKingaku, twrt::Yen{0});  // planned
}

// ---------------------------------------------------------------------------------------------
// Zero shares

namespace {

// A race whose shares are all zero, with the waiting option on. The clock is left to each test,
// since the time to the post decides between waiting and ending.
struct ZeroShares : TohyoTask {
  ZeroShares() {
    run->AutoConfig.ShoriTimeNN = 1;
    run->AutoConfig.ShoriTimeSS = 0;
    // Must come before load(), which writes the odds files from these numbers.
    for (auto& h : race.odds.hyosu) h = 0;
    // The totals held in the race's settings are cleared too, so that no share is left from there.
    TRaceSettings& s = run->Race->Settings;
    s.TotalHyosuTansyo = s.TotalHyosuUmaren = s.TotalHyosuUmatan = s.TotalHyosuSanrenpuku = s.TotalHyosuSanrentan = 0;
    run->AutoConfig.WaitGoseiShareZero = true;
    load();
    link();
  }
  DateTime post() const { return DateTime{race.date, race.hour, race.minute, 0, 0}; }
};

}  // namespace

// Six minutes before the post the task asks to be called again at five minutes before. At three
// minutes the same entry is given up, and its pending retry is cleared.
TEST_F(ZeroShares, WaitsAMinuteAtATimeUntilThreeMinutesBeforePost) {
  clock.set(post().addSeconds(-360));
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_TRUE(logHas("オッズが全て０のため１分後に再度処理します"));
  EXPECT_TRUE(entry.RetryPending);
  EXPECT_FALSE(entry.Done);
  EXPECT_EQ(entry.NextTry, clock.now().addSeconds(60));
  EXPECT_FALSE(logHas("終了"));

  clock.set(post().addSeconds(-180));
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_TRUE(logHas("オッズが全て０ですが発走時刻まで３分を切ったのでこれで終了します"));
  EXPECT_FALSE(entry.RetryPending);
  EXPECT_TRUE(entry.Done);
  EXPECT_TRUE(entry.TekichuDone);
  EXPECT_EQ(entry.RaceKingaku, twrt::Yen{0});
  EXPECT_TRUE(purchases.empty());
}

TEST_F(ZeroShares, WithTheDefaultLeadTheFirstCallEndsAtOnce) {
  // 1 minute and 0 seconds of lead: the race is due at post - 3 minutes, the waiting limit itself.
  clock.set(run->AutoConfig.ShoriTime(post()));
  EXPECT_EQ(clock.now(), post().addSeconds(-180));
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_FALSE(logHas("１分後に再度処理します"));
  EXPECT_TRUE(logHas("３分を切ったのでこれで終了します"));
  EXPECT_TRUE(entry.Done);
  EXPECT_TRUE(purchases.empty());
}

// Six minutes are left, enough for a live run to wait, yet a simulation finishes the race in one
// call.
TEST_F(ZeroShares, NoWaitInASimulation) {
  run->RunMode = AutoRunMode::Simulation;
  clock.set(post().addSeconds(-360));
  task.TohyoTask(entry);
  EXPECT_FALSE(logHas("オッズが全て０"));
  EXPECT_TRUE(entry.Done);
}

// ---------------------------------------------------------------------------------------------
// Conditions, buckets and purchases

TEST_F(TohyoTask, ConditionsOfOneAccountAreBoughtTogetherInAccountOrder) {
  load();
  link([](TAutoHandleJoken& j) { j.PatNo = 2; });
  link();
  link([](TAutoHandleJoken& j) {
    j.KakeshikiCode = Kakeshiki::Fukusho;
    j.HaibunKingaku = "200";
  });
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  ASSERT_EQ(purchases.size(), 2u);
  EXPECT_EQ(purchases[0].account, 1);
  EXPECT_EQ(purchases[1].account, 2);
  const int n = runners();
  ASSERT_EQ(purchases[0].lines.size(), static_cast<std::size_t>(2 * n));
  // Condition order: the 単勝 lines of the second link, then the 複勝 lines of the third.
  for (int i = 0; i < n; ++i) {
    // Column 10 holds the bet type digit: 1 for 単勝, 2 for 複勝.
    EXPECT_EQ(purchases[0].lines[static_cast<std::size_t>(i)][10], '1');
    EXPECT_EQ(purchases[0].lines[static_cast<std::size_t>(n + i)][10], '2');
    EXPECT_EQ(purchases[0].lines[static_cast<std::size_t>(n + i)].substr(65, 5), "00002");
  }
  EXPECT_EQ(purchases[1].lines.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(entry.Links[0].SeqNo, 1);
  EXPECT_EQ(entry.Links[2].SeqNo, 3);
  // Account 1 holds conditions 2 and 3; the call carries the number of its last one.
  EXPECT_EQ(purchases[0].sequence, 3);
  // With 18 horses 18 * 400 = 7,200 yen over both accounts.
  const twrt::Yen bought{static_cast<int64_t>(n) * (100 + 100 + 200)};
  EXPECT_EQ(entry.RaceKingaku, bought);
  EXPECT_EQ(run->TohyoRuikei, bought);
  EXPECT_EQ(run->KonyuKingakuGokei, bought);
  EXPECT_EQ(run->SimulationYoteiGokei, bought);
  EXPECT_TRUE(entry.Done);
  // Tickets were bought, so the check for hits is still open.
  EXPECT_FALSE(entry.TekichuDone);
}

// The first account's purchase could not be recorded: the second account of the race is not bought, and what
// the first bought still counts.
TEST_F(TohyoTask, APurchaseThatCannotBeRecordedBuysNoFurtherAccount) {
  load();
  link();
  link([](TAutoHandleJoken& j) { j.PatNo = 2; });
  // A copy of the fixture's callback, taken before it is replaced; the wrapper would otherwise
  // call itself.
  const auto buys = task.IpatTohyo;
  task.IpatTohyo = [&](_RaceTohyoWork& r, int account, int32_t sequence, const Lines& lines, int32_t count) {
    buys(r, account, sequence, lines, count);
    // Set after the purchase has gone through. The task then stops before account 2 but still
    // returns Ok and closes the race.
    run->TohyoLogFailure = "東京11R 口座1 購入金額 1,000円";
  };
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].account, 1);
  expectTotals(static_cast<int64_t>(runners()) * 100);
  EXPECT_TRUE(entry.Done);
}

TEST_F(TohyoTask, LinksHandledBeforeArePassedOver) {
  load();
  link();
  link();
  // Any number other than 0 marks a link as handled. The numbering does not go on from 7: the
  // second link gets 1.
  entry.Links[0].SeqNo = 7;
  task.TohyoTask(entry);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].lines.size(), static_cast<std::size_t>(runners()));
  EXPECT_EQ(entry.Links[1].SeqNo, 1);
}

// Four horses make 6 pairs, which unmerged would be six lines with method digit 0 in column 9.
TEST_F(TohyoTask, MergedLinesAreBoughtWithNagashiMatome) {
  load();
  run->AutoConfig.NagashiMatome = true;
  link([](TAutoHandleJoken& j) {
    j.KakeshikiCode = Kakeshiki::Umaren;
    j.Hoshiki = 2;  // BOX of the four favourites
    j.TaishoUma.Box.RuleNumOrder1 = "1";
    j.TaishoUma.Box.RuleNumOrder2 = "4";
  });
  task.TohyoTask(entry);
  ASSERT_EQ(purchases.size(), 1u);
  // Merged lines are fewer than the tickets, and are the merged form (method digit not 0).
  EXPECT_FALSE(purchases[0].lines.empty());
  EXPECT_NE(purchases[0].lines[0][9], '0');
}

TEST_F(TohyoTask, TestModeBuysNothingAndMailsTheList) {
  load();
  run->TestMode = true;
  run->AutoConfig.MailEnabled = true;
  link();
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_TRUE(purchases.empty());
  ASSERT_EQ(mails.size(), 1u);
  const int n = runners();
  // Amounts in the mail have no thousands separator: 18 horses give 18 and 1800円.
  EXPECT_NE(mails[0].find("合計件数：" + std::to_string(n) + "    購入金額：" + std::to_string(n * 100) + "円"),
            std::string::npos);
  // rfind from position 0 tests for a prefix: the subject starts with the racecourse name.
  EXPECT_EQ(mails[0].rfind(GetJomei(race.jo), 0), 0u);
  EXPECT_EQ(entry.RaceKingaku, twrt::kYen100 * n);  // planned
  EXPECT_TRUE(entry.Done);
}

// 18 * 17 * 16 orders overflow the bucket. This happens while lines are still being gathered, so
// the 18 good lines of the first link are not bought either.
TEST_F(TohyoTask, TooManyLinesForOneAccountStopTheTask) {
  load();
  link();
  // A ３連単 BOX of all 18 horses: 4,896 lines for a bucket of 2,700.
  link([](TAutoHandleJoken& j) {
    j.KakeshikiCode = Kakeshiki::Sanrentan;
    j.Hoshiki = 2;
    j.TaishoUma.Box.RuleNumOrder1 = "1";
    j.TaishoUma.Box.RuleNumOrder2 = "18";
  });
  EXPECT_EQ(task.TohyoTask(entry), rc::Exception);
  EXPECT_TRUE(purchases.empty());
  EXPECT_TRUE(logHas("投票タスク内で例外エラーが発生（"));
  EXPECT_TRUE(entry.Done);
  EXPECT_EQ(entry.RaceKingaku, twrt::Yen{0});
  EXPECT_TRUE(entry.TekichuDone);
  // The exception is also written to the general log, apart from the run's log that logHas
  // searches.
  bool entryFound = false;
  for (const std::string& l : log.lines()) entryFound = entryFound || l.find("自動運転 - 投票タスク") != std::string::npos;
  EXPECT_TRUE(entryFound);
}

// The callback enters account 1's amount and then throws. The money must be counted and the
// tickets left open for the hit check, although the task reports an exception and account 2 is not
// reached.
TEST_F(TohyoTask, WhatWasBoughtBeforeAFailureCounts) {
  load();
  link();
  link([](TAutoHandleJoken& j) { j.PatNo = 2; });
  purchaseThrows = true;
  EXPECT_EQ(task.TohyoTask(entry), rc::Exception);
  ASSERT_EQ(purchases.size(), 1u);
  expectTotals(static_cast<int64_t>(runners()) * 100);
  EXPECT_TRUE(entry.Done);
  EXPECT_FALSE(entry.TekichuDone);
}

// The second account's purchase fails before its first call: the first account's results are not summed again.
TEST_F(TohyoTask, APurchaseFailingBeforeItsFirstCallAddsNothing) {
  load();
  link();
  link([](TAutoHandleJoken& j) { j.PatNo = 2; });
  const auto buys = task.IpatTohyo;
  task.IpatTohyo = [&](_RaceTohyoWork& r, int account, int32_t sequence, const Lines& lines, int32_t count) {
    // Thrown before the results are reset by the callback, so results left from account 1 could be
    // counted a second time if the task did not clear them.
    if (account == 2) throw DataLinkUnavailable("UmaConnを利用できません");
    buys(r, account, sequence, lines, count);
  };
  EXPECT_EQ(task.TohyoTask(entry), rc::Exception);
  ASSERT_EQ(purchases.size(), 1u);
  const int64_t bought = static_cast<int64_t>(runners()) * 100;
  expectTotals(bought);
  int normal = 0;
  // Adds 1 for each matching line; one normal result for two accounts shows that the second logged
  // none.
  for (const std::string& l : run->AutoLog.Lines()) normal += l.find("投票結果 …… 投票結果正常") != std::string::npos;
  EXPECT_EQ(normal, 1);
  EXPECT_TRUE(logHas("投票金額 = " + std::to_string(bought) + "円"));
  EXPECT_TRUE(logHas("投票金額 = 0円"));
}

// A call that was answered but bought nothing counts as no purchase: the amount stays 0 and the
// hit check is closed at once.
TEST_F(TohyoTask, AFailedPurchaseLeavesNothingToCheck) {
  load();
  link();
  link([](TAutoHandleJoken& j) { j.TekichuRitsu1 = "101"; });  // no ticket: cancelled
  task.IpatTohyo = [this](_RaceTohyoWork&, int account, int32_t sequence, const Lines& lines, int32_t count) {
    purchases.push_back({account, sequence, Lines(lines.begin(), lines.begin() + count)});
    run->InitTohyoKekka(54);
    run->TohyoKekka[0].Called = true;  // answered 0, bought nothing
  };
  EXPECT_EQ(task.TohyoTask(entry), rc::Ok);
  EXPECT_EQ(purchases.size(), 1u);
  EXPECT_EQ(entry.RaceKingaku, twrt::Yen{0});
  EXPECT_TRUE(entry.TekichuDone);
  EXPECT_EQ(run->KonyuKingakuGokei, twrt::Yen{0});
}

// The entry is copied into the list after link(), so its links go with it. From then on the task
// works on the list's element, and the results are read there, not in the fixture's entry.
TEST_F(TohyoTask, TheRunHandsTheRaceOfItsListToTheTask) {
  load();
  link();
  run->RaceKanri.assign(2, _RaceKanriWork{});
  run->RaceKanri[1] = entry;
  EXPECT_EQ(run->TohyoTask(1), rc::Ok);
  EXPECT_TRUE(run->RaceKanri[1].Done);
  EXPECT_FALSE(run->RaceKanri[0].Done);
  EXPECT_EQ(purchases.size(), 1u);
  const DateTime post{race.date, race.hour, race.minute, 0, 0};
  EXPECT_EQ(run->GetWaitLimitJikoku(1), post.addSeconds(-180));
  // The entry's post time equals the stored one, so no change is reported.
  EXPECT_FALSE(run->CheckHassoJikokuHenko(1));
  // The list has two elements, so index 2 is the first one past its end.
  EXPECT_THROW(run->TohyoTask(2), std::out_of_range);
}
