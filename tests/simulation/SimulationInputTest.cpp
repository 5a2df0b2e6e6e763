/*
 * Pins how the text typed into the simulation form becomes run conditions, and how those
 * conditions move to and from the stored configuration and the run record. CheckKensakuJoken and
 * CheckKikan read a TSimulationEntry and either fill a TSimulationInput or refuse with a
 * TSimulationCheck holding a code, a message and a control name. The table tests take one entry
 * per row, apply its change and compare the whole check before looking at converted values.
 * CheckHoshiki and CheckSettingTarget need no entry and are tried per bet type and style. The last
 * two tests convert an entry both ways and watch which fields must survive untouched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ClassSimulationJoken.h"
#include "frame/ClassConfig.h"
#include "simulation/ClassSimulationInput.h"
#include "support/TempHome.h"

namespace {

// Lists as the window fills them, with a few racecourses and codes.
TSimulationChoices SomeChoices() {
  TSimulationChoices c;
  // Each code list runs parallel to its name list, so one index picks both: place 2 is 東京 with
  // "05", class 4 is 新馬 with 701. A change to one list must be made in the other.
  c.Jomei = {"", "札幌", "東京"};
  c.JomeiCodes = {"", "01", "05"};
  // Track has no code list; the chosen index is itself the value, so ダート comes out as 2.
  c.Track = {"", "芝", "ダート", "障害"};
  c.Shubetsu = {"", "２歳", "３歳"};
  c.ShubetsuCodes = {0, 11, 12};
  c.Joken = {"", "１勝クラス", "２勝クラス", "３勝クラス", "新馬", "未勝利", "オープン"};
  c.JokenCodes = {0, 5, 10, 16, 701, 703, 999};
  c.Juryo = {"", "ハンデ"};
  // Code 0 belongs to the blank choice and is converted to no value, not to the number 0.
  c.JuryoCodes = {0, 1};
  // A share-rate source is chosen by its name and a probability source by its position, and
  // neither list has a blank first entry.
  c.ShareRitsu = {"単勝シェア率", "馬連シェア率", "馬単シェア率", "３連複シェア率", "３連単シェア率"};
  c.Fernlock = {"血統確率", "インブリード確率", "馬番確率", "騎手確率", "時計確率", "ブレンド確率"};
  return c;
}

// Conditions that pass every check.
TSimulationEntry Passing() {
  TSimulationEntry e;
  // The index counts from 0, and -1 means that no bet type is chosen.
  e.KakeshikiIndex = 3;  // 馬連
  // This is the smallest amount that passes the table: 99 is refused because it buys no 100-yen
  // ticket.
  e.HaibunKingaku = "100";
  // Kind 0 takes the source from the name, kind 1 from FernlockIndex, and kind 2 needs no further
  // choice. With -1 no radio is ticked and the check refuses.
  e.TanshoRitsuKeisanKubun = 0;
  e.TanshoRitsuKeisanName = "単勝シェア率";
  return e;
}

}  // namespace

TEST(SimulationInput, ValidationTable) {
  using Change = std::function<void(TSimulationEntry&)>;
  struct Case {
    const char* what;
    Change change;
    TSimulationCheck expected;
    // Called only after a check that passed, so refused rows hand in `none` and say nothing about
    // the converted values.
    std::function<void(const TSimulationInput&)> value;
  };
  auto none = [](const TSimulationInput&) {};
  const TSimulationCheck ok{};
  // Among the -900 rows here, the last field is true when a single number box holds a bad value,
  // and false when two ends disagree or a choice is missing.
  const Case cases[] = {
      {"defaults: every window open", [](TSimulationEntry&) {}, ok,
       [](const TSimulationInput& v) {
         // Empty boxes open each window to its full width: distance 0 to 9999, runners 0 to 99,
         // races 0 to 12.
         EXPECT_EQ(v.Kyori1, 0);
         EXPECT_EQ(v.Kyori2, 9999);
         EXPECT_EQ(v.Tosu1, 0);
         EXPECT_EQ(v.Tosu2, 99);
         EXPECT_EQ(v.RaceNo1, 0);
         EXPECT_EQ(v.RaceNo2, 12);
         EXPECT_EQ(v.Kakeshiki, Kakeshiki::Umaren);
         EXPECT_EQ(v.HaibunKingaku, 100);
         EXPECT_EQ(v.TanshoRitsuKeisanCode, TanshoRitsuKeisan::TanshoShare);
       }},
      {"distance 1600 alone is exactly 1600", [](TSimulationEntry& e) { e.Kyori1 = "1600"; }, ok,
       [](const TSimulationInput& v) {
         // With the range box off, the lower distance fills both ends. The upper box is still
         // checked although its value is not used: further down, 1800 in it passes and leaves
         // 9999, while 0 in it is refused.
         EXPECT_EQ(v.Kyori1, 1600);
         EXPECT_EQ(v.Kyori2, 1600);
       }},
      {"range box with the upper 1800 only",
       [](TSimulationEntry& e) {
         e.KyoriRange = true;
         e.Kyori2 = "1800";
       },
       ok,
       [](const TSimulationInput& v) {
         // Ticking the range box makes the two ends independent, so the empty lower box stays at 0
         // instead of copying 1800.
         EXPECT_EQ(v.Kyori1, 0);
         EXPECT_EQ(v.Kyori2, 1800);
       }},
      {"upper 1800 without the range box is ignored", [](TSimulationEntry& e) { e.Kyori2 = "1800"; }, ok,
       [](const TSimulationInput& v) { EXPECT_EQ(v.Kyori2, 9999); }},
      {"2000 to 1600",
       [](TSimulationEntry& e) {
         e.KyoriRange = true;
         e.Kyori1 = "2000";
         e.Kyori2 = "1600";
       },
       {-900, "距離の範囲指定が不正です", "edtKyori1", false},
       none},
      {"distance 0",
       [](TSimulationEntry& e) { e.Kyori2 = "0"; },
       {-900, "距離の値が不正です", "edtKyori2", true},
       none},
      {"no going",
       [](TSimulationEntry& e) {
         // At least one of the four going boxes must be ticked. Passing() does not set them and is
         // accepted, so the defaults already meet this rule.
         e.BabaJotai = {false, false, false, false};
       },
       {-900, "対象となる馬場状態が一つも指定されていません", "chkBabaJotai1", false},
       none},
      {"runners 0", [](TSimulationEntry& e) { e.Tosu1 = "0"; }, {-900, "頭数の値が不正です", "edtTosu1", true}, none},
      {"runners 16 to 8",
       [](TSimulationEntry& e) {
         // As with the distance, both runner boxes form a window once the range box is ticked, and
         // only then can 16 to 8 clash.
         e.TosuRange = true;
         e.Tosu1 = "16";
         e.Tosu2 = "8";
       },
       {-900, "頭数の範囲指定が不正です", "edtTosu1", false},
       none},
      {"race upper 0 keeps 12", [](TSimulationEntry& e) { e.RaceNo2 = "0"; }, ok,
       [](const TSimulationInput& v) { EXPECT_EQ(v.RaceNo2, 12); }},
      {"race lower 0",
       [](TSimulationEntry& e) { e.RaceNo1 = "0"; },
       {-900, "レースの値が不正です", "edtRaceNo1", true},
       none},
      {"race upper 13",
       [](TSimulationEntry& e) { e.RaceNo2 = "13"; },
       {-900, "レースの値が不正です", "edtRaceNo2", true},
       none},
      {"races 9 to 5",
       [](TSimulationEntry& e) {
         // The race boxes need no range tick, so 9 to 5 clashes at once. Zero is treated
         // differently at each end: the lower box refuses it, while the upper box reads it as the
         // open end 12.
         e.RaceNo1 = "9";
         e.RaceNo2 = "5";
       },
       {-900, "レースの範囲指定が不正です", "edtRaceNo1", false},
       none},
      {"frame: expected value 5 to 5",
       [](TSimulationEntry& e) {
         // The expected-value window needs its lower end strictly below its upper end, so equal
         // ends are refused.
         e.Chushutsu.KitaichiRange = true;
         e.Chushutsu.Kitaichi1 = "5";
         e.Chushutsu.Kitaichi2 = "5";
       },
       {-900, "期待値の範囲指定が不正です", "edtKitaichi1", false},
       none},
      {"frame: odds 5 to 5 pass",
       [](TSimulationEntry& e) {
         // The odds window may have equal ends, and 5 to 5 still accepts odds of 5.
         e.Chushutsu.OddsRange = true;
         e.Chushutsu.Odds1 = "5";
         e.Chushutsu.Odds2 = "5";
       },
       ok, [](const TSimulationInput& v) { EXPECT_TRUE(v.Chushutsu.IsOddsOk(5)); }},
      {"no bet type",
       [](TSimulationEntry& e) { e.KakeshikiIndex = -1; },
       {-900, "馬券種類が選択されていません", "cboKakeshiki", false},
       none},
      {"empty amount",
       [](TSimulationEntry& e) { e.HaibunKingaku = ""; },
       {-900, "配分金額の値が不正です", "edtHaibunKingaku", true},
       none},
      {"amount 99 stakes nothing",
       [](TSimulationEntry& e) { e.HaibunKingaku = "99"; },
       {-900, "配分金額の値が不正です", "edtHaibunKingaku", true},
       none},
      {"no share-rate source chosen",
       [](TSimulationEntry& e) { e.TanshoRitsuKeisanName = ""; },
       {-900, "単勝率計算式が選択されていません", "cboTanshoRitsuKeisan", false},
       none},
      {"no probability source chosen",
       [](TSimulationEntry& e) { e.TanshoRitsuKeisanKubun = 1; },
       {-900, "単勝率計算式が選択されていません", "cboTanshoRitsuKeisanFernlock", false},
       none},
      {"no source radio",
       [](TSimulationEntry& e) { e.TanshoRitsuKeisanKubun = -1; },
       {-900, "単勝率計算式が選択されていません", "cboTanshoRitsuKeisan", false},
       none},
      {"probability source by position",
       [](TSimulationEntry& e) {
         // Position 3 of the probability list is 騎手確率, which gives the code Kisyu. The share-rate
         // name left by Passing() plays no part for this kind.
         e.TanshoRitsuKeisanKubun = 1;
         e.FernlockIndex = 3;
       },
       ok,
       [](const TSimulationInput& v) {
         EXPECT_EQ(v.TanshoRitsuKeisanKubun, 1);
         EXPECT_EQ(v.TanshoRitsuKeisanIndex, 3);
         EXPECT_EQ(v.TanshoRitsuKeisanCode, TanshoRitsuKeisan::Kisyu);
       }},
      {"タンデミックス reads AB値", [](TSimulationEntry& e) { e.TanshoRitsuKeisanKubun = 2; }, ok,
       [](const TSimulationInput& v) { EXPECT_EQ(v.TanshoRitsuKeisanCode, TanshoRitsuKeisan::ABV); }},
      {"lists become codes; coefficients x 10000",
       [](TSimulationEntry& e) {
         // Traced through SomeChoices(): place 2 gives "05", type 1 gives 11, class 4 gives 701,
         // and weight 0 gives no value.
         e.JomeiIndex = 2;
         e.TrackIndex = 2;
         e.ShubetsuIndex = 1;
         e.JokenIndex = 4;
         e.JuryoIndex = 0;
         e.ChoseiOption = 2;
         // A coefficient that is not a number is not refused but becomes 0; 1.25 becomes 1.25 x
         // 10000 = 12500.
         e.GensanKeisu = "abc";
         e.ChoseiKeisu = "1.25";
         e.HaibunKubun = 2;
         e.ShukeiTanni = 3;
       },
       ok,
       [](const TSimulationInput& v) {
         EXPECT_EQ(v.JomeiCode, "05");
         EXPECT_EQ(v.JomeiName, "東京");
         EXPECT_EQ(v.Track, 2);
         EXPECT_EQ(v.ShubetsuCode, std::optional<uint8_t>(11));
         EXPECT_EQ(v.JokenCode, std::optional<int32_t>(701));
         EXPECT_EQ(v.JuryoCode, std::nullopt);
         EXPECT_EQ(v.ChoseiOption, 2);
         EXPECT_EQ(v.GensanKeisu, 0);
         EXPECT_EQ(v.ChoseiKeisu, 12500);
         EXPECT_EQ(v.HaibunKubun, 2);
         EXPECT_EQ(v.ShukeiTanni, 3);
       }},
      {"a race number beyond a byte is an exception",
       [](TSimulationEntry& e) {
         // The exception's text becomes the text of the check, with code -999 and no control name.
         // By contrast, 13 fits a byte and gets the ordinary -900 refusal above.
         e.RaceNo1 = "1";
         e.RaceNo2 = "-300";
       },
       {-999, "edtRaceNo2: -300 is out of range", "", false},
       none},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh passing entry, so no change leaks into the next row.
    TSimulationEntry e = Passing();
    c.change(e);
    TSimulationInput v;
    const TSimulationCheck got = CheckKensakuJoken(e, SomeChoices(), v);
    EXPECT_EQ(got, c.expected) << c.what << ": " << got.Text;
    if (got.ok()) c.value(v);
  }
}

TEST(SimulationInput, PeriodTable) {
  struct Case {
    const char* what;
    // Year, month and day of the first day, then the same for the last day. A missing part widens
    // the period: 2012 with month 2 ends on the 29th, and a month of "*" counts as not given.
    std::array<const char*, 6> ymd;
    TSimulationCheck expected;
    // Compared only for rows that pass. The first day may lie after the last: this check lets it
    // through, and the search then finds nothing.
    twrt::Date first, last;
  } cases[] = {
      {"nothing given", {"", "", "", "", "", ""}, {}, {1986, 1, 1}, {2099, 12, 31}},
      {"a year alone", {"2010", "", "", "2011", "*", ""}, {}, {2010, 1, 1}, {2011, 12, 31}},
      {"a month to its last day", {"2010", "2", "", "2012", "2", ""}, {}, {2010, 2, 1}, {2012, 2, 29}},
      {"a first day after the last passes", {"2012", "5", "1", "2011", "1", "1"}, {}, {2012, 5, 1}, {2011, 1, 1}},
      {"year 2010, day 15, no month",
       {"2010", "", "15", "", "", ""},
       {-900, "日を指定する場合は月の指定も必要です", "edtMM1", false},
       {},
       {}},
      {"year 0", {"0", "", "", "", "", ""}, {-900, "年を正しく指定して下さい", "edtYY1", false}, {}, {}},
      {"month without year",
       {"", "3", "", "", "", ""},
       {-900, "月を指定する場合は年の指定も必要です", "edtYY1", false},
       {},
       {}},
      {"day without year",
       {"", "", "3", "", "", ""},
       {-900, "日を指定する場合は年の指定も必要です", "edtYY1", false},
       {},
       {}},
      {"month 0 of the last day",
       {"", "", "", "2010", "00", ""},
       {-900, "月を正しく指定して下さい", "edtMM2", false},
       {},
       {}},
      {"day 0", {"2010", "1", "0", "", "", ""}, {-900, "日を正しく指定して下さい", "edtDD1", false}, {}, {}},
      {"February 30", {"2010", "2", "30", "", "", ""}, {-900, "日付の値が不正です", "edtYY1", false}, {}, {}},
      {"month 13 of the last day",
       {"", "", "", "2010", "13", ""},
       {-900, "日付の値が不正です", "edtYY2", false},
       {},
       {}},
  };
  for (const Case& c : cases) {
    TSimulationEntry e;
    e.YY1 = c.ymd[0], e.MM1 = c.ymd[1], e.DD1 = c.ymd[2], e.YY2 = c.ymd[3], e.MM2 = c.ymd[4], e.DD2 = c.ymd[5];
    TSimulationInput v;
    const TSimulationCheck got = CheckKikan(e, v);
    EXPECT_EQ(got, c.expected) << c.what;
    // A refused period promises nothing about the two dates.
    if (!got.ok()) continue;
    EXPECT_EQ(v.KikanStart, c.first) << c.what;
    EXPECT_EQ(v.KikanEnd, c.last) << c.what;
  }
}

TEST(SimulationInput, StyleAgainstBetType) {
  // Refusal text by style (流し, BOX, フォーメーション) for each bet type; "" runs.
  const char* n = "この賭式で流しは指定できません";
  const char* b = "この賭式でボックスは指定できません";
  const char* f = "この賭式でフォーメーションは指定できません";
  // The outer index follows kAllKakeshiki and the inner one is the style less 1, because style 0
  // passes for each bet type and has no column.
  const std::array<std::array<const char*, 3>, 8> expected = {{
      {n, b, f},     // 単勝
      {n, b, f},     // 複勝
      {n, b, f},     // 枠連
      {"", "", ""},  // 馬連
      {"", "", ""},  // ワイド
      {"", "", ""},  // 馬単
      {n, "", ""},   // ３連複
      {"", "", ""},  // ３連単
  }};
  for (size_t k = 0; k < kAllKakeshiki.size(); ++k) {
    EXPECT_TRUE(CheckHoshiki(kAllKakeshiki[k], 0).ok()) << k;
    for (uint8_t style = 1; style <= 3; ++style) {
      const TSimulationCheck c = CheckHoshiki(kAllKakeshiki[k], style);
      EXPECT_EQ(c.Text, expected[k][style - 1]) << "bet type " << k + 1 << ", style " << int(style);
      // An empty expected text starts with its terminator, so this requires a check to be ok
      // exactly when it has no text.
      EXPECT_EQ(c.ok(), *expected[k][style - 1] == 0);
    }
  }
  // The target-horse dialog: 通常 serves 単勝 and 複勝, the other styles 馬連 and above.
  EXPECT_TRUE(CheckSettingTarget(Kakeshiki::Fukusho, 0).ok());
  // 枠連 belongs to neither group, so it is refused with style 0 here and with style 1 below, each
  // with its own text.
  EXPECT_EQ(CheckSettingTarget(Kakeshiki::Wakuren, 0),
            (TSimulationCheck{-900, "単勝・複勝のいずれかで使用可能です", "cboKakeshiki", false}));
  EXPECT_EQ(CheckSettingTarget(Kakeshiki::Wakuren, 1).Text,
            "馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です");
  EXPECT_TRUE(CheckSettingTarget(Kakeshiki::Sanrenpuku, 3).ok());
  // A missing bet type is not refused here; CheckKensakuJoken is the check that reports it.
  EXPECT_TRUE(CheckSettingTarget(Kakeshiki::None, 0).ok());
}

TEST(SimulationInput, ConfigurationConversions) {
  twrt::test::TempHome home;
  TSimulationEntry e = Passing();
  e.JokenIndex = 3;  // ３勝クラス: class code 16
  e.GensanKeisu = "1.25";
  e.ChoseiKeisu = "x";
  e.TanshoRitsuKeisanName = "馬単シェア率";
  e.FernlockIndex = 4;
  TConfig config;
  EntryToConfig(e, config);
  EXPECT_EQ(config.SimulationJokenJokenIndex, 16);
  EXPECT_EQ(config.SimulationJokenTekichuRitsuGensanKeisu, 12500);
  EXPECT_EQ(config.SimulationJokenTekichuRitsuChoseiKeisu, 0);
  // The share-rate name is stored as its own code, 6 for 馬単シェア率, while the probability source is
  // stored as its plain position.
  EXPECT_EQ(config.SimulationJokenTanshoRitsuKeisan, 6);
  EXPECT_EQ(config.SimulationJokenTanshoRitsuKeisanFernlock, 4);

  // With no source radio ticked the stored kind stays.
  config.SimulationJokenTanshoRitsuKeisanIndex = 1;
  e.TanshoRitsuKeisanKubun = -1;
  EntryToConfig(e, config);
  EXPECT_EQ(config.SimulationJokenTanshoRitsuKeisanIndex, 1);

  // A stored kind or allocation out of range restores no radio / 均等買い.
  config.SimulationJokenTanshoRitsuKeisanIndex = 7;
  config.SimulationJokenKingakuHaibunIndex = 9;
  TSimulationEntry back;
  EntryFromConfig(config, back);
  EXPECT_EQ(back.TanshoRitsuKeisanKubun, -1);
  EXPECT_EQ(back.HaibunKubun, 0);
  // The configuration holds class code 16, which has to be turned back into list position 3.
  EXPECT_EQ(back.JokenIndex, 3);
  EXPECT_EQ(back.GensanKeisu, "1.25");
  // The typed "x" was stored as 0, so the way back yields "0" and not the original text.
  EXPECT_EQ(back.ChoseiKeisu, "0");
  EXPECT_EQ(back.TanshoRitsuKeisanName, "馬単シェア率");
}

TEST(SimulationInput, RecordLeavesTheTenRuleFieldsAlone) {
  TSimulationEntry e = Passing();
  e.TaishoUma.NagashiJiku.HeikinTekichuRitsu = true;
  e.TaishoUma.NagashiJiku.HeikinTekichuRitsuKeisu1 = "1.5";
  e.TaishoUma.NagashiJiku.RuleNumOrder1 = "2";
  e.TaishoUma.NagashiMulti = true;
  e.TanshoRitsuKeisanKubun = 1;
  e.FernlockIndex = 2;
  TSimulationJoken j;
  // A value placed in the record beforehand tells a field left alone from one that is cleared: "9"
  // must still be there after the copy.
  j.TaishoUma.Box.HeikinTekichuRitsuKeisu2 = "9";
  EntryToJoken(e, j);
  // An ordinary rule field of the same group is copied, unlike its HeikinTekichuRitsu neighbours.
  EXPECT_EQ(j.TaishoUma.NagashiJiku.RuleNumOrder1, "2");
  EXPECT_FALSE(j.TaishoUma.NagashiJiku.HeikinTekichuRitsu);
  EXPECT_EQ(j.TaishoUma.NagashiJiku.HeikinTekichuRitsuKeisu1, "");
  EXPECT_FALSE(j.TaishoUma.NagashiMulti);
  EXPECT_EQ(j.TaishoUma.Box.HeikinTekichuRitsuKeisu2, "9");
  EXPECT_EQ(j.TanshoRitsuKeisanKubun, 1);
  // For kind 1 the record's source number is taken from FernlockIndex.
  EXPECT_EQ(j.TanshoRitsuKeisan, 2);

  // Reading: the entry keeps its ten fields; a record kind other than 0 to 2 leaves the source.
  j.TaishoUma.NagashiAite.HeikinTekichuRitsu = true;
  // The flag of TsuJo has the same name but is not one of the protected fields, so it must be read
  // while the one of NagashiAite is not.
  j.TaishoUma.TsuJo.HeikinTekichuRitsu = true;
  j.TanshoRitsuKeisanKubun = 5;
  // Starting from a copy of e gives the protected fields known values, which makes keeping them
  // visible.
  TSimulationEntry back = e;
  EntryFromJoken(j, back);
  EXPECT_TRUE(back.TaishoUma.NagashiJiku.HeikinTekichuRitsu);
  EXPECT_FALSE(back.TaishoUma.NagashiAite.HeikinTekichuRitsu);
  EXPECT_TRUE(back.TaishoUma.TsuJo.HeikinTekichuRitsu);
  EXPECT_TRUE(back.TaishoUma.NagashiMulti);
  EXPECT_EQ(back.TanshoRitsuKeisanKubun, 1);
  EXPECT_EQ(back.FernlockIndex, 2);
}
