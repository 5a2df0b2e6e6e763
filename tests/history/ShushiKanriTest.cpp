/*
 * Checks how stored betting history is searched, turned into detail entries and totalled per race
 * and overall. The history object fills a list of lines from day files, and the summary object
 * does the rest. CheckKensakuJoken sets the period that the race search and the date search then
 * read, the import fills Details from the lines, and Shukei derives race entries and totals from
 * Details. Tests that go through files follow that order, while others set the period or Details
 * directly to isolate one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/ClassShushiKanri.h"
#include "history/ClassTohyoRireki.h"
#include "platform/ResultCodes.h"
#include "support/RaceRows.h"
#include "support/TohyoRirekiFixture.h"

using twrt::Date;
using twrt::test::HistoryLine;
using twrt::test::payoutRecord;
namespace tj = twrt::test::jv;

namespace {

// The base class is constructed first, so the database, log and folder it provides exist when they
// are handed to these two members.
struct ShushiKanri : twrt::test::TohyoRirekiFixture {
  TTohyoRireki rireki{data.dm(), log, home.app()};
  TShushiKanri kanri{data.dm(), log};

};

TEST_F(ShushiKanri, CheckKensakuJoken) {
  // An empty message marks an input that must be accepted, and from and to are compared only then.
  // The empty initialisers let a row leave out what it does not use.
  struct Case {
    TShushiDateInput in;
    std::string message{}, control{};
    Date from{}, to{};
  };
  // Missing parts widen the period: a year alone runs from January 1 to December 31, and February
  // 2024 ends on the 29th. "*" opens it to 1986 or 2099. Without Range the end comes from the
  // first date. A reversed period is accepted as entered and not swapped. The control name tells
  // which edit is at fault: month 13 points to the year, month 0 to the month.
  const std::vector<Case> cases = {
      {{.MM1 = "3"}, "月を指定する場合は年の指定も必要です", "edtYY1"},
      {{.YY1 = "2024", .DD1 = "5"}, "日を指定する場合は月の指定も必要です", "edtMM1"},
      {{.DD1 = "5"}, "日を指定する場合は年の指定も必要です", "edtYY1"},
      {{.YY1 = "2024", .MM1 = "13"}, "日付の値が不正です", "edtYY1"},
      {{.YY1 = "2024", .MM1 = "0"}, "月を正しく指定して下さい", "edtMM1"},
      {{.YY1 = "２０"}, "年を正しく指定して下さい", "edtYY1"},
      {{.YY1 = "2024"}, "", "", {2024, 1, 1}, {2024, 12, 31}},
      {{.YY1 = "2024", .MM1 = "2"}, "", "", {2024, 2, 1}, {2024, 2, 29}},
      {{.YY1 = "*"}, "", "", {1986, 1, 1}, {2099, 12, 31}},
      {{.YY1 = "2024", .MM1 = "1", .YY2 = "*", .Range = true}, "", "", {2024, 1, 1}, {2099, 12, 31}},
      {{.YY1 = "2024", .YY2 = "*", .MM2 = "2", .Range = true}, "月を指定する場合は年の指定も必要です", "edtYY2"},
      {{.YY1 = "2024", .YY2 = "2024", .MM2 = "2", .DD2 = "30", .Range = true}, "日付の値が不正です", "edtYY2"},
      {{.YY1 = "2024", .MM1 = "3", .YY2 = "2024", .MM2 = "1", .Range = true}, "", "", {2024, 3, 1}, {2024, 1, 31}},
  };
  for (const Case& c : cases) {
    const TShushiCheck got = kanri.CheckKensakuJoken(c.in);
    const std::string what = c.in.YY1 + "/" + c.in.MM1 + "/" + c.in.DD1 + " ~ " + c.in.YY2 + "/" + c.in.MM2;
    EXPECT_EQ(got.Message, c.message) << what;
    EXPECT_EQ(got.Control, c.control) << what;
    EXPECT_EQ(got.Code, c.message.empty() ? rc::Ok : rc::Invalid) << what;
    if (c.message.empty()) {
      EXPECT_EQ(kanri.KensakuFrom, c.from) << what;
      EXPECT_EQ(kanri.KensakuTo, c.to) << what;
    }
  }
}

TEST_F(ShushiKanri, ChushutsuRaceBindsEveryCondition) {
  using twrt::test::RaceRow;
  // Stores one race on January 6. Each call uses a different venue code, so the code alone
  // identifies a race in the results below.
  auto race = [&](const std::string& jo, int no, int track, int kyori, int toroku, const std::string& turf = "1",
                  const std::string& dirt = "0") {
    RaceRow r;
    r.date = {2024, 1, 6};
    r.jo = jo;
    r.raceNo = no;
    r.trackCode = track;
    r.kyori = kyori;
    r.torokuTosu = toroku;
    r.turfGoing = turf;
    r.dirtGoing = dirt;
    twrt::test::insertRace(data.dm(), r);
  };
  race("06", 1, 11, 1600, 16);         // 中山 turf
  race("10", 2, 23, 1200, 12, "0", "3");  // 小倉 dirt, 重
  race("30", 3, 24, 200, 8, "0", "4");    // 門別 200 m, 不良
  race("44", 4, 52, 3000, 14);            // 大井 jump
  // The period is set by hand, which keeps this test independent of the date check.
  kanri.KensakuFrom = {2024, 1, 1};
  kanri.KensakuTo = {2024, 1, 31};
  // A refused search and one without matches both give an empty list, so neither can pass for a
  // result.
  auto found = [&](const TShushiRaceJoken& j) {
    std::vector<std::string> keys;
    const TShushiCheck c = kanri.ChushutsuRace(j);
    if (c.Code == rc::Ok)
      for (const auto& r : kanri.Races) keys.push_back(r.JoCode);
    return keys;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(found({}), (V{"06", "10", "30", "44"}));
  EXPECT_EQ(found({.Area = 1}), (V{"06", "10"}));
  EXPECT_EQ(found({.Area = 2}), (V{"30", "44"}));
  // A venue code outweighs the area: area 1 alone would leave out 44, yet it is found.
  EXPECT_EQ(found({.Area = 1, .JoCode = "44"}), (V{"44"}));
  EXPECT_EQ(found({.TrackPos = 1}), (V{"06"}));
  EXPECT_EQ(found({.TrackPos = 2}), (V{"10", "30"}));
  EXPECT_EQ(found({.TrackPos = 3}), (V{"44"}));
  // With TrackDetail set, the exact track code decides in place of the coarse position, so 24
  // leaves out the other dirt race on 23.
  EXPECT_EQ(found({.TrackPos = 5, .TrackDetail = true, .TrackCode = 24}), (V{"30"}));
  EXPECT_EQ(found({.Kyori1 = "1600"}), (V{"06"}));
  EXPECT_EQ(found({.Kyori1 = "*"}), (V{"06", "10", "30", "44"}));
  EXPECT_EQ(found({.Kyori1 = "1300", .KyoriRange = true}), (V{"06", "44"}));  // empty upper bound: 9999
  // An empty lower bound lets in the 200 m race as well as the one exactly on the upper bound.
  EXPECT_EQ(found({.Kyori2 = "1200", .KyoriRange = true}), (V{"10", "30"}));
  EXPECT_EQ(found({.Tosu1 = "13", .TosuRange = true}), (V{"06", "44"}));  // runners up to 99
  // Without the range flag the number must match exactly.
  EXPECT_EQ(found({.Tosu1 = "12"}), (V{"10"}));

  const TShushiCheck bad = kanri.ChushutsuRace({.Kyori1 = "12a"});
  EXPECT_EQ(bad.Code, rc::Invalid);
  EXPECT_EQ(bad.Message, "距離を正しく指定して下さい");
  EXPECT_EQ(bad.Control, "edtKyori1");
  // The name follows the edit with the bad value, here the upper bound.
  EXPECT_EQ(kanri.ChushutsuRace({.Tosu2 = "x", .TosuRange = true}).Control, "edtTosu2");
  const TShushiCheck none = kanri.ChushutsuRace({.JoCode = "05"});
  // Valid conditions without a match are told apart from bad input by the code, and Information is
  // set for them.
  EXPECT_EQ(none.Code, rc::NotFound);
  EXPECT_EQ(none.Message, "条件に一致するレースがありません");
  EXPECT_TRUE(none.Information);

  // The going filter: 重 keeps the dirt race and the 200 m race whatever its going.
  kanri.ChushutsuRace({});
  std::vector<std::string> kept;
  // BabaFilter works on the races left by the last search, which is why a search without
  // conditions comes first; the one before it found nothing. A going of 0 filters nothing and
  // keeps all four.
  for (const auto& r : kanri.BabaFilter(3)) kept.push_back(r.JoCode);
  EXPECT_EQ(kept, (V{"10", "30"}));
  EXPECT_EQ(kanri.BabaFilter(0).size(), 4u);
}

TEST_F(ShushiKanri, DateSearchReadsEveryMonthOfTheYearJraAndLocal) {
  writeDayFile("skjra", "20240106", {HistoryLine{.date = "20240106", .kakeshiki = 1, .leg1 = {1}}.text()});
  writeDayFile("sknar", "20240131", {HistoryLine{.date = "20240131", .jo = "44", .kakeshiki = 4, .leg1 = {1},
                                                 .leg2 = {2}}
                                         .text()});
  writeDayFile("skjra", "20241222", {HistoryLine{.date = "20241222", .kakeshiki = 4, .leg1 = {3}, .leg2 = {4}}.text()});
  writeDayFile("skjra", "20230105", {HistoryLine{.date = "20230105", .kakeshiki = 1, .leg1 = {1}}.text()});
  ASSERT_EQ(kanri.CheckKensakuJoken({.YY1 = "2024"}).Code, rc::Ok);
  // Reads the period stored by the check just above, so the two calls cannot change places.
  kanri.LoadDateSearch(rireki);
  ASSERT_EQ(kanri.WorkTorikomi(rireki.Lines), rc::Ok);
  std::vector<std::string> keys;
  for (const auto& d : kanri.Details) keys.push_back(d.RaceKey());
  // A key is date, venue and race number: 20240106, 06 and 11. Lines from both kinds of day file
  // come out in date order, and the 2023 file stays out.
  EXPECT_EQ(keys, (std::vector<std::string>{"202401060611", "202401314411", "202412220611"}));

  // A reversed range reads nothing.
  rireki.Lines.clear();
  ASSERT_EQ(kanri.CheckKensakuJoken({.YY1 = "2024", .MM1 = "12", .YY2 = "2024", .MM2 = "1", .Range = true}).Code,
            rc::Ok);
  // From December 1 back to January 31. Lines was emptied beforehand, so anything found in it now
  // would have come from this call.
  kanri.LoadDateSearch(rireki);
  EXPECT_TRUE(rireki.Lines.empty());
  EXPECT_EQ(kanri.WorkTorikomi(rireki.Lines), rc::NotFound);
}

TEST_F(ShushiKanri, DetailSearchTakesTheLinesOfTheKeptRacesAndTheBetType) {
  twrt::test::RaceRow r;
  r.date = {2024, 1, 6};
  r.jo = "06";
  r.raceNo = 11;
  twrt::test::insertRace(data.dm(), r);
  writeDayFile("skjra", "20240106",
               {HistoryLine{.raceNo = "11", .kakeshiki = 4, .leg1 = {1}, .leg2 = {2}}.text(),
                HistoryLine{.raceNo = "11", .kakeshiki = 1, .leg1 = {1}}.text(),
                HistoryLine{.raceNo = "12", .kakeshiki = 4, .leg1 = {1}, .leg2 = {3}}.text()});
  ASSERT_EQ(kanri.CheckKensakuJoken({.YY1 = "2024", .MM1 = "1"}).Code, rc::Ok);
  ASSERT_EQ(kanri.ChushutsuRace({}).Code, rc::Ok);
  const auto kept = kanri.BabaFilter(0);
  // Files are read by day, so the line of race 12 arrives too although that race was not kept.
  // Leaving it out is the job of MeisaiTenkai.
  TShushiKanri::LoadRaceDates(rireki, kept);
  ASSERT_EQ(rireki.Lines.size(), 3u);
  ASSERT_EQ(kanri.MeisaiTenkai(rireki.Lines, kept, 4), rc::Ok);
  ASSERT_EQ(kanri.Details.size(), 1u);
  EXPECT_EQ(kanri.Details[0].RaceKey(), "202401060611");
  EXPECT_EQ(kanri.Details[0].Kakeshiki, 4);
  // Bet type 0 takes every type. Two entries, not three, show that each call replaces Details
  // instead of adding to it.
  ASSERT_EQ(kanri.MeisaiTenkai(rireki.Lines, kept, 0), rc::Ok);
  EXPECT_EQ(kanri.Details.size(), 2u);
  EXPECT_EQ(kanri.MeisaiTenkai(rireki.Lines, kept, 8), rc::NotFound);
}

TEST_F(ShushiKanri, WorkedTotals) {
  workedDay();
  ASSERT_EQ(kanri.CheckKensakuJoken({.YY1 = "2024", .MM1 = "1", .DD1 = "6"}).Code, rc::Ok);
  kanri.LoadDateSearch(rireki);
  ASSERT_EQ(kanri.WorkTorikomi(rireki.Lines), rc::Ok);
  kanri.Shukei();
  ASSERT_EQ(kanri.RaceInfos.size(), 2u);
  // Two tickets at 300 make 600, and 3,690 less 600 leaves 3,090.
  EXPECT_EQ(TShushiKanri::RaceRowTexts(kanri.RaceInfos[0]),
            (std::vector<std::string>{"", "2024/01/06", "中山", "11", "1", "2", "600", "有", "3,690", "0", "3,090"}));
  EXPECT_EQ(TShushiKanri::RaceRowTexts(kanri.RaceInfos[1]),
            (std::vector<std::string>{"", "2024/01/06", "中山", "12", "1", "1", "200", "", "0", "0", "-200"}));
  // The 200 on race 12 is missing from the stake because that race is not settled, but the race
  // still counts for the hit rate: 1 of 2 is 50.0%. The return rate is 3,690 / 600 = 615.0%.
  EXPECT_EQ(kanri.TotalsTexts(),
            (std::vector<std::string>{"2", "600", "0", "600", "3,690", "3,090", "50.0%", "615.0%"}));
  const auto rows = kanri.MeisaiRows("20240106", "06", 11);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][5], "馬連 流し 5-1,9");
  EXPECT_EQ(rows[0][9], "○");
  EXPECT_EQ(rows[0][7], "300");
  EXPECT_EQ(kanri.MeisaiRows("20240106", "06", 12).at(0)[9], "");
}

TEST_F(ShushiKanri, RacesWhollyRefundedLeaveTheHitRateDenominator) {
  auto detail = [](int raceNo, bool settled, int64_t konyu, int64_t haraimodoshi, int64_t henkan) {
    _DetailBetInfo d;
    d.KaisaiDate = "20240106";
    d.JoCode = "06";
    d.RaceNo = static_cast<uint8_t>(raceNo);
    d.Kakeshiki = 1;
    d.Tensu = 1;
    d.Settled = settled;
    d.Konyu = konyu;
    d.Haraimodoshi = haraimodoshi;
    d.Henkan = henkan;
    return d;
  };
  // One race wholly refunded, one hit and one not yet settled, each with a stake of 100.
  kanri.Details = {detail(1, true, 100, 0, 100), detail(2, true, 100, 250, 0), detail(3, false, 100, 0, 0)};
  kanri.Shukei();
  EXPECT_EQ(kanri.Totals.Races, 3);
  EXPECT_EQ(kanri.Totals.BetRaces, 2);
  // The settled stakes are 200, of which 100 came back. Refunds count as return: (250 + 100) / 200
  // = 175.0%, and 350 - 200 leaves 150. One hit in two counted races is 50.0%.
  EXPECT_EQ(kanri.TotalsTexts(),
            (std::vector<std::string>{"3", "200", "100", "100", "250", "150", "50.0%", "175.0%"}));
  kanri.Details.clear();
  kanri.Shukei();
  // Without any entries both rates have a zero denominator and are shown as 0.0%.
  EXPECT_EQ(kanri.TotalsTexts()[6], "0.0%");
  EXPECT_EQ(kanri.TotalsTexts()[7], "0.0%");
}

TEST(ShushiKanriTexts, KaimeTextAndDetailOrder) {
  auto leg = [](std::vector<int> h) { return twrt::test::legOf(18, h); };
  // An empty leg in the middle is skipped without leaving a separator behind.
  EXPECT_EQ(TShushiKanri::KaimeText(4, "3", 0, leg({5}), leg({}), leg({1, 9})), "馬連 流し 5-1,9");
  // Style "0" has no name, which leaves two spaces in a row. The third argument adds the ending
  // マルチ.
  EXPECT_EQ(TShushiKanri::KaimeText(6, "0", 1, leg({2}), leg({9}), leg({})), "馬単  2>9 マルチ");
  EXPECT_EQ(TShushiKanri::KaimeText(8, "A", 0, leg({1}), leg({2}), leg({3, 4})), "３連単 軸2頭流しマルチ 1>2>3,4");
  EXPECT_EQ(TShushiKanri::Number(-1234567), "-1,234,567");

  // Fills just the fields that matter for the order: bet type in 13, style in 14 and the three
  // legs from 15 on.
  auto row = [&](const char* k, const char* s, std::vector<int> l1) {
    std::vector<std::string> r(18);
    r[13] = k;
    r[14] = s;
    r[15] = leg(l1);
    r[16] = r[17] = leg({});
    return r;
  };
  std::vector<std::vector<std::string>> rows = {row("4", "0", {3}), row("1", "0", {5}), row("1", "0", {2}),
                                                row("4", "2", {1})};
  // Bet type ranks first, then style, then the legs, so the ticket on horse 1 comes last because
  // of its style. Sorting the flag texts in ascending order would put horse 5 before 2, as "00001"
  // is less than "01".
  TShushiKanri::SortMeisaiRows(rows);
  EXPECT_EQ(rows[0][15], leg({2}));  // lower numbers first within a bet type and style
  EXPECT_EQ(rows[1][15], leg({5}));
  EXPECT_EQ(rows[2][15], leg({3}));
  EXPECT_EQ(rows[3][14], "2");
}

}  // namespace
