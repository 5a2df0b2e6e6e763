// The real-time writer: race rows, start-time and course changes, and the day files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datalink/ClassSokuhoDay.h"
#include "datalink/ClassTablesJV.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"
#include "support/JVRecordBuilder.h"
#include "TablesJVFixture.h"

using namespace twrt;
using twrt::db::Value;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

// The day of the races in all records, and so the name of the day folder.
const Date kRaceDay{2024, 1, 6};
// The default creation date. The rule tests place rows one day before and one day after it.
const Date kMade{2024, 1, 8};

// Distance 2000, track 11 and start 15:40 are the values the change tests expect to find when a
// correction was not applied.
tj::RA race(char kind, const Date& made = kMade, int no = 11) {
  tj::RA r;
  r.dataKubun(kind).makeDate(made).race(kRaceDay, "05", no).kaiji(1).nichiji(2);
  r.kyori(2000).track(11).toroku(16).shusso(16).shibaBaba(1).dirtBaba(2).tenko(1).hassoJikoku(15, 40);
  return r;
}

// The horse number is a parameter so that two records can make two rows of the same race.
tj::SE horse(char kind, const Date& made = kMade, int umaban = 3) {
  tj::SE r;
  r.dataKubun(kind).makeDate(made).race(kRaceDay, "05", 11).kaiji(1).nichiji(2);
  r.waku(2).umaban(umaban).kettoNo(2019104567).bamei("イクイノックス").kishuCode(1170).ijoKubun(0).chakujun(0);
  return r;
}

tj::HR payout(char kind, const Date& made = kMade) {
  tj::HR r;
  r.dataKubun(kind).makeDate(made).race(kRaceDay, "05", 11).kaiji(1).nichiji(2).toroku(16).shusso(16).zeroFlags();
  r.pay(tj::HRBet::Tansho, 1, {3}, 350, 1);
  return r;
}

// The minute sets the announcement to 09:minute, which orders the lines of one race in its file; a
// different jockey code keeps lines apart that are otherwise alike.
tj::JC jockey(int raceNo, int umaban, int kishu, int minute) {
  tj::JC r;
  r.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "05", raceNo).kaiji(1).nichiji(2);
  r.happyo(1, 6, 9, minute).umaban(umaban).bamei("ウマ").after(57, kishu, "新騎手").before(57, 1170, "旧騎手");
  return r;
}

// Runs records through the real-time writer and looks at the result from outside: the databases
// through connections of their own, the day folder through the file system.
struct Sokuho : test::TablesJVFixture {
  std::vector<int> pauses;
  Sokuho() {
    // A flush waits through this hook. Recording the milliseconds keeps the tests fast and lets
    // them check whether a wait took place.
    tables.SokuhoDay().Pause = [this](int ms) { pauses.push_back(ms); };
  }
  // One complete open, reflect and close cycle, giving the result code of each record in order.
  // Commit 0 rolls back. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::vector<int> reflect(const std::vector<std::string>& records, uint8_t commit = 1) {
    std::vector<int> out;
    EXPECT_EQ(tables.OpenSokuhoTables(), 0);
    for (const auto& r : records) out.push_back(tables.ReflectSokuhoRecord(r));
    EXPECT_EQ(tables.CloseSokuhoTables(commit), 0);
    return out;
  }
  // Opens the database separately after the writer has closed, so the count shows what was left in
  // the file and not what the writer's own connection sees.
  int64_t count(const std::string& file, const std::string& table) {
    db::Connection con("check");
    con.open(data.dbPath() + "/" + file);
    db::Query q(con, "SELECT COUNT(*) FROM \"" + table + "\"");
    q.next();
    return db::asInteger(q.value(0));
  }
  // One column of the only row of a table.
  Value only(const std::string& file, const std::string& table, const std::string& column) {
    db::Connection con("check");
    con.open(data.dbPath() + "/" + file);
    db::Query q(con, "SELECT \"" + column + "\" FROM \"" + table + "\"");
    // A missing row gives null, just as an empty column does; a test that expects null has to
    // prove in another way that the row exists.
    if (!q.next()) return db::null();
    Value v = q.value(0);
    EXPECT_FALSE(q.next()) << table << " holds more than one row";
    return v;
  }
  std::string day() const { return home.appFile("Sokuho/20240106"); }
  std::vector<std::string> dayFiles() const {
    std::vector<std::string> out;
    // Not recursive: sub-folders of the day and their files are left out of the list.
    for (const auto& e : fs::directory_iterator(day()))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// ---------------------------------------------------------------------------------------------
// Overwrite rules of the real-time rows.

enum class Kind { RA, SE, HR };
// The age of the existing row's creation date, seen from the record that is sent.
enum class Row { None, Older, Same, Newer };
// Absent and Deleted both mean an empty table; they differ in whether a row was there before. Kept
// means the row still has its own kind "2", Written that it has the kind of the record.
enum class After { Absent, Kept, Written, Deleted };

// One cell of the overwrite table: the row before, the record sent, the result code and the state
// afterwards.
struct RuleCase {
  Kind table;
  Row row;
  char recordKind;
  int rc;
  After after;
};

// Gives readable test output. The name arrays are indexed by the enum values, so they must keep
// the order of Kind and Row.
void PrintTo(const RuleCase& c, std::ostream* os) {
  static const char* kinds[] = {"RA", "SE", "HR"};
  static const char* rows[] = {"none", "older", "same", "newer"};
  *os << kinds[int(c.table)] << " row " << rows[int(c.row)] << " record kind " << c.recordKind;
}

struct SokuhoRules : Sokuho, ::testing::WithParamInterface<RuleCase> {};

// The builders convert to the record's bytes on return, so the tests can treat the three record
// types alike.
std::string recordOf(Kind k, char kind, const Date& made) {
  switch (k) {
    case Kind::RA: return race(kind, made);
    case Kind::SE: return horse(kind, made);
    default: return payout(kind, made);
  }
}

TEST_P(SokuhoRules, OneRecordAgainstTheRow) {
  const RuleCase c = GetParam();
  // The row: a record of kind "2" made a day before, the same day or a day after the record.
  if (c.row != Row::None) {
    const Date made = c.row == Row::Older ? Date{2024, 1, 7} : c.row == Row::Same ? kMade : Date{2024, 1, 9};
    // The row is made by the writer itself. Kind "2" is used because all three tables store it,
    // while SE ignores kind "1".
    ASSERT_EQ(reflect({recordOf(c.table, '2', made)}).at(0), 0);
  }
  // A second open and close cycle, so the record meets a row that was already committed.
  EXPECT_EQ(reflect({recordOf(c.table, c.recordKind, kMade)}).at(0), c.rc);
  // Horse rows live in a database of their own, while race and payout rows share race.db.
  const char* file = c.table == Kind::SE ? "racese.db" : "race.db";
  const char* table = c.table == Kind::RA ? "レース詳細" : c.table == Kind::SE ? "馬毎レース情報" : "払戻";
  switch (c.after) {
    case After::Absent:
    case After::Deleted: EXPECT_EQ(count(file, table), 0); break;
    case After::Kept: EXPECT_EQ(only(file, table, "データ区分"), Value{std::string("2")}); break;
    case After::Written: EXPECT_EQ(only(file, table, "データ区分"), Value{std::string(1, c.recordKind)}); break;
  }
  // Keeping a newer row is a normal outcome: rc::Older comes back, but nothing is logged as an
  // error.
  EXPECT_TRUE(processes().empty());
}

// Short names for the tables below. These two are result codes; R::Older is the age of a row and
// does not clash, because the enum is scoped.
constexpr int Ok = rc::Ok, Older = rc::Older;
using A = After;
using R = Row;

// RA: no rule of kind "1" or "A"; "0" deletes, every other kind writes; a newer row stays.
#define RA_RULES                                                                                                      \
  RuleCase{Kind::RA, R::None, '0', Ok, A::Absent}, RuleCase{Kind::RA, R::None, '9', Ok, A::Absent},                   \
      RuleCase{Kind::RA, R::None, '1', Ok, A::Written}, RuleCase{Kind::RA, R::None, 'A', Ok, A::Written},             \
      RuleCase{Kind::RA, R::Older, '0', Ok, A::Deleted}, RuleCase{Kind::RA, R::Same, '0', Ok, A::Deleted},            \
      RuleCase{Kind::RA, R::Same, '1', Ok, A::Written}, RuleCase{Kind::RA, R::Older, '9', Ok, A::Written},            \
      RuleCase{Kind::RA, R::Same, 'A', Ok, A::Written}, RuleCase{Kind::RA, R::Newer, '0', Older, A::Kept}, RuleCase { \
    Kind::RA, R::Newer, '7', Older, A::Kept                                                                           \
  }

// Rows of the same creation day are overwritten; only a row made later holds out, as a row of
// 2024-01-09 does against a record of 2024-01-08. Kind "9" differs by table: for RA it updates an
// existing row but does not create one, for HR it deletes the row.
INSTANTIATE_TEST_SUITE_P(
    Table, SokuhoRules,
    ::testing::Values(
        RA_RULES,
        // SE: as RA, but a record of kind "1" is ignored.
        RuleCase{Kind::SE, R::None, '1', Ok, A::Absent}, RuleCase{Kind::SE, R::Older, '1', Ok, A::Kept},
        RuleCase{Kind::SE, R::None, '2', Ok, A::Written}, RuleCase{Kind::SE, R::None, '0', Ok, A::Absent},
        RuleCase{Kind::SE, R::Same, '0', Ok, A::Deleted}, RuleCase{Kind::SE, R::Older, 'A', Ok, A::Written},
        RuleCase{Kind::SE, R::Newer, '7', Older, A::Kept},
        // HR: the stored-data rules ("0" and "9" delete).
        RuleCase{Kind::HR, R::None, '9', Ok, A::Absent}, RuleCase{Kind::HR, R::None, '1', Ok, A::Written},
        RuleCase{Kind::HR, R::Older, '9', Ok, A::Deleted}, RuleCase{Kind::HR, R::Same, '0', Ok, A::Deleted},
        RuleCase{Kind::HR, R::Same, '1', Ok, A::Written}, RuleCase{Kind::HR, R::Newer, '2', Older, A::Kept}));

TEST_F(Sokuho, NoValidCreationDateIsTheOldest) {
  // The stored-data writer would read "00000000" as 1980-01-01; here it is older than every date, and
  // still no older than a row without a date.
  tj::RA undated = race('2');
  // The column is stored as null, and a second undated record may overwrite it, since neither is
  // older than the other.
  undated.makeDateText("00000000");
  EXPECT_EQ(reflect({undated}).at(0), 0);
  EXPECT_TRUE(db::isNull(only("race.db", "レース詳細", "データ作成年月日")));
  EXPECT_EQ(reflect({undated}).at(0), 0);
  // 1970 lies before 1980, so this record gets in only if the undated row really ranks below every
  // date. Once it is stored, the undated record is refused and kind "3" stays.
  EXPECT_EQ(reflect({race('3', Date{1970, 1, 1})}).at(0), 0);
  EXPECT_EQ(reflect({undated}).at(0), rc::Older);
  EXPECT_EQ(only("race.db", "レース詳細", "データ区分"), Value{std::string("3")});
}

// The commit byte governs race.db alone: with 0 the race and payout rows vanish, while both horse
// rows, numbers 3 and 4, are already permanent in racese.db.
TEST_F(Sokuho, RollbackKeepsTheHorseRows) {
  EXPECT_EQ(reflect({race('2'), horse('2'), horse('2', kMade, 4), payout('1')}, 0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(count("race.db", "レース詳細"), 0);
  EXPECT_EQ(count("race.db", "払戻"), 0);
  EXPECT_EQ(count("racese.db", "馬毎レース情報"), 2);
}

TEST_F(Sokuho, RowsNeedOpenTablesAndRecordsTheirLength) {
  // No tables are open yet, so even a well-formed record is refused.
  EXPECT_EQ(tables.ReflectSokuhoRecord(race('2')), rc::Invalid);
  std::string shortRa = race('2');
  // The ten bytes are taken from the middle, so id and CR LF stay intact and the length is the
  // only thing wrong. An unknown id such as "XX" is skipped without a log entry, which is why just
  // two entries follow: this one and the one for the closed tables.
  shortRa.erase(100, 10);
  EXPECT_EQ(reflect({shortRa, "XX3\r\n"}), (std::vector<int>{rc::Invalid, rc::Skip}));
  EXPECT_EQ(processes(), (std::vector<std::string>{"ClassTablesJV - ReflectRA", "ClassTablesJV - ReflectRA"}));
}

// ---------------------------------------------------------------------------------------------
// Start-time and course changes.

struct ChangeCase {
  char rowKind;  // ' ': no row
  bool changed;
};

struct SokuhoChanges : Sokuho, ::testing::WithParamInterface<ChangeCase> {};

// TC moves the start from 15:40 to 15:55, and CC changes 2000 on track 11 to 1800 on track 17.
// Both take effect on a row of kind "2"; rows of kind "1", "3" and "7" keep their values.
TEST_P(SokuhoChanges, OnlyTheDaysCardIsCorrected) {
  const ChangeCase c = GetParam();
  if (c.rowKind != ' ') {
    ASSERT_EQ(reflect({race(c.rowKind)}).at(0), 0);
  }
  tj::TC tc;
  tc.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "05", 11).happyo(1, 6, 12, 0).after(15, 55).before(15, 40);
  tj::CC cc;
  cc.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "05", 11).happyo(1, 6, 12, 1).after(1800, 17).before(2000, 11);
  // The result is 0 whether or not a row was corrected, so a change that does not apply is no
  // error.
  EXPECT_EQ(reflect({tc, cc}), (std::vector<int>{0, 0}));
  if (c.rowKind == ' ') {
    // A change corrects a row that exists; it must not create one from the few fields it carries.
    EXPECT_EQ(count("race.db", "レース詳細"), 0);
    return;
  }
  EXPECT_EQ(only("race.db", "レース詳細", "発走時刻"), Value{std::string(c.changed ? "1555" : "1540")});
  EXPECT_EQ(only("race.db", "レース詳細", "距離"), Value{int64_t{c.changed ? 1800 : 2000}});
  EXPECT_EQ(only("race.db", "レース詳細", "トラックコード"), Value{int64_t{c.changed ? 17 : 11}});
}

INSTANTIATE_TEST_SUITE_P(RowKind, SokuhoChanges,
                         ::testing::Values(ChangeCase{'2', true}, ChangeCase{'1', false}, ChangeCase{'3', false},
                                           ChangeCase{'7', false}, ChangeCase{' ', false}));

TEST_F(Sokuho, ShortChangeRecordFails) {
  // Only 25 bytes with the CR LF: the id is enough to pick the TC handler, which then refuses the
  // length and logs under its own name.
  EXPECT_EQ(reflect({std::string("TC1") + std::string(20, '0') + "\r\n"}).at(0), rc::Invalid);
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesJV - ReflectSokuhoTC"});
}

// ---------------------------------------------------------------------------------------------
// Day files.

TEST_F(Sokuho, FlushNamesAndGroupsTheFiles) {
  // Beginning a day creates its folder at once, before there is any line to write.
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  EXPECT_TRUE(fs::is_directory(day()));
  tj::WE we;
  we.dataKubun('1').makeDate(kRaceDay).raceDate(kRaceDay).jo("05").kaiji(1).nichiji(2).happyo(1, 6, 8, 30);
  we.henko(1).tenko(1).baba(1, 2);
  tj::WE we2 = we;
  we2.happyo(1, 6, 13, 15).henko(3).baba(2, 3);  // positions 26-27 hold the month: still WE05.dat
  tj::AV av;
  av.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "05", 11).happyo(1, 6, 9, 0).umaban(5).jiyu(1);
  tj::WH wh;
  wh.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "05", 11).happyo(1, 6, 14, 0).entry(1, 1, "ウマ", 480, -4);
  const tj::JC late = jockey(11, 3, 1088, 30), early = jockey(11, 7, 1170, 10);
  tj::JC other = jockey(2, 1, 1001, 0);
  // Another racecourse and race 2, so this line needs its own file, JC0602.dat.
  other.jo("06");
  // Arrival order is not file order.
  EXPECT_EQ(reflect({we2, late, av, wh, early, we, other}), (std::vector<int>(7, 0)));
  // Until the flush the lines are held in memory only.
  ASSERT_EQ(tables.SokuhoDay().Lines().size(), 7u);
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), 0);
  // AV, JC and WH files are named by id, racecourse and race number; WE has no race, so its name
  // stops at the racecourse and both WE lines share one file.
  EXPECT_EQ(dayFiles(), (std::vector<std::string>{"AV0511.dat", "JC0511.dat", "JC0602.dat", "WE05.dat", "WH0511.dat"}));
  auto lineOf = [](const std::string& r) { return r.substr(0, r.size() - 2) + "\r\n"; };
  // Both lines agree up to the announcement time, so sorting by bytes puts 09:10 before 09:30
  // although the later one arrived first.
  EXPECT_EQ(test::readFile(day() + "/JC0511.dat"), lineOf(early) + lineOf(late));
  EXPECT_EQ(test::readFile(day() + "/WE05.dat"), lineOf(we) + lineOf(we2));
  EXPECT_EQ(test::readFile(day() + "/AV0511.dat"), lineOf(av));
  // One wait of 1000 ms for the whole flush, however many files it wrote.
  EXPECT_EQ(pauses, std::vector<int>{1000});
}

TEST_F(Sokuho, FlushReplacesTheFilesAndKeepsSubFolders) {
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  test::writeFile(day() + "/JC0501.dat", "old\r\n");
  fs::create_directories(day() + "/keep");
  test::writeFile(day() + "/keep/note.txt", "x");
  EXPECT_EQ(reflect({jockey(11, 3, 1088, 30)}).at(0), 0);
  // The flush swaps in the complete set of day files, so JC0501.dat disappears because no held
  // line belongs to it. Sub-folders are carried over with their contents.
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), 0);
  EXPECT_EQ(dayFiles(), std::vector<std::string>{"JC0511.dat"});
  EXPECT_EQ(test::readFile(day() + "/keep/note.txt"), "x");
  // Nothing is left beside the day folder.
  std::vector<std::string> root;
  for (const auto& e : fs::directory_iterator(home.appFile("Sokuho"))) root.push_back(e.path().filename().string());
  EXPECT_EQ(root, std::vector<std::string>{"20240106"});
}

TEST_F(Sokuho, EmptyFlushTouchesNothing) {
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  test::writeFile(day() + "/JC0511.dat", "earlier\r\n");
  // Without lines there is nothing to swap in: the existing files stay and there is no wait. An
  // empty fetch therefore cannot wipe an earlier one.
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), rc::NotFound);
  EXPECT_EQ(test::readFile(day() + "/JC0511.dat"), "earlier\r\n");
  EXPECT_TRUE(pauses.empty());
  // A new day empties the lines of the last one.
  EXPECT_EQ(reflect({jockey(11, 3, 1088, 30)}).at(0), 0);
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), rc::NotFound);
}

TEST_F(Sokuho, EveryLineIsWrittenHoweverMany) {
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  std::vector<std::string> records;
  // Twelve races with 25 lines each make 300 lines in 12 files. The jockey code 1000 + h makes
  // each line of a race different, so none can be mistaken for a repeat.
  for (int r = 1; r <= 12; ++r)
    for (int h = 1; h <= 25; ++h) records.push_back(jockey(r, h % 18 + 1, 1000 + h, h % 60));
  ASSERT_EQ(records.size(), 300u);
  reflect(records);
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), 0);
  size_t lines = 0;
  for (const auto& name : dayFiles()) {
    const std::string bytes = test::readFile(day() + "/" + name);
    lines += static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  EXPECT_EQ(dayFiles().size(), 12u);
  EXPECT_EQ(lines, 300u);
}

TEST_F(Sokuho, FailedFlushLeavesTheOldFiles) {
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  test::writeFile(day() + "/JC0501.dat", "old 1\r\n");
  test::writeFile(day() + "/JC0511.dat", "old 11\r\n");
  // Three files to write, so the failure at the second comes when one is already finished and one
  // is still to come.
  reflect({jockey(1, 3, 1088, 30), jockey(11, 3, 1088, 30), jockey(12, 3, 1088, 30)});
  int written = 0;
  tables.SokuhoDay().WriteHook = [&](const std::string&) {
    if (++written == 2) throw std::runtime_error("disk full");
  };
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), rc::Invalid);
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesJV - FlushSokuhoDay"});
  // The day folder is untouched, even for race 1, whose new file was already written: new files
  // are collected in a separate folder, which a failed flush removes again.
  EXPECT_EQ(dayFiles(), (std::vector<std::string>{"JC0501.dat", "JC0511.dat"}));
  EXPECT_EQ(test::readFile(day() + "/JC0511.dat"), "old 11\r\n");
  EXPECT_FALSE(fs::exists(home.appFile("Sokuho/.20240106.new")));
  // The next flush that succeeds writes them all.
  tables.SokuhoDay().WriteHook = nullptr;
  // The failed flush kept its lines in memory, so the same call can simply be repeated without
  // reflecting the records again.
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), 0);
  EXPECT_EQ(dayFiles(), (std::vector<std::string>{"JC0501.dat", "JC0511.dat", "JC0512.dat"}));
}

TEST_F(Sokuho, LineThatNamesNoFileIsRefused) {
  ASSERT_EQ(tables.BeginSokuhoDay(kRaceDay), 0);
  tj::JC badJo = jockey(11, 3, 1088, 30);
  // Racecourse and race number become part of the file name. Characters that are no digits, such
  // as a slash or a blank, must be refused before a path is made from them.
  badJo.jo("/.");
  tj::AV badRace;
  badRace.dataKubun('1').makeDate(kRaceDay).race(kRaceDay, "05", 11).raceNoText("1 ").umaban(5);
  std::string shortWe = std::string(tj::WE()).substr(0, 30) + "\r\n";
  EXPECT_EQ(reflect({badJo, badRace, shortWe}), (std::vector<int>(3, rc::Invalid)));
  EXPECT_EQ(processes().size(), 3u);
  // Refused lines are not held, so the flush finds nothing and leaves the folder empty.
  EXPECT_TRUE(tables.SokuhoDay().Lines().empty());
  EXPECT_EQ(tables.FlushSokuhoDay(kRaceDay), rc::NotFound);
  EXPECT_TRUE(dayFiles().empty());
}

// Lines that differ only in the case of ASCII letters rank as equal, so neither is less than the
// other. Other bytes compare as unsigned values; as signed ones 0x82 would be negative and sort
// before "z". A line that is the beginning of another comes first.
TEST(SokuhoDayOrder, BytewiseWithAsciiLettersFolded) {
  EXPECT_FALSE(TSokuhoDay::LineLess("WEab", "WEAB"));
  EXPECT_FALSE(TSokuhoDay::LineLess("WEAB", "WEab"));
  EXPECT_TRUE(TSokuhoDay::LineLess("a1", "B0"));
  EXPECT_TRUE(TSokuhoDay::LineLess("A_", "a~"));
  EXPECT_TRUE(TSokuhoDay::LineLess("z", "\x82\xa0"));  // a lead byte sorts after every ASCII byte
  EXPECT_TRUE(TSokuhoDay::LineLess("JC1", "JC10"));
}

}  // namespace
