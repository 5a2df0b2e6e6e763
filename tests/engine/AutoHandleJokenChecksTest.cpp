/*
 * Table-driven tests of TAutoHandleJoken: its field checks, its grid texts, its numeric ranges and
 * match tests, and the race query built from it. A row usually takes a fresh condition, lets a
 * setup function change a few fields, runs one member function and compares the result. The checks
 * and grid texts need the global Config, which the fixture points at its own object for the length
 * of a test; the other tests run without it. The last test runs the built SQL on a temporary
 * database, binding the date apart from the query's own parameters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "support/FakeClock.h"
#include "support/RaceRows.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

namespace {

using Prepare = std::function<void(TAutoHandleJoken&)>;
using Check = TJokenResult (TAutoHandleJoken::*)() const;

// A condition that passes every check.
TAutoHandleJoken passing() {
  // The five fields set here are ones a condition can't leave blank: Boundaries clears each in
  // turn and expects a failure. PatNo 1 with area 0 also needs the INET-ID of slot 1, so
  // CheckPatNo passes for this condition only while Config points at the fixture's data.
  TAutoHandleJoken j;
  j.BabaJotai1 = true;
  j.KakeshikiCode = Kakeshiki::Tansho;
  j.Kitaichi1 = "100";
  j.HaibunKingaku = "100";
  j.PatNo = 1;
  return j;
}

// Config with JRA account slot 1 holding an INET-ID and slot 2 only a name.
class WithConfig : public ::testing::Test {
 protected:
  // Account slots count from 1 in PatNo and from 0 in IpatCode, so PatNo 1 is IpatCode[0]. Config
  // is a plain pointer to a member of the fixture, and the fixture keeps ownership.
  void SetUp() override {
    config_.IpatCode[0].Name = "メイン";
    config_.IpatCode[0].InetID = "ABCD1234";
    config_.IpatCode[1].Name = "サブ";
    Config = &config_;
  }
  // The fixture object is destroyed after TearDown, so without this reset Config would point at a
  // dead object in the tests that follow.
  void TearDown() override { Config = nullptr; }

 private:
  // Members are built in order of declaration, so the clock exists before config_ is built and is
  // destroyed after it.
  twrt::test::FakeClock clock_{twrt::test::at(2024, 3, 31, 14, 5, 9)};
  TConfig config_;
};

using AutoHandleJokenChecks = WithConfig;

}  // namespace

// Tries the values on both sides of each limit. Whether equal ends are allowed follows from the
// match tests below: distance and odds include their upper end, so 1800 to 1800 or 5 to 5 can
// still match, while hit rate, average, expected value and value sum exclude it, so equal ends
// would match nothing and are refused.
TEST_F(AutoHandleJokenChecks, Boundaries) {
  struct Case {
    const char* what;
    Check check;
    // Changes a condition that already passes, so a failure comes from the fields named in the
    // row.
    Prepare setup;
    const char* failure;  // nullptr: passes
    // Number of the input item that a failing check reports; rows that expect a pass don't compare
    // it.
    int item;
  };
  using J = TAutoHandleJoken;
  // A single distance may go up to 65535. In a range a blank upper end counts as 9999, the value
  // CalcRanges fills in, so a lower end of 9999 passes and 10000 fails because it lies above the
  // upper one. A "*" counts as no value.
  const char* kyori = "距離の指定が不正です";
  // Works like the distance with smaller numbers: 255 is the highest single value, and a blank
  // upper end counts as 99, so a range from 99 passes and one from 100 fails.
  const char* tosu = "頭数の指定が不正です";
  // Race numbers have no range flag, so both ends are read whenever they are filled, and either
  // may be blank. The ends run from 1 to 12: 0 and 13 fail, and so does 5 to 4.
  const char* raceNo = "レース番号の指定が不正です";
  // The lower end may reach 100 and the upper end 101. As the upper end is exclusive, 101 lets a
  // rate of exactly 100 match, which an upper end of 100 would leave out. Values are compared to
  // four decimals: 100.00004 becomes 100.0000 and passes, 100.0001 fails.
  const char* ritsu = "的中率の指定が不正です";
  // At least one end must be filled, and "*" counts as blank. An upper end alone is enough even
  // with KitaichiRange off. The highest lower end is 999999.
  const char* kitaichi = "期待値の指定が不正です";
  // Unlike the expected value, the odds may be left blank altogether, and equal ends pass.
  const char* odds = "オッズの指定が不正です";
  // Checked only while HeikinTekichuRitsuEnabled is set: "-5" passes with the mode off, although
  // it is no valid multiplier.
  const char* heikin = "平均的中率の指定が不正です";
  // The same pattern as the hit rate with 300 as the highest lower end and 301 as the highest
  // upper end, so 302 fails.
  const char* gokei = "的中率合計の指定が不正です";
  // In contrast to the average, this one is checked even with its mode off: 55 as the lower end
  // fails without the flag. The upper end may go one higher, to 55, and 56 fails.
  const char* thtr = "的中率合計（単勝平均的中率×ｎ）の指定が不正です";
  // 999999 passes as a lower end alone but fails as both ends, since the range from 999999 up to
  // but not including 999999 is empty.
  const char* kgokei = "期待値合計の指定が不正です";
  // Blank means no upper amount. A text without a number isn't taken as blank: "abc" fails just as
  // 50 does.
  const char* jogen = "上限金額は100円以上か、もしくは空白でなければなりません";
  // clang-format off
  const Case cases[] = {
      {"area 0", &J::CheckTohyoArea, [](J&) {}, nullptr, 2},
      {"area -1", &J::CheckTohyoArea, [](J& j) { j.TohyoArea = -1; }, "投票場所が指定されていません", 2},
      {"distance 1800 alone", &J::CheckKyori, [](J& j) { j.Kyori1 = "1800"; }, nullptr, 6},
      {"distance 2000 to 1800", &J::CheckKyori, [](J& j) { j.KyoriRange = true; j.Kyori1 = "2000"; j.Kyori2 = "1800"; }, kyori, 6},
      {"distance 1800 to 1800", &J::CheckKyori, [](J& j) { j.KyoriRange = true; j.Kyori1 = "1800"; j.Kyori2 = "1800"; }, nullptr, 6},
      {"distance range, no upper", &J::CheckKyori, [](J& j) { j.KyoriRange = true; j.Kyori1 = "9999"; }, nullptr, 6},
      {"distance range, above 9999", &J::CheckKyori, [](J& j) { j.KyoriRange = true; j.Kyori1 = "10000"; }, kyori, 6},
      {"distance 65535", &J::CheckKyori, [](J& j) { j.Kyori1 = "65535"; }, nullptr, 6},
      {"distance 65536", &J::CheckKyori, [](J& j) { j.Kyori1 = "65536"; }, kyori, 6},
      {"distance -1", &J::CheckKyori, [](J& j) { j.Kyori1 = "-1"; }, kyori, 6},
      {"distance *", &J::CheckKyori, [](J& j) { j.Kyori1 = "*"; }, nullptr, 6},
      {"no going", &J::CheckBabaJotai, [](J& j) { j.BabaJotai1 = false; }, "対象となる馬場状態が一つも指定されていません", 8},
      {"going 不良 alone", &J::CheckBabaJotai, [](J& j) { j.BabaJotai1 = false; j.BabaJotai4 = true; }, nullptr, 8},
      {"runners range, no upper", &J::CheckTosu, [](J& j) { j.TosuRange = true; j.Tosu1 = "99"; }, nullptr, 19},
      {"runners range 100, no upper", &J::CheckTosu, [](J& j) { j.TosuRange = true; j.Tosu1 = "100"; }, tosu, 19},
      {"runners 255", &J::CheckTosu, [](J& j) { j.Tosu1 = "255"; }, nullptr, 19},
      {"runners 256", &J::CheckTosu, [](J& j) { j.Tosu1 = "256"; }, tosu, 19},
      {"runners 10 to 256", &J::CheckTosu, [](J& j) { j.TosuRange = true; j.Tosu1 = "10"; j.Tosu2 = "256"; }, tosu, 19},
      {"race numbers empty", &J::CheckRaceNo, [](J&) {}, nullptr, 21},
      {"race number 0", &J::CheckRaceNo, [](J& j) { j.RaceNo1 = "0"; }, raceNo, 21},
      {"race number 12 on", &J::CheckRaceNo, [](J& j) { j.RaceNo1 = "12"; }, nullptr, 21},
      {"race number to 13", &J::CheckRaceNo, [](J& j) { j.RaceNo2 = "13"; }, raceNo, 21},
      {"race 5 to 4", &J::CheckRaceNo, [](J& j) { j.RaceNo1 = "5"; j.RaceNo2 = "4"; }, raceNo, 21},
      {"race 256", &J::CheckRaceNo, [](J& j) { j.RaceNo1 = "256"; }, raceNo, 21},
      {"no bet type", &J::CheckKakeshiki, [](J& j) { j.KakeshikiCode = Kakeshiki::None; }, "馬券種類が指定されていません", 85},
      {"hit rate 100 alone", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsu1 = "100"; }, nullptr, 87},
      {"hit rate 100 to 100", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsuRange = true; j.TekichuRitsu1 = "100"; j.TekichuRitsu2 = "100"; }, ritsu, 87},
      {"hit rate 100.00004", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsu1 = "100.00004"; }, nullptr, 87},
      {"hit rate 100.0001", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsu1 = "100.0001"; }, ritsu, 87},
      {"hit rate to 101", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsuRange = true; j.TekichuRitsu2 = "101"; }, nullptr, 87},
      {"hit rate to 101.0001", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsuRange = true; j.TekichuRitsu2 = "101.0001"; }, ritsu, 87},
      {"hit rate -1", &J::CheckTekichuRitsu, [](J& j) { j.TekichuRitsu1 = "-1"; }, ritsu, 87},
      {"expected value empty", &J::CheckKitaichi, [](J& j) { j.Kitaichi1 = ""; }, "期待値の指定は必須です", 94},
      {"expected value * and empty", &J::CheckKitaichi, [](J& j) { j.Kitaichi1 = "*"; }, "期待値の指定は必須です", 94},
      {"expected value upper only", &J::CheckKitaichi, [](J& j) { j.Kitaichi1 = ""; j.Kitaichi2 = "50"; }, nullptr, 94},
      {"expected value 999999", &J::CheckKitaichi, [](J& j) { j.Kitaichi1 = "999999"; }, nullptr, 94},
      {"expected value 1000000", &J::CheckKitaichi, [](J& j) { j.Kitaichi1 = "1000000"; }, kitaichi, 94},
      {"expected value 5 to 5", &J::CheckKitaichi, [](J& j) { j.KitaichiRange = true; j.Kitaichi1 = "5"; j.Kitaichi2 = "5"; }, kitaichi, 94},
      {"expected value to 1000001", &J::CheckKitaichi, [](J& j) { j.KitaichiRange = true; j.Kitaichi2 = "1000001"; }, kitaichi, 94},
      {"odds empty", &J::CheckOdds, [](J&) {}, nullptr, 97},
      {"odds 5 to 5", &J::CheckOdds, [](J& j) { j.OddsRange = true; j.Odds1 = "5"; j.Odds2 = "5"; }, nullptr, 97},
      {"odds 6 to 5", &J::CheckOdds, [](J& j) { j.OddsRange = true; j.Odds1 = "6"; j.Odds2 = "5"; }, odds, 97},
      {"odds 1000000", &J::CheckOdds, [](J& j) { j.Odds1 = "1000000"; }, odds, 97},
      {"odds range 1000000, no upper", &J::CheckOdds, [](J& j) { j.OddsRange = true; j.Odds1 = "999999"; }, nullptr, 97},
      {"average off", &J::CheckHeikinTekichuRitsu, [](J& j) { j.HeikinTekichuRitsuKeisu1 = "-5"; }, nullptr, 91},
      {"average 999999", &J::CheckHeikinTekichuRitsu, [](J& j) { j.HeikinTekichuRitsuEnabled = true; j.HeikinTekichuRitsuKeisu1 = "999999"; }, nullptr, 91},
      {"average 1000000", &J::CheckHeikinTekichuRitsu, [](J& j) { j.HeikinTekichuRitsuEnabled = true; j.HeikinTekichuRitsuKeisu1 = "1000000"; }, heikin, 91},
      {"average 2 to 2", &J::CheckHeikinTekichuRitsu, [](J& j) { j.HeikinTekichuRitsuEnabled = j.HeikinTekichuRitsuRange = true; j.HeikinTekichuRitsuKeisu1 = j.HeikinTekichuRitsuKeisu2 = "2"; }, heikin, 91},
      {"average range, no upper", &J::CheckHeikinTekichuRitsu, [](J& j) { j.HeikinTekichuRitsuEnabled = j.HeikinTekichuRitsuRange = true; j.HeikinTekichuRitsuKeisu1 = "999999"; }, nullptr, 91},
      {"sum 300", &J::CheckTekichuRitsuGokei, [](J& j) { j.TekichuRitsuGokei1 = "300"; }, nullptr, 100},
      {"sum 300.0001", &J::CheckTekichuRitsuGokei, [](J& j) { j.TekichuRitsuGokei1 = "300.0001"; }, gokei, 100},
      {"sum to 301", &J::CheckTekichuRitsuGokei, [](J& j) { j.TekichuRitsuGokeiRange = true; j.TekichuRitsuGokei2 = "301"; }, nullptr, 100},
      {"sum to 302", &J::CheckTekichuRitsuGokei, [](J& j) { j.TekichuRitsuGokeiRange = true; j.TekichuRitsuGokei2 = "302"; }, gokei, 100},
      {"multiple 54, mode off", &J::CheckTekichuRitsuGokeiTHTR, [](J& j) { j.TekichuRitsuGokeiTHTR1 = "54"; }, nullptr, 104},
      {"multiple 55, mode off", &J::CheckTekichuRitsuGokeiTHTR, [](J& j) { j.TekichuRitsuGokeiTHTR1 = "55"; }, thtr, 104},
      {"multiple to 55", &J::CheckTekichuRitsuGokeiTHTR, [](J& j) { j.TekichuRitsuGokeiTHTRRange = true; j.TekichuRitsuGokeiTHTR2 = "55"; }, nullptr, 104},
      {"multiple to 56", &J::CheckTekichuRitsuGokeiTHTR, [](J& j) { j.TekichuRitsuGokeiTHTRRange = true; j.TekichuRitsuGokeiTHTR2 = "56"; }, thtr, 104},
      {"value sum 999999", &J::CheckKitaichiGokei, [](J& j) { j.KitaichiGokei1 = "999999"; }, nullptr, 107},
      {"value sum 999999 to 999999", &J::CheckKitaichiGokei, [](J& j) { j.KitaichiGokeiRange = true; j.KitaichiGokei1 = j.KitaichiGokei2 = "999999"; }, kgokei, 107},
      {"value sum to 1000001", &J::CheckKitaichiGokei, [](J& j) { j.KitaichiGokeiRange = true; j.KitaichiGokei2 = "1000001"; }, kgokei, 107},
      {"amount empty", &J::CheckHaibunKingaku, [](J& j) { j.HaibunKingaku = ""; }, "配分金額の値が不正です", 110},
      {"amount no number", &J::CheckHaibunKingaku, [](J& j) { j.HaibunKingaku = "百"; }, "配分金額の値が不正です", 110},
      {"amount 0", &J::CheckHaibunKingaku, [](J& j) { j.HaibunKingaku = "0"; }, "配分金額の値が不正です", 110},
      {"upper amount empty", &J::CheckJogenKingaku, [](J&) {}, nullptr, 115},
      {"upper amount 50", &J::CheckJogenKingaku, [](J& j) { j.JogenKingaku = "50"; }, jogen, 115},
      {"upper amount 100", &J::CheckJogenKingaku, [](J& j) { j.JogenKingaku = "100"; }, nullptr, 115},
      {"upper amount no number", &J::CheckJogenKingaku, [](J& j) { j.JogenKingaku = "abc"; }, jogen, 115},
      {"no account", &J::CheckPatNo, [](J& j) { j.PatNo = 0; }, "使用する投票口座が選択されていません", 117},
      {"no account, local", &J::CheckPatNo, [](J& j) { j.PatNo = 0; j.TohyoArea = 1; }, "使用する投票口座が選択されていません", 117},
      {"local area", &J::CheckPatNo, [](J& j) { j.PatNo = 2; j.TohyoArea = 3; }, nullptr, 117},
      {"slot without INET-ID", &J::CheckPatNo, [](J& j) { j.PatNo = 2; }, "無効な投票口座が選択されています", 117},
      {"slot 6", &J::CheckPatNo, [](J& j) { j.PatNo = 6; }, "無効な投票口座が選択されています", 117},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, so changes made by one setup don't reach the next.
    TAutoHandleJoken j = passing();
    c.setup(j);
    // The parentheses are needed because a call binds more tightly than the .* operator.
    const TJokenResult r = (j.*c.check)();
    if (!c.failure) {
      EXPECT_EQ(r.Code, rc::Ok);
      EXPECT_TRUE(r.Message.empty());
      continue;
    }
    EXPECT_EQ(r.Code, rc::Invalid);
    // The message is compared in full, so a change to its wording in the checks has to be made
    // here too.
    EXPECT_EQ(r.Message, c.failure);
    EXPECT_EQ(r.Item, c.item);
  }
  // The account check looks up the slot through Config when the area is 0. Slot 2, which has a
  // name but no INET-ID, fails there, yet passes for area 3; PatNo 0 fails for area 1 as well.
  Config = nullptr;
  EXPECT_EQ(passing().CheckPatNo().Code, rc::Invalid);  // no configuration: no valid JRA account
}

// Shows how the fields are written in the grid. "*" stands for no limit, and a range is written
// with its ends around "～", a blank end staying blank. A lone distance is an exact value and
// appears as "1200", while a lone hit rate or expected value is a lower limit and appears as "5～"
// or "100～".
TEST_F(AutoHandleJokenChecks, GridTexts) {
  using J = TAutoHandleJoken;
  using Describer = std::string (J::*)() const;
  // Some texts depend on more than their own field. Average mode turns the hit rate into "*", and
  // multiple mode does the same to the sum. The average itself stays visible when off, marked "×"
  // instead of "○", whereas the multiple becomes "*" when off.
  struct Case {
    const char* what;
    // The methods are const and take no argument, so one member pointer type fits the whole table.
    Describer describe;
    // passing() already has BabaJotai1 set and PatNo 1. That is why the row expecting "良,重" sets
    // just the third going, and the row for all goings sets the other three; four goings together
    // are written as "*".
    Prepare setup;
    // Adjustment factors are stored as integers in units of 1/10000 and written without trailing
    // zeros: 12500 gives 1.25, -5000 gives -0.5 and 10000 gives 1. The multiple text begins with a
    // space, which the comparison includes. A race type or class name is shown only if its code is
    // set, so a name left over with code 0 gives "*".
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {"area 0", &J::TohyoAreaText, [](J&) {}, "中央"},
      {"area 3", &J::TohyoAreaText, [](J& j) { j.TohyoArea = 3; }, "南関東以外の地方"},
      {"races empty", &J::RaceNoText, [](J&) {}, "*"},
      {"races 1-12", &J::RaceNoText, [](J& j) { j.RaceNo1 = "1"; j.RaceNo2 = "12"; }, "1～12"},
      {"races from 3", &J::RaceNoText, [](J& j) { j.RaceNo1 = "3"; }, "3～"},
      {"track 0", &J::TrackText, [](J&) {}, "*"},
      {"track 2", &J::TrackText, [](J& j) { j.Track = 2; }, "ダート"},
      {"track 3", &J::TrackText, [](J& j) { j.Track = 3; }, "障害"},
      {"distance alone", &J::KyoriText, [](J& j) { j.Kyori1 = "1200"; j.Kyori2 = "9"; }, "1200"},
      {"distance none", &J::KyoriText, [](J&) {}, "*"},
      {"distance range", &J::KyoriText, [](J& j) { j.KyoriRange = true; j.Kyori1 = "1200"; j.Kyori2 = "1800"; }, "1200～1800"},
      {"distance range empty", &J::KyoriText, [](J& j) { j.KyoriRange = true; }, "*"},
      {"goings all", &J::BabaJotaiText, [](J& j) { j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true; }, "*"},
      {"goings 良 重", &J::BabaJotaiText, [](J& j) { j.BabaJotai3 = true; }, "良,重"},
      {"goings 稍 不良", &J::BabaJotaiText, [](J& j) { j.BabaJotai1 = false; j.BabaJotai2 = j.BabaJotai4 = true; }, "稍,不良"},
      {"race type any", &J::ShubetsuText, [](J& j) { j.ShubetsuName = "x"; }, "*"},
      {"race type", &J::ShubetsuText, [](J& j) { j.ShubetsuCode = 11; j.ShubetsuName = "サラ系３歳"; }, "サラ系３歳"},
      {"class old name", &J::JokenText, [](J& j) { j.JokenCode = 5; j.JokenName = "５００万円以下"; }, "１勝クラス"},
      {"class any", &J::JokenText, [](J& j) { j.JokenName = "未勝利"; }, "*"},
      {"weight", &J::JuryoText, [](J& j) { j.JuryoCode = 3; j.JuryoName = "別定"; }, "別定"},
      {"runners", &J::TosuText, [](J& j) { j.TosuRange = true; j.Tosu1 = "8"; }, "8～"},
      {"bet type", &J::KakeshikiText, [](J& j) { j.KakeshikiCode = Kakeshiki::Sanrentan; }, "３連単"},
      {"hit rate, average mode", &J::TekichuRitsuText, [](J& j) { j.HeikinTekichuRitsuEnabled = true; j.TekichuRitsu1 = "5"; }, "*"},
      {"hit rate from", &J::TekichuRitsuText, [](J& j) { j.TekichuRitsu1 = "5"; }, "5～"},
      {"hit rate range", &J::TekichuRitsuText, [](J& j) { j.TekichuRitsuRange = true; j.TekichuRitsu2 = "9"; }, "～9"},
      {"hit rate empty", &J::TekichuRitsuText, [](J&) {}, "*"},
      {"expected value", &J::KitaichiText, [](J& j) { j.Kitaichi1 = "100"; }, "100～"},
      {"odds range", &J::OddsText, [](J& j) { j.OddsRange = true; j.Odds1 = "2"; j.Odds2 = "50"; }, "2～50"},
      {"average on", &J::HeikinTekichuRitsuText, [](J& j) { j.HeikinTekichuRitsuEnabled = true; j.HeikinTekichuRitsuKeisu1 = "1.5"; }, "○ 1.5"},
      {"average off, range", &J::HeikinTekichuRitsuText, [](J& j) { j.HeikinTekichuRitsuRange = true; j.HeikinTekichuRitsuKeisu1 = "1"; j.HeikinTekichuRitsuKeisu2 = "2"; }, "× 1～2"},
      {"average empty", &J::HeikinTekichuRitsuText, [](J& j) { j.HeikinTekichuRitsuEnabled = true; }, "*"},
      {"sum, multiple mode", &J::TekichuRitsuGokeiText, [](J& j) { j.TekichuRitsuGokeiTHTREnabled = true; j.TekichuRitsuGokei1 = "9"; }, "*"},
      {"sum", &J::TekichuRitsuGokeiText, [](J& j) { j.TekichuRitsuGokei1 = "10"; }, "10～"},
      {"multiple off", &J::TekichuRitsuGokeiTHTRText, [](J& j) { j.TekichuRitsuGokeiTHTR1 = "1"; }, "*"},
      {"multiple range", &J::TekichuRitsuGokeiTHTRText, [](J& j) { j.TekichuRitsuGokeiTHTREnabled = j.TekichuRitsuGokeiTHTRRange = true; j.TekichuRitsuGokeiTHTR1 = "1"; j.TekichuRitsuGokeiTHTR2 = "2"; }, " 1～2"},
      {"multiple from", &J::TekichuRitsuGokeiTHTRText, [](J& j) { j.TekichuRitsuGokeiTHTREnabled = true; j.TekichuRitsuGokeiTHTR1 = "1"; }, " 1～"},
      {"multiple empty", &J::TekichuRitsuGokeiTHTRText, [](J& j) { j.TekichuRitsuGokeiTHTREnabled = true; }, "*"},
      {"value sum", &J::KitaichiGokeiText, [](J&) {}, "*"},
      {"allocation 2", &J::KingakuHaibunText, [](J& j) { j.KingakuHaibun = 2; }, "均等払戻"},
      {"amount", &J::HaibunKingakuText, [](J& j) { j.HaibunKingaku = " 1000"; }, " 1000"},
      {"adjustment none", &J::TekichuRitsuChoseiText, [](J& j) { j.TekichuRitsuGensanKeisu = 12500; }, "使用しない"},
      {"adjustment 1", &J::TekichuRitsuChoseiText, [](J& j) { j.TekichuRitsuChoseiOption = 1; j.TekichuRitsuGensanKeisu = 12500; }, "減算1.25"},
      {"adjustment 2", &J::TekichuRitsuChoseiText, [](J& j) { j.TekichuRitsuChoseiOption = 2; j.TekichuRitsuChoseiKeisu = -5000; }, "調整-0.5"},
      {"adjustment 2 whole", &J::TekichuRitsuChoseiText, [](J& j) { j.TekichuRitsuChoseiOption = 2; j.TekichuRitsuChoseiKeisu = 10000; }, "調整1"},
      {"source 46", &J::TanshoRitsuKeisanText, [](J& j) { j.TanshoRitsuKeisanCode = 46; }, "AB値"},
      {"source 7", &J::TanshoRitsuKeisanText, [](J& j) { j.TanshoRitsuKeisanCode = 7; }, "３連複シェア率"},
      {"source 2", &J::TanshoRitsuKeisanText, [](J& j) { j.TanshoRitsuKeisanCode = 2; }, ""},
      {"upper amount empty", &J::JogenKingakuText, [](J&) {}, "*"},
      {"upper amount 0", &J::JogenKingakuText, [](J& j) { j.JogenKingaku = "0"; }, "*"},
      {"upper amount", &J::JogenKingakuText, [](J& j) { j.JogenKingaku = "5000"; }, "5000"},
      {"account 0", &J::PatNoText, [](J& j) { j.PatNo = 0; j.TohyoArea = 1; }, "未設定"},
      {"account local", &J::PatNoText, [](J& j) { j.TohyoArea = 2; }, "楽天銀行"},
      {"account slot 2", &J::PatNoText, [](J& j) { j.PatNo = 2; }, "サブ"},
      {"style 3", &J::HoshikiText, [](J& j) { j.Hoshiki = 3; }, "ﾌｫｰﾒｰｼｮﾝ"},
      {"style 2", &J::HoshikiText, [](J& j) { j.Hoshiki = 2; }, "BOX"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAutoHandleJoken j = passing();
    j.Kitaichi1.clear();
    c.setup(j);
    EXPECT_EQ((j.*c.describe)(), c.text);
  }

  // A fresh condition that keeps Kitaichi1 at "100", from which column 12 gets its "100～".
  TAutoHandleJoken j = passing();
  const auto texts = j.GridTexts();
  // Headers and texts are matched by position, so a new or moved column has to change both lists
  // in the same way. The std::string makes this a comparison of content, whichever string type the
  // header has.
  EXPECT_EQ(TAutoHandleJoken::GridHeaders()[0], std::string("投票場所"));
  EXPECT_EQ(TAutoHandleJoken::GridHeaders()[24], std::string("馬券構成区分"));
  EXPECT_EQ(texts[0], "中央");
  EXPECT_EQ(texts[1], "*");
  EXPECT_EQ(texts[10], "単勝");
  EXPECT_EQ(texts[12], "100～");
  // This name comes from slot 1 of Config, so the whole-row test needs the fixture as well.
  EXPECT_EQ(texts[23], "メイン");
  EXPECT_EQ(texts[24], "通常");
}

// JoList is a run of two-digit racecourse codes without separators: "0509" is 05 and 09. "0" or an
// empty list means all courses of the area. The rows with three and four codes for area 2 show
// that a list naming the whole area is also written as "*".
TEST(AutoHandleJokenRacecourses, NamesAndLists) {
  struct Case {
    int area;
    const char* list;
    const char* text;
    // JomeiText also changes the condition: it replaces "0" or an empty list with the codes of the
    // whole area. For area 0 this gives ten codes in 20 characters; a list that already holds
    // codes stays as it is.
    const char* listAfter;
  };
  // clang-format off
  const Case cases[] = {
      {2, "424344", "浦和,船橋,大井", "424344"}, {2, "42434445", "*", "42434445"},
      {0, "0509", "東京,阪神", "0509"},          {0, "0", "*", "01020304050607080910"},
      {3, "", "*", "3035364647485051545583"},    {1, "0", "*", "303536424344454647485051545583"},
      {1, "4446", "大井,金沢", "4446"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    TAutoHandleJoken j;
    j.TohyoArea = c.area;
    j.JoList = c.list;
    EXPECT_EQ(j.JomeiText(), c.text);
    // Has to follow the JomeiText call above, which is what expands the list.
    EXPECT_EQ(j.JoList, c.listAfter);
  }
  // ExpandJoList gives the same expansion without a condition. A list of codes comes back
  // unchanged, and so does "0" for area 4, which has no list of courses.
  EXPECT_EQ(TAutoHandleJoken::ExpandJoList(2, "0"), "42434445");
  EXPECT_EQ(TAutoHandleJoken::ExpandJoList(2, "4243"), "4243");
  EXPECT_EQ(TAutoHandleJoken::ExpandJoList(4, "0"), "0");
  // Number of racecourses in each area. Area 1 joins areas 2 and 3, so its 15 is 4 plus 11.
  const std::pair<int, int> all[] = {{0, 10}, {1, 15}, {2, 4}, {3, 11}};
  for (auto [area, count] : all) {
    EXPECT_TRUE(TAutoHandleJoken::IsAllJo(area, count));
    // One course short of the total is already a selection and no longer the whole area.
    EXPECT_FALSE(TAutoHandleJoken::IsAllJo(area, count - 1));
  }
  // Ten is the total of area 0, but an unknown area has no total to reach.
  EXPECT_FALSE(TAutoHandleJoken::IsAllJo(4, 10));
  // Three class names are replaced for display, and オープン passes through unchanged. JokenText shows
  // the replaced names in the grid too.
  EXPECT_EQ(TAutoHandleJoken::JokenDisplayName("５００万円以下"), "１勝クラス");
  EXPECT_EQ(TAutoHandleJoken::JokenDisplayName("１０００万円以下"), "２勝クラス");
  EXPECT_EQ(TAutoHandleJoken::JokenDisplayName("１６００万円以下"), "３勝クラス");
  EXPECT_EQ(TAutoHandleJoken::JokenDisplayName("オープン"), "オープン");
}

// CalcRanges turns the input texts into the From and To numbers. Without a range flag one value
// fills both ends, so Kyori1 "1200" gives 1200 to 1200 and Kyori2 "2000" is ignored. The race
// numbers have no such flag and use both texts.
TEST(AutoHandleJokenRanges, CalcRanges) {
  struct Case {
    const char* what;
    Prepare setup;
    // Expected ends in the order From, To. Blank ends become 0 and 99 for races and runners, 0 and
    // 9999 for the distance. Without a range, "0" or a text that isn't a number also counts as
    // blank, so Tosu1 "x" gives 0 to 99 and the "10" in Tosu2 has no effect.
    int race1, race2, kyori1, kyori2, tosu1, tosu2;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing given", [](TAutoHandleJoken&) {}, 0, 99, 0, 9999, 0, 99},
      {"single values", [](TAutoHandleJoken& j) { j.RaceNo1 = "1"; j.RaceNo2 = "12"; j.Kyori1 = "1200"; j.Kyori2 = "2000"; j.Tosu1 = "16"; }, 1, 12, 1200, 1200, 16, 16},
      {"ranges", [](TAutoHandleJoken& j) { j.KyoriRange = j.TosuRange = true; j.Kyori1 = "1000"; j.Tosu2 = "10"; }, 0, 99, 1000, 9999, 0, 10},
      {"zero without range", [](TAutoHandleJoken& j) { j.Kyori1 = "0"; j.Tosu1 = "x"; j.Tosu2 = "10"; }, 0, 99, 0, 9999, 0, 99},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAutoHandleJoken j;
    c.setup(j);
    // Stops the test on a failure, as the ranges below would then mean nothing.
    ASSERT_TRUE(j.CalcRanges().ok());
    // Compared as one list, so a mismatch prints the six ends together.
    EXPECT_EQ((std::vector<int>{j.RaceNoFrom, j.RaceNoTo, j.KyoriFrom, j.KyoriTo, j.TosuFrom, j.TosuTo}),
              (std::vector<int>{c.race1, c.race2, c.kyori1, c.kyori2, c.tosu1, c.tosu2}));
  }
  // clang-format off
  const std::pair<Prepare, int> wide[] = {
      {[](TAutoHandleJoken& j) { j.RaceNo2 = "256"; }, 21},
      {[](TAutoHandleJoken& j) { j.Kyori1 = "65536"; }, 6},
      {[](TAutoHandleJoken& j) { j.TosuRange = true; j.Tosu2 = "-1"; }, 19},
  };
  // clang-format on
  for (const auto& [setup, item] : wide) {
    TAutoHandleJoken j;
    // A valid first run puts 2 into RaceNoFrom. The setup then spoils one text, and the second run
    // has to fail with the item number of that field, the same number its check reports.
    j.RaceNo1 = "2";
    ASSERT_TRUE(j.CalcRanges().ok());
    setup(j);
    const TJokenResult r = j.CalcRanges();
    EXPECT_EQ(r.Code, rc::Invalid);
    EXPECT_EQ(r.Item, item);
    EXPECT_EQ(j.RaceNoFrom, 2);  // the ranges stay as they were
  }
}

// The match tests read the texts themselves, so no CalcRanges call comes first. Most limits take
// in the lower end and leave out the upper one: with an upper hit rate of 10, a rate of 10 fails.
// Odds take in both ends but refuse 0. An upper text is ignored while its range flag is off.
TEST(AutoHandleJokenRanges, MatchTests) {
  using J = TAutoHandleJoken;
  struct Case {
    const char* what;
    // With the range flag on, a blank or unreadable upper end gets a default: 999 for the hit
    // rate, 999999 for expected value and odds, 55 for the multiple. So 998.9 matches and 999
    // doesn't, while odds of exactly 999999 still match.
    Prepare setup;
    // A function instead of a member pointer, because the methods take one or two arguments. For
    // the average and the multiple, the limit is multiplied by the second argument: with 1.5, a
    // rate of 15 matches at 10 (limit 15) but not at 11 (limit 16.5).
    std::function<bool(const J&)> test;
    // Odds are compared to four decimals: 2.49996 becomes 2.5000 and reaches a lower end of 2.5,
    // while 2.4999 stays below it.
    bool passes;
  };
  // clang-format off
  const Case cases[] = {
      {"hit rate at lower", [](J& j) { j.TekichuRitsu1 = "10"; }, [](const J& j) { return j.MatchTekichuRitsu(10); }, true},
      {"hit rate below lower", [](J& j) { j.TekichuRitsu1 = "10"; }, [](const J& j) { return j.MatchTekichuRitsu(9.99); }, false},
      {"hit rate at upper", [](J& j) { j.TekichuRitsuRange = true; j.TekichuRitsu2 = "10"; }, [](const J& j) { return j.MatchTekichuRitsu(10); }, false},
      {"hit rate upper without range", [](J& j) { j.TekichuRitsu2 = "10"; }, [](const J& j) { return j.MatchTekichuRitsu(50); }, true},
      {"hit rate no-number upper 999", [](J& j) { j.TekichuRitsuRange = true; j.TekichuRitsu2 = "x"; }, [](const J& j) { return j.MatchTekichuRitsu(998.9); }, true},
      {"hit rate at 999", [](J& j) { j.TekichuRitsuRange = true; }, [](const J& j) { return j.MatchTekichuRitsu(999); }, false},
      {"average x1.5 at 10", [](J& j) { j.HeikinTekichuRitsuKeisu1 = "1.5"; }, [](const J& j) { return j.MatchHeikinTekichuRitsu(15, 10); }, true},
      {"average x1.5 at 11", [](J& j) { j.HeikinTekichuRitsuKeisu1 = "1.5"; }, [](const J& j) { return j.MatchHeikinTekichuRitsu(15, 11); }, false},
      {"average upper", [](J& j) { j.HeikinTekichuRitsuRange = true; j.HeikinTekichuRitsuKeisu2 = "2"; }, [](const J& j) { return j.MatchHeikinTekichuRitsu(20, 10); }, false},
      {"expected value default upper", [](J& j) { j.KitaichiRange = true; }, [](const J& j) { return j.MatchKitaichi(999998.9); }, true},
      {"expected value at 999999", [](J& j) { j.KitaichiRange = true; }, [](const J& j) { return j.MatchKitaichi(999999); }, false},
      {"expected value empty lower", [](J&) {}, [](const J& j) { return j.MatchKitaichi(0); }, true},
      {"odds 0", [](J&) {}, [](const J& j) { return j.MatchOdds(0); }, false},
      {"odds at upper", [](J& j) { j.OddsRange = true; j.Odds2 = "10"; }, [](const J& j) { return j.MatchOdds(10); }, true},
      {"odds over upper", [](J& j) { j.OddsRange = true; j.Odds2 = "10"; }, [](const J& j) { return j.MatchOdds(10.0001); }, false},
      {"odds four decimals", [](J& j) { j.Odds1 = "2.5"; }, [](const J& j) { return j.MatchOdds(2.49996); }, true},
      {"odds below lower", [](J& j) { j.Odds1 = "2.5"; }, [](const J& j) { return j.MatchOdds(2.4999); }, false},
      {"odds default upper", [](J& j) { j.OddsRange = true; }, [](const J& j) { return j.MatchOdds(999999); }, true},
      {"sum at upper", [](J& j) { j.TekichuRitsuGokeiRange = true; j.TekichuRitsuGokei2 = "50"; }, [](const J& j) { return j.MatchTekichuRitsuGokei(50); }, false},
      {"sum default upper", [](J& j) { j.TekichuRitsuGokeiRange = true; }, [](const J& j) { return j.MatchTekichuRitsuGokei(998); }, true},
      {"multiple lower", [](J& j) { j.TekichuRitsuGokeiTHTR1 = "2"; }, [](const J& j) { return j.MatchTekichuRitsuGokeiTHTR(20, 10); }, true},
      {"multiple default upper 55", [](J& j) { j.TekichuRitsuGokeiTHTRRange = true; }, [](const J& j) { return j.MatchTekichuRitsuGokeiTHTR(55, 1); }, false},
      {"multiple under 55", [](J& j) { j.TekichuRitsuGokeiTHTRRange = true; }, [](const J& j) { return j.MatchTekichuRitsuGokeiTHTR(54.9, 1); }, true},
      {"value sum at lower", [](J& j) { j.KitaichiGokei1 = "80"; }, [](const J& j) { return j.MatchKitaichiGokei(80); }, true},
      {"value sum at upper", [](J& j) { j.KitaichiGokeiRange = true; j.KitaichiGokei2 = "80"; }, [](const J& j) { return j.MatchKitaichiGokei(80); }, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A default condition and not passing(), whose Kitaichi1 of "100" would make the row for an
    // empty lower end fail at 0. The average and multiple modes stay off here too, and their
    // limits still apply, so the flags don't switch these two match tests off.
    J j;
    c.setup(j);
    EXPECT_EQ(c.test(j), c.passes);
  }
}

namespace {

// A condition for 中央 at 05 and 09, races 1 to 12, ダート, 1200 m, class 703.
TAutoHandleJoken exampleCondition() {
  // Going, bet type, amount and account keep their defaults, because the race query doesn't ask
  // for them.
  TAutoHandleJoken j;
  j.JoList = "0509";
  j.RaceNo1 = "1";
  j.RaceNo2 = "12";
  // Becomes the track codes 23, 24, 25, 26 and 29 in the query.
  j.Track = 2;
  // KyoriRange stays off, so the query looks for 1200 to 1200.
  j.Kyori1 = "1200";
  j.JokenCode = 703;
  return j;
}

}  // namespace

// Pins the complete SQL and the order of its parameters. No CalcRanges call is needed before
// BuildRaceSQL, which works out the ranges by itself.
TEST(AutoHandleJokenQuery, PartsInOrderWithBoundValues) {
  TAutoHandleJoken j = exampleCondition();
  const TRaceQuery q = j.BuildRaceSQL();
  ASSERT_TRUE(q.ok()) << q.Message;
  // The comparison includes the spacing, such as the two spaces between the racecourse list and
  // the next AND. Values appear as named placeholders and not in the SQL itself, apart from the
  // fixed track codes.
  EXPECT_EQ(q.SQL,
            "SELECT * FROM レース詳細 WHERE 開催年月日 = :開催年月日"
            " AND 競馬場コード IN (:競馬場コード1,:競馬場コード2) "
            " AND (レース番号 >= :レース番号1 AND レース番号 <= :レース番号2)"
            " AND トラックコード in (23,24,25,26,29)"
            " AND (距離 >= :距離1 AND 距離 <= :距離2)"
            " AND 競走条件コード最若年条件 = :競走条件コード最若年条件"
            " ORDER BY 発走時刻, 競馬場コード");
  // Parameters come in the order of their placeholders. Racecourse codes are bound as text, which
  // keeps the leading zero of "05", and the other values as integers. The date placeholder isn't
  // among them, so whoever runs the query has to bind it.
  const std::vector<std::pair<std::string, twrt::db::Value>> params = {{":競馬場コード1", std::string("05")},
                                                                       {":競馬場コード2", std::string("09")},
                                                                       {":レース番号1", int64_t{1}},
                                                                       {":レース番号2", int64_t{12}},
                                                                       {":距離1", int64_t{1200}},
                                                                       {":距離2", int64_t{1200}},
                                                                       {":競走条件コード最若年条件", int64_t{703}}};
  EXPECT_EQ(q.Params, params);
}

// Looks for single parts of the SQL, to cover the clauses the full example leaves out: turf and
// jump tracks, race type, weight type and a list meaning all courses.
TEST(AutoHandleJokenQuery, OtherClauses) {
  TAutoHandleJoken j;
  j.JoList = "050905";  // a repeated code counts once
  j.Track = 1;
  j.ShubetsuCode = 11;
  j.JuryoCode = 3;
  TRaceQuery q = j.BuildRaceSQL();
  ASSERT_TRUE(q.ok());
  // Three codes with 05 twice give two placeholders, numbered without a gap.
  EXPECT_NE(q.SQL.find("IN (:競馬場コード1,:競馬場コード2) "), std::string::npos);
  EXPECT_EQ(q.SQL.find(":競馬場コード3"), std::string::npos);
  EXPECT_NE(q.SQL.find(" AND トラックコード in (10,11,12,13,14,15,16,17,18,19,20,21,22)"), std::string::npos);
  EXPECT_NE(q.SQL.find(" AND 競走種別コード = :競走種別コード"), std::string::npos);
  // With no class code set the weight clause is the last one, so ORDER BY follows it directly.
  EXPECT_NE(q.SQL.find(" AND 重量種別コード = :重量種別コード ORDER BY"), std::string::npos);
  EXPECT_EQ(q.SQL.find("競走条件"), std::string::npos);

  // Both spellings of "all courses" drop the racecourse clause instead of listing the codes.
  for (const char* every : {"0", ""}) {
    j.JoList = every;
    j.Track = 3;
    q = j.BuildRaceSQL();
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.SQL.find("競馬場コード IN"), std::string::npos);
    // Track 3 is an open comparison from 51 upwards, not a list. The distance clause follows even
    // though no distance is given, since blank ends still have their default numbers.
    EXPECT_NE(q.SQL.find(" AND トラックコード >= 51 AND (距離"), std::string::npos);
  }
}

// A list is accepted only as pairs of ASCII digits that are racecourse codes. "050" and "5" have
// an odd length, "99" and "00" are pairs but no racecourse, and "0５" holds a full-width digit. In
// "0509x1" the two good codes at the start don't save the rest.
TEST(AutoHandleJokenQuery, RefusesARacecourseListThatIsNotCodes) {
  const char* lists[] = {"05' OR '1'='1", "05'); DROP TABLE レース詳細; --", "050", "5", "99", "0５", "05 9", "00",
                         "0509x1"};
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    // Valid apart from the list, so the refusal can come from nothing else.
    TAutoHandleJoken j = exampleCondition();
    j.JoList = list;
    const TRaceQuery q = j.BuildRaceSQL();
    EXPECT_EQ(q.Code, rc::Invalid);
    // Searched for as a part, so the message may hold more than this text.
    EXPECT_NE(q.Message.find("競馬場の指定が不正です"), std::string::npos);
    // A refused condition leaves no partial query behind: SQL and parameters are both empty.
    EXPECT_TRUE(q.SQL.empty());
    EXPECT_TRUE(q.Params.empty());
  }
  TAutoHandleJoken j = exampleCondition();
  // A race number beyond the range that CalcRanges accepts makes the query fail as well.
  j.RaceNo2 = "300";
  EXPECT_EQ(j.BuildRaceSQL().Code, rc::Invalid);
}

// Checks that the SQL runs on the real table layout and that its placeholders and parameters fit
// together, which comparing text can't show.
TEST(AutoHandleJokenQuery, RunsOnTheRaceTable) {
  // Declared before the database that is opened with its app object, so it is also destroyed after
  // it.
  twrt::test::TempHome home;
  twrt::test::TempDataModule data(home.app());
  struct Row {
    int day;
    const char* jo;
    int raceNo, kyori, track, joken;
    const char* hasso;
  };
  // Two rows meet the condition, and each of the others breaks one part of it: course, distance,
  // track, class or day. The later start, 1220, is inserted first, so the result order has to come
  // from the sorting and not from insertion.
  const Row rows[] = {
      {31, "09", 5, 1200, 24, 703, "1220"},  // kept
      {31, "05", 3, 1200, 23, 703, "1100"},  // kept
      {31, "06", 3, 1200, 23, 703, "1105"},  // another course
      {31, "05", 4, 1400, 23, 703, "1130"},  // another distance
      {31, "05", 6, 1200, 10, 703, "1250"},  // turf
      {31, "05", 7, 1200, 23, 5, "1320"},    // another class
      {30, "05", 3, 1200, 23, 703, "1100"},  // another day
  };
  for (const Row& r : rows) {
    twrt::test::RaceRow row;
    row.date = twrt::Date{2024, 3, r.day};
    row.jo = r.jo;
    row.raceNo = r.raceNo;
    row.kyori = r.kyori;
    row.trackCode = r.track;
    row.jokenCode = r.joken;
    row.hassoJikoku = r.hasso;
    twrt::test::insertRace(data.dm(), row);
  }
  TAutoHandleJoken j = exampleCondition();
  const TRaceQuery q = j.BuildRaceSQL();
  ASSERT_TRUE(q.ok());
  twrt::db::Query select(data.dm().conRace, q.SQL);
  // Bound separately, since the query's parameters leave the date out.
  select.bindDate(":開催年月日", twrt::Date{2024, 3, 31});
  // The names already carry their colon, as in the SQL, and are passed on unchanged.
  for (const auto& [name, value] : q.Params) select.bind(name, value);
  std::vector<std::string> found;
  while (select.next()) found.push_back(select.text("競馬場コード") + "R" + select.text("レース番号"));
  // Start time comes first in the sort, so 05 at 1100 stands before 09 at 1220.
  EXPECT_EQ(found, (std::vector<std::string>{"05R3", "09R5"}));
}
