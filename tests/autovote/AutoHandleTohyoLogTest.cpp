/*
 * Checks how TAutoHandleRun turns the result string of a purchase call into rows of a vote log,
 * and what it reports when they cannot be written. A test fills an account's bucket with lines,
 * stores the result characters in the run, then calls the writer and compares the resulting file
 * text. File names and times follow the fake clock, so they are fixed. The fixture points the
 * globals ErrorLog and Config at its own members for the length of a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoLog.h"
#include "platform/ResultCodes.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"
#include "support/TohyoLogRows.h"
#include "support/VoteLines.h"

using namespace twrt;
using namespace twrt::test;
using namespace twrt::test::tohyolog;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

struct TohyoLogTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 15, 38, 0)};
  TErrorLog errors{false};
  TConfig config;
  TAutoHandleRun run;
  TohyoMatomeBuckets buckets;

  TohyoLogTest() {
    errors.SetShowDialog(false);
    ErrorLog = &errors;
    Config = &config;
    // Account 2 reads entry 1 of this table; the rows show this ID masked as AB1*****.
    config.IpatCode[1].InetID = "AB123456";
    run.RunDate = Date{2024, 3, 2};
    run.StartTime = 93015;
    for (auto& b : buckets) b.Init(kIpatMatomeLines);
  }
  ~TohyoLogTest() override {
    // The destructor body runs before the members are destroyed, so clearing the globals here
    // keeps them from pointing at dead objects.
    Config = nullptr;
    ErrorLog = nullptr;
  }

  std::string logFolder() const { return home.appFile("TohyoLog"); }
  std::string tohyoFile(const std::string& rel) const { return logFolder() + "/" + rel; }
  // One purchase call of `lines` in bucket `account` with the given per-line results.
  void call(int account, const Lines& lines, const std::u16string& kekka) {
    // A failed ASSERT leaves only this helper, not the calling test, and the results below then
    // stay unset.
    for (const auto& l : lines) ASSERT_EQ(buckets[static_cast<std::size_t>(account)].Add(l), rc::Ok);
    run.InitTohyoKekka(1);
    run.TohyoKekka[0].Kekka = kekka;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vote logs of the purchases

TEST_F(TohyoLogTest, AcceptedJraLineGoesToTheVoteLog) {
  call(2, {jraLine()}, u"0");
  run.WriteIpatTohyoLog(0, 2, buckets, 7, true);
  EXPECT_EQ(readFile(tohyoFile("ipat240302153800.log")), kJraRow + "\r\n");
  EXPECT_EQ(errors.lines().size(), 0u);

  // A second call within the same second adds its rows after the first ones.
  run.WriteIpatTohyoLog(0, 2, buckets, 8, false);
  // With the last argument false the row starts with the bare KPBETLOG001; with true the start
  // time and call number follow, as in KPBETLOG001_093015_007.
  const std::string second = "KPBETLOG001" + kJraRow.substr(kJraRow.find(','));
  EXPECT_EQ(readFile(tohyoFile("ipat240302153800.log")), kJraRow + "\r\n" + second + "\r\n");
}

TEST_F(TohyoLogTest, AcceptedLocalLineGoesToTheVoteLog) {
  call(1, {narLine()}, u"0");
  run.WriteRakutenTohyoLog(0, 1, buckets, 7, true);
  EXPECT_EQ(readFile(tohyoFile("nar240302153800.log")), kNarRow + "\r\n");
}

TEST_F(TohyoLogTest, OnlyAcceptedLinesOfTheCallAreLogged) {
  call(2, {jraLine(1), jraLine(2), jraLine(3), jraLine(4)}, u"0101");
  run.WriteIpatTohyoLog(0, 2, buckets, 7, true);
  const Lines rows = {
      "KPBETLOG001_093015_007,20240302,0000,15:38,00,20240302,05,11,4,0," + kLegs + ",0,00001,AB1*****,2",
      "KPBETLOG001_093015_007,20240302,0000,15:38,00,20240302,05,11,4,0," + kLegs + ",0,00003,AB1*****,2"};
  EXPECT_EQ(readFile(tohyoFile("ipat240302153800.log")), cp932Lines(rows));
}

TEST_F(TohyoLogTest, ResultCharactersBeyondTheCallsLinesAreNotRead) {
  // Five characters for two lines: the number of lines sets the limit, so the surplus zeros add no
  // rows and raise no error.
  call(2, {jraLine(1), jraLine(2)}, u"00000");
  run.WriteIpatTohyoLog(0, 2, buckets, 7, true);
  const std::string bytes = readFile(tohyoFile("ipat240302153800.log"));
  EXPECT_EQ(
      bytes,
      cp932Lines({IpatTohyoLogRow("KPBETLOG001_093015_007", jraLine(1), clock.now(), run.RunDate, "AB123456", 2),
                  IpatTohyoLogRow("KPBETLOG001_093015_007", jraLine(2), clock.now(), run.RunDate, "AB123456", 2)}));
  EXPECT_EQ(errors.lines().size(), 0u);
}

TEST_F(TohyoLogTest, SecondCallTakesTheLinesFromFiftyOn) {
  Lines lines;
  for (int i = 1; i <= 52; ++i) lines.push_back(jraLine(i));
  call(2, lines, u"");
  run.InitTohyoKekka(2);
  // Result 1 belongs to the lines from index 50 on, here 51 and 52. "10" refuses 51 and accepts
  // 52, so the only row carries 00052.
  run.TohyoKekka[1].Kekka = u"10";
  run.WriteIpatTohyoLog(1, 2, buckets, 7, true);
  EXPECT_EQ(readFile(tohyoFile("ipat240302153800.log")),
            "KPBETLOG001_093015_007,20240302,0000,15:38,00,20240302,05,11,4,0," + kLegs + ",0,00052,AB1*****,2\r\n");
}

TEST_F(TohyoLogTest, NothingAcceptedMakesNoFile) {
  call(2, {jraLine()}, u"1");
  run.WriteIpatTohyoLog(0, 2, buckets, 7, true);
  EXPECT_FALSE(fs::exists(logFolder()));
}

// A failure is logged and not thrown; for a call with accepted lines the entry and the screen log name what was
// bought but not recorded, and the run is told so.
TEST_F(TohyoLogTest, FailuresAreLoggedAndNameThePurchaseNotRecorded) {
  // A plain file at the folder's path makes creating the folder fail, which forces the error path.
  writeFile(logFolder(), "a file where the folder should be");
  call(2, {jraLine()}, u"0");
  run.TohyoKekka[0].Kingaku = twrt::Yen{300};
  EXPECT_NO_THROW(run.WriteIpatTohyoLog(0, 2, buckets, 7, true));
  EXPECT_EQ(entries(errors, "エラー : -999\r\n処理 : 自動運転 - 中央投票ログ出力\r\n内容 : "), 1);
  const std::string lost = "東京11R 口座2 購入金額 300円";
  EXPECT_EQ(entries(errors, "詳細 : 投票ログに記録できなかった購入 : " + lost), 1);
  EXPECT_EQ(run.TohyoLogFailure, lost);
  ASSERT_GE(run.AutoLog.Lines().size(), 2u);
  const std::string& exception = run.AutoLog.Lines()[run.AutoLog.Lines().size() - 2];
  EXPECT_TRUE(exception.starts_with("15:38:00 中央投票ログ出力で例外エラーが発生（"));
  EXPECT_TRUE(exception.ends_with("）"));
  EXPECT_EQ(run.AutoLog.Lines().back(),
            "15:38:00 ※ 購入を投票ログに記録できませんでした（" + lost + "）。これ以上投票せずに自動運転を終了します");

  // A call past the results, and the local writer's texts.
  EXPECT_NO_THROW(run.WriteRakutenTohyoLog(3, 1, buckets, 7, true));
  EXPECT_EQ(entries(errors, "処理 : 自動運転 - 地方投票ログ出力"), 1);
  EXPECT_TRUE(run.AutoLog.Lines().back().starts_with("15:38:00 地方投票ログ出力で例外エラーが発生（"));
  EXPECT_EQ(readFile(logFolder()), "a file where the folder should be");
}

