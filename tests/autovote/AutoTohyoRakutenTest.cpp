// Purchases through the local-racing service (the local link's stand-in over a link folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTohyo.h"
#include "autovote/ClassRakutenBetting.h"
#include "autovote/UnitKonyuKiroku.h"
#include "datalink/ClassNVBetting.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/FileDataLink.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/FullDisk.h"
#include "support/LinkFolderBuilder.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"
#include "AutoTohyoFixture.h"

using namespace twrt;
using namespace twrt::test;
using Lines = std::vector<std::string>;

namespace {

// 浦和 11R on 2 March.
const std::string kUrawa11 = "03024411";

// Line k of a test bucket: 単勝 of horse k % 16 + 1 at `units` units.
std::string tansho(std::size_t k, int units = 1) {
  return narVoteLine(kUrawa11, NarKakeshiki::Tansho, '0', {static_cast<int>(k % 16) + 1}, {}, {}, units);
}

// A bucket of `n` lines as the per-race task leaves it: the lines first, then empty ones.
Lines bucket(std::size_t n, int units = 1) {
  // 44 is the racecourse and has to agree with the one inside kUrawa11, as buy() passes the same
  // code to the summary.
  return tohyoBucket(44, n, [&](std::size_t k) { return tansho(k, units); });
}

// One call of the vote-log hook. call counts the batches from 0. kekka has one mark per line, 0
// for a bought line and another such as 9 for one that was not, and is empty when the login failed
// and no vote was made.
struct LogCall {
  std::size_t call;
  int account;
  std::u16string kekka;
};

// The codes differ for every n, so a login made with the wrong account's codes shows up in the
// comparison.
TRakutenCode codesOf(int n) {
  const std::string s = std::to_string(n);
  return TRakutenCode{"口座" + s, "raku" + s, "pass" + s, "code" + s, true};
}

// The members build on each other from top to bottom: the link folder serves the data link,
// TNVBetting uses that link, and betting wraps TNVBetting. Destruction runs the other way, so the
// order must be kept.
struct AutoTohyoRakutenTest : ::testing::Test {
  TempHome home;
  TempDir dir;
  FakeClock clock{at(2024, 3, 2, 15, 30, 0)};
  FakeWaiter waiter{&clock};
  TErrorLog errors{false};
  TConfig config;
  LinkFolderBuilder link{dir.file("nvlink")};
  FileDataLink nv{LinkKind::NVLink, link.folder()};
  TNVBetting nvBetting{&nv, config};
  TRakutenLinkBetting betting{nvBetting};
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();
  TAutoTohyo& tohyo = run->Tohyo;
  _RaceTohyoWork race;
  std::vector<LogCall> logs;

  AutoTohyoRakutenTest() {
    ErrorLog = &errors;
    Config = &config;
    for (int n = 1; n <= 3; ++n) {
      config.RakutenCode[static_cast<std::size_t>(n) - 1] = codesOf(n);
      const TRakutenCode c = codesOf(n);
      // The link knows each account by its codes and starts it at 1,000,000 yen, the figure the
      // balance checks count down from.
      link.account("acct" + std::to_string(n), c.ID, c.Password, c.Code3, 1000000);
    }
    select(1);
    run->RunDate = Date{2024, 3, 2};
    run->SetDayFolder(run->RunDate);
    run->StartTime = 150000;
    run->RunMode = AutoRunMode::Live;
    run->AutoConfig.MailEnabled = true;
    // One retry means two attempts for a batch. The wait of 3 arrives at the waiter as 3000.
    run->AutoConfig.TohyoRetryCount = 1;
    run->AutoConfig.RetryWaitTime = 3;
    tohyo.RakutenBetting = &betting;
    // The calls are watched and go on to the real vote log.
    tohyo.OnWriteRakutenTohyoLog = [this](std::size_t call, int account, const Lines& lines, int32_t sequence,
                                          const std::u16string& kekka) {
      // Noted before the real log is written, so the call is seen even if the writing throws.
      logs.push_back({call, account, kekka});
      run->WriteRakutenTohyoLog(call, account, lines, sequence, true);
    };
  }
  ~AutoTohyoRakutenTest() override {
    // Both globals point at members of this fixture and would dangle once it is gone.
    Config = nullptr;
    ErrorLog = nullptr;
  }

  // The local account in use.
  void select(int n) {
    config.SelRakutenNo = static_cast<uint8_t>(n);
    // 0 selects no account and leaves all the codes blank, which the link answers with -12005.
    const TRakutenCode c = n ? codesOf(n) : TRakutenCode{};
    config.SelRakutenID = c.ID;
    config.SelRakutenPassword = c.Password;
    config.SelRakutenCode3 = c.Code3;
  }
  // Follows the per-race task: purchase through account 1 with sequence number 7, then the
  // summary. raceBought is added to and not reset, so several calls with one variable give the sum
  // of all.
  void buy(const Lines& lines, twrt::Yen& raceBought, std::string& mailText) {
    // The bucket ends in empty lines, and the purchase is told the number of filled ones.
    const auto count =
        static_cast<int32_t>(std::count_if(lines.begin(), lines.end(), [](auto& l) { return !l.empty(); }));
    tohyo.RakutenTohyo(race, 1, 7, lines, count);
    tohyo.ShukeiTohyoKekka(raceBought, lines, "44", mailText);
  }
  // Every call of `call` answers `code`; the journal, the vote logs and the waits start afresh.
  void answerEvery(const std::string& call, const std::string& code) {
    link.script(call, "Result", code);
    restart();
  }
  void restart() {
    // The journal goes, but the balances and the open login stay, so a test can go on from the
    // state it reached.
    std::filesystem::remove(link.file("journal.log"));
    logs.clear();
    waiter.waits.clear();
  }
  // The link's calls in order, without time stamps or the parent-window calls.
  Lines calls(const std::string& head = "") const {
    Lines out;
    std::istringstream in(link.journal());
    std::string line;
    while (std::getline(in, line)) {
      // Skips the date and time in front of the call by cutting after the second space.
      const std::size_t p = line.find(' ', line.find(' ') + 1);
      const std::string call = line.substr(p + 1);
      if (call.rfind("parentWindow(", 0) == 0 || call.rfind(head, 0) != 0) continue;
      out.push_back(call);
    }
    return out;
  }
  Lines screen(const std::string& head) const { return screenLines(*run, head); }
  std::size_t errorEntries(int code, const std::string& process) const {
    return errorEntryCount(errors, code, process);
  }
  void expectLoggedIn(int n) const {
    const TRakutenCode c = codesOf(n);
    EXPECT_EQ(config.RakutenLoggedIn, 1);
    EXPECT_EQ(config.LoggedInRakutenID, c.ID);
    EXPECT_EQ(config.LoggedInRakutenPassword, c.Password);
    EXPECT_EQ(config.LoggedInRakutenCode3, c.Code3);
  }
  // The rows of the local vote logs, each split at its commas.
  std::vector<Lines> voteLogRows() const {
    std::vector<Lines> rows;
    const std::filesystem::path folder = home.appFile("TohyoLog");
    // The folder does not exist until a first row is logged, and iterating over it would throw.
    if (!std::filesystem::exists(folder)) return rows;
    for (const auto& f : std::filesystem::directory_iterator(folder)) {
      if (f.path().filename().string().rfind("nar", 0) != 0) continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        // The rows end in CR LF and getline removes just the LF; a CR left behind would spoil the
        // last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ',')) fields.push_back(field);
        rows.push_back(fields);
      }
    }
    return rows;
  }
};

const std::string kVote50 = "vote(lines=50,mode=1)";

}  // namespace

// The code is read by its digits without the sign, padded to five: the first two are the stage and
// the next three the reason. -15805 is stage 15, reason 805; -5 becomes 00005, so it has no stage
// text and reason 005. The lowest int32_t, 2147483648 without its sign, reads as stage 21 and
// reason 474; negating it as a 32-bit number would overflow.
TEST(RakutenErrorText, StageAndReason) {
  struct Case {
    int32_t code;
    std::string text;
  } cases[] = {
      {-15805, "処理：投票\r\n理由：締切または取消により、投票は受け付けられませんでした"},
      {-17898, "処理：投票結果\r\n理由：応答がありません(取消馬指定ありまたはパラメタ不正)"},
      {-12003, "処理：ログイン\r\n理由：アクセスに失敗しました"},
      {-5, "\r\n理由：ログインまたはログアウトに失敗"},
      {-99123, "不明(99)\r\n理由：不明(123)"},
      {0, ""},
      {34999, "処理：入金結果\r\n理由：予期せぬエラーが発生しました"},
      {-1000, "処理：認証コードチェック\r\n結果コード：正常"},
      {-7050, "不明(07)\r\n理由：不明(050)"},
      {-2147483647 - 1, "不明(21)\r\n理由：不明(474)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TAutoTohyo::RakutenErrorText(c.code), c.text) << c.code;
}

// The padded third digit decides: -800 is 00800 and counts, while 100800 has a 0 there and does
// not. -17898 is the one 800s code here that does not stop a purchase; the positive 17898 still
// does.
TEST(RakutenErrorText, StopCodesByTheThirdDigit) {
  struct Case {
    int32_t code;
    bool eightHundreds, stop;
  } cases[] = {{-15805, true, true},   {-17898, true, false}, {17898, true, true},     {-12003, false, false},
               {-800, true, true},     {-99123, false, false}, {0, false, false},      {100800, false, false},
               {-15799, false, false}, {-2147483647 - 1, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(TAutoTohyo::IsRakuten800Code(c.code), c.eightHundreds) << c.code;
    EXPECT_EQ(TAutoTohyo::IsRakutenStopCode(c.code), c.stop) << c.code;
  }
}

TEST_F(AutoTohyoRakutenTest, ThreeThousandLinesMakeSixtyCalls) {
  twrt::Yen bought;
  std::string mail;
  buy(bucket(3000), bought, mail);
  EXPECT_EQ(calls("vote(").size(), 60u);
  // Fifty lines of 100 yen make 5,000 a call, and 60 calls make 300,000.
  EXPECT_EQ(calls("vote(").back(), kVote50 + " = 0 amount=5000");
  EXPECT_EQ(run->TohyoKekka.size(), 60u);
  EXPECT_EQ(logs.size(), 60u);
  EXPECT_EQ(link.balance("acct1"), 1000000 - 300000);
  EXPECT_EQ(bought, twrt::Yen{300000});
  EXPECT_EQ(run->TohyoRuikei, twrt::Yen{300000});
  EXPECT_EQ(race.Rakuten[1].Kingaku, twrt::Yen{300000});
  EXPECT_EQ(race.Rakuten[1].Zandaka, twrt::Yen{700000});
  // The remaining 700,000 yen buy 7,000 units of 100 yen.
  EXPECT_EQ(race.Rakuten[1].KonyuKanoSu, 7000);
  EXPECT_EQ(voteLogRows().size(), 3000u);
  EXPECT_EQ(screen("使用投票口座 = "), Lines{"使用投票口座 = 楽天銀行  買い目の数 = 3000"});
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 投票結果正常"});
  EXPECT_EQ(screen("投票金額 = "), Lines{"投票金額 = 300000円"});
  EXPECT_TRUE(waiter.waits.empty());
  expectLoggedIn(1);
  // The purchase ends without a logout: every later batch met the open login.
  EXPECT_EQ(calls("login() = -202").size(), 59u);
  EXPECT_EQ(calls().back(), kVote50 + " = 0 amount=5000");
}

TEST_F(AutoTohyoRakutenTest, FiftyOneLinesGoInCallsOf50And1) {
  twrt::Yen bought;
  std::string mail;
  buy(bucket(51, 2), bought, mail);
  // At 2 units a line costs 200 yen, so the calls cost 10,000 and 200.
  EXPECT_EQ(calls("vote("), (Lines{kVote50 + " = 0 amount=10000", "vote(lines=1,mode=1) = 0 amount=200"}));
  EXPECT_EQ(link.balance("acct1"), 1000000 - 10200);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].call, 1u);
  // The marks belong to the batch, so the call with one line has a single mark.
  EXPECT_EQ(logs[1].kekka, u"0");
  EXPECT_EQ(run->TohyoKekka[1].Kekka, u"0");
  EXPECT_EQ(voteLogRows().size(), 51u);
  EXPECT_EQ(race.Rakuten[1].Kingaku, twrt::Yen{10200});
  EXPECT_EQ(bought, twrt::Yen{10200});
}

TEST_F(AutoTohyoRakutenTest, AReasonOfThe800sEndsThePurchaseWithTheLoginKeptOpen) {
  answerEvery("vote", "-15805");
  twrt::Yen bought;
  std::string mail;
  buy(bucket(120), bought, mail);
  // The 120 lines would fill three batches, but the first answer ends the purchase: no retry and
  // no further batch.
  EXPECT_EQ(calls(), (Lines{"login() = 0", kVote50 + " = -15805"}));
  EXPECT_TRUE(waiter.waits.empty());
  // The refused batch does not reach the vote-log hook either.
  EXPECT_TRUE(logs.empty());
  expectLoggedIn(1);
  EXPECT_EQ(errorEntries(-15805, "自動運転 - 楽天投票"), 1u);
  EXPECT_EQ(screen("楽天投票時エラー").size(), 1u);
  EXPECT_NE(std::find_if(errors.lines().begin(), errors.lines().end(),
                         [](auto& l) { return l.find("楽天投票エラー エラーコード=-15805") != std::string::npos; }),
            errors.lines().end());
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 投票エラー（コード=-15805）"});
  EXPECT_NE(mail.find("投票エラー（コード=-15805）\r\n" + TAutoTohyo::RakutenErrorText(-15805)), std::string::npos);
  EXPECT_EQ(bought, twrt::Yen{0});
  EXPECT_EQ(link.balance("acct1"), 1000000);
}

TEST_F(AutoTohyoRakutenTest, NoResponseIsRetriedDespiteItsReason) {
  answerEvery("vote", "-17898");
  tohyo.RakutenTohyo(race, 1, 7, bucket(10), 10);
  // The login was kept open after the first vote, so the second attempt meets it with -202 and has
  // to log out and in again before it votes.
  EXPECT_EQ(calls(), (Lines{"login() = 0", "vote(lines=10,mode=1) = -17898", "login() = -202", "logout() = 0",
                            "login() = 0", "vote(lines=10,mode=1) = -17898"}));
  // The wait follows every failed attempt, the last one too, so two attempts make two waits.
  EXPECT_EQ(waiter.waits, (std::vector<int>{3000, 3000}));
  ASSERT_EQ(logs.size(), 1u);
  // The hook is called once, after the last attempt, with a 9 for each of the ten lines; none is
  // bought, so no row is written.
  EXPECT_EQ(logs[0].kekka, std::u16string(10, u'9'));
  EXPECT_TRUE(voteLogRows().empty());
  expectLoggedIn(1);
  EXPECT_EQ(errorEntries(-17898, "自動運転 - 楽天投票"), 2u);
}

TEST_F(AutoTohyoRakutenTest, OtherVoteFailuresAreRetriedAndCloseTheLogin) {
  answerEvery("vote", "-12003");
  twrt::Yen bought;
  std::string mail;
  buy(bucket(60), bought, mail);
  // Two batches, each tried twice, each failure logging out.
  const Lines got = calls();
  // Two batches x two attempts x three calls (login, vote, logout) are 12. The first six belong to
  // the batch of 50.
  ASSERT_EQ(got.size(), 12u);
  for (std::size_t k = 0; k < got.size(); k += 3) {
    EXPECT_EQ(got[k], "login() = 0");
    EXPECT_EQ(got[k + 1], (k < 6 ? kVote50 : std::string("vote(lines=10,mode=1)")) + " = -12003");
    EXPECT_EQ(got[k + 2], "logout() = 0");
  }
  EXPECT_EQ(waiter.waits, (std::vector<int>{3000, 3000, 3000, 3000}));
  EXPECT_EQ(logs.size(), 2u);
  EXPECT_EQ(config.RakutenLoggedIn, 0);
  EXPECT_NE(mail.find("投票エラー（コード=-12003）\r\n処理：ログイン\r\n理由：アクセスに失敗しました"),
            std::string::npos);
}

TEST_F(AutoTohyoRakutenTest, AFailedLoginIsRetriedWithoutTouchingTheBookkeeping) {
  for (uint8_t open : {0, 1}) {
    SCOPED_TRACE(int(open));
    // Both starting states are tried: a failed login must neither mark a closed login as open nor
    // forget an open one.
    config.RakutenLoggedIn = open;
    config.LoggedInRakutenID = open ? codesOf(1).ID : "";
    config.LoggedInRakutenPassword = open ? codesOf(1).Password : "";
    config.LoggedInRakutenCode3 = open ? codesOf(1).Code3 : "";
    answerEvery("login", "-12003");
    tohyo.RakutenTohyo(race, 1, 7, bucket(10), 10);
    EXPECT_EQ(calls(), (Lines{"login() = -12003", "login() = -12003"}));
    EXPECT_EQ(waiter.waits, (std::vector<int>{3000, 3000}));
    EXPECT_EQ(config.RakutenLoggedIn, open);
    EXPECT_EQ(config.LoggedInRakutenID, open ? codesOf(1).ID : "");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].kekka.empty());
    // The result keeps the login's code although no vote was made, so the summary can name the
    // reason.
    EXPECT_EQ(run->TohyoKekka[0].Code, -12003);
  }
  // Two attempts in each of the two rounds.
  EXPECT_EQ(errorEntries(-12003, "自動運転 - 楽天ログイン"), 4u);
  EXPECT_EQ(screen("楽天ログイン時エラー").size(), 4u);
  EXPECT_TRUE(screen("楽天投票時エラー").empty());
}

TEST_F(AutoTohyoRakutenTest, ALoginFailingOnEveryAttemptSkipsOnlyItsBatch) {
  // The first two logins fail, which uses up both attempts of the first batch; the third login
  // belongs to the second batch.
  link.script("login", "Result", "-12005").script("login", "Times", "2");
  twrt::Yen bought;
  std::string mail;
  buy(bucket(60), bought, mail);
  EXPECT_EQ(calls("vote("), Lines{"vote(lines=10,mode=1) = 0 amount=1000"});
  EXPECT_EQ(calls("login("), (Lines{"login() = -12005", "login() = -12005", "login() = 0"}));
  EXPECT_FALSE(run->TohyoKekka[0].Called);
  EXPECT_EQ(run->TohyoKekka[0].Code, -12005);
  // The 50 lines of the first batch are lost and the other 10 cost 1,000 yen. Since something was
  // bought, the summary speaks of a partial error.
  EXPECT_EQ(bought, twrt::Yen{1000});
  EXPECT_EQ(race.Rakuten[1].Kingaku, twrt::Yen{1000});
  EXPECT_EQ(screen("投票結果 "), Lines{"投票結果 …… 一部投票エラー（コード=-12005）"});
  EXPECT_NE(mail.find("一部投票エラー（コード=-12005）\r\n処理：ログイン\r\n理由：ログインまたはログアウトに失敗"),
            std::string::npos);
}

TEST_F(AutoTohyoRakutenTest, NoAccountInUseBuysNothing) {
  select(0);
  tohyo.RakutenTohyo(race, 1, 7, bucket(60), 60);
  // Two batches with two attempts each try the login four times and never get as far as a vote.
  EXPECT_EQ(calls(), Lines(4, "login() = -12005"));
  EXPECT_EQ(link.balance("acct1"), 1000000);
  EXPECT_EQ(race.Rakuten[1].Kingaku, twrt::Yen{0});
  EXPECT_EQ(config.RakutenLoggedIn, 0);
}

TEST_F(AutoTohyoRakutenTest, ChangedCodesLogOutBeforeTheLogin) {
  twrt::Yen bought;
  std::string mail;
  buy(bucket(1), bought, mail);
  expectLoggedIn(1);
  // The same account again: the open login is met once with -202.
  restart();
  buy(bucket(1), bought, mail);
  // -202 means a login is already open. It is closed and opened again, so the vote runs under a
  // login made with the current codes.
  EXPECT_EQ(calls(), (Lines{"login() = -202", "logout() = 0", "login() = 0", "vote(lines=1,mode=1) = 0 amount=100"}));
  // Another account in use: a logout first, then its login.
  select(2);
  restart();
  buy(bucket(1), bought, mail);
  // The remembered codes differ from those in use, so the logout comes first and no login attempt
  // is spent on finding the open one.
  EXPECT_EQ(calls(), (Lines{"logout() = 0", "login() = 0", "vote(lines=1,mode=1) = 0 amount=100"}));
  expectLoggedIn(2);
  EXPECT_EQ(link.balance("acct1"), 1000000 - 200);
  EXPECT_EQ(link.balance("acct2"), 1000000 - 100);
  // Three purchases of 100 yen each, as bought carries on from call to call.
  EXPECT_EQ(bought, twrt::Yen{300});
}

TEST_F(AutoTohyoRakutenTest, TheAccountInUseBuysUnderAccountNumberOne) {
  // Account number 1 in the call is where the results are booked. The codes that pay are those
  // selected in Config, here the third set.
  select(3);
  tohyo.RakutenTohyo(race, 1, 7, bucket(5), 5);
  EXPECT_EQ(link.balance("acct3"), 1000000 - 500);
  EXPECT_EQ(link.balance("acct1"), 1000000);
  expectLoggedIn(3);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].account, 1);
  const std::vector<Lines> rows = voteLogRows();
  ASSERT_EQ(rows.size(), 5u);
  for (const Lines& row : rows) {
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[14], "1");
    // The marker carries the run's start time 150000 and sequence number 7, which ties a row to
    // its purchase.
    EXPECT_EQ(row[0], "XRAKULOG001_150000_007");
  }
  EXPECT_EQ(race.Rakuten[1].Kingaku, twrt::Yen{500});
}

TEST_F(AutoTohyoRakutenTest, APartialPurchaseIsNotRetried) {
  // The middle line of three is refused, the other two cost 200 yen. Trying the batch again would
  // buy those two twice, so the answer is final.
  link.script("vote", "Marks", "010");
  twrt::Yen bought;
  std::string mail;
  buy(bucket(3), bought, mail);
  EXPECT_EQ(calls("vote("), Lines{"vote(lines=3,mode=1) = -15804 amount=200"});
  EXPECT_TRUE(waiter.waits.empty());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].kekka, u"010");
  EXPECT_EQ(voteLogRows().size(), 2u);
  expectLoggedIn(1);
  EXPECT_EQ(bought, twrt::Yen{200});
  EXPECT_NE(mail.find("一部投票エラー（コード=-15804）\r\n処理：投票\r\n理由：一部投票申込が受け付けられませんでした"),
            std::string::npos);
}

TEST_F(AutoTohyoRakutenTest, ALinkFaultKeepsWhatEarlierCallsBought) {
  // The first vote goes through and the second raises. What the first bought is booked and logged
  // before the next call, so the exception takes nothing of it away.
  link.script("vote", "Fault", "automation error").script("vote", "After", "1");
  EXPECT_THROW(tohyo.RakutenTohyo(race, 1, 7, bucket(60), 60), DataLinkFault);
  EXPECT_EQ(race.Rakuten[1].Kingaku, twrt::Yen{5000});
  EXPECT_EQ(logs.size(), 1u);
  EXPECT_EQ(voteLogRows().size(), 50u);
  // There is no account number 6 to book to, and the call raises std::out_of_range.
  EXPECT_THROW(tohyo.RakutenTohyo(race, 6, 7, bucket(1), 1), std::out_of_range);
}

TEST_F(AutoTohyoRakutenTest, WithoutTheLocalWindowThePurchaseRaises) {
  tohyo.RakutenBetting = nullptr;
  EXPECT_THROW(tohyo.RakutenTohyo(race, 1, 7, bucket(1), 1), DataLinkUnavailable);
  // An empty journal shows that the link was not called at all, not even for a login.
  EXPECT_EQ(link.journal(), "");
}

// A purchase that raises before its first call leaves an empty result list: its summary adds nothing of the
// purchase before it.
TEST_F(AutoTohyoRakutenTest, ARaiseBeforeTheFirstCallSumsNothingOfTheAccountBefore) {
  twrt::Yen bought;
  std::string mail;
  buy(bucket(18), bought, mail);
  ASSERT_EQ(bought, twrt::Yen{1800});
  ASSERT_EQ(run->TohyoRuikei, twrt::Yen{1800});
  tohyo.RakutenBetting = nullptr;
  // Marks the end of the first purchase's log lines, so the check below looks at the second one's
  // alone.
  const std::size_t from = run->AutoLog.Lines().size();
  EXPECT_THROW(tohyo.RakutenTohyo(race, 2, 7, bucket(3), 3), DataLinkUnavailable);
  // The list still held the first purchase's result, so it has to be emptied before the raise.
  // Otherwise the summary would count its 1,800 yen again and both totals would become 3,600.
  EXPECT_TRUE(run->TohyoKekka.empty());
  tohyo.ShukeiTohyoKekka(bought, bucket(3), "44", mail);
  EXPECT_EQ(bought, twrt::Yen{1800});
  EXPECT_EQ(run->TohyoRuikei, twrt::Yen{1800});
  const Lines after(run->AutoLog.Lines().begin() + static_cast<long>(from), run->AutoLog.Lines().end());
  ASSERT_FALSE(after.empty());
  for (const std::string& l : after) EXPECT_EQ(l.find("投票結果正常"), std::string::npos) << l;
  EXPECT_NE(after.back().find("投票金額 = 0円"), std::string::npos) << after.back();
}

TEST_F(AutoTohyoRakutenTest, OnlyALiveRunWithTestModeOffBuys) {
  run->TestMode = true;
  tohyo.RakutenTohyo(race, 1, 7, bucket(10), 10);
  // Switched off again so that the run mode alone holds back the second purchase.
  run->TestMode = false;
  run->RunMode = AutoRunMode::Simulation;
  tohyo.RakutenTohyo(race, 1, 7, bucket(10), 10);
  EXPECT_EQ(link.journal(), "");
  EXPECT_TRUE(logs.empty());
}

namespace {

// Answers every vote with one scripted answer.
struct ScriptedBetting : TRakutenBetting {
  int32_t code = 0, amount = 0;
  std::string kekka;
  int logins = 0, bets = 0, logouts = 0;
  // The comma operator counts the call and returns 0, so every login succeeds.
  int32_t RakutenLogin(const std::string&, const std::string&) override { return ++logins, 0; }
  int32_t RakutenBet(const std::string&, const std::string&, int32_t& a, int32_t& p, int32_t& b,
                     std::string& k) override {
    ++bets;
    a = amount;
    // Fixed values for the number that can be bought and the balance; the retry tests do not look
    // at them.
    p = 7;
    b = 700;
    k = kekka;
    return code;
  }
  int32_t RakutenLogout() override { return ++logouts, 0; }
};

}  // namespace

TEST_F(AutoTohyoRakutenTest, AnAnswerThatShowsBoughtLinesIsNotRetried) {
  ScriptedBetting scripted;
  tohyo.RakutenBetting = &scripted;
  for (int32_t code : {-17898, -15900, -15805}) {
    SCOPED_TRACE(code);
    // Assigning a fresh object clears the counters but keeps the address, so the pointer in tohyo
    // stays valid.
    scripted = ScriptedBetting{};
    scripted.code = code;
    // The first line is bought and the second is not. The mark alone must stop the retry, since
    // the amount is 0 and -17898 would otherwise be tried again.
    scripted.kekka = "09";
    restart();
    tohyo.RakutenTohyo(race, 1, 7, bucket(2), 2);
    EXPECT_EQ(scripted.bets, 1);
    EXPECT_TRUE(waiter.waits.empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].kekka, u"09");
  }
  // A code of 0 without an amount or a bought line is retried.
  scripted = ScriptedBetting{};
  scripted.kekka = "99";
  restart();
  tohyo.RakutenTohyo(race, 1, 7, bucket(2), 2);
  // Two attempts: success is judged by an amount or a bought line, not by the code 0 alone.
  EXPECT_EQ(scripted.bets, 2);
  EXPECT_EQ(errorEntries(0, "自動運転 - 楽天投票"), 2u);
  // Unlike after -12003, the login is left open between these attempts.
  EXPECT_EQ(scripted.logouts, 0);
}

namespace {

// The local betting calls that look into the purchase records at each vote before they pass it on.
struct WatchingBetting : TRakutenBetting {
  TRakutenBetting& inner;
  std::string app;
  std::vector<std::vector<KonyuKiroku>> seen;  // the records at each vote
  WatchingBetting(TRakutenBetting& b, std::string a) : inner(b), app(std::move(a)) {}
  int32_t RakutenLogin(const std::string& id, const std::string& password) override {
    return inner.RakutenLogin(id, password);
  }
  int32_t RakutenBet(const std::string& code3, const std::string& lines, int32_t& amount, int32_t& purchasable,
                     int32_t& balance, std::string& kekka) override {
    // The folder is read before the call is passed on, so seen holds what a run broken off during
    // the vote would leave on disk.
    seen.push_back(ReadKonyuKiroku(app));
    return inner.RakutenBet(code3, lines, amount, purchasable, balance, kekka);
  }
  int32_t RakutenLogout() override { return inner.RakutenLogout(); }
};

}  // namespace

// Each local call is made only once its record is on disk, and the record goes with its vote log.
TEST_F(AutoTohyoRakutenTest, EveryCallIsRecordedBeforeItIsMade) {
  WatchingBetting watching(betting, home.app());
  tohyo.RakutenBetting = &watching;
  twrt::Yen bought;
  std::string mail;
  buy(bucket(120), bought, mail);
  // The 120 lines make calls of 50, 50 and 20.
  ASSERT_EQ(watching.seen.size(), 3u);
  const std::size_t lines[] = {50, 50, 20};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Just the record of the call about to be made: the one before it was removed once its vote
    // log was written.
    ASSERT_EQ(watching.seen[k].size(), 1u);
    const KonyuKiroku& r = watching.seen[k][0];
    // No answer can be there yet, as the record is read before the link is asked.
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.call.kind, TohyoLogKind::Rakuten);
    EXPECT_EQ(r.jo, "44");
    EXPECT_EQ(r.raceNo, 11);
    EXPECT_EQ(r.call.account, 1);
    EXPECT_EQ(r.call.marker, "XRAKULOG001_150000_007");
    ASSERT_EQ(r.call.lines.size(), lines[k]);
    EXPECT_EQ(r.call.lines[0], tansho(k * 50));
  }
  EXPECT_EQ(voteLogRows().size(), 120u);
  EXPECT_TRUE(ReadKonyuKiroku(home.app()).empty());
}

// A local call whose record cannot be written is not made: the run is told, naming the race and the reason.
TEST_F(AutoTohyoRakutenTest, ACallWhoseRecordCannotBeWrittenIsNotMade) {
  {
    // The record folder alone is made unwritable, and just for this block, so the checks after it
    // read the folders as usual.
    FullDisk disk(FullDisk::folder(KonyuKirokuFolder(home.app())));
    twrt::Yen bought;
    std::string mail;
    buy(bucket(10), bought, mail);
    EXPECT_EQ(bought, twrt::Yen{0});
  }
  EXPECT_TRUE(calls("vote(").empty());
  EXPECT_TRUE(run->KonyuKirokuFailure.starts_with("大井11R 口座1 " + KonyuKirokuFolder(home.app())))
      << run->KonyuKirokuFailure;
  // The vote log has its own failure text, which stays empty because no call was made that needed
  // logging.
  EXPECT_TRUE(run->TohyoLogFailure.empty());
  EXPECT_TRUE(voteLogRows().empty());
}
