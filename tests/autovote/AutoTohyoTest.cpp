// Purchases through the JRA betting library (its stand-in over a service folder), their summary and mail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTohyo.h"
#include "autovote/UnitKonyuKiroku.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/FileAppend.h"
#include "platform/FileIpatLibrary.h"
#include "history/UnitTohyoLog.h"
#include "platform/TextLines.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/FullDisk.h"
#include "support/IpatFolderBuilder.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"
#include "AutoTohyoFixture.h"

using namespace twrt;
using namespace twrt::test;
using Lines = std::vector<std::string>;

namespace {

// The digits are month and day (0302), track (05) and race (11).
const std::string kTokyo11 = "03020511";

// Line k of a test bucket: 単勝 of horse k % 18 + 1 at `units` units, 東京 11R on 2 March.
std::string tansho(std::size_t k, int units = 1) {
  return jraVoteLine(kTokyo11, '0', Kakeshiki::Tansho, {static_cast<int>(k % 18) + 1}, {}, {}, units);
}

// A bucket of `n` lines as the per-race task leaves it: the lines first, then empty ones.
Lines bucket(std::size_t n, int units = 1) {
  return tohyoBucket(5, n, [&](std::size_t k) { return tansho(k, units); });
}

// One call of the vote-log step. The call index counts from 0, and kekka has one character per
// line of the batch: 0 for a bought line, 1 for a line refused alone, 9 for the lines of a batch
// that failed as a whole.
struct LogCall {
  std::size_t call;
  int account;
  int32_t sequence;
  std::u16string kekka;
};

struct Mail {
  int kind;
  std::string subject, body;
};

// Purchases run through the file-based library on a temporary folder, so the tests can compare the
// run's own figures with the service's journal, bought lines and balances. Member order matters:
// the library needs the service folder and the configuration, the waiter needs the clock, and
// tohyo is a reference into run.
struct AutoTohyoTest : ::testing::Test {
  TempHome home;
  TempDir dir;
  FakeClock clock{at(2024, 3, 2, 15, 30, 0)};
  FakeWaiter waiter{&clock};
  TErrorLog errors{false};
  TConfig config;
  IpatFolderBuilder service{dir.file("jrabet")};
  FileIpatLibrary library{service.folder(), config.IpatSettingFile};
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();
  TAutoTohyo& tohyo = run->Tohyo;
  _RaceTohyoWork race;
  std::vector<LogCall> logs;
  std::vector<Mail> mails;

  // The error log, the configuration and the betting library are reached through globals. They are
  // set before any purchase and taken back in the destructor, while the objects behind them still
  // exist.
  AutoTohyoTest() {
    ErrorLog = &errors;
    Config = &config;
    setIpatLibrary(&library);
    // The configuration counts accounts from 0, whereas IpatTohyo and race.Ipat use the account
    // number from 1. Account 1 is therefore IpatCode[0].
    for (int n : {1, 2}) {
      const IpatCodes c = ipatTestCodes(n);
      config.IpatCode[n - 1] = TIpatCode{n == 1 ? "メイン" : "サブ", c.inetId, c.kanyushaNo, c.anshoNo, c.parsNo, true};
    }
    // Account 2 has no money, so the service refuses whatever it tries to buy with code 802.
    service.account("one", ipatTestCodes(1), 1000000).account("two", ipatTestCodes(2), 0);
    run->RunDate = Date{2024, 3, 2};
    run->SetDayFolder(run->RunDate);
    run->StartTime = 150000;
    run->RunMode = AutoRunMode::Live;
    run->AutoConfig.MailEnabled = true;
    race.Kyori = 1600;
    // The vote log is replaced by a recorder, so by default nothing is written to disk. Tests
    // about the real log file set this hook again to call WriteIpatTohyoLog.
    tohyo.OnWriteIpatTohyoLog = [this](std::size_t call, int account, const Lines&, int32_t sequence,
                                       const std::u16string& kekka) {
      logs.push_back({call, account, sequence, kekka});
    };
    run->OnSendMail = [this](int kind, const std::string& subject, const std::string& body) {
      mails.push_back({kind, subject, body});
    };
  }
  ~AutoTohyoTest() override {
    setIpatLibrary(nullptr);
    Config = nullptr;
    ErrorLog = nullptr;
  }

  // The per-race task's steps for one account: purchase, then summary.
  void buy(int account, const Lines& lines, twrt::Yen& raceBought, std::string& mailText) {
    // The count covers only the filled lines, since a bucket keeps its full length with empty
    // lines at the end.
    const auto count =
        static_cast<int32_t>(std::count_if(lines.begin(), lines.end(), [](auto& l) { return !l.empty(); }));
    tohyo.IpatTohyo(race, account, 7, lines, count);
    // The summary reads the results that the purchase has just left in the run, so it must come
    // second. raceBought and mailText are carried on from account to account by the caller.
    tohyo.ShukeiTohyoKekka(raceBought, lines, "05", mailText);
  }
  // Every bet answers `code`; the journal, the vote logs and the waits start afresh.
  void answerEveryBet(const std::string& code) {
    // Calls are counted from the journal, so it has to go before each new round. The run's screen
    // log and the error log are not reset and keep growing from round to round.
    std::filesystem::remove(service.file("journal.log"));
    service.script("bet", "Result", code);
    logs.clear();
    waiter.waits.clear();
  }
  std::vector<std::string> betCalls() const { return service.journalLines(" bet("); }
  std::size_t usedEntries() const {
    // The result table keeps its full length whatever the number of calls; Called marks the
    // entries that were really used.
    return static_cast<std::size_t>(
        std::count_if(run->TohyoKekka.begin(), run->TohyoKekka.end(), [](auto& e) { return e.Called; }));
  }
  // Screen-log lines (without their time stamp) that begin with `head`.
  Lines screen(const std::string& head) const { return screenLines(*run, head); }
  std::size_t errorEntries(int code) const { return errorEntryCount(errors, code, "自動運転 - IPAT投票"); }
};

}  // namespace

TEST_F(AutoTohyoTest, BucketSizes) {
  // The size depends on the track: up to code 10 a bucket has 2700 lines, from 11 on it has 3000.
  EXPECT_EQ(TAutoTohyo::TohyoMatomeSize(10), 2700u);
  EXPECT_EQ(TAutoTohyo::TohyoMatomeSize(11), 3000u);
  // The old line and the count of 9 must both be gone afterwards, so that nothing from an earlier
  // race can be bought again.
  Lines lines{"x"};
  int32_t count = 9;
  TAutoTohyo::InitTohyoMatome(44, lines, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lines.size(), 3000u);
  EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](auto& l) { return l.empty(); }));
}

// A call carries at most 50 lines. Each line is one unit of 100 yen, so 120 lines cost 12000 yen
// and leave 988000 of the 1000000. The number of further purchases is the balance divided by 100,
// here 9880.
TEST_F(AutoTohyoTest, OneHundredTwentyLinesGoInCallsOf50_50And20) {
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(120), bought, mail);
  const Lines calls = betCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[0].find("bet(AB1*****,lines=50,flag=1) = 0"), std::string::npos);
  EXPECT_NE(calls[1].find("lines=50,"), std::string::npos);
  EXPECT_NE(calls[2].find("lines=20,"), std::string::npos);
  EXPECT_EQ(service.boughtLines().size(), 120u);
  EXPECT_EQ(service.boughtLines().back(), tansho(119));
  // The table has one entry for each possible call of a full central bucket: 2700 / 50 = 54.
  EXPECT_EQ(run->TohyoKekka.size(), 54u);
  EXPECT_EQ(usedEntries(), 3u);
  EXPECT_EQ(run->TohyoKekka[2].Kekka, std::u16string(20, u'0'));
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[2].call, 2u);
  EXPECT_EQ(logs[2].account, 1);
  EXPECT_EQ(logs[2].sequence, 7);
  EXPECT_EQ(race.Ipat[1].Kingaku, twrt::Yen{12000});
  EXPECT_EQ(race.Ipat[1].Zandaka, twrt::Yen{1000000 - 12000});
  EXPECT_EQ(race.Ipat[1].KonyuKanoSu, (1000000 - 12000) / 100);
  EXPECT_EQ(bought, twrt::Yen{12000});
  EXPECT_EQ(run->TohyoRuikei, twrt::Yen{12000});
  EXPECT_EQ(screen("使用投票口座 = "), Lines{"使用投票口座 = メイン  買い目の数 = 120"});
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 投票結果正常"});
  EXPECT_EQ(screen("投票金額 = "), Lines{"投票金額 = 12000円"});
  EXPECT_TRUE(waiter.waits.empty());
}

// The vote log of an accepted call cannot be written (the disk is full from its second write on): the account
// buys nothing more, and the run is told what was bought but not recorded; the event log and the screen log
// name the race, the account and the amount.
TEST_F(AutoTohyoTest, APurchaseThatCannotBeRecordedEndsThePurchase) {
  // This test needs the real log writer, because the failure has to come from the file itself.
  tohyo.OnWriteIpatTohyoLog = [this](std::size_t call, int account, const Lines& lines, int32_t sequence,
                                     const std::u16string&) { run->WriteIpatTohyoLog(call, account, lines, sequence, true); };
  int logWrites = 0;
  twrt::Yen bought;
  std::string mail;
  {
    // Only writes below the vote-log folder are counted, as the path is tested before the counter
    // goes up. The first write passes and every later one fails. The full disk lasts just for this
    // block, so the log can be read normally afterwards.
    FullDisk full([&](const std::string& path) {
      return FullDisk::under(path, home.appFile("TohyoLog")) && ++logWrites > 1;
    });
    buy(1, bucket(120), bought, mail);
  }

  EXPECT_EQ(betCalls().size(), 2u);  // the third batch is not sent
  // The second call had already been accepted when its log failed. Its 50 lines therefore count as
  // bought (10000 yen in all), while the 5000 yen of that call are reported as not recorded.
  EXPECT_EQ(service.boughtLines().size(), 100u);
  EXPECT_EQ(bought, twrt::Yen{10000});
  const std::string lost = "東京11R 口座1（メイン） 購入金額 5,000円";
  EXPECT_EQ(run->TohyoLogFailure, lost);
  // The first call's rows are in the log, the second's are not.
  std::size_t rows = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.appFile("TohyoLog")))
    rows += ReadTohyoFileLines(e.path().string()).size();
  EXPECT_EQ(rows, 50u);
  std::size_t named = 0;
  for (const std::string& l : errors.lines())
    if (l.find("処理 : 自動運転 - 中央投票ログ出力") != std::string::npos &&
        l.find("詳細 : 投票ログに記録できなかった購入 : " + lost) != std::string::npos)
      ++named;
  // The loss must appear exactly once in the event log, with race, account and amount, so that the
  // purchase can be traced by hand.
  EXPECT_EQ(named, 1u);
  EXPECT_EQ(screen("※ 購入を投票ログに記録できませんでした"),
            Lines{"※ 購入を投票ログに記録できませんでした（" + lost + "）。これ以上投票せずに自動運転を終了します"});

  // Another account of the run buys nothing either, and the first failure is the one kept.
  tohyo.IpatTohyo(race, 2, 7, bucket(10), 10);
  EXPECT_EQ(betCalls().size(), 2u);
  EXPECT_EQ(run->TohyoLogFailure, lost);
}

// The purchase record of the account's first call cannot be written: no call is made, the account has no result
// and no part in the purchase mail, so the race mails nothing. Once a call has bought, the summary counts it.
TEST_F(AutoTohyoTest, AnAccountWithoutItsFirstRecordHasNoResult) {
  const std::string records = KonyuKirokuFolder(home.app());
  for (bool firstBought : {false, true}) {
    SCOPED_TRACE(firstBought);
    // Both rounds use the same run, so the failure of the first round, its total, its mails and
    // its journal are cleared. A journal left over would also mislead the disk condition below,
    // which looks for a bet call.
    run->KonyuKirokuFailure.clear();
    run->TohyoRuikei = twrt::Yen{};
    mails.clear();
    std::filesystem::remove(service.file("journal.log"));
    const std::size_t from = run->AutoLog.Lines().size();
    twrt::Yen bought;
    std::string mail;
    {
      // In the first round every write of a purchase record fails. In the second, writes fail only
      // once the journal shows a bet, so the record of call 1 succeeds and that of call 2 does
      // not. This works because the record is written before its call.
      FullDisk full([&](const std::string& path) {
        return FullDisk::under(path, records) && (!firstBought || !betCalls().empty());
      });
      buy(1, bucket(120), bought, mail);
    }
    EXPECT_EQ(betCalls().size(), firstBought ? 1u : 0u);
    EXPECT_FALSE(run->KonyuKirokuFailure.empty());
    EXPECT_TRUE(run->TohyoLogFailure.empty());
    // One batch of 50 lines at 100 yen makes 5000 yen; without a call the amount stays 0.
    EXPECT_EQ(bought, twrt::Yen{firstBought ? 5000 : 0});
    EXPECT_EQ(run->TohyoRuikei, bought);
    Lines sums;
    for (std::size_t k = from; k < run->AutoLog.Lines().size(); ++k)
      if (run->AutoLog.Lines()[k].find("投票金額 = ") != std::string::npos) sums.push_back(run->AutoLog.Lines()[k].substr(9));
    EXPECT_EQ(sums, firstBought ? Lines{"投票金額 = 5000円"} : Lines{});
    EXPECT_EQ(mail.empty(), !firstBought) << mail;
    // An account that made no call must not be reported as a purchase that failed with code 0.
    EXPECT_EQ(mail.find("投票エラー（コード=0）"), std::string::npos) << mail;
    // The mail step is called in both rounds. An empty text is what keeps it from sending anything
    // in the first one.
    tohyo.SendTohyoMail(race, 11, "05", mail, 1);
    EXPECT_EQ(mails.size(), firstBought ? 1u : 0u);
  }
}

// A failed vote log of a call that bought nothing (no accepted line) is no lost purchase.
TEST_F(AutoTohyoTest, AFailedLogOfACallThatBoughtNothingLosesNoPurchase) {
  std::filesystem::create_directories(home.app());
  // A plain file in the place of the log folder makes every attempt to write the vote log fail.
  // The application folder is created first so that this file has somewhere to go.
  writeFile(home.appFile("TohyoLog"), "a file where the folder should be");
  answerEveryBet("900");
  tohyo.OnWriteIpatTohyoLog = [this](std::size_t call, int account, const Lines& lines, int32_t sequence,
                                     const std::u16string&) { run->WriteIpatTohyoLog(call, account, lines, sequence, true); };
  // The log step does run for both batches, but with no accepted line there is nothing to report
  // as lost, and the account's purchase is not ended by it.
  tohyo.IpatTohyo(race, 1, 7, bucket(60), 60);
  EXPECT_TRUE(run->TohyoLogFailure.empty());
  EXPECT_TRUE(screen("※ 購入を投票ログに記録できませんでした").empty());
}

// The largest central bucket: 2700 lines need 54 calls and use the result table to its last entry.
TEST_F(AutoTohyoTest, TwoThousandSevenHundredLinesMake54Calls) {
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(2700), bought, mail);
  EXPECT_EQ(betCalls().size(), 54u);
  EXPECT_EQ(usedEntries(), 54u);
  EXPECT_EQ(logs.size(), 54u);
  EXPECT_EQ(bought, twrt::Yen{270000});
  EXPECT_EQ(race.Ipat[1].Kingaku, twrt::Yen{270000});
}

// 120 lines would need three calls. A stop code allows only the first: no retry, no wait, no
// further batch and no vote-log step.
TEST_F(AutoTohyoTest, StopCodesEndTheAccountsPurchaseAfterOneAttempt) {
  for (const char* code : {"800", "-899"}) {
    SCOPED_TRACE(code);
    answerEveryBet(code);
    tohyo.IpatTohyo(race, 1, 7, bucket(120), 120);
    EXPECT_EQ(betCalls().size(), 1u);
    EXPECT_TRUE(logs.empty());
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_EQ(errorEntries(std::stoi(code)), 1u);
    EXPECT_EQ(race.Ipat[1].Kingaku, twrt::Yen{0});
  }
  // One line for each of the two codes, as the screen log runs on through the loop.
  EXPECT_EQ(screen("IPAT投票時エラー").size(), 2u);
}

TEST_F(AutoTohyoTest, OtherCodesAreRetriedWithAWaitAfterEachFailure) {
  // One retry gives two attempts per batch, and 60 lines make two batches, hence four calls. Each
  // failure is followed by a wait, also the last one of a batch, which gives four waits of 3 s.
  run->AutoConfig.TohyoRetryCount = 1;
  run->AutoConfig.RetryWaitTime = 3;
  for (const char* code : {"80", "900"}) {
    SCOPED_TRACE(code);
    answerEveryBet(code);
    tohyo.IpatTohyo(race, 1, 7, bucket(60), 60);
    // Two batches, each tried twice; the vote-log step follows each batch and finds nothing bought.
    EXPECT_EQ(betCalls().size(), 4u);
    EXPECT_EQ(waiter.waits, (std::vector<int>{3000, 3000, 3000, 3000}));
    ASSERT_EQ(logs.size(), 2u);
    // The second batch holds the remaining 10 lines, all marked 9.
    EXPECT_EQ(logs[1].kekka, std::u16string(10, u'9'));
    EXPECT_EQ(errorEntries(std::stoi(code)), 4u);
  }
  EXPECT_NE(std::find_if(errors.lines().begin(), errors.lines().end(),
                         [](auto& l) { return l.find("IPAT投票エラー エラーコード=900") != std::string::npos; }),
            errors.lines().end());
}

// An answer of 0 counts as success only if something was bought. With two retries the empty answer
// leads to three calls, three waits and three error entries.
TEST_F(AutoTohyoTest, CodeZeroWithoutAPurchaseIsAFailure) {
  run->AutoConfig.TohyoRetryCount = 2;
  service.script("bet", "Result", "0");
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(10), bought, mail);
  EXPECT_EQ(betCalls().size(), 3u);
  EXPECT_EQ(waiter.waits.size(), 3u);
  EXPECT_EQ(errorEntries(0), 3u);
  // The stored code is 0 as after a good call, so the summary cannot go by the code alone and has
  // to look at the amount as well.
  EXPECT_EQ(run->TohyoKekka[0].Code, 0);
  EXPECT_TRUE(screen("投票結果 …… 投票結果正常").empty());
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 投票エラー（コード=0）"});
  EXPECT_NE(mail.find("投票エラー（コード=0）\r\n購入された買い目がありません"), std::string::npos);
  EXPECT_EQ(bought, twrt::Yen{0});
}

TEST_F(AutoTohyoTest, AGhostPurchaseIsRetriedAndTheSummaryCountsWhatWasReported) {
  service.script("bet", "Ghost", "900").script("bet", "Times", "1");
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(5), bought, mail);
  // The service bought at the first attempt but answered a failure; the retry bought the lines again.
  EXPECT_EQ(betCalls().size(), 2u);
  // Five lines at 100 yen were bought twice, so the service is 1000 yen lower. The run's figures
  // come from the answers, and only the second one reported a purchase, hence 500.
  EXPECT_EQ(service.boughtLines().size(), 10u);
  EXPECT_EQ(service.balance("one"), 1000000 - 1000);
  EXPECT_EQ(waiter.waits, std::vector<int>{3000});
  EXPECT_EQ(bought, twrt::Yen{500});
  EXPECT_EQ(race.Ipat[1].Kingaku, twrt::Yen{500});
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 投票結果正常"});
}

TEST_F(AutoTohyoTest, APartialPurchaseIsNotRetried) {
  Lines lines = bucket(3);
  lines[1] = tansho(1, 0);  // no unit: the service refuses this line alone
  twrt::Yen bought;
  std::string mail;
  buy(1, lines, bought, mail);
  EXPECT_EQ(betCalls().size(), 1u);
  EXPECT_TRUE(waiter.waits.empty());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].kekka, u"010");
  EXPECT_EQ(bought, twrt::Yen{200});
  const std::string text = "一部投票エラー（コード=809）\r\n" + ipatErrorCaption(ipatrc::Partial);
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 一部投票エラー（コード=809）"});
  EXPECT_NE(mail.find(text), std::string::npos);
}

// The answer carries failure code 900 and an amount of 0, yet its lines are marked as bought. The
// marks decide, because a retry could buy the same lines twice.
TEST_F(AutoTohyoTest, AnAnswerThatShowsBoughtLinesIsNotRetried) {
  service.script("bet", "Amount", "0").script("bet", "Result", "900");
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(2), bought, mail);
  EXPECT_EQ(betCalls().size(), 1u);
  EXPECT_TRUE(waiter.waits.empty());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].kekka, u"00");
}

// The first batch of 50 fails on both of its attempts and uses up the two scripted answers. The
// batch of 20 then succeeds on the third call, so every total is 2000 yen and the result is a
// partial error with the earlier code 900.
TEST_F(AutoTohyoTest, EveryTotalCountsABatchThatBuysAfterOneThatFailed) {
  service.script("bet", "Result", "900").script("bet", "Times", "2");
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(70), bought, mail);
  EXPECT_EQ(betCalls().size(), 3u);
  EXPECT_EQ(race.Ipat[1].Kingaku, twrt::Yen{2000});
  EXPECT_EQ(bought, twrt::Yen{2000});
  EXPECT_EQ(run->TohyoRuikei, twrt::Yen{2000});
  EXPECT_EQ(screen("投票金額 = "), Lines{"投票金額 = 2000円"});
  EXPECT_NE(mail.find("一部投票エラー（コード=900）"), std::string::npos);
  EXPECT_NE(mail.find(run->KaimeLineText("投票計", twrt::Yen{2000})), std::string::npos);
}

TEST_F(AutoTohyoTest, TwoAccountsTheSecondBuyingNothing) {
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(30), bought, mail);
  buy(2, bucket(5), bought, mail);
  // The amount is carried over from account 1 and stays at 3000. This is also why account 2, which
  // bought nothing itself, is logged as a partial error: the race already has a purchase.
  EXPECT_EQ(bought, twrt::Yen{3000});
  EXPECT_EQ(run->TohyoRuikei, twrt::Yen{3000});
  const Lines results = screen("投票結果 ");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], "投票結果 …… 一部投票エラー（コード=802）");
  const std::string total = run->KaimeLineText("投票計", twrt::Yen{3000});
  // Both accounts' parts show the race's amount so far.
  EXPECT_NE(mail.find(total), std::string::npos);
  // Two different positions prove that the total occurs at least twice, once in each account's
  // part.
  EXPECT_NE(mail.find(total), mail.rfind(total));
  EXPECT_NE(mail.find("一部投票エラー（コード=802）\r\n" + ipatErrorCaption(802)), std::string::npos);
  // The library's settings file went at each change of account.
  EXPECT_EQ(service.journalLines("settings made").size(), 2u);
  EXPECT_TRUE(service.journalLines("settings replaced").empty());

  tohyo.SendTohyoMail(race, 11, "05", mail, 10);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].kind, 2);
  EXPECT_EQ(mails[0].subject, "東京11R");
  // The footer lists only accounts that bought something, so account 2 is missing. The balance of
  // 997000 yen allows 9970 more purchases.
  const std::string footer = "\r\n" + run->KaimeLineText("投票累計", twrt::Yen{3000}) + "\r\n\r\n投票口座 メイン\r\n" +
                             run->KaimeLineText("残高", twrt::Yen{997000}) + "\r\n購入可能件数9970\r\n";
  EXPECT_EQ(mails[0].body, "東京11R" + GetTrackShortName(10) + "1600m" + mail + footer);
  EXPECT_EQ(mails[0].body.find("サブ"), std::string::npos);
}

TEST_F(AutoTohyoTest, TheMailPartOfAnAccount) {
  // Content 0 is the detailed form, which adds the ticket list. The order is time, result, list,
  // substitute lines, total; two lines of three units make 600 yen.
  run->AutoConfig.MailNaiyoKubun = 0;
  tohyo.DaiyoPairsText = [] { return std::string("代用\r\n"); };
  twrt::Yen bought;
  std::string mail;
  const Lines lines = bucket(2, 3);
  buy(1, lines, bought, mail);
  EXPECT_EQ(mail, "\r\n(15:30)\r\n投票結果正常\r\n" + run->IpatKaimeListText(lines) + "代用\r\n" +
                      run->KaimeLineText("投票計", twrt::Yen{600}) + "\r\n");
  EXPECT_NE(mail.find("○"), std::string::npos);
  // Mails off: the summary adds nothing.
  run->AutoConfig.MailEnabled = false;
  // With mails off the text stays empty, and an empty text is what stops the later mail step from
  // sending.
  std::string none;
  buy(1, lines, bought, none);
  EXPECT_EQ(none, "");
}

// Mail content 簡易 (the default): no ticket list, each part of an account's text on a line of its own.
TEST_F(AutoTohyoTest, TheShortMailPartOfAnAccountLineByLine) {
  // The expected parts below hold only for the short form, so a changed default should stop the
  // test here.
  ASSERT_EQ(run->AutoConfig.MailNaiyoKubun, 1);
  struct Case {
    int account;        // account 2 has no money: it buys nothing
    std::size_t n;      // lines of the bucket, one unit each
    std::string daiyo;  // the substitute lines of the race
    Lines part;
  };
  // The part of account 2 ends after the error caption: with nothing bought there is no total
  // line. Each part starts with a line break, which gives the empty first line and closes the
  // heading line when the mail is put together.
  const std::vector<Case> cases = {
      {1, 15, "", {"", "(15:30)", "投票結果正常", "投票計   (1500)"}},
      {1,
       2,
       "代用 馬連→馬単\r\n代用 ワイド→馬連\r\n",
       {"", "(15:30)", "投票結果正常", "代用 馬連→馬単", "代用 ワイド→馬連", "投票計   (200)"}},
      {2, 5, "", {"", "(15:30)", "投票エラー（コード=802）", ipatErrorCaption(802)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    tohyo.DaiyoPairsText = [&c] { return c.daiyo; };
    // The amount starts at zero for each case; carried over, it would add the earlier purchases to
    // the total line.
    twrt::Yen bought;
    std::string mail;
    buy(c.account, bucket(c.n), bought, mail);
    EXPECT_EQ(splitFileLines(mail), c.part);
    EXPECT_TRUE(mail.ends_with("\r\n"));
  }
}

// The purchase mail of a race as it is sent in the short form.
TEST_F(AutoTohyoTest, TheShortPurchaseMailLineByLine) {
  tohyo.DaiyoPairsText = [] { return std::string("代用 馬連→馬単\r\n"); };
  twrt::Yen bought;
  std::string mail;
  buy(1, bucket(15), bought, mail);
  tohyo.SendTohyoMail(race, 11, "05", mail, 10);
  ASSERT_EQ(mails.size(), 1u);
  // Fifteen lines cost 1500 yen, which leaves 998500 and 9985 possible purchases. The text starts
  // with a line break, so the time stands directly under the race heading.
  EXPECT_EQ(splitFileLines(mails[0].body),
            (Lines{"東京11R" + GetTrackShortName(10) + "1600m", "(15:30)", "投票結果正常", "代用 馬連→馬単",
                   "投票計   (1500)", "", "投票累計 (1500)", "", "投票口座 メイン", "残高     (998500)",
                   "購入可能件数9985"}));
}

// A ticket list that cannot be made still ends its line in the detailed form.
TEST_F(AutoTohyoTest, TheDetailedMailPartAfterAListThatCannotBeMade) {
  run->AutoConfig.MailNaiyoKubun = 0;
  tohyo.DaiyoPairsText = [] { return std::string("代用 馬連→馬単\r\n"); };
  std::string mail;
  // The text is built directly, without a purchase, so the 600 yen are simply the amount passed
  // in. The line is too short to be read as a ticket, and a fixed notice takes the place of the
  // list.
  tohyo.AddTohyoMailText(twrt::Yen{600}, Lines{"0短い"}, "05", mail, "投票結果正常");
  EXPECT_EQ(splitFileLines(mail), (Lines{"", "(15:30)", "投票結果正常", "（買い目リストを作成できない）",
                                         "代用 馬連→馬単", "投票計   (600)"}));
}

TEST_F(AutoTohyoTest, NoMailWithoutAText) {
  // A text of only blanks and line breaks counts as empty. The step then returns before it writes
  // its own screen line.
  tohyo.SendTohyoMail(race, 11, "05", " \r\n  ", 10);
  tohyo.SendTohyoMail(race, 11, "05", "", 10);
  EXPECT_TRUE(mails.empty());
  EXPECT_TRUE(screen("メール本文設定").empty());
}

TEST_F(AutoTohyoTest, TestModeBuysAndMailsNothing) {
  run->TestMode = true;
  tohyo.IpatTohyo(race, 1, 7, bucket(10), 10);
  // The empty journal shows that the library is not called at all, which is stronger than a
  // refused purchase.
  EXPECT_EQ(service.journal(), "");
  EXPECT_TRUE(logs.empty());
  tohyo.SendTohyoMail(race, 11, "05", "\r\n(15:30)\r\n投票結果正常\r\n", 10);
  EXPECT_TRUE(mails.empty());
  // Test mode is switched off again so that the simulation mode alone accounts for the second
  // result.
  run->TestMode = false;
  run->RunMode = AutoRunMode::Simulation;
  tohyo.IpatTohyo(race, 1, 7, bucket(10), 10);
  EXPECT_EQ(service.journal(), "");
}

// Nothing has been bought in this run, so the running total is zero and the body is just heading
// and text. The race number is written with two digits in both subject and heading.
TEST_F(AutoTohyoTest, AMailWithoutARunningTotalHasNoFooter) {
  tohyo.SendTohyoMail(race, 3, "06", "\r\nX", 23);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "中山03R");
  EXPECT_EQ(mails[0].body, "中山03R" + GetTrackShortName(23) + "1600m\r\nX");
  EXPECT_EQ(screen("メール本文設定").size(), 1u);
}

TEST_F(AutoTohyoTest, AFailingMailSenderBecomesAnErrorEntry) {
  // An exception from the sender must not leave SendTohyoMail, since the purchase is already made.
  // It is caught and entered in the error log under code -999 with the exception's text.
  run->OnSendMail = [](int, const std::string&, const std::string&) { throw std::runtime_error("送信失敗"); };
  tohyo.SendTohyoMail(race, 11, "05", "\r\nX", 10);
  const std::string entry =
      TErrorLog::ErrorText(-999, "自動運転 - メール本文設定～メール送信処理呼び出し", "送信失敗", "");
  EXPECT_NE(std::find_if(errors.lines().begin(), errors.lines().end(),
                         [&](auto& l) { return l.find(entry) != std::string::npos; }),
            errors.lines().end());
}

TEST_F(AutoTohyoTest, AccountLinesOfALocalRace) {
  // Both kinds of account are filled, so the track code alone decides which one is shown: 44 gives
  // the Rakuten account, 05 the IPAT account. The values are amount, balance and number of
  // possible purchases.
  race.Rakuten[2] = {twrt::Yen{1200}, twrt::Yen{5000}, 50};
  race.Ipat[1] = {twrt::Yen{100}, twrt::Yen{1}, 1};
  EXPECT_EQ(tohyo.ZandakaText(race, "44"),
            "\r\n投票口座 楽天銀行\r\n" + run->KaimeLineText("残高", twrt::Yen{5000}) + "\r\n購入可能件数50\r\n");
  EXPECT_EQ(tohyo.ZandakaText(race, "05"),
            "\r\n\r\n投票口座 メイン\r\n" + run->KaimeLineText("残高", twrt::Yen{1}) + "\r\n購入可能件数1\r\n");
}

TEST_F(AutoTohyoTest, LocalCaptionsComeFromTheLocalService) {
  // The same step words both services' results and picks the caption by track code. A last amount
  // of 0 gives a full error; 100 yen there turns an error into a partial one. Without a code and
  // with an amount the result is normal.
  EXPECT_EQ(tohyo.LogTohyoKekka(-15803, twrt::Yen{0}, "44", twrt::Yen{0}),
            "投票エラー（コード=-15803）\r\n" + TAutoTohyo::RakutenErrorText(-15803));
  EXPECT_EQ(tohyo.LogTohyoKekka(802, twrt::Yen{0}, "05", twrt::Yen{100}),
            "一部投票エラー（コード=802）\r\n" + ipatErrorCaption(802));
  EXPECT_EQ(tohyo.LogTohyoKekka(std::nullopt, twrt::Yen{100}, "05", twrt::Yen{100}), "投票結果正常");
}

TEST_F(AutoTohyoTest, StopCodesByTheirFifthDigit) {
  // The table agrees with setting the code right-aligned in seven columns and comparing its fifth
  // character with 8. So 800, -899 and 1800 stop, while 80 and 8000 have their 8 one place to the
  // right or left. In 12345878, which is longer than seven columns, the fifth character is 5, so
  // it does not stop although its hundreds digit is 8.
  struct Case {
    int32_t code;
    bool stop;
  } cases[] = {{800, true},       {-899, true},
               {1800, true},      {80, false},
               {900, false},      {0, false},
               {8000, false},     {-2147483647 - 1, false},
               {12345878, false}, {ipatrc::WrongCodes, true}};
  for (const auto& c : cases) EXPECT_EQ(TAutoTohyo::IsStopCode(c.code), c.stop) << c.code;
}

// Empty codes are not checked beforehand: the first batch goes out and the library answers
// WrongCodes. As that is a stop code, the second batch of the 60 lines is not sent.
TEST_F(AutoTohyoTest, MissingCodesAreSentAndRefused) {
  config.IpatCode[0] = TIpatCode{"壊れた口座", "", "", "", "", false};
  tohyo.IpatTohyo(race, 1, 7, bucket(60), 60);
  EXPECT_EQ(betCalls().size(), 1u);
  EXPECT_EQ(run->TohyoKekka[0].Code, ipatrc::WrongCodes);
  EXPECT_TRUE(logs.empty());
}

// A fault inside the library is not turned into a result code or retried; it leaves IpatTohyo as
// an exception for the caller to handle. An account number outside the range also throws.
TEST_F(AutoTohyoTest, ALibraryFaultPassesToTheTask) {
  service.script("bet", "Fault", "access violation");
  EXPECT_THROW(tohyo.IpatTohyo(race, 1, 7, bucket(1), 1), IpatLibraryFault);
  EXPECT_THROW(tohyo.IpatTohyo(race, 6, 7, bucket(1), 1), std::out_of_range);
}

TEST_F(AutoTohyoTest, InstantDeposit) {
  // The last figure is the amount that one instant deposit moves, so the balance goes from 1000 to
  // 21000.
  service.account("one", ipatTestCodes(1), 1000, 20000);
  int shown = 0;
  // The dialog closes with OK but leaves no account in use: no call.
  tohyo.ShowIpatNinshoCode = [&] { return ++shown, true; };
  EXPECT_EQ(tohyo.IpatSokuPatNyukin(), -900);
  tohyo.ShowIpatNinshoCode = [&] { return ++shown, false; };
  EXPECT_EQ(tohyo.IpatSokuPatNyukin(), -900);
  EXPECT_TRUE(service.journalLines("deposit(").empty());
  // This dialog does what a user's choice does: it puts the account number and its four codes into
  // the selected fields, and the deposit then uses them.
  tohyo.ShowIpatNinshoCode = [&] {
    ++shown;
    const IpatCodes c = ipatTestCodes(1);
    config.SelIpatNo = 1;
    config.SelInetID = c.inetId;
    config.SelKanyushaNo = c.kanyushaNo;
    config.SelAnshoNo = c.anshoNo;
    config.SelParsNo = c.parsNo;
    return true;
  };
  EXPECT_EQ(tohyo.IpatSokuPatNyukin(), 0);
  EXPECT_EQ(service.balance("one"), 21000);
  EXPECT_EQ(shown, 3);
  // An account in use: no dialog.
  EXPECT_EQ(tohyo.IpatSokuPatNyukin(), 0);
  // The selection stays in the configuration, so the second deposit goes through without asking
  // again.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(config.AppliedInetID, ipatTestCodes(1).inetId);
}
