// The local-racing writer: where it stores differently from the JRA writer.
#include "datalink/ClassTablesNV.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TablesJVFixture.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"
#include "support/JVRecordBuilder.h"

using namespace twrt;
using twrt::db::Value;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

const Date kRaceDay{2024, 1, 9};  // a Tuesday: local racing runs on weekdays
// Lies between kOlder and kNewer below, so a stored row can be a day older than, as old as or a
// day newer than the default record.
const Date kMade{2024, 1, 10};

// The defaults give each race the key 2024-01-09, racecourse "44", race 11. The distance of 1600
// matters to NVRules, which stores 1000 first and then looks at which of the two is left.
tj::RA race(char kind = '7', int no = 11, const Date& made = kMade) {
  tj::RA r;
  r.dataKubun(kind).makeDate(made).race(kRaceDay, "44", no).kaiji(1).nichiji(2);
  r.kyori(1600).track(24).toroku(12).shusso(12).shibaBaba(0).dirtBaba(3).tenko(1).hassoJikoku(20, 10);
  return r;
}

// Belongs to the same race as race(). Two calls with the default number and registration number
// carry the same key, so the second meets the row of the first.
tj::SE horse(char kind = '7', int umaban = 3, int64_t ketto = 2019104567, const Date& made = kMade) {
  tj::SE r;
  r.dataKubun(kind).makeDate(made).race(kRaceDay, "44", 11).kaiji(1).nichiji(2);
  r.waku(2).umaban(umaban).kettoNo(ketto).bamei("ミックファイア").kishuCode(5100).ijoKubun(0).chakujun(1);
  return r;
}

// The tag travels in the sale total, a field tu() reads back, so a test can tell which record a
// line of TU.DAT came from.
std::string wf(const Date& raceDay, const Date& made, int64_t tag) {
  tj::WF r;
  r.dataKubun('2').makeDate(made).raceDate(raceDay).leg(1, "44", 1, 2, 8).hatsubai(tag);
  return r.bytes();
}

// The tag sits in the vote total at the end of the record, where oaRaces() finds it. The
// announcement text is month, day, hour and minute: "01092000" is 9 January, 20:00.
std::string oa(const std::string& jo, int raceNo, int64_t tag, const Date& made = kRaceDay,
               const char* happyo = "01092000") {
  tj::OA r;
  r.dataKubun('4').makeDate(made).race(kRaceDay, jo, raceNo).kaiji(1).nichiji(2).happyoText(happyo);
  r.toroku(12).shusso(12).hatsubai(7).entry(1, 1, 1234, 10).entry(8, 7, 56, 1).hyosu(tag);
  return r.bytes();
}

struct TablesNV : test::TablesNVFixture {
  // Ends in a slash because callers append relative paths such as "NAR/TU.DAT" directly.
  std::string db() const { return data.dbPath() + "/"; }
  // Returns the lines without their CR LF, and an empty vector for an empty file. For "a\r\nb\r\n"
  // the position goes 0, 3, 6 and stops at the size, so the last CR LF yields no empty extra line.
  std::vector<std::string> lines(const std::string& path) const {
    const std::string bytes = test::readFile(path);
    std::vector<std::string> out;
    for (size_t pos = 0; pos < bytes.size();) {
      const size_t e = bytes.find("\r\n", pos);
      if (e == std::string::npos) {
        // ADD_FAILURE instead of a fatal check: googletest's fatal macros need a function that
        // returns void. The unterminated rest is dropped, not returned as a line.
        ADD_FAILURE() << "line without CR LF in " << path;
        break;
      }
      out.push_back(bytes.substr(pos, e - pos));
      pos = e + 2;
    }
    return out;
  }
  // One column of the only row of a table.
  Value only(const std::string& file, const std::string& table, const std::string& column) {
    db::Connection con("check");
    con.open(data.dbPath() + "/" + file);
    // The window count puts the total number of rows beside each row, so one step gives both the
    // value and the proof that the table holds a single row. A plain count(*) would need a second
    // query.
    db::Query q(con, "SELECT \"" + column + "\", count(*) OVER () FROM \"" + table + "\"");
    if (!q.next()) {
      ADD_FAILURE() << "no row in " << table;
      return db::null();
    }
    // With two rows the test is marked as failed here, but the first value is still returned and
    // compared.
    EXPECT_EQ(db::asInteger(q.value(1)), 1);
    return q.value(0);
  }
  int64_t count(const std::string& file, const std::string& table) {
    db::Connection con("check");
    con.open(data.dbPath() + "/" + file);
    db::Query q(con, "SELECT count(*) FROM \"" + table + "\"");
    // The result needs no check, as count(*) without grouping gives one row even for an empty
    // table.
    q.next();
    return db::asInteger(q.value(0));
  }
  // The tag (sale total) of each TU.DAT line with its race date and creation date.
  std::vector<std::string> tu() const {
    std::vector<std::string> out;
    for (const auto& l : lines(tables.TUFile())) {
      // The length excludes the CR LF that lines() cut off.
      EXPECT_EQ(l.size(), 7213u);
      // Offsets count from 0: creation date at 3, race date at 11, sale total at 67. std::stoll
      // drops the padding in front of the total, so wf(kRaceDay, kMade, 9) reads
      // "20240109/20240110/9".
      out.push_back(l.substr(11, 8) + "/" + l.substr(3, 8) + "/" + std::to_string(std::stoll(l.substr(67, 11))));
    }
    return out;
  }
  // (racecourse + race number, tag) of each OA line.
  std::vector<std::pair<std::string, int64_t>> oaRaces() const {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& l : lines(datapath::oddsFile(db(), datapath::Org::NAR, "OA", kRaceDay))) {
      // The vote total starts at 680 and is 11 wide, so it ends exactly at this length.
      EXPECT_EQ(l.size(), 691u);
      // Racecourse "44" and race 5 give "4405". The four characters skipped between them are not
      // part of what the tests compare.
      out.push_back({l.substr(19, 2) + l.substr(25, 2), std::stoll(l.substr(680, 11))});
    }
    return out;
  }
};

// ---------------------------------------------------------------------------------------------
// RA and SE against a stored row.

enum class Table { RA, SE };
// Absent and Deleted are checked alike, as an empty table. They differ in the start: Absent had no
// row before, Deleted had one that the record removed.
enum class After { Absent, Kept, Written, Deleted };

struct RuleCase {
  Table table;
  // Compared with the creation date of the record, which is kMade in each case.
  std::optional<Date> rowMade;  // no row when empty
  // A blank when there is no row; the test then reads it for nothing but the failure text.
  char rowKind;
  char recordKind;
  // What the second record returns. The record that stores the row must return 0 and is checked
  // apart.
  int rc;
  After after;
};

// googletest finds this by argument-dependent lookup and uses it to name a failing case; without
// it the parameter would be shown as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << (c.table == Table::RA ? "RA" : "SE") << " row " << (c.rowMade ? fmt::ymd(*c.rowMade) : "none") << " ("
      << c.rowKind << ") record kind " << c.recordKind;
}

// WithParamInterface adds the parameter to the existing fixture, so plain and parameterised tests
// share the helpers of TablesNV.
struct NVRules : TablesNV, ::testing::WithParamInterface<RuleCase> {};

// Stores a row with an old value (distance 1000 or the name 旧馬), sends a record of the same key
// with a new one, and judges by the value left in the table which of the two won.
TEST_P(NVRules, OneRecordAgainstTheStoredRow) {
  const RuleCase c = GetParam();
  const bool ra = c.table == Table::RA;
  const std::string kind = ra ? "RA" : "SE";
  const char* file = ra ? "race.db" : "racese.db";
  const char* table = ra ? "レース詳細" : "馬毎レース情報";
  if (c.rowMade) {
    // The row is stored by a record of its kind (the local writer takes every kind into an empty table but "1" RA).
    const std::string row = ra ? std::string(race(c.rowKind, 11, *c.rowMade).kyori(1000))
                               : std::string(horse(c.rowKind, 3, 2019104567, *c.rowMade).bamei("旧馬"));
    // Fatal, because a missing row would let the Deleted cases pass without anything having been
    // deleted.
    ASSERT_EQ(reflectOne(kind, row), 0);
    ASSERT_EQ(count(file, table), 1);
  }
  EXPECT_EQ(reflectOne(kind, ra ? std::string(race(c.recordKind)) : std::string(horse(c.recordKind))), c.rc);
  const char* column = ra ? "距離" : "馬名";
  const Value before = ra ? Value{int64_t{1000}} : Value{std::string("旧馬")};
  const Value written = ra ? Value{int64_t{1600}} : Value{std::string("ミックファイア")};
  switch (c.after) {
    case After::Absent:
    case After::Deleted: EXPECT_EQ(count(file, table), 0); break;
    case After::Kept:
      EXPECT_EQ(only(file, table, column), before);
      // The kind is checked beside the value, so a row with the old distance but the new kind does
      // not count as kept.
      EXPECT_EQ(only(file, table, "データ区分"), Value{std::string(1, c.rowKind)});
      break;
    case After::Written:
      EXPECT_EQ(only(file, table, column), written);
      EXPECT_EQ(only(file, table, "データ区分"), Value{std::string(1, c.recordKind)});
      break;
  }
  // Older is an ordinary answer and leaves no entry here, unlike the Invalid results in the tests
  // further down.
  EXPECT_TRUE(processes().empty());
}

// One day to either side of kMade. A row made kNewer therefore meets a record that is older than
// itself.
const Date kOlder{2024, 1, 9}, kNewer{2024, 1, 11};
constexpr int Ok = rc::Ok, Older = rc::Older;
using A = After;

// A row of kind "A" lets the record's kind decide whatever the dates; a record of kind "A" has no
// rule of its own; the rest as the JRA writer.
#define NV_ROW_RULES(T)                                                                                   \
  RuleCase{T, kNewer, 'A', '2', Ok, A::Written}, RuleCase{T, kNewer, 'A', '0', Ok, A::Deleted},           \
      RuleCase{T, kNewer, 'A', '9', Ok, A::Written}, RuleCase{T, kNewer, 'A', 'A', Ok, A::Written},       \
      RuleCase{T, kNewer, '7', '2', Older, A::Kept}, RuleCase{T, kNewer, '7', 'A', Older, A::Kept},       \
      RuleCase{T, kOlder, '7', 'A', Ok, A::Written}, RuleCase{T, kMade, '5', 'A', Ok, A::Written},        \
      RuleCase{T, kOlder, '7', '0', Ok, A::Deleted}, RuleCase{T, std::nullopt, ' ', 'A', Ok, A::Written}, \
      RuleCase{T, std::nullopt, ' ', '9', Ok, A::Absent}, RuleCase {                                      \
    T, std::nullopt, ' ', '0', Ok, A::Absent                                                              \
  }

// Two cases show the effect of kind "A". A row made 2024-01-11 meets a record of kind "2" made
// 2024-01-10: with row kind "7" the answer is Older and the row stays, with row kind "A" the
// record is written. Equal dates count as writable (row "5" made kMade). Kind "9" overwrites a row
// of kind "A" but adds nothing to an empty table.
INSTANTIATE_TEST_SUITE_P(Table, NVRules,
                         ::testing::Values(NV_ROW_RULES(Table::RA), NV_ROW_RULES(Table::SE),
                                           // RA of kind "1" never touches the table; SE has no such rule.
                                           RuleCase{Table::RA, std::nullopt, ' ', '1', Ok, A::Absent},
                                           RuleCase{Table::RA, kOlder, '7', '1', Ok, A::Kept},
                                           RuleCase{Table::SE, std::nullopt, ' ', '1', Ok, A::Written},
                                           RuleCase{Table::SE, kOlder, '7', '1', Ok, A::Written}));

// ---------------------------------------------------------------------------------------------
// Fields.

struct GoingCase {
  // One character each, as a string, so that blanks and letters can be tried as well as digits.
  const char* turf;
  const char* dirt;
};

struct NVGoing : TablesNV, ::testing::WithParamInterface<GoingCase> {};

TEST_P(NVGoing, CodesStoredAsDelivered) {
  const GoingCase c = GetParam();
  // at() puts the raw characters over the digits race() has already set, which gives values the
  // numeric setters are not used for here.
  ASSERT_EQ(reflectOne("RA", race().at(889, c.turf).at(890, c.dirt)), 0);
  // The expected value is a string even for "0" and for a blank: the code must come back as the
  // character delivered, not as a number or as null.
  EXPECT_EQ(only("race.db", "レース詳細", "芝馬場状態コード"), Value{std::string(c.turf)});
  EXPECT_EQ(only("race.db", "レース詳細", "ダート馬場状態コード"), Value{std::string(c.dirt)});
}

// Covers a blank on either side, plain digits, and letters, which a conversion to a number could
// not keep.
INSTANTIATE_TEST_SUITE_P(Codes, NVGoing,
                         ::testing::Values(GoingCase{" ", "3"}, GoingCase{"0", " "}, GoingCase{"1", "4"},
                                           GoingCase{"A", "F"}));

TEST(TablesPolicies, JRAWriterKeepsTheDigitsOfItsGoingCodes) {
  // The only difference of the two field lists: both read the same columns.
  EXPECT_FALSE(kTablesPolicyJV.goingAsDelivered);
  EXPECT_TRUE(kTablesPolicyNV.goingAsDelivered);
  // The unit is the first part of the names that processes() lists, as in "ClassTablesNV -
  // ReflectSE", and so tells the two writers apart in the error log.
  EXPECT_STREQ(kTablesPolicyJV.sokuho.unit, "ClassTablesJV");
  EXPECT_STREQ(kTablesPolicyNV.sokuho.unit, "ClassTablesNV");
}

TEST_F(TablesNV, HorseWithoutRegistrationNumberIsStored) {
  // Horse number 5 instead of the default 3, so the check below shows that the stored row is this
  // very horse.
  ASSERT_EQ(reflectOne("SE", horse('7', 5, 0)), 0);
  EXPECT_EQ(only("racese.db", "馬毎レース情報", "血統登録番号"), Value{int64_t{0}});
  EXPECT_EQ(only("racese.db", "馬毎レース情報", "馬番"), Value{int64_t{5}});
}

TEST_F(TablesNV, RegistrationNumberThatIsNoNumberFails) {
  // Ten characters replace the whole registration number. One letter among the digits refuses the
  // complete record: no row appears, where a number of zero in the test above is stored.
  EXPECT_EQ(reflectOne("SE", horse().at(31, "20191X4567")), rc::Invalid);
  EXPECT_EQ(count("racese.db", "馬毎レース情報"), 0);
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesNV - ReflectSE"});
}

// ---------------------------------------------------------------------------------------------
// TU.DAT.

TEST_F(TablesNV, TUFileIsTheConfiguredOne) {
  TConfig config;
  // Both sides are normalised because the same file may be spelled with different separators or
  // dot parts. lexically_normal works on the text alone, so the file need not exist yet.
  EXPECT_EQ(fs::path(tables.TUFile()).lexically_normal(), fs::path(config.NarTUFile).lexically_normal());
  EXPECT_EQ(fs::path(tables.TUFile()).lexically_normal(), fs::path(db() + "NAR/TU.DAT").lexically_normal());
}

struct WFCase {
  // Becomes the suffix of the test name, for which googletest allows no blanks or punctuation.
  const char* name;
  Date raceDay;
  Date made;
  std::vector<std::string> expected;
};

struct NVWFLines : TablesNV, ::testing::WithParamInterface<WFCase> {};

// TU.DAT holds the lines of 2024-01-09 (tag 1) and 2024-01-11 (tag 2), both made 2024-01-10.
TEST_P(NVWFLines, RecordAgainstTheLines) {
  const WFCase& c = GetParam();
  // The later race day is sent first, so the date order the cases rely on is made by the writer
  // and not by the order of arrival.
  ASSERT_EQ(reflect("WF", {wf(Date{2024, 1, 11}, kMade, 2), wf(kRaceDay, kMade, 1)}), (std::vector<int>{0, 0}));
  // Returns 0 in each case, also when the record is older and the stored line stays. RA and SE
  // answer Older there, so for WF the file alone shows the outcome.
  ASSERT_EQ(reflectOne("WF", wf(c.raceDay, c.made, 9)), 0);
  EXPECT_EQ(tu(), c.expected);
}

// The first three cases meet the line of 2024-01-09, made 2024-01-10: a record of the same or a
// later creation date replaces it, one made 2024-01-09 does not. The other three have race days
// without a line and go before, between and after the two lines.
INSTANTIATE_TEST_SUITE_P(
    Rules, NVWFLines,
    ::testing::Values(WFCase{"SameDateReplaces", kRaceDay, kMade, {"20240109/20240110/9", "20240111/20240110/2"}},
                      WFCase{"LaterDateReplaces", kRaceDay, kNewer, {"20240109/20240111/9", "20240111/20240110/2"}},
                      WFCase{"OlderIsKept", kRaceDay, kOlder, {"20240109/20240110/1", "20240111/20240110/2"}},
                      WFCase{"BeforeTheFirst",
                             Date{2024, 1, 8},
                             kMade,
                             {"20240108/20240110/9", "20240109/20240110/1", "20240111/20240110/2"}},
                      WFCase{"BetweenTwo",
                             Date{2024, 1, 10},
                             kMade,
                             {"20240109/20240110/1", "20240110/20240110/9", "20240111/20240110/2"}},
                      WFCase{"Appended",
                             Date{2024, 1, 12},
                             kMade,
                             {"20240109/20240110/1", "20240111/20240110/2", "20240112/20240110/9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesNV, WFOpenMakesTUFileAndCloseWritesIt) {
  // Must hold first, or the next checks could not show that it is OpenTables that makes the file.
  ASSERT_FALSE(fs::exists(tables.TUFile()));
  ASSERT_EQ(tables.OpenTables("WF"), 0);
  EXPECT_TRUE(fs::is_regular_file(tables.TUFile()));
  EXPECT_EQ(tables.ReflectRecord(wf(kRaceDay, kMade, 3)), 0);
  EXPECT_EQ(test::readFile(tables.TUFile()), "");  // held until the close
  // Whatever the commit byte, as for the odds files.
  EXPECT_EQ(tables.CloseTables("WF", 0), 0);
  EXPECT_EQ(tu(), std::vector<std::string>{"20240109/20240110/3"});
  // The line is the record without its CR LF.
  EXPECT_EQ(test::readFile(tables.TUFile()), wf(kRaceDay, kMade, 3));
}

TEST_F(TablesNV, ShortWFFailsAndNamesTheWriter) {
  ASSERT_EQ(tables.OpenTables("WF"), 0);
  // The CR LF is put back after the cut, so the record still ends properly and its length is what
  // makes it invalid.
  EXPECT_EQ(tables.ReflectRecord(wf(kRaceDay, kMade, 3).substr(0, 100) + "\r\n"), rc::Invalid);
  // A refused record does not make the close fail; the file is written with no line in it.
  EXPECT_EQ(tables.CloseTables("WF", 1), 0);
  EXPECT_EQ(test::readFile(tables.TUFile()), "");
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesNV - ReflectWFText"});
}

// ---------------------------------------------------------------------------------------------
// Odds files.

TEST_F(TablesNV, WakutanLinesKeepTheirArrivalOrder) {
  // Arrival order is 44-05, 44-02, 43-09, while key order would be 43-09, 44-02, 44-05, so the two
  // cannot be confused.
  ASSERT_EQ(reflect("OA", {oa("44", 5, 1), oa("44", 2, 2), oa("43", 9, 3)}), (std::vector<int>{0, 0, 0}));
  // Later announcement replaces race 2 in place; an earlier one for race 5 is kept; race 1 goes last.
  ASSERT_EQ(reflect("OA", {oa("44", 2, 4, kRaceDay, "01092010"), oa("44", 5, 5, kRaceDay, "01091900"), oa("44", 1, 6)}),
            (std::vector<int>{0, 0, 0}));
  using P = std::pair<std::string, int64_t>;
  // Race 5 keeps tag 1 because 19:00 is before its stored 20:00; race 2 takes tag 4 from 20:10 and
  // stays second; race 1 is new and goes to the end although its number is the lowest. The earlier
  // announcement still returned 0.
  EXPECT_EQ(oaRaces(), (std::vector<P>{{"4405", 1}, {"4402", 4}, {"4309", 3}, {"4401", 6}}));
  // Its line as delivered.
  EXPECT_EQ(lines(datapath::oddsFile(db(), datapath::Org::NAR, "OA", kRaceDay))[0] + "\r\n", oa("44", 5, 1));
}

TEST_F(TablesNV, SanrentanInArrivalOrderTheOthersInKeyOrder) {
  auto o6 = [](int no, int64_t tag) {
    tj::O6 r;
    r.dataKubun('4').makeDate(kRaceDay).race(kRaceDay, "44", no).happyo(1, 9, 20, 0).hatsubai(7).hyosu(tag);
    return r.bytes();
  };
  auto o2 = [](int no, int64_t tag) {
    tj::O2 r;
    r.dataKubun('4').makeDate(kRaceDay).race(kRaceDay, "44", no).happyo(1, 9, 20, 0).hatsubai(7).hyosu(tag);
    return r.bytes();
  };
  // Race 7 comes twice. Its second record takes the place of the first line, which is why two
  // lines and not three are expected, with 07 still in front.
  ASSERT_EQ(reflect("O6", {o6(7, 1), o6(3, 2), o6(7, 3)}), (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(reflect("O2", {o2(7, 1), o2(3, 2)}), (std::vector<int>{0, 0}));
  std::vector<std::string> o6Order, o2Order;
  // The two characters at offset 25 are the race number, as in oaRaces().
  for (const auto& l : lines(datapath::oddsFile(db(), datapath::Org::NAR, "O6", kRaceDay)))
    o6Order.push_back(l.substr(25, 2));
  for (const auto& l : lines(datapath::oddsFile(db(), datapath::Org::NAR, "O2", kRaceDay)))
    o2Order.push_back(l.substr(25, 2));
  EXPECT_EQ(o6Order, (std::vector<std::string>{"07", "03"}));
  // The same arrival order, 7 then 3, ends up sorted for O2.
  EXPECT_EQ(o2Order, (std::vector<std::string>{"03", "07"}));
  // Nothing under the JRA tree.
  EXPECT_FALSE(fs::exists(db() + "JRA"));
}

TEST_F(TablesNV, OddsFailuresNameTheLocalWriter) {
  // Cut at 300 bytes, with the line end restored, so the length is at fault.
  EXPECT_EQ(reflectOne("OA", oa("44", 5, 1).substr(0, 300) + "\r\n"), rc::Invalid);
  ASSERT_EQ(tables.OpenTables("O1"), 0);
  // Ten characters with a month of 13: too short for a probability record and no valid date
  // either.
  EXPECT_EQ(tables.ReflectYosoOddsRecord("2024130944", "YOSOU"), rc::Invalid);
  // One entry for each failure, in the order they happened, with the method that refused the
  // record.
  EXPECT_EQ(processes(),
            (std::vector<std::string>{"ClassTablesNV - ReflectOAText", "ClassTablesNV - ReflectYosoOddsRecord"}));
}

TEST_F(TablesNV, ProbabilityRecordGoesUnderTheLocalTree) {
  ASSERT_EQ(tables.OpenTables("O1"), 0);
  // 8 characters of date, 2 of racecourse and 2 of race number, one entry of 8 (horse 01, odds
  // 0035, rank 01) and blanks for the 17 other entries: 12 + 8 + 136 = 156.
  const std::string record = "202401094411" + std::string("01003501") + std::string(136, ' ');
  EXPECT_EQ(tables.ReflectYosoOddsRecord(record, "YOSOU"), 0);
  ASSERT_EQ(tables.CloseTables("O1", 1), 0);
  // The year becomes a folder and month with day the file name.
  const auto got = lines(db() + "NAR/YOSOU/2024/0109.DAT");
  ASSERT_EQ(got.size(), 1u);
  // The file holds the O1 form of the record, not the record itself. The conversion takes the
  // current date, so the expected line is built with today() too.
  EXPECT_EQ(got[0], YosoOddsToO1Line(record, today()));
}

TEST_F(TablesNV, JRAWriterHasNoLocalKinds) {
  // Works on the same directory as the local writer, so anything it wrote by mistake would be
  // found by the two checks at the end.
  TJVTables jra(data.dm(), db());
  EXPECT_EQ(jra.OpenTables("OA"), rc::Skip);
  EXPECT_EQ(jra.OpenTables("WF"), rc::Skip);
  // Skip also comes from the record itself, although no table was opened for it.
  EXPECT_EQ(jra.ReflectRecord(oa("44", 5, 1)), rc::Skip);
  EXPECT_EQ(jra.ReflectRecord(wf(kRaceDay, kMade, 1)), rc::Skip);
  EXPECT_FALSE(fs::exists(tables.TUFile()));
  EXPECT_FALSE(fs::exists(db() + "NAR"));
}

// ---------------------------------------------------------------------------------------------
// Real-time records.

struct SokuhoNV : TablesNV {
  // Runs all records inside one open and close and returns their results in the order given. The
  // checks are non-fatal because the function returns a value.
  std::vector<int> sokuho(const std::vector<std::string>& records) {
    std::vector<int> out;
    EXPECT_EQ(tables.OpenSokuhoTables(), 0);
    for (const auto& r : records) out.push_back(tables.ReflectSokuhoRecord(r));
    EXPECT_EQ(tables.CloseSokuhoTables(1), 0);
    return out;
  }
};

TEST_F(SokuhoNV, HorseNumberZeroIsIgnoredKindOneIsStored) {
  // Both return 0, so the table has to tell them apart: only() demands a single row, and that row
  // has horse number 4. The second horse also has registration number 0, which does not stop it.
  EXPECT_EQ(sokuho({horse('2', 0), horse('1', 4, 0)}), (std::vector<int>{0, 0}));
  EXPECT_EQ(only("racese.db", "馬毎レース情報", "馬番"), Value{int64_t{4}});
  EXPECT_EQ(only("racese.db", "馬毎レース情報", "データ区分"), Value{std::string("1")});
}

TEST_F(SokuhoNV, WakutanIsAKindWithoutAWriter) {
  // The same record is stored by reflect("OA") in the tests above; on the real-time path it is
  // skipped and not even the folder is made.
  EXPECT_EQ(sokuho({oa("44", 5, 1)}), std::vector<int>{rc::Skip});
  EXPECT_FALSE(fs::exists(db() + "NAR/OA"));
}

TEST_F(SokuhoNV, WFGoesToTUFileAndLeavesTheOddsLinesAlone) {
  ASSERT_EQ(reflect("WF", {wf(Date{2024, 1, 11}, kMade, 2)}).at(0), 0);
  // An odds fetch with a WF record among its odds: the odds lines stay those of their day file.
  tables.ResetOddsFile();
  // Loads the O1 day file into the writer, so that the WF record after it arrives while odds lines
  // are still waiting to be saved.
  tj::O1 o1;
  o1.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "44", 11).happyo(1, 9, 19, 30).hatsubai(7, 7, 7);
  EXPECT_EQ(tables.ReflectSokuhoRecord(o1.bytes()), 0);
  EXPECT_EQ(tables.ReflectSokuhoRecord(wf(kRaceDay, kMade, 7)), 0);
  // The WF record must leave the loaded lines and their path as they were. Otherwise SaveOddsFile
  // below would write the wrong lines or write them to the wrong file.
  EXPECT_EQ(tables.OddsLines.size(), 1u);
  EXPECT_EQ(tables.LoadedOddsFilePath, datapath::oddsFile(db(), datapath::Org::NAR, "O1", kRaceDay));
  // TU.DAT took the line at once, in date order.
  EXPECT_EQ(tu(), (std::vector<std::string>{"20240109/20240110/7", "20240111/20240110/2"}));
  EXPECT_EQ(tables.SaveOddsFile(), 0);
  EXPECT_EQ(lines(datapath::oddsFile(db(), datapath::Org::NAR, "O1", kRaceDay)).size(), 1u);
  EXPECT_EQ(tu().size(), 2u);
  // An older WF of the same date in a day fetch is kept out.
  EXPECT_EQ(sokuho({wf(kRaceDay, Date{2024, 1, 9}, 8)}), std::vector<int>{0});
  EXPECT_EQ(tu(), (std::vector<std::string>{"20240109/20240110/7", "20240111/20240110/2"}));
  EXPECT_TRUE(processes().empty());
}

TEST_F(SokuhoNV, WFAfterAStoredImportReachesTUFile) {
  // The stored import leaves TU.DAT loaded in the writer.
  ASSERT_EQ(reflect("WF", {wf(Date{2024, 1, 11}, kMade, 2)}).at(0), 0);
  // The situation this test needs: TU.DAT itself is the loaded file when the real-time record
  // arrives.
  ASSERT_EQ(tables.LoadedOddsFilePath, tables.TUFile());
  EXPECT_EQ(sokuho({wf(kRaceDay, kRaceDay, 7)}), std::vector<int>{0});
  EXPECT_EQ(tu(), (std::vector<std::string>{"20240109/20240109/7", "20240111/20240110/2"}));
  // The next odds fetch forgets the loaded lines; the file keeps the line, and so does the next import.
  tables.ResetOddsFile();
  // This import has to read TU.DAT again. Starting from lines remembered before the real-time
  // record, it would write the file without tag 7.
  ASSERT_EQ(reflect("WF", {wf(Date{2024, 1, 12}, kMade, 3)}).at(0), 0);
  EXPECT_EQ(tu(), (std::vector<std::string>{"20240109/20240109/7", "20240111/20240110/2", "20240112/20240110/3"}));
  EXPECT_TRUE(processes().empty());
}

}  // namespace
