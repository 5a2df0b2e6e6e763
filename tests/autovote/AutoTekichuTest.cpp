/*
 * Runs the hit check of race 11R on 6 January 2024, and its mails, against rows the tests write
 * themselves. A test stores payout rows and a day file of bought lines, then calls TekichuHantei,
 * which fetches through a callback of the fixture, matches the lines of this run and adds what
 * they pay to the running total. The race carries its own flags, so a test that checks again after
 * a success starts from a copy with the flag reset. Payouts and day file must be in place before a
 * check that is to succeed, and the loopback mail server before a mail is read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackMail.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTekichu.h"
#include "platform/Mailer.h"
#include "platform/ResultCodes.h"
#include "support/LoopbackSmtpServer.h"
#include "support/ReceivedMail.h"
#include "support/TohyoRirekiFixture.h"

using namespace twrt;
using namespace twrt::test;
namespace tj = twrt::test::jv;

namespace {

const Date kDay{2024, 1, 6};

// tekichu refers into *run, so run is declared first and must not be replaced during a test. The
// race has one link; with a LinkCount of 0 the check returns Ok without a fetch.
struct AutoTekichuTest : TohyoRirekiFixture {
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();
  TAutoTekichu& tekichu = run->Tekichu;
  _RaceTekichuWork race{.KeibajoCode = "06", .RaceBango = 11, .TrackCode = 11, .Kyori = 2000, .LinkCount = 1};
  int fetches = 0;
  int fetchResult = 0;
  std::unique_ptr<LoopbackMail> mail;

  AutoTekichuTest() {
    run->RunDate = kDay;
    run->StartTime = 101500;
    run->RunMode = AutoRunMode::Live;
    run->SetDayFolder(kDay);
    // The callback reads fetchResult at the time of the call, so a test can change the answer
    // between two checks. It stores no rows: payouts come from payouts11 alone.
    tekichu.RequestSokuhoInfo = [this](std::string_view jo, const Date& day) {
      EXPECT_EQ(jo, race.KeibajoCode);
      EXPECT_EQ(day, kDay);
      ++fetches;
      return fetchResult;
    };
  }

  // Must come before bodies() or any use of mail->server, since mail is an empty pointer until
  // then.
  void mailOn() {
    mail = std::make_unique<LoopbackMail>(run->AutoConfig);
  }
  // The hit-check mail with the payouts of the bought bet types.
  TAutoHandleConfig& hitCheckMails() {
    // The payout row is stored first, because a check without one ends in NotFound. The settings
    // are returned by reference, so a test can still change single options before its check.
    payouts11();
    mailOn();
    TAutoHandleConfig& c = run->AutoConfig;
    c.MailTekichuHantei = true;
    c.MailPutSeisekiInfo = true;
    c.MailSeisekiInfoPay = true;
    c.MailSeisekiInfoPayTogaiOnly = true;
    return c;
  }
  // Texts come in the order the server received the mails, so the first check's mail is at index
  // 0.
  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const SmtpMessage& m : mail->server->messages()) out.push_back(Mail(m.data).text());
    return out;
  }

  // 11R pays 馬連 7-8 1,230, ワイド 1-3 300, 3-9 450 and 5-9 800, 単勝 7 2,500,000.
  void payouts11() {
    // The amounts are for one unit: 3 units of 馬連 7-8 pay 3 x 1,230 = 3,690.
    tj::HR r = payoutRecord(kDay, "06", 11);
    r.pay(tj::HRBet::Tansho, 1, {7}, 2500000, 1);
    r.pay(tj::HRBet::Umaren, 1, {7, 8}, 1230, 2);
    r.pay(tj::HRBet::Wide, 1, {1, 3}, 300, 1);
    r.pay(tj::HRBet::Wide, 2, {3, 9}, 450, 2);
    r.pay(tj::HRBet::Wide, 3, {5, 9}, 800, 3);
    storePayouts({r});
  }
  void day(const std::vector<HistoryLine>& lines) {
    std::vector<std::string> text;
    // Taken by value, because the date is overwritten and shared constants such as kUmarenNagashi
    // must stay as they are.
    for (HistoryLine l : lines) {
      l.date = "20240106";
      text.push_back(l.text());
    }
    writeDayFile("skjra", "20240106", text);
  }
  bool logged(const std::string& text) const {
    for (const std::string& l : run->AutoLog.Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// Horse 8 with each of 5, 7 and 9 at 3 units; of these pairs 7-8 alone is in the payouts, for
// 3,690.
const HistoryLine kUmarenNagashi{.kakeshiki = 4, .hoshiki = "3", .leg1 = {8}, .leg3 = {5, 7, 9}, .units = 3};
// Horse 3 with each of 1, 5 and 9 at 2 units: 1-3 pays 2 x 300 = 600 and 3-9 pays 2 x 450 = 900.
const HistoryLine kWideNagashi{.kakeshiki = 5, .hoshiki = "3", .leg1 = {3}, .leg3 = {1, 5, 9}, .units = 2};

}  // namespace

TEST_F(AutoTekichuTest, LinesOfAnotherRunAreNotMatched) {
  payouts11();
  HistoryLine earlier = kUmarenNagashi;
  // The marker names the run by its start time: 093000 here, while this run started at 101500.
  earlier.marker = "KPBETLOG001_093000_001";
  HistoryLine shortMarker = kUmarenNagashi;
  // The time is this run's, but the number that should follow it is absent, and such a marker is
  // no match either.
  shortMarker.marker = "KPBETLOG001_101500";  // 18 characters
  day({earlier, shortMarker});
  // A race left unchecked is fetched again on the next call, so the count rises with each pass.
  for (int pass = 1; pass <= 2; ++pass) {
    EXPECT_EQ(tekichu.TekichuHantei(race), rc::NotFound);
    EXPECT_EQ(fetches, pass);
  }
  EXPECT_TRUE(logged("投票ログに一致するレコードが見つからないため、このレースをスキップ"));
  EXPECT_FALSE(race.TekichuHanteiZumi);
  EXPECT_EQ(run->HaraimodoshiGokei, twrt::Yen{0});
  // Finding no line of the run is told in the screen log and makes no error entry.
  EXPECT_TRUE(processes().empty());
}

TEST_F(AutoTekichuTest, MergedLinesGiveALinePerPayingPartner) {
  payouts11();
  day({kUmarenNagashi, kWideNagashi});
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);
  // 馬連 8 with 7 is looked up as 7-8; ワイド 3 pays with 1 and with 9, not 5 (5-9 is another pair).
  EXPECT_EQ(tekichu.TekichuLines, (Lines{"8-5,7,9 (3690)", "3-1,5,9 (600)", "3-1,5,9 (900)"}));
  EXPECT_EQ(run->HaraimodoshiGokei, twrt::Yen{3690 + 600 + 900});
  EXPECT_TRUE(race.TekichuHanteiZumi);
  EXPECT_TRUE(logged("中山11R 的中判定完了"));
}

TEST_F(AutoTekichuTest, SingleLinesPayOrCountAsMatched) {
  payouts11();
  day({HistoryLine{.kakeshiki = 5, .leg1 = {9}, .leg2 = {3}, .units = 1},   // ワイド 9-3 pays as 3-9
       HistoryLine{.kakeshiki = 4, .leg1 = {1}, .leg2 = {2}, .units = 5}});  // 馬連 1-2 did not pay
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);
  EXPECT_EQ(tekichu.TekichuLines, (Lines{"03-09 (450)"}));
  EXPECT_EQ(run->HaraimodoshiGokei, twrt::Yen{450});

  // A day whose one line did not pay is still checked.
  _RaceTekichuWork other = race;
  // The copy was taken after race had been marked; without this reset the flag would be true below
  // even if the check did nothing.
  other.TekichuHanteiZumi = false;
  day({HistoryLine{.kakeshiki = 4, .leg1 = {1}, .leg2 = {2}, .units = 5}});
  ASSERT_EQ(tekichu.TekichuHantei(other), rc::Ok);
  EXPECT_TRUE(tekichu.TekichuLines.empty());
  EXPECT_TRUE(other.TekichuHanteiZumi);
  EXPECT_EQ(run->HaraimodoshiGokei, twrt::Yen{450});
}

// Rows of styles the run never writes pay each combination their legs buy, as the history settles them, and show
// that combination; a merged line still shows its partner list.
TEST_F(AutoTekichuTest, OtherStylesPayTheCombinationsTheirLegsBuy) {
  payouts11();
  day({HistoryLine{.kakeshiki = 5, .hoshiki = "2", .leg1 = {1, 3, 9}, .units = 1},     // ワイド BOX 1,3,9
       HistoryLine{.kakeshiki = 4, .hoshiki = "1", .leg1 = {7}, .leg2 = {8, 9}, .units = 2},  // 馬連 7-8,9
       HistoryLine{.kakeshiki = 1, .hoshiki = "00", .leg1 = {7}, .units = 1},          // 単勝 7, style 0
       HistoryLine{.kakeshiki = 1, .hoshiki = "0", .leg1 = {3, 7}, .units = 1},        // 単勝 of two horses
       kWideNagashi});
  // The BOX of 1, 3 and 9 also buys 1-9, which is not in the payouts. 馬連 7-8 at 2 units gives
  // 2,460. The 単勝 row with two horses gives no line although 7 is one of them, so 2,500,000
  // appears once. The results follow the order of the rows in the file.
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);
  EXPECT_EQ(tekichu.TekichuLines, (Lines{"01-03 (300)", "03-09 (450)", "07-08 (2460)", "07 (2500000)",
                                         "3-1,5,9 (600)", "3-1,5,9 (900)"}));
  EXPECT_EQ(run->HaraimodoshiGokei, twrt::Yen{300 + 450 + 2460 + 2500000 + 600 + 900});
}

TEST_F(AutoTekichuTest, BigWinIsSummedIn64Bits) {
  payouts11();
  day({HistoryLine{.kakeshiki = 1, .leg1 = {7}, .units = 1000}});
  // The hit pays 1000 x 2,500,000 = 2,500,000,000, more than the 32-bit limit of 2,147,483,647.
  // The 1000 yen already there show that the hit is added to the total and does not replace it.
  run->HaraimodoshiGokei = twrt::Yen{1000};
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);
  EXPECT_EQ(run->HaraimodoshiGokei, twrt::Yen{2'500'000'000 + 1000});
  EXPECT_TRUE(race.TekichuHanteiZumi);
}

TEST_F(AutoTekichuTest, FailureInsideTheCheckCountsNothing) {
  payouts11();
  day({HistoryLine{.kakeshiki = 1, .leg1 = {7}, .units = 1000}});
  // Leaves room for 1000 yen, while the hit pays 2,500,000,000, so the addition would go past the
  // top of int64_t.
  const twrt::Yen nearTop{std::numeric_limits<int64_t>::max() - 1000};
  run->HaraimodoshiGokei = nearTop;
  EXPECT_EQ(tekichu.TekichuHantei(race), rc::Exception);
  EXPECT_TRUE(logged("的中判定処理中にエラー発生"));
  // Neither total nor flag has moved, so a later check of the race cannot count the hit twice.
  EXPECT_EQ(run->HaraimodoshiGokei, nearTop);
  EXPECT_FALSE(race.TekichuHanteiZumi);
  EXPECT_EQ(processes(), (Lines{"自動運転 - 的中判定"}));
}

TEST_F(AutoTekichuTest, UnreadableLinesArePassedOverWithAnEntry) {
  payouts11();
  HistoryLine badType = kUmarenNagashi;
  badType.kakeshiki = 9;
  HistoryLine badLegs = kUmarenNagashi;
  // With leg3 empty the row holds a run of 36 zeros, which the search below needs to find a flag
  // it can delete.
  badLegs.leg3 = {};
  // This file is written without day(), so the dates are set by hand.
  badType.date = badLegs.date = "20240106";
  HistoryLine good = kUmarenNagashi;
  good.date = "20240106";
  // Row 1 has a bad bet type, row 2 is good and row 3 breaks off after the date; the row with a
  // flag too few follows as row 4.
  std::vector<std::string> text = {badType.text(), good.text(), "KPBETLOG001_101500_001,20240106"};
  std::string shortLegs = badLegs.text();
  shortLegs.replace(shortLegs.find(std::string(36, '0')), 1, "");  // 53 flags
  text.push_back(shortLegs);
  writeDayFile("skjra", "20240106", text);
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);
  EXPECT_EQ(tekichu.TekichuLines, (Lines{"8-5,7,9 (3690)"}));
  // One entry for each of rows 1, 3 and 4; the good row between them is still paid.
  ASSERT_EQ(processes(), (Lines{"自動運転 - 的中判定", "自動運転 - 的中判定", "自動運転 - 的中判定"}));
  const std::string all = [&] {
    std::string s;
    for (const std::string& l : log.lines()) s += l + "\n";
    return s;
  }();
  EXPECT_NE(all.find("賭式が不正です : 9"), std::string::npos);
  EXPECT_NE(all.find("skjra20240106.txt"), std::string::npos);
  // Rows are numbered from 1, so the first row of the file is reported as 1.
  EXPECT_NE(all.find("行 = 1"), std::string::npos);
  EXPECT_NE(all.find("行 = 4"), std::string::npos);
}

TEST_F(AutoTekichuTest, FailuresLeaveTheRaceUnchecked) {
  // No day file yet.
  payouts11();
  EXPECT_EQ(tekichu.TekichuHantei(race), rc::NotFound);
  EXPECT_TRUE(logged("投票ログ読込失敗"));
  // A day file without rows ends in the same result as no file at all.
  writeDayFile("skjra", "20240106", {});
  EXPECT_EQ(tekichu.TekichuHantei(race), rc::NotFound);
  // A failed fetch.
  day({kUmarenNagashi});
  fetchResult = rc::Invalid;
  // The code of the failed fetch is handed back unchanged.
  EXPECT_EQ(tekichu.TekichuHantei(race), rc::Invalid);
  EXPECT_TRUE(logged("的中判定時の速報データ取得エラー"));
  // No payout row for 12R.
  fetchResult = rc::Ok;
  _RaceTekichuWork r12 = race;
  r12.RaceBango = 12;
  EXPECT_EQ(tekichu.TekichuHantei(r12), rc::NotFound);
  EXPECT_TRUE(logged("配当データ無し"));
  // Both races stay unmarked, so a later call can check them once the data is there.
  EXPECT_FALSE(race.TekichuHanteiZumi || r12.TekichuHanteiZumi);
  // A race without links is not checked at all.
  _RaceTekichuWork none = race;
  none.LinkCount = 0;
  const int before = fetches;
  EXPECT_EQ(tekichu.TekichuHantei(none), rc::Ok);
  EXPECT_EQ(fetches, before);
}

TEST_F(AutoTekichuTest, HitCheckMailBodies) {
  TAutoHandleConfig& c = hitCheckMails();
  c.MailNaiyoKubun = 0;
  run->TohyoRuikei = twrt::Yen{5000};
  day({kUmarenNagashi});
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);

  // 簡易: the hit without its lines; every bet type's payouts.
  c.MailNaiyoKubun = 1;
  c.MailSeisekiInfoPayTogaiOnly = false;
  // Checking the same hit again adds its 3,690 to the running total once more, which is why the
  // second mail shows 3,690 for the race but 7,380 overall.
  _RaceTekichuWork again = race;
  again.TekichuHanteiZumi = false;
  ASSERT_EQ(tekichu.TekichuHantei(again), rc::Ok);

  const std::vector<std::string> b = bodies();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0],
            "中山11R芝2000m\r\n(12:00)\r\n\r\n[払戻金]\r\n馬連 7-8 1,230円\r\n\r\n○ 的中あり\r\n8-5,7,9 (3690)\r\n"
            "\r\n\r\n払戻計   (3690)\r\n投票累計 (5000)\r\n払戻累計 (3690)\r\n");
  EXPECT_NE(b[1].find("\r\n\r\n[払戻金]\r\n単勝 7 2,500,000円"), std::string::npos) << b[1];
  EXPECT_NE(b[1].find("○ 的中あり\r\n\r\n払戻計   (3690)\r\n投票累計 (5000)\r\n払戻累計 (7380)\r\n"),
            std::string::npos)
      << b[1];
  EXPECT_NE(Mail(mail->server->messages()[0].data).subject().find("中山11R 成績"), std::string::npos);
}

TEST_F(AutoTekichuTest, NoHitMailAndBoughtTypesOnly) {
  hitCheckMails();
  // Neither line pays, but their two bet types decide which payouts the mail lists: 馬連 and ワイド
  // appear, 単勝 does not.
  day({HistoryLine{.kakeshiki = 4, .leg1 = {1}, .leg2 = {2}, .units = 1},
       HistoryLine{.kakeshiki = 5, .leg1 = {1}, .leg2 = {2}, .units = 1}});
  ASSERT_EQ(tekichu.TekichuHantei(race), rc::Ok);
  const std::vector<std::string> b = bodies();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(b[0].find("[払戻金]\r\n馬連 7-8 1,230円\r\nワイド 1-3 300円"), std::string::npos) << b[0];
  EXPECT_EQ(b[0].find("単勝"), std::string::npos) << b[0];
  EXPECT_NE(b[0].find("\r\n\r\n× 的中なし\r\n\r\n払戻計   (0)"), std::string::npos) << b[0];
}

TEST_F(AutoTekichuTest, ResultsMailWaitsForThePayoutRow) {
  mailOn();
  run->AutoConfig.MailSeisekiInfoPay = true;
  // The flag stays set through a failed fetch and through a fetch without a payout row, and is
  // cleared once the mail has gone out, so the race can be tried again on each call.
  race.SeisekiMailMachi = true;
  fetchResult = rc::Invalid;
  tekichu.SendSeisekiMail(race);
  EXPECT_TRUE(logged("成績メール送信時の速報データ取得エラー"));
  fetchResult = rc::Ok;  // the fetch brought results but no payout row yet
  tekichu.SendSeisekiMail(race);
  EXPECT_TRUE(race.SeisekiMailMachi);
  EXPECT_TRUE(mail->server->messages().empty());

  payouts11();
  tekichu.SendSeisekiMail(race);
  EXPECT_FALSE(race.SeisekiMailMachi);
  EXPECT_TRUE(logged("中山11R 成績メール送信完了"));
  const std::vector<std::string> b = bodies();
  ASSERT_EQ(b.size(), 1u);
  // rfind from position 0 tests that the body starts with this text. 単勝 is listed although no line
  // was bought, since this mail does not depend on purchases.
  EXPECT_EQ(b[0].rfind("中山11R芝2000m\r\n(12:00)\r\n\r\n[払戻金]\r\n単勝 7 2,500,000円", 0), 0u) << b[0];
  EXPECT_NE(Mail(mail->server->messages()[0].data).subject().find("01/06成績情報"), std::string::npos);
}

TEST_F(AutoTekichuTest, RangeTexts) {
  // range tells whether the upper bound counts at all: with it off, "12" to "99" gives the lower
  // bound alone. A bound that is empty, "0" or not a number is left out, and with none left no
  // line is written.
  struct Case {
    std::string from, to;
    bool range, below;
    std::string line;
  };
  const Case cases[] = {
      {"", "30", true, true, "<div>期待値：30％未満</div>"},
      {"10", "30.5", true, false, "<div>期待値：10％以上30.5％以下</div>"},
      {"0", "", true, true, ""},
      {"0", "", false, true, ""},
      {"12", "99", false, true, "<div>期待値：12％以上</div>"},
      {"abc", "0", true, true, ""},
  };
  for (const Case& c : cases) {
    // OutputRangeText appends, so the list is emptied before each case.
    tekichu.TekichuInfo.clear();
    tekichu.OutputRangeText("期待値", "％", c.from, c.to, c.range, c.below);
    EXPECT_EQ(tekichu.TekichuInfo, c.line.empty() ? Lines{} : Lines{c.line}) << c.from << "/" << c.to;
  }
}

TEST_F(AutoTekichuTest, HitInformation) {
  payouts11();
  tekichu.ClearTekichuShukei();
  run->TohyoKaime.Count = 2;
  run->TohyoKaime.Kaime[0] = {Kakeshiki::Umaren, 1, 2, 0, 1, Yen(100)};
  // Bought as 8-7 while the payout row says 7-8; the order of the horses must not matter.
  run->TohyoKaime.Kaime[1] = {Kakeshiki::Umaren, 8, 7, 0, 1, Yen(100)};
  tekichu.OutputTekichuInfo("06", 11, Kakeshiki::Umaren);
  EXPECT_TRUE(tekichu.TekichuInfo.empty()) << "nothing while the box is off";
  tekichu.OutputTekichu = true;
  tekichu.OutputTekichuInfo("06", 11, Kakeshiki::Umaren);
  // The second call adds the same race again: 2 x 200 yen bought gives 400, and 2 x 1,230 paid
  // gives 2,460.
  tekichu.OutputTekichuInfo("06", 11, Kakeshiki::Umaren);
  ASSERT_EQ(tekichu.TekichuInfo.size(), 6u);
  EXPECT_EQ(tekichu.TekichuInfo[0], "<br /><br />");
  EXPECT_EQ(tekichu.TekichuInfo[1], "中山11R");
  EXPECT_EQ(tekichu.TekichuInfo[3].rfind("馬連", 0), 0u);
  EXPECT_NE(tekichu.TekichuInfo[3].find("1,230円"), std::string::npos);
  // The sums are indexed by bet type number, and 4 is 馬連.
  const auto& s = tekichu.TekichuShukei[4];
  EXPECT_EQ(s.Konyu, twrt::Yen{400});
  EXPECT_EQ(s.Haraimodoshi, twrt::Yen{2460});
  EXPECT_EQ(s.Races, 2);
  EXPECT_EQ(s.TekichuRaces, 2);

  tekichu.TekichuInfo.clear();
  tekichu.OutputTekichuShukei();
  // Two opening lines, then a name, an amount and a rate line for each of seven bet types. 馬連 is
  // third in the list, so its name is at 2 + 2 x 3 = 8.
  ASSERT_EQ(tekichu.TekichuInfo.size(), 2u + 7 * 3);
  EXPECT_EQ(tekichu.TekichuInfo[2], "<div>・単勝</div>");
  // A bet type without races shows 0.0 for both rates, so a zero count must not be divided by.
  EXPECT_EQ(tekichu.TekichuInfo[4], "<div>　的中率 0.0％　回収率  0.0％</div>");
  EXPECT_EQ(tekichu.TekichuInfo[8], "<div>・馬連</div>");  // 枠連 is left out
  EXPECT_EQ(tekichu.TekichuInfo[9], "<div>　購入金額計　　　400円　払戻金額計　　2,460円  </div>");
  EXPECT_NE(tekichu.TekichuInfo[10].find("　的中率100.0％　回収率"), std::string::npos);

  tekichu.TekichuInfo.clear();
  tekichu.OutputHoseiLink("中央");
  tekichu.OutputHoseiLink("その他");
  ASSERT_EQ(tekichu.TekichuInfo.size(), 2u);
  EXPECT_EQ(tekichu.TekichuInfo[0], std::string("<a href=\"") + TAutoTekichu::kHoseiChuoPicture +
                                        "\" title=\"中央補正入力\" target=\"_blank\">");
  EXPECT_NE(tekichu.TekichuInfo[1].find("height=\"386\""), std::string::npos);
}
