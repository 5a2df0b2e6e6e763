/*
 * Checks the race search from its conditions to the rows it returns. BuildKensakuSQL turns a
 * TKensakuJoken into a statement with named values, and the plain tests compare text and values in
 * order without a database. The fixture tests store races in a temporary database and call
 * ExecKensaku, which answers 0 with the races, -902 when nothing matches and -999 when the read
 * fails. The fixture points the global ErrorLog at its own log for as long as a test lives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "simulation/ClassSimulationKensaku.h"
#include "support/FakeClock.h"
#include "support/RaceRows.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using twrt::Date;

namespace {

// Each expected statement is kHead, then the optional clauses, then kTail. The period always
// stands before the optional part, the three windows and the sort order after it.
const std::string kHead =
    "SELECT 開催年月日, 競馬場コード, レース番号, 距離, トラックコード, 芝馬場状態コード, ダート馬場状態コード, 登録頭数, "
    "出走頭数 FROM レース詳細 WHERE データ区分 IN (:データ区分1, :データ区分2, :データ区分3, :データ区分4) AND "
    "開催年月日 >= :開催年月日1 AND 開催年月日 <= :開催年月日2";
const std::string kTail =
    " AND (距離 >= :距離1 AND 距離 <= :距離2) AND (出走頭数 >= :出走頭数1 AND 出走頭数 <= :出走頭数2) AND "
    "(レース番号 >= :レース番号1 AND レース番号 <= :レース番号2) ORDER BY 開催年月日, 競馬場コード, レース番号";

// "name=value" of every bound value; texts in quotes, so a text code cannot pass for a number.
std::vector<std::string> params(const TRaceQuery& q) {
  std::vector<std::string> v;
  for (const auto& [name, value] : q.Params) {
    const bool text = std::holds_alternative<std::string>(value);
    const std::string t = twrt::db::asText(value);
    v.push_back(name + "=" + (text ? "'" + t + "'" : t));
  }
  return v;
}

TKensakuJoken period() {
  // The fields not set here keep their defaults, which add no optional clause.
  TKensakuJoken j;
  j.Kikan1 = {2015, 5, 1};
  j.Kikan2 = {2015, 5, 31};
  return j;
}

}  // namespace

TEST(SimulationKensakuSQL, ClausesAndTheirValues) {
  const std::vector<std::string> common = {":データ区分1='5'",          ":データ区分2='6'",
                                           ":データ区分3='7'",          ":データ区分4='A'",
                                           ":開催年月日1='2015-05-01'", ":開催年月日2='2015-05-31'"};
  // The default windows are bound even when nothing was narrowed, and as numbers, while kinds,
  // dates and course codes are bound as text.
  const std::vector<std::string> windows = {":距離1=0",      ":距離2=9999",    ":出走頭数1=0",
                                            ":出走頭数2=99", ":レース番号1=0", ":レース番号2=12"};
  struct Case {
    const char* what;
    std::function<void(TKensakuJoken&)> set;
    // The text expected between kHead and kTail. The track cases bind no value, since their codes
    // stand in the statement itself.
    std::string clauses;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"no area", [](TKensakuJoken&) {}, "", {}},
      {"中央 and 東京",
       [](TKensakuJoken& j) {
         // The course clause comes before the area clause, and both bind their own value, so the
         // order in `values` matters.
         j.TohyoAreaIndex = 0;
         j.JoCode = "05";
       },
       " AND 競馬場コード = :競馬場コード AND 競馬場コード <= :中央競馬場コード",
       {":競馬場コード='05'", ":中央競馬場コード='10'"}},
      {"地方",
       [](TKensakuJoken& j) { j.TohyoAreaIndex = 1; },
       " AND 競馬場コード > :中央競馬場コード",
       {":中央競馬場コード='10'"}},
      {"南関東",
       [](TKensakuJoken& j) { j.TohyoAreaIndex = 2; },
       " AND 競馬場コード BETWEEN :南関東競馬場コード1 AND :南関東競馬場コード2",
       {":南関東競馬場コード1='42'", ":南関東競馬場コード2='45'"}},
      {"南関東以外の地方",
       [](TKensakuJoken& j) { j.TohyoAreaIndex = 3; },
       " AND 競馬場コード > :中央競馬場コード AND 競馬場コード NOT BETWEEN :南関東競馬場コード1 AND :南関東競馬場コード2",
       {":中央競馬場コード='10'", ":南関東競馬場コード1='42'", ":南関東競馬場コード2='45'"}},
      {"芝",
       [](TKensakuJoken& j) { j.TrackIndex = 1; },
       " AND トラックコード in (10,11,12,13,14,15,16,17,18,19,20,21,22)",
       {}},
      {"ダート", [](TKensakuJoken& j) { j.TrackIndex = 2; }, " AND トラックコード in (23,24,25,26,29)", {}},
      {"障害", [](TKensakuJoken& j) { j.TrackIndex = 3; }, " AND トラックコード >= 51", {}},
      {"type, class and weight",
       [](TKensakuJoken& j) {
         j.ShubetsuCode = 13;
         j.JokenCode = 701;
         j.JuryoCode = 3;
       },
       " AND 競走種別コード = :競走種別コード AND 競走条件コード最若年条件 = :競走条件コード最若年条件 AND 重量種別コード = "
       ":重量種別コード",
       {":競走種別コード=13", ":競走条件コード最若年条件=701", ":重量種別コード=3"}},
  };
  for (const auto& c : cases) {
    TKensakuJoken j = period();
    c.set(j);
    const TRaceQuery q = BuildKensakuSQL(j);
    EXPECT_EQ(q.SQL, kHead + c.clauses + kTail) << c.what;
    // The values must come in statement order: kinds and period, then the optional ones, then the
    // windows.
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), c.values.begin(), c.values.end());
    expected.insert(expected.end(), windows.begin(), windows.end());
    EXPECT_EQ(params(q), expected) << c.what;
  }
}

TEST(SimulationKensakuSQL, WindowsCarryTheirEnds) {
  TKensakuJoken j = period();
  j.Kyori1 = 1200;
  j.Kyori2 = 1800;
  j.Tosu1 = 8;
  j.Tosu2 = 16;
  j.RaceNo1 = 5;
  j.RaceNo2 = 11;
  const auto p = params(BuildKensakuSQL(j));
  // The windows are bound last, so the final six values are theirs whatever comes before.
  const std::vector<std::string> tail(p.end() - 6, p.end());
  EXPECT_EQ(tail, (std::vector<std::string>{":距離1=1200", ":距離2=1800", ":出走頭数1=8", ":出走頭数2=16",
                                            ":レース番号1=5", ":レース番号2=11"}));
}

namespace {

// The folder is declared before the database because members are built in that order and destroyed
// in reverse: the database is opened inside the folder and has to go first.
struct SimulationKensaku : ::testing::Test {
  twrt::test::TempHome home;
  twrt::test::FakeClock clock{twrt::test::at(2024, 1, 6, 10, 0, 0)};
  twrt::test::ScriptedDialogs dialogs;
  TErrorLog log{false};
  twrt::test::TempDataModule db{home.app()};

  SimulationKensaku() { ErrorLog = &log; }
  // Clears the global pointer while `log` still exists, so it does not dangle after the test.
  ~SimulationKensaku() override { ErrorLog = nullptr; }

  // The default kind "7" is one of the four that take part, so a test names a kind only when that
  // is its subject.
  void race(Date date, const std::string& jo, int raceNo, const std::string& kind = "7") {
    twrt::test::RaceRow r;
    r.date = date;
    r.jo = jo;
    r.raceNo = raceNo;
    r.dataKubun = kind;
    twrt::test::insertRace(db.dm(), r);
  }

  // "yyyy-mm-dd jo R" of every race found.
  std::vector<std::string> found(const TKensakuJoken& j, int expectedCode = 0) {
    std::vector<TSimulationRace> races;
    // A test that expects no race has to pass the code it expects, since 0 is the default.
    EXPECT_EQ(ExecKensaku(db.dm(), j, races), expectedCode);
    std::vector<std::string> v;
    for (const auto& r : races)
      v.push_back(twrt::fmt::shortDate(r.KaisaiDate) + " " + r.JoCode + " " + std::to_string(r.RaceNo));
    return v;
  }
};

}  // namespace

TEST_F(SimulationKensaku, KindsEndsAndOrder) {
  // Stored out of order, the races must come back by date, course and race number. Race 2 before
  // race 12 shows that the number is not compared as text, and the 1st and 31st show that both
  // period ends are included.
  race({2015, 5, 2}, "05", 3);
  race({2015, 5, 1}, "08", 1, "5");
  race({2015, 5, 1}, "05", 12, "6");
  race({2015, 5, 1}, "05", 2, "A");
  race({2015, 5, 31}, "44", 1);
  race({2015, 5, 3}, "05", 1, "1");  // a kind that does not take part
  race({2015, 5, 3}, "05", 2, "9");
  race({2015, 4, 30}, "05", 1);  // outside the period on both sides
  race({2015, 6, 1}, "05", 1);
  EXPECT_EQ(found(period()), (std::vector<std::string>{"2015/05/01 05 2", "2015/05/01 05 12", "2015/05/01 08 1",
                                                       "2015/05/02 05 3", "2015/05/31 44 1"}));
}

TEST_F(SimulationKensaku, CodesCompareAsText) {
  // Area 1 is all above "10", area 2 is "42" to "45" with both ends included, and area 3 is area 1
  // without area 2, which leaves "30", "46" and "83".
  for (const char* jo : {"01", "10", "30", "42", "45", "46", "83"}) race({2015, 5, 1}, jo, 1);
  struct Case {
    int area;
    std::vector<std::string> jo;
  } cases[] = {{0, {"01", "10"}}, {1, {"30", "42", "45", "46", "83"}}, {2, {"42", "45"}}, {3, {"30", "46", "83"}}};
  for (const auto& c : cases) {
    TKensakuJoken j = period();
    j.TohyoAreaIndex = c.area;
    std::vector<std::string> expected;
    for (const auto& jo : c.jo) expected.push_back("2015/05/01 " + jo + " 1");
    EXPECT_EQ(found(j), expected) << c.area;
  }
}

TEST_F(SimulationKensaku, RowValuesForTheRun) {
  twrt::test::RaceRow r;
  r.trackCode = 24;
  r.kyori = 1600;
  r.torokuTosu = 16;
  r.shussoTosu = 15;
  r.turfGoing = "0";
  r.dirtGoing = "3";
  twrt::test::insertRace(db.dm(), r);
  TKensakuJoken j = period();
  std::vector<TSimulationRace> races;
  ASSERT_EQ(ExecKensaku(db.dm(), j, races), 0);
  ASSERT_EQ(races.size(), 1u);
  // Both goings are returned as numbers, 0 for turf and 3 for dirt, even though track code 24 is a
  // dirt track. The last two values are the registered and the starting runners.
  EXPECT_EQ(races[0], (TSimulationRace{{2015, 5, 31}, "05", 11, 1600, 24, 0, 3, 16, 15}));
}

TEST_F(SimulationKensaku, NothingFound) {
  race({2015, 5, 10}, "05", 1);
  // The form's period check accepts such a reversed period, so the search has to cope with it; it
  // answers -902.
  TKensakuJoken reversed = period();
  std::swap(reversed.Kikan1, reversed.Kikan2);
  EXPECT_TRUE(found(reversed, -902).empty());
  TKensakuJoken dirt = period();
  dirt.TrackIndex = 2;  // the stored race is on turf
  EXPECT_TRUE(found(dirt, -902).empty());
  // Finding nothing is an ordinary outcome and leaves no entry in the log.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SimulationKensaku, AFailureIsLoggedWithTheStatement) {
  // With the connection closed the query cannot run, which forces the failure path.
  db.dm().conRace.close();
  EXPECT_TRUE(found(period(), -999).empty());
  bool logged = false;
  // The entry must hold the complete statement, so it is compared with a freshly built one.
  for (const auto& l : log.lines()) logged |= l.find("SQL文 = " + BuildKensakuSQL(period()).SQL) != std::string::npos;
  EXPECT_TRUE(logged);
}
