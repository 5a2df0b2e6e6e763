/*
 * Tests the writer that puts race, horse and payout records into the SQLite tables, from the
 * single overwrite decision up to whole files in batches. Builder functions produce a well-formed
 * record, a test changes the bytes it cares about, and the record passes through OpenTables,
 * ReflectRecord and CloseTables. The outcome is then judged by the return code, the rows read back
 * over a second connection, and the error entries in the log. The parameterised suites cover the
 * overwrite rules and the strictly numeric positions, and later tests drive TJVBatch, which
 * decides when to commit or roll back. Race and payout rows share one database and horse rows have
 * another, which matters wherever a test has a transaction open.
 */
#include "datalink/ClassTablesJV.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "platform/Cp932.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"
#include "support/FakeClock.h"
#include "support/JVRecordBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "TablesJVFixture.h"

using namespace twrt;
using twrt::db::Value;
namespace tj = twrt::test::jv;

namespace {

// The record is created two days after the race, so a mix-up of the two date columns shows in the
// field tests.
const Date kRaceDay{2024, 1, 6};
// Creation date of the default records. storedDate places existing rows one day before, on, or one
// day after it.
const Date kMade{2024, 1, 8};

// A valid race record that tests then alter. The distance of 2000 is what the overwrite tests look
// for, since their stored row holds 1000. The race number is part of the row's key, so two calls
// with different numbers give two rows.
tj::RA race(char kind = '7', int no = 11) {
  tj::RA r;
  r.dataKubun(kind).makeDate(kMade).race(kRaceDay, "05", no).kaiji(1).nichiji(2);
  r.kyori(2000).track(11).toroku(16).shusso(16).shibaBaba(1).dirtBaba(2).tenko(1).hassoJikoku(15, 40);
  return r;
}

// A valid horse record. The defaults for race and horse number match the row that the overwrite
// test inserts, so the writer finds that row. The registration number must stay non-zero, because
// a record with zero there is skipped without a row.
tj::SE horse(char kind = '7', int umaban = 3, int64_t ketto = 2019104567) {
  tj::SE r;
  r.dataKubun(kind).makeDate(kMade).race(kRaceDay, "05", 11).kaiji(1).nichiji(2);
  r.waku(2).umaban(umaban).kettoNo(ketto).bamei("イクイノックス").kishuCode(1170).ijoKubun(0).chakujun(1);
  return r;
}

// A valid payout record with one winning bet paying 350. The flags have to hold digits: a blank or
// other character in them fails the whole record, as the HR positions of StrictFields show.
tj::HR payout(char kind = '2') {
  tj::HR r;
  r.dataKubun(kind).makeDate(kMade).race(kRaceDay, "05", 11).kaiji(1).nichiji(2).toroku(16).shusso(16).zeroFlags();
  r.pay(tj::HRBet::Tansho, 1, {3}, 350, 1);
  return r;
}

// Adds read-back helpers to the fixture. They deliberately avoid the writer's own connection, so a
// test sees only what has been committed.
struct TablesJV : test::TablesJVFixture {
  // Rows of a table read through a connection of its own.
  struct Row {
    // Parallel to values: entry i of both belongs to the same column.
    std::vector<std::string> names;
    std::vector<Value> values;
    // Looks a column up by name in a linear scan. An unknown name records a test failure and
    // yields null, so a misspelt column cannot pass unnoticed and the remaining checks still run.
    Value operator[](const std::string& n) const {
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == n) return values[i];
      ADD_FAILURE() << "no column " << n;
      return db::null();
    }
  };
  // Opens a new connection for each call, so rows of a batch still in progress do not appear; the
  // batch test depends on this to see when commits happen. Sorting by rowid makes the order
  // predictable, which lets tests index into the result.
  std::vector<Row> rows(const std::string& file, const std::string& table) {
    db::Connection con("check");
    con.open(data.dbPath() + "/" + file);
    db::Query q(con, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
    std::vector<Row> out;
    while (q.next()) {
      Row r;
      for (int i = 0; i < q.columnCount(); ++i) {
        r.names.push_back(q.columnName(i));
        r.values.push_back(q.value(i));
      }
      out.push_back(r);
    }
    return out;
  }
  // Race and payout rows come from the same file, so their writers share one connection and cannot
  // both have a batch open.
  std::vector<Row> raRows() { return rows("race.db", "レース詳細"); }
  std::vector<Row> seRows() { return rows("racese.db", "馬毎レース情報"); }
  std::vector<Row> hrRows() { return rows("race.db", "払戻"); }
};

Value text(const std::string& s) { return Value{s}; }
Value integer(int64_t n) { return Value{n}; }

// ---------------------------------------------------------------------------------------------
// Overwrite rules.

enum class Table { RA, SE, HR };
// Age of the row already in the table, measured against the creation date of the incoming record.
enum class Stored { None, Older, Same, Newer };
// Absent and Deleted are checked alike, as an empty table. They differ only in telling the reader
// of a case whether a row was there beforehand.
enum class After { Absent, Kept, Written, Deleted };

// One line of the overwrite table: what is stored, what arrives, and the expected return code and
// table content. With Stored::None the stored kind is a blank and is not inserted anywhere.
struct RuleCase {
  Table table;
  Stored stored;
  char storedKind;  // データ区分 of the stored row
  char recordKind;
  // Expected result of ReflectRecord. Older means the record was passed over without an error,
  // Invalid that it failed.
  int rc;
  After after;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case. Both
// arrays are indexed by enum value, so their order must follow the enum declarations.
void PrintTo(const RuleCase& c, std::ostream* os) {
  static const char* tables[] = {"RA", "SE", "HR"};
  static const char* stored[] = {"none", "older", "same", "newer"};
  *os << tables[int(c.table)] << " row " << stored[int(c.stored)] << " (" << c.storedKind << ") record kind "
      << c.recordKind;
}

struct Rules : TablesJV, ::testing::WithParamInterface<RuleCase> {};

// Short names keep the case table readable. In that table S::Older describes the stored row, while
// plain Older is the return code; the scoped enum keeps the two apart.
constexpr int Ok = rc::Ok, Older = rc::Older, Bad = rc::Invalid;
using A = After;
using S = Stored;

// The row date against the record's creation date 2024-01-08.
std::optional<Date> storedDate(Stored s) {
  // One day either side of the record date is enough to tell "older" and "newer" from "same". None
  // gives no date, and the caller does not insert a row in that case.
  switch (s) {
    case Stored::Older: return Date{2024, 1, 7};
    case Stored::Same: return kMade;
    case Stored::Newer: return Date{2024, 1, 9};
    default: return std::nullopt;
  }
}

// Inserts the stored row directly by SQL, reflects one record in a committed batch, then compares
// return code, content and log. One column per table carries different values before and after,
// which shows whose data survived.
TEST_P(Rules, OneRecordAgainstTheStoredRow) {
  const RuleCase c = GetParam();
  // The stored row: 距離 1000 / 馬名 "旧馬" / 単勝 payout 100; the record carries 2000 / イクイノックス / 350.
  if (c.stored != Stored::None) {
    // The inserted key columns must equal those of the builders: race day, course 05, race 11 and,
    // for a horse, number 3. Otherwise the writer would not meet this row and would append a
    // second one.
    const Value made = db::dateValue(storedDate(c.stored));
    const Value day = db::dateValue(kRaceDay);
    const Value kind = text(std::string(1, c.storedKind));
    if (c.table == Table::RA)
      data.dm().conRace.execute(
          "INSERT INTO \"レース詳細\" (\"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", "
          "\"レース番号\", \"距離\") VALUES (?, ?, ?, '05', 11, 1000)",
          {kind, made, day});
    else if (c.table == Table::SE)
      data.dm().conRacese.execute(
          "INSERT INTO \"馬毎レース情報\" (\"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", "
          "\"レース番号\", \"馬番\", \"馬名\") VALUES (?, ?, ?, '05', 11, 3, '旧馬')",
          {kind, made, day});
    else
      data.dm().conRace.execute(
          "INSERT INTO \"払戻\" (\"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", "
          "\"レース番号\", \"単勝払戻払戻金1\") VALUES (?, ?, ?, '05', 11, 100)",
          {kind, made, day});
  }
  // Indexed by the Table enum, so the order has to match it.
  static const char* kinds[] = {"RA", "SE", "HR"};
  const std::string kind = kinds[int(c.table)];
  std::string record = c.table == Table::RA   ? std::string(race(c.recordKind))
                       : c.table == Table::SE ? std::string(horse(c.recordKind))
                                              : std::string(payout(c.recordKind));
  EXPECT_EQ(reflectOne(kind, record), c.rc);

  // Reads after reflectOne has committed, hence the separate connection already sees the result.
  auto got = c.table == Table::RA ? raRows() : c.table == Table::SE ? seRows() : hrRows();
  const char* column = c.table == Table::RA ? "距離" : c.table == Table::SE ? "馬名" : "単勝払戻払戻金1";
  const Value before = c.table == Table::RA ? integer(1000) : c.table == Table::SE ? text("旧馬") : integer(100);
  const Value written = c.table == Table::RA   ? integer(2000)
                        : c.table == Table::SE ? text("イクイノックス")
                                               : integer(350);
  switch (c.after) {
    case After::Absent:
    case After::Deleted: EXPECT_TRUE(got.empty()); break;
    // The data kind is compared as well as the payload column, so a writer that updated only the
    // kind would be caught. For example, kind 1 against a stored 7 must leave both the 7 and the
    // old distance.
    case After::Kept:
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0][column], before);
      EXPECT_EQ(got[0]["データ区分"], text(std::string(1, c.storedKind)));
      break;
    // All three values must come from the record. A kind 9 record over a stored 7 therefore leaves
    // a row marked 9, not a deleted one, in the RA and SE tables.
    case After::Written:
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0][column], written);
      EXPECT_EQ(got[0]["データ区分"], text(std::string(1, c.recordKind)));
      EXPECT_EQ(got[0]["データ作成年月日"], text("2024-01-08"));
      break;
  }
  // Only a failed record writes an error entry; passing over an older record is a normal outcome
  // and stays quiet.
  EXPECT_EQ(processes().empty(), c.rc != Bad);
}

// RA and SE follow the same rules; "1" never touches the table, "A" replaces only an "A" row.
#define RA_SE_RULES(T)                                                                                  \
  RuleCase{T, S::None, ' ', '0', Ok, A::Absent}, RuleCase{T, S::None, ' ', '1', Ok, A::Absent},         \
      RuleCase{T, S::None, ' ', '2', Ok, A::Written}, RuleCase{T, S::None, ' ', '9', Ok, A::Absent},    \
      RuleCase{T, S::None, ' ', 'A', Ok, A::Written}, RuleCase{T, S::None, ' ', 'B', Ok, A::Written},   \
      RuleCase{T, S::Older, '7', '0', Ok, A::Deleted}, RuleCase{T, S::Older, '7', '1', Ok, A::Kept},    \
      RuleCase{T, S::Older, '7', '2', Ok, A::Written}, RuleCase{T, S::Older, '7', '9', Ok, A::Written}, \
      RuleCase{T, S::Older, '7', 'A', Older, A::Kept}, RuleCase{T, S::Older, 'A', 'A', Ok, A::Written}, \
      RuleCase{T, S::Older, '7', 'B', Ok, A::Written}, RuleCase{T, S::Same, '7', '0', Ok, A::Deleted},  \
      RuleCase{T, S::Same, '7', '1', Ok, A::Kept}, RuleCase{T, S::Same, '7', '2', Ok, A::Written},      \
      RuleCase{T, S::Same, '7', '9', Ok, A::Written}, RuleCase{T, S::Same, '5', 'A', Older, A::Kept},   \
      RuleCase{T, S::Same, 'A', 'A', Ok, A::Written}, RuleCase{T, S::Same, '7', 'B', Ok, A::Written},   \
      RuleCase{T, S::Newer, '7', '0', Older, A::Kept}, RuleCase{T, S::Newer, '7', '1', Ok, A::Kept},    \
      RuleCase{T, S::Newer, '7', '2', Older, A::Kept}, RuleCase{T, S::Newer, '7', '9', Older, A::Kept}, \
      RuleCase{T, S::Newer, 'A', 'A', Older, A::Kept}, RuleCase {                                       \
    T, S::Newer, '7', 'B', Older, A::Kept                                                               \
  }

// Some cases turn on the order of checks. A newer HR row with record kind A gives Older, although
// the same kind against a row of equal or earlier date gives Invalid, so the date is decided
// first. For RA and SE, kind 1 returns Ok even against a newer row, while kind A against a stored
// 7 returns Older even though the row's date is earlier.
INSTANTIATE_TEST_SUITE_P(
    Table, Rules,
    ::testing::Values(
        RA_SE_RULES(Table::RA), RA_SE_RULES(Table::SE),
        // HR: "0" and "9" delete a row, any other digit rewrites it; a row that exists makes a
        // data kind that is no digit fail; a missing row is appended for every kind but 0 and 9.
        RuleCase{Table::HR, S::None, ' ', '0', Ok, A::Absent}, RuleCase{Table::HR, S::None, ' ', '1', Ok, A::Written},
        RuleCase{Table::HR, S::None, ' ', '2', Ok, A::Written}, RuleCase{Table::HR, S::None, ' ', '9', Ok, A::Absent},
        RuleCase{Table::HR, S::None, ' ', 'A', Ok, A::Written}, RuleCase{Table::HR, S::None, ' ', 'B', Ok, A::Written},
        RuleCase{Table::HR, S::Older, '2', '0', Ok, A::Deleted},
        RuleCase{Table::HR, S::Older, '2', '1', Ok, A::Written},
        RuleCase{Table::HR, S::Older, '1', '2', Ok, A::Written},
        RuleCase{Table::HR, S::Older, '2', '9', Ok, A::Deleted}, RuleCase{Table::HR, S::Older, 'A', 'A', Bad, A::Kept},
        RuleCase{Table::HR, S::Older, '2', 'B', Bad, A::Kept}, RuleCase{Table::HR, S::Same, '2', '0', Ok, A::Deleted},
        RuleCase{Table::HR, S::Same, '2', '2', Ok, A::Written}, RuleCase{Table::HR, S::Same, '2', '9', Ok, A::Deleted},
        RuleCase{Table::HR, S::Same, '2', 'A', Bad, A::Kept}, RuleCase{Table::HR, S::Newer, '2', '0', Older, A::Kept},
        RuleCase{Table::HR, S::Newer, '2', '2', Older, A::Kept},
        RuleCase{Table::HR, S::Newer, '2', '9', Older, A::Kept},
        RuleCase{Table::HR, S::Newer, '2', 'A', Older, A::Kept}));

// ---------------------------------------------------------------------------------------------
// Fields.

TEST_F(TablesJV, RAColumnsCutByPosition) {
  // Sets values that differ from field to field, such as 18 registered against 17 starting, so
  // that a column cut from its neighbour's position is noticed. The expected types matter too: the
  // two going codes are stored as text, while weather and track are integers, and the course keeps
  // its trailing blank.
  tj::RA r = race('7', 11);
  r.grade('A').shubetsu(13).kigo("A03").juryo(4).joken(999).course("A ").toroku(18).shusso(17).tenko(3);
  r.shibaBaba(2).at(890, " ");  // a blank dirt going reads as 0
  ASSERT_EQ(reflectOne("RA", r), 0);
  auto got = raRows();
  ASSERT_EQ(got.size(), 1u);
  const Row& row = got[0];
  EXPECT_EQ(row["データ区分"], text("7"));
  EXPECT_EQ(row["データ作成年月日"], text("2024-01-08"));
  EXPECT_EQ(row["開催年月日"], text("2024-01-06"));
  EXPECT_EQ(row["競馬場コード"], text("05"));
  EXPECT_EQ(row["レース番号"], integer(11));
  EXPECT_EQ(row["グレードコード"], text("A"));
  EXPECT_EQ(row["競走種別コード"], integer(13));
  EXPECT_EQ(row["競走記号コード"], text("A03"));
  EXPECT_EQ(row["重量種別コード"], integer(4));
  EXPECT_EQ(row["競走条件コード最若年条件"], integer(999));
  EXPECT_EQ(row["距離"], integer(2000));
  EXPECT_EQ(row["トラックコード"], integer(11));
  EXPECT_EQ(row["コース区分"], text("A "));
  EXPECT_EQ(row["発走時刻"], text("1540"));
  EXPECT_EQ(row["登録頭数"], integer(18));
  EXPECT_EQ(row["出走頭数"], integer(17));
  EXPECT_EQ(row["天候コード"], integer(3));
  EXPECT_EQ(row["芝馬場状態コード"], text("2"));
  EXPECT_EQ(row["ダート馬場状態コード"], text("0"));
}

// Seven fields get bytes that are not a clean number, and each is stored as 0 without an error
// entry. The condition "1 2" does not become 1 or 12, and the distance "----" gives 0. This is the
// counterpart of StrictFields, where such bytes fail the record.
TEST_F(TablesJV, LenientFieldsReadAsZero) {
  tj::RA r = race();
  r.at(617, "ab").at(622, "x").at(635, "1 2").at(698, "----").at(706, "  ").at(882, "x1").at(888, "?");
  ASSERT_EQ(reflectOne("RA", r), 0);
  const Row row = raRows().at(0);
  for (const char* c : {"競走種別コード", "重量種別コード", "競走条件コード最若年条件", "距離", "トラックコード",
                        "登録頭数", "天候コード"})
    EXPECT_EQ(row[c], integer(0)) << c;
  EXPECT_TRUE(processes().empty());
}

// Overwrites some bytes of a valid record and names the routine expected in the error entry. The
// position counts from 1, as in the record layout.
struct StrictCase {
  const char* kind;
  size_t pos;
  const char* bytes;
  const char* process;
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.kind << " at " << c.pos << " '" << c.bytes << "'"; }

struct StrictFields : TablesJV, ::testing::WithParamInterface<StrictCase> {};

// Bytes that are no number in a strict field must fail the record, leave all three tables empty,
// and produce exactly one error entry and one dialog. The tables start out empty, so any row found
// would come from the broken record.
TEST_P(StrictFields, NoNumberFailsTheRecord) {
  const StrictCase c = GetParam();
  std::string rec = c.kind == std::string("RA")   ? std::string(race())
                    : c.kind == std::string("SE") ? std::string(horse())
                                                  : std::string(payout());
  // Converts the 1-based position to an index, so position 26 changes the byte at index 25. As
  // many bytes are replaced as are put in, which keeps all later fields in place and the record
  // length intact.
  rec.replace(c.pos - 1, std::string(c.bytes).size(), c.bytes);
  EXPECT_EQ(reflectOne(c.kind, rec), rc::Invalid);
  EXPECT_TRUE(raRows().empty());
  EXPECT_TRUE(seRows().empty());
  EXPECT_TRUE(hrRows().empty());
  ASSERT_EQ(processes(), std::vector<std::string>{c.process});
  // The entry's detail is the record's first 19 characters, and a log line with the record follows.
  const std::string& entry = log.lines().at(log.lines().size() - 2);
  EXPECT_NE(entry.find("詳細 : " + rec.substr(0, 19)), std::string::npos) << entry;
  // The logged record is readable text, so the CP932 bytes are converted before the search, and
  // the two line-end bytes are left out.
  EXPECT_NE(log.lines().back().find(cp932::toUtf8(rec.substr(0, rec.size() - 2))), std::string::npos);
  EXPECT_EQ(dialogs.prompts.size(), 1u);
}

// The process name shows how far a record got. A bad horse number or registration number already
// stops ReflectSE, whereas a bad frame number is met only in UpdateSE. The registration number
// case has the letter O in place of a zero, so a single wrong character among digits is enough to
// fail.
INSTANTIATE_TEST_SUITE_P(Positions, StrictFields,
                         ::testing::Values(StrictCase{"RA", 26, "1a", "ClassTablesJV - UpdateRA"},
                                           StrictCase{"SE", 26, "  ", "ClassTablesJV - ReflectSE"},
                                           StrictCase{"SE", 28, "x", "ClassTablesJV - UpdateSE"},
                                           StrictCase{"SE", 29, "0x", "ClassTablesJV - ReflectSE"},
                                           StrictCase{"SE", 31, "20191O4567", "ClassTablesJV - ReflectSE"},
                                           StrictCase{"HR", 26, "??", "ClassTablesJV - ReflectHR"},
                                           StrictCase{"HR", 22, "x1", "ClassTablesJV - UpdateHR"},
                                           StrictCase{"HR", 30, "  ", "ClassTablesJV - UpdateHR"},
                                           StrictCase{"HR", 53, "-", "ClassTablesJV - UpdateHR"},
                                           StrictCase{"HR", 86, " ", "ClassTablesJV - UpdateHR"},
                                           StrictCase{"HR", 102, "y", "ClassTablesJV - UpdateHR"}));

// An error inside UpdateSE adds a second detail line with the registration number, so the horse
// can be identified from the log. Index 27 is position 28, the frame number, which is read in that
// routine.
TEST_F(TablesJV, UpdateSEDetailNamesTheRegistrationNumber) {
  std::string rec = horse();
  rec[27] = 'x';  // 枠番
  EXPECT_EQ(reflectOne("SE", rec), rc::Invalid);
  const std::string& entry = log.lines().at(log.lines().size() - 2);
  EXPECT_NE(entry.find("詳細 : " + rec.substr(0, 19) + "\r\n血統登録番号 = 2019104567"), std::string::npos) << entry;
}

// Gives the numeric fields values other than the builder's defaults, so a column left unwritten or
// taken from elsewhere shows. A finishing position of 0 must be stored as 0, not as null.
TEST_F(TablesJV, SEColumnsAndTheName) {
  // The name is written as raw CP932 bytes: 81 40 is the full-width blank, here followed by two
  // half-width ones before the first character.
  tj::SE r = horse('7', 12, 2020103456);
  // Leading and trailing full-width and half-width blanks go; the blank inside stays.
  r.bamei("").at(41, "\x81\x40  \x83\x41\x83\x43\x81\x40\x83\x45").waku(6).kishuCode(5339).ijoKubun(1).chakujun(0);
  ASSERT_EQ(reflectOne("SE", r), 0);
  const Row row = seRows().at(0);
  EXPECT_EQ(row["馬名"], text("アイ　ウ"));
  EXPECT_EQ(row["枠番"], integer(6));
  EXPECT_EQ(row["馬番"], integer(12));
  EXPECT_EQ(row["血統登録番号"], integer(2020103456));
  EXPECT_EQ(row["騎手コード"], integer(5339));
  EXPECT_EQ(row["異常区分コード"], integer(1));
  EXPECT_EQ(row["確定着順"], integer(0));
  EXPECT_EQ(row["開催年月日"], text("2024-01-06"));
}

// A registration number of 0 is not an error: the call returns 0, adds no row and logs nothing. A
// caller therefore cannot conclude from a result of 0 that a row exists.
TEST_F(TablesJV, SEWithoutRegistrationNumberIsSkipped) {
  EXPECT_EQ(reflectOne("SE", horse('7', 3, 0)), 0);
  EXPECT_TRUE(seRows().empty());
  EXPECT_TRUE(processes().empty());
}

// Fills mostly the first or last slot of each repeated group, where a wrong offset or slot width
// would show up. Horse numbers are kept as text with their leading zeros, so 4 and 12 become
// "0412", while frame numbers take one digit each, so 3 and 6 become "36".
TEST_F(TablesJV, HRFlagsRefundsAndPayouts) {
  tj::HR r = payout();
  r.kaiji(3).nichiji(8).toroku(18).shusso(17);
  r.henkan(tj::HRBet::Tansho, 1).henkan(tj::HRBet::Reserved, 1).henkan(tj::HRBet::Sanrentan, 1);
  r.henkanUma(1, 1).henkanUma(28, 1).henkanWaku(8, 1).henkanDowaku(4, 1);
  r.pay(tj::HRBet::Tansho, 2, {7}, 1230, 4);
  r.pay(tj::HRBet::Fukusho, 5, {15}, 250, 5);
  r.pay(tj::HRBet::Wakuren, 1, {3, 6}, 4560, 12);
  r.pay(tj::HRBet::Umaren, 3, {4, 12}, 12340, 101);
  r.pay(tj::HRBet::Wide, 7, {1, 2}, 990, 7);
  r.pay(tj::HRBet::Umatan, 6, {12, 4}, 33330, 150);
  r.pay(tj::HRBet::Sanrenpuku, 3, {1, 2, 3}, 123450, 333);
  r.pay(tj::HRBet::Sanrentan, 6, {12, 3, 4}, 987654321, 4896);
  ASSERT_EQ(reflectOne("HR", r), 0);
  const Row row = hrRows().at(0);
  EXPECT_EQ(row["開催回"], integer(3));
  EXPECT_EQ(row["開催日目"], integer(8));
  EXPECT_EQ(row["登録頭数"], integer(18));
  EXPECT_EQ(row["出走頭数"], integer(17));
  EXPECT_EQ(row["返還フラグ　単勝"], integer(1));
  EXPECT_EQ(row["返還フラグ　馬単"], integer(0));  // position 55 (reserved) is not read
  EXPECT_EQ(row["返還フラグ　3連単"], integer(1));
  EXPECT_EQ(row["返還馬番情報1"], integer(1));
  EXPECT_EQ(row["返還馬番情報2"], integer(0));
  EXPECT_EQ(row["返還馬番情報28"], integer(1));
  EXPECT_EQ(row["返還枠番情報8"], integer(1));
  EXPECT_EQ(row["返還同枠情報4"], integer(1));
  EXPECT_EQ(row["単勝払戻馬番1"], text("03"));
  EXPECT_EQ(row["単勝払戻払戻金1"], integer(350));
  EXPECT_EQ(row["単勝払戻馬番2"], text("07"));
  EXPECT_EQ(row["単勝払戻払戻金2"], integer(1230));
  // An unused slot keeps its blanks as text, while its amount becomes 0.
  EXPECT_EQ(row["単勝払戻馬番3"], text("  "));
  EXPECT_EQ(row["単勝払戻払戻金3"], integer(0));  // a blank amount is no payout
  EXPECT_EQ(row["複勝払戻馬番5"], text("15"));
  EXPECT_EQ(row["複勝払戻払戻金5"], integer(250));
  EXPECT_EQ(row["枠連払戻組番1"], text("36"));
  EXPECT_EQ(row["枠連払戻払戻金1"], integer(4560));
  EXPECT_EQ(row["馬連払戻組番3"], text("0412"));
  EXPECT_EQ(row["馬連払戻払戻金3"], integer(12340));
  EXPECT_EQ(row["ワイド払戻組番7"], text("0102"));
  EXPECT_EQ(row["ワイド払戻払戻金7"], integer(990));
  EXPECT_EQ(row["馬単払戻組番6"], text("1204"));
  EXPECT_EQ(row["馬単払戻払戻金6"], integer(33330));
  EXPECT_EQ(row["3連複払戻組番3"], text("010203"));
  EXPECT_EQ(row["3連複払戻払戻金3"], integer(123450));
  EXPECT_EQ(row["3連単払戻組番6"], text("120304"));
  EXPECT_EQ(row["3連単払戻払戻金6"], integer(987654321));
}

// Follows one row through several records. Zeros are stored as null, a dated record then replaces
// that row, and afterwards neither zeros nor blanks can replace the dated one. For the comparison,
// zeros stand for 1980-01-01: against a row of that date they count as equal, and equal dates
// overwrite. The distance is set to 1 first so that the return to 2000 proves the write.
TEST_F(TablesJV, CreationDateOfZerosIsOldestAndStoredAsNull) {
  tj::RA zero = race('7');
  zero.makeDateText("00000000");
  ASSERT_EQ(reflectOne("RA", zero), 0);
  EXPECT_TRUE(db::isNull(raRows().at(0)["データ作成年月日"]));
  // A row without a date is older than any record; a record of zeros against a dated row is older.
  ASSERT_EQ(reflectOne("RA", race('7')), 0);
  EXPECT_EQ(raRows().at(0)["データ作成年月日"], text("2024-01-08"));
  EXPECT_EQ(reflectOne("RA", zero), rc::Older);
  tj::RA blanks = race('7');
  blanks.makeDateText("        ");
  EXPECT_EQ(reflectOne("RA", blanks), rc::Older);
  // Against a row dated 1980-01-01 the zeros count as the same day and overwrite it.
  data.dm().conRace.execute("UPDATE \"レース詳細\" SET \"データ作成年月日\" = '1980-01-01', \"距離\" = 1");
  EXPECT_EQ(reflectOne("RA", zero), 0);
  EXPECT_EQ(raRows().at(0)["距離"], integer(2000));
}

// Kinds without a writer are skipped by ReflectRecord and OpenTables, but CloseTables returns
// Invalid for them. None of this writes an error entry, unlike closing a supported kind that has
// no batch open.
TEST_F(TablesJV, KindWithoutWriter) {
  for (const char* kind : {"H1", "WF", "JG", "XX", "TC", "WE"}) {
    std::string rec = tj::Record(kind, 200);
    EXPECT_EQ(tables.ReflectRecord(rec), rc::Skip) << kind;
    EXPECT_EQ(tables.OpenTables(kind), rc::Skip) << kind;
    EXPECT_EQ(tables.CloseTables(kind, 1), rc::Invalid) << kind;
  }
  // Input too short to hold a kind is skipped as well, not failed.
  EXPECT_EQ(tables.ReflectRecord(""), rc::Skip);
  EXPECT_EQ(tables.ReflectRecord("\r\n"), rc::Skip);
  EXPECT_TRUE(processes().empty());
  EXPECT_TRUE(raRows().empty());
}

// The length and the line end are checked before any field is used, so both errors are reported by
// the Reflect routines. The first record is cut to 1000 bytes but still ends in CR LF; the second
// ends in "xx" instead.
TEST_F(TablesJV, TooShortRecordFails) {
  std::string rec = race();
  rec = rec.substr(0, 1000) + "\r\n";
  EXPECT_EQ(reflectOne("RA", rec), rc::Invalid);
  std::string noLineEnd = std::string(horse()).substr(0, 553) + "xx";
  EXPECT_EQ(reflectOne("SE", noLineEnd), rc::Invalid);
  EXPECT_EQ(processes(), (std::vector<std::string>{"ClassTablesJV - ReflectRA", "ClassTablesJV - ReflectSE"}));
  EXPECT_TRUE(raRows().empty());
}

// With only the RA tables open, a horse record fails. The RA batch itself is unharmed and can
// still be committed.
TEST_F(TablesJV, RecordOfAnotherKindThanTheOpenTablesFails) {
  ASSERT_EQ(tables.OpenTables("RA"), 0);
  EXPECT_EQ(tables.ReflectRecord(horse()), rc::Invalid);
  EXPECT_EQ(tables.CloseTables("RA", 1), 0);
  EXPECT_TRUE(seRows().empty());
}

// One connection carries one transaction, so opening HR while RA is open fails. That failure must
// not disturb the first batch, which the successful close of RA confirms.
TEST_F(TablesJV, OpenAndCloseFailuresNameTheKind) {
  ASSERT_EQ(tables.OpenTables("RA"), 0);
  // race.db already has the batch of RA open.
  EXPECT_EQ(tables.OpenTables("HR"), rc::Invalid);
  EXPECT_EQ(tables.CloseTables("RA", 1), 0);
  EXPECT_EQ(tables.CloseTables("SE", 1), rc::Invalid);  // nothing to commit
  EXPECT_EQ(processes(), (std::vector<std::string>{"ClassTablesJV - OpenTables", "ClassTablesJV - CloseTables"}));
  EXPECT_NE(log.lines().back().find("詳細 : レコード種別 = SE"), std::string::npos);
}

// A second argument of 0 to CloseTables rolls back, and doing so counts as success. Both records
// were accepted with 0 beforehand, so that result does not yet mean the row is permanent.
TEST_F(TablesJV, RollbackDropsTheBatch) {
  ASSERT_EQ(tables.OpenTables("SE"), 0);
  EXPECT_EQ(tables.ReflectRecord(horse('7', 1)), 0);
  EXPECT_EQ(tables.ReflectRecord(horse('7', 2)), 0);
  EXPECT_EQ(tables.CloseTables("SE", 0), 0);
  EXPECT_TRUE(seRows().empty());
}

// ---------------------------------------------------------------------------------------------
// Batches.

TEST_F(TablesJV, CommitsEveryBatchAndRollsBackTheFailingOne) {
  // With a batch size of 3, commits fall after horses 3 and 6. Horse 7 is accepted into the third
  // batch but lost with it when the next record fails, so six rows remain out of seven accepted.
  TJVBatch batch(tables, 3);
  std::vector<std::string> file;
  for (int n = 1; n <= 7; ++n) file.push_back(horse('7', n));
  std::string broken = horse('7', 8);
  // Index 28 is position 29, the two-digit horse number, which must be numeric.
  broken.replace(28, 2, "8x");
  file.push_back(broken);
  // An older duplicate of horse 1 is ignored and not counted.
  tj::SE old = horse('7', 1);
  old.makeDate(Date{2024, 1, 7});
  // Placed straight after horse 1, so the older record meets a row that is written but not yet
  // committed.
  file.insert(file.begin() + 1, old);

  ASSERT_EQ(batch.BeginFile("SE"), 0);
  std::vector<int> results;
  std::vector<size_t> committed;
  for (const auto& r : file) {
    results.push_back(batch.Reflect(r));
    // Sampled after every record. The step from 0 to 3 comes at the fourth record rather than the
    // third, since the older duplicate does not count towards the batch.
    committed.push_back(seRows().size());
  }
  EXPECT_EQ(results, (std::vector<int>{0, rc::Older, 0, 0, 0, 0, 0, 0, rc::Invalid}));
  // Another connection sees the rows of each batch once it is committed.
  EXPECT_EQ(committed, (std::vector<size_t>{0, 0, 0, 3, 3, 3, 6, 6, 6}));
  // The failing record has already rolled back and closed the file, so no EndFile call follows.
  EXPECT_FALSE(batch.FileOpen());
  EXPECT_FALSE(data.dm().conRacese.inTransaction());
  auto got = seRows();
  ASSERT_EQ(got.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i]["馬番"], integer(i + 1));
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesJV - ReflectSE"});
}

// Only two records are in a batch of 500, so the rows seen after the H1 record come from a commit
// made by the skip, not by the count. The transaction must end there: HR uses the same database as
// RA, and its BeginFile would fail on an open one.
TEST_F(TablesJV, KindWithoutWriterMidFileCommitsFirst) {
  TJVBatch batch(tables, 500);
  ASSERT_EQ(batch.BeginFile("RA"), 0);
  EXPECT_EQ(batch.Reflect(race('7', 1)), 0);
  EXPECT_EQ(batch.Reflect(race('7', 2)), 0);
  EXPECT_EQ(batch.Reflect(std::string(tj::Record("H1", 300))), rc::Skip);
  EXPECT_FALSE(data.dm().conRace.inTransaction());
  EXPECT_EQ(raRows().size(), 2u);
  // The next file opens its batch without meeting an open transaction.
  ASSERT_EQ(batch.BeginFile("HR"), 0);
  EXPECT_EQ(batch.Reflect(payout()), 0);
  EXPECT_EQ(batch.EndFile(), 0);
  EXPECT_EQ(hrRows().size(), 1u);
  EXPECT_TRUE(processes().empty());
}

// A skipped BeginFile leaves no file open, and EndFile then returns 0, so a caller may call it
// regardless.
TEST_F(TablesJV, FileOfAKindWithoutTables) {
  TJVBatch batch(tables, 500);
  EXPECT_EQ(batch.BeginFile("WF"), rc::Skip);
  EXPECT_FALSE(batch.FileOpen());
  EXPECT_EQ(batch.EndFile(), 0);
}

// The writer object is created before the connections are closed and reopened. It must go on
// working with the new ones, without holding on to anything that belonged to the old.
TEST_F(TablesJV, TablesSurviveAReconnection) {
  ASSERT_EQ(reflectOne("RA", race('7', 1)), 0);
  data.dm().CloseRaceConnections();
  data.dm().OpenRaceConnections();
  ASSERT_EQ(reflectOne("RA", race('7', 2)), 0);
  EXPECT_EQ(raRows().size(), 2u);
}

// Without a connection, both opening and reflecting return Invalid and each leaves its own error
// entry, rather than letting an exception reach the caller.
TEST_F(TablesJV, ClosedConnectionFailsCleanly) {
  data.dm().CloseRaceConnections();
  EXPECT_EQ(tables.OpenTables("RA"), rc::Invalid);
  EXPECT_EQ(tables.ReflectRecord(race()), rc::Invalid);
  EXPECT_EQ(processes(), (std::vector<std::string>{"ClassTablesJV - OpenTables", "ClassTablesJV - ReflectRA"}));
}

// No record, however malformed, crashes the writer or leaves a transaction half-done.
TEST_F(TablesJV, MalformedRecordsNeverCrash) {
  // Every failed record would otherwise raise a dialog, and this loop makes many.
  log.SetShowDialog(false);
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string bases[] = {race(), horse(), payout()};
  const char* kinds[] = {"RA", "SE", "HR"};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(tables.OpenTables(kinds[k]), 0);
    for (int i = 0; i < 150; ++i) {
      std::string rec = bases[k];
      const int edits = 1 + static_cast<int>(rng() % 8);
      // Edits begin at index 2, which keeps the two kind letters and lets the record reach its own
      // writer instead of being skipped at once.
      for (int e = 0; e < edits; ++e) rec[2 + rng() % (rec.size() - 2)] = static_cast<char>(rng() % 256);
      // About one record in four is cut to a random length, possibly 0. Losing the kind letters
      // this way is why Skip is among the accepted results.
      if (rng() % 4 == 0) rec.resize(rng() % rec.size());
      const int r = tables.ReflectRecord(rec);
      EXPECT_TRUE(r == 0 || r == rc::Older || r == rc::Invalid || r == rc::Skip) << r;
    }
    // The commit must succeed even after many failed records: ReflectRecord alone does not end the
    // transaction, that decision lies with the caller or TJVBatch.
    ASSERT_EQ(tables.CloseTables(kinds[k], 1), 0);
  }
  EXPECT_FALSE(data.dm().conRace.inTransaction());
  EXPECT_FALSE(data.dm().conRacese.inTransaction());
}

}  // namespace
