/*
 * Exercises the database layer against real SQLite files: value conversion, keyed tables,
 * transactions, locking between connections, queries and file compaction. Each fixture test works
 * on its own copy of the shipped databases in a temporary folder, so it may change or damage them
 * freely. Rows usually go in through a table's append, set and post cycle and are then checked by
 * seeking the key or by a separate SQL query. The compaction tests also share a global hook, which
 * has to be cleared after each of them.
 */
#include "platform/Db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::db;
using twrt::test::TempDir;

namespace {

const std::string kRace = "レース詳細";
const std::string kHorse = "馬毎レース情報";

Date d(int y, int m, int day) { return Date{y, m, day}; }

// Members initialize in declaration order, so dir has to come first: the path below it is built
// from dir, and the three file names are built from that path. Destruction runs in reverse, so the
// folder goes last.
struct DbTest : ::testing::Test {
  TempDir dir;
  std::string dbPath = twrt::test::copyShippedDatabases(dir.file("db"));
  std::string race = dbPath + "/race.db";
  std::string racese = dbPath + "/racese.db";
  std::string code = dbPath + "/code.db";

  // Appends one horse row with the given key and name.
  static void addHorse(Table& t, Date date, const std::string& jo, int race, int umaban, const std::string& name) {
    // The setters fill a buffer that reaches the database only at post(). If post() throws, the
    // table stays in the insert state and the caller has to cancel before going on.
    t.append();
    t.setValue("データ区分", std::string("7"));
    t.setDate("開催年月日", date);
    t.setValue("競馬場コード", jo);
    t.setValue("レース番号", int64_t{race});
    t.setValue("馬番", int64_t{umaban});
    t.setValue("馬名", name);
    t.post();
  }

  // Counts through the given connection, so it sees that connection's uncommitted rows but not
  // those of another. The check is an EXPECT because a gtest ASSERT returns void and would not
  // compile in a function that returns a number.
  static int64_t count(Connection& c, const std::string& table) {
    Query q(c, "SELECT count(*) AS n FROM \"" + table + "\"");
    EXPECT_TRUE(q.next());
    return q.integer("n");
  }
};

}  // namespace

TEST(DbValues, TextAndIntegerConversions) {
  EXPECT_EQ(asText(null()), "");
  EXPECT_EQ(asText(Value{int64_t{-12}}), "-12");
  EXPECT_EQ(asText(Value{std::string("大井")}), "大井");
  EXPECT_EQ(asInteger(null()), 0);
  // Spaces around a number are accepted and 3.0 is a whole number, but "4a" and 2.5 throw; nothing
  // is cut short or rounded silently.
  EXPECT_EQ(asInteger(Value{std::string(" 42 ")}), 42);
  EXPECT_EQ(asInteger(Value{3.0}), 3);
  EXPECT_THROW(asInteger(Value{std::string("4a")}), DbError);
  EXPECT_THROW(asInteger(Value{2.5}), DbError);
}

TEST(DbValues, DatesAreIsoTextAndNullWhenInvalid) {
  struct Case {
    std::optional<Date> in;
    Value stored;
  };
  const Case cases[] = {
      {d(2024, 1, 5), std::string("2024-01-05")},
      {d(1980, 12, 31), std::string("1980-12-31")},
      {d(2024, 2, 30), null()},
      {Date{}, null()},
      {std::nullopt, null()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateValue(c.in), c.stored);
    // Only stored dates are read back. An impossible date such as 30 February was written as NULL,
    // which reads as no date and would not equal the input.
    if (!isNull(c.stored)) {
      EXPECT_EQ(toDate(c.stored), c.in);
    }
  }
  // Reading is strict: without dashes, with month 13, unpadded or held as an integer, a value
  // counts as no date and does not throw.
  for (const Value& bad : {Value{std::string("20240105")}, Value{std::string("2024-13-01")},
                           Value{std::string("2024-1-5")}, Value{int64_t{20240105}}, null()})
    EXPECT_EQ(toDate(bad), std::nullopt);
}

TEST(DbValues, NullDateIsOlderThanEveryDate) {
  const std::optional<Date> none;
  // The comparison is strict, so of two equal or two missing dates neither is later.
  EXPECT_TRUE(dateLater(d(1900, 1, 1), none));
  EXPECT_FALSE(dateLater(none, d(1900, 1, 1)));
  EXPECT_FALSE(dateLater(none, none));
  EXPECT_TRUE(dateLater(d(2024, 1, 6), d(2024, 1, 5)));
  EXPECT_FALSE(dateLater(d(2024, 1, 5), d(2024, 1, 5)));
}

TEST_F(DbTest, NullCreationDateReadsBackAsOldest) {
  Connection con("conRace");
  con.open(race);
  Table t(con, kRace, Access::ReadWrite, kPrimaryKey);
  t.open();
  for (int r = 1; r <= 3; ++r) {
    t.append();
    t.setDate("開催年月日", d(2024, 1, 6));
    t.setValue("競馬場コード", std::string("06"));
    t.setValue("レース番号", int64_t{r});
    // Row 2 gets no creation date; rows 1 and 3 get 1 and 3 January.
    t.setDate("データ作成年月日", r == 2 ? std::optional<Date>{} : d(2024, 1, r));
    t.post();
  }
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("06"), int64_t{2}}));
  EXPECT_TRUE(t.isNull("データ作成年月日"));
  EXPECT_EQ(t.date("データ作成年月日"), std::nullopt);
  EXPECT_TRUE(dateLater(d(1980, 1, 1), t.date("データ作成年月日")));

  // SQLite sorts NULL before other values in ascending order, so row 2 comes first. SQL ordering
  // therefore agrees with dateLater(), which treats a missing date as the oldest.
  Query q(con, "SELECT レース番号 FROM レース詳細 ORDER BY データ作成年月日");
  std::vector<int64_t> order;
  while (q.next()) order.push_back(q.integer("レース番号"));
  EXPECT_EQ(order, (std::vector<int64_t>{2, 1, 3}));
}

TEST_F(DbTest, SeekInsertUpdateDeleteByCompositeKey) {
  Connection con("conRacese");
  con.open(racese);
  Table t(con, kHorse);
  t.open();
  EXPECT_TRUE(t.eof());
  EXPECT_THROW(t.seek({dateValue(d(2024, 1, 6))}), DbError);  // no index set yet
  t.setIndexName(kPrimaryKey);

  // Two races on one day, added out of order.
  addHorse(t, d(2024, 1, 6), "06", 11, 2, "ニバン");
  addHorse(t, d(2024, 1, 6), "06", 12, 1, "ツギノレース");
  addHorse(t, d(2024, 1, 6), "06", 11, 1, "イチバン");
  addHorse(t, d(2024, 1, 6), "06", 11, 10, "ジュウバン");
  addHorse(t, d(2024, 1, 6), "05", 11, 1, "トウキョウ");
  EXPECT_EQ(t.recordCount(), 5);

  const Value day = dateValue(d(2024, 1, 6));
  struct Case {
    std::vector<Value> key;
    SeekOption option;
    bool found;
    std::string name;
  };
  // In key order the rows are 05/11/1, 06/11/1, 06/11/2, 06/11/10 and 06/12/1, horse numbers
  // comparing as integers. A shorter key matches as a prefix: for race 11, FirstEq finds horse 1
  // and LastEq horse 10. After and Before exclude the key itself and may leave the race, so After
  // on horse 10 lands in race 12. A NULL in the key matches nothing.
  const Case cases[] = {
      {{day, std::string("06"), int64_t{11}, int64_t{2}}, SeekOption::FirstEq, true, "ニバン"},
      {{day, std::string("06"), int64_t{11}, int64_t{3}}, SeekOption::FirstEq, false, ""},
      {{day, std::string("06"), int64_t{11}}, SeekOption::FirstEq, true, "イチバン"},
      {{day, std::string("06"), int64_t{11}}, SeekOption::LastEq, true, "ジュウバン"},
      {{day, std::string("06")}, SeekOption::LastEq, true, "ツギノレース"},
      {{day, std::string("06"), int64_t{11}, int64_t{0}}, SeekOption::After, true, "イチバン"},
      {{day, std::string("06"), int64_t{11}, int64_t{10}}, SeekOption::After, true, "ツギノレース"},
      {{day, std::string("06"), int64_t{11}, int64_t{10}}, SeekOption::AfterEq, true, "ジュウバン"},
      {{day, std::string("06"), int64_t{11}, int64_t{1}}, SeekOption::Before, true, "トウキョウ"},
      {{day, std::string("06"), int64_t{12}, int64_t{1}}, SeekOption::After, false, ""},
      {{dateValue(d(2024, 1, 7))}, SeekOption::FirstEq, false, ""},
      {{null(), std::string("06")}, SeekOption::FirstEq, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.seek(c.key, c.option), c.found);
    // A failed seek leaves the table at its end, where text() returns an empty string; that is why
    // the cases not found carry an empty name.
    EXPECT_EQ(t.eof(), !c.found);
    EXPECT_EQ(t.text("馬名"), c.name);
  }

  // Walk one race from its first horse, as a card reader does.
  ASSERT_TRUE(t.seek({day, std::string("06"), int64_t{11}, int64_t{0}}, SeekOption::After));
  std::vector<int64_t> horses;
  // next() does not stop at the end of a race: after horse 10 it moves to race 12. The loop has to
  // compare course and race number itself, after checking for the end.
  while (!t.eof() && t.text("競馬場コード") == "06" && t.integer("レース番号") == 11) {
    horses.push_back(t.integer("馬番"));
    t.next();
  }
  EXPECT_EQ(horses, (std::vector<int64_t>{1, 2, 10}));

  // Update through the key.
  ASSERT_TRUE(t.seek({day, std::string("06"), int64_t{11}, int64_t{2}}));
  t.edit();
  t.setValue("馬名", std::string("ニバンカイメイ"));
  t.setValue("確定着順", int64_t{1});
  EXPECT_EQ(t.text("馬名"), "ニバンカイメイ");  // the edit buffer
  t.post();
  EXPECT_EQ(t.state(), TableState::Browse);
  // Seeking again makes the following reads come from the stored row and not from the edit buffer.
  ASSERT_TRUE(t.seek({day, std::string("06"), int64_t{11}, int64_t{2}}));
  EXPECT_EQ(t.text("馬名"), "ニバンカイメイ");
  EXPECT_EQ(t.integer("確定着順"), 1);
  EXPECT_EQ(t.date("開催年月日"), d(2024, 1, 6));

  // Delete moves to the next row in key order.
  t.remove();
  EXPECT_EQ(t.text("馬名"), "ジュウバン");
  EXPECT_FALSE(t.seek({day, std::string("06"), int64_t{11}, int64_t{2}}));
  EXPECT_EQ(t.recordCount(), 4);
  // The SQL count confirms that the row is gone from the database itself.
  EXPECT_EQ(count(con, kHorse), 4);
}

TEST_F(DbTest, DuplicateOrIncompleteKeyIsRefusedAndNothingChanges) {
  Connection con("conRacese");
  con.open(racese);
  Table t(con, kHorse, Access::ReadWrite, kPrimaryKey);
  t.open();
  addHorse(t, d(2024, 1, 6), "06", 11, 1, "イチバン");

  // Same key again.
  try {
    addHorse(t, d(2024, 1, 6), "06", 11, 1, "ニセモノ");
    FAIL() << "duplicate key accepted";
  } catch (const DbError& e) {
    // constraint() lets a caller tell a refused key from other database errors.
    EXPECT_TRUE(e.constraint()) << e.what();
  }
  EXPECT_EQ(t.state(), TableState::Insert);  // the buffer is kept for the caller to cancel
  t.cancel();

  // An invalid race date is NULL, which no key accepts; a value of the wrong kind fails too.
  t.append();
  t.setDate("開催年月日", Date{2024, 2, 31});
  t.setValue("競馬場コード", std::string("06"));
  t.setValue("レース番号", int64_t{1});
  t.setValue("馬番", int64_t{1});
  EXPECT_THROW(t.post(), DbError);
  t.cancel();
  t.append();
  t.setDate("開催年月日", d(2024, 1, 6));
  t.setValue("競馬場コード", std::string("06"));
  // Setting text in a numeric field is accepted into the buffer; the refusal comes at post(). Code
  // that fills rows from outside data must therefore expect the error there.
  t.setValue("レース番号", std::string("1R"));
  t.setValue("馬番", int64_t{2});
  EXPECT_THROW(t.post(), DbError);
  t.cancel();

  EXPECT_EQ(t.recordCount(), 1);
  // The row still carries its first name, so the refused insert did not overwrite it.
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("06"), int64_t{11}, int64_t{1}}));
  EXPECT_EQ(t.text("馬名"), "イチバン");
  // The table stays usable after the refusals.
  addHorse(t, d(2024, 1, 6), "06", 11, 2, "ニバン");
  EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(DbTest, ReadOnlyTableAndFieldChecks) {
  Connection con("conRace");
  con.open(race);
  Table ro(con, kRace, Access::ReadOnly, kPrimaryKey);
  // Fields have to be chosen before open(). From then on a column left out counts as unknown, even
  // though the database table has it.
  ro.setFields({"開催年月日", "競馬場コード", "レース番号"});
  ro.open();
  EXPECT_THROW(ro.append(), DbError);
  EXPECT_THROW(ro.remove(), DbError);
  EXPECT_TRUE(ro.hasField("レース番号"));
  EXPECT_FALSE(ro.hasField("距離"));  // not declared
  EXPECT_THROW(ro.value("距離"), DbError);
  EXPECT_EQ(ro.fieldNames().size(), 3u);

  Table t(con, kRace);
  t.open();
  t.append();
  // Unlike a value of the wrong kind, an unknown field name fails at once, before post(). The
  // insert is still pending and has to be cancelled.
  EXPECT_THROW(t.setValue("存在しない項目", int64_t{1}), DbError);
  t.cancel();

  Table missing(con, "存在しないテーブル");
  EXPECT_THROW(missing.open(), DbError);
  EXPECT_FALSE(missing.active());
}

TEST_F(DbTest, RolledBackTransactionLeavesNoTrace) {
  Connection con("conRace");
  con.open(race);
  Table t(con, kRace, Access::ReadWrite, kPrimaryKey);
  t.open();
  t.append();
  t.setDate("開催年月日", d(2024, 1, 6));
  t.setValue("競馬場コード", std::string("06"));
  t.setValue("レース番号", int64_t{1});
  t.setValue("距離", int64_t{1200});
  t.post();

  // Reads through the connection that owns the transaction, so it shows uncommitted changes too.
  // NULL distances are spelled out because asText-style reading would make them look like empty
  // text.
  auto snapshot = [&] {
    std::vector<std::string> rows;
    Query q(con,
            "SELECT 開催年月日, 競馬場コード, レース番号, ifnull(距離, 'null') AS k FROM レース詳細 ORDER BY 1, 2, 3");
    while (q.next())
      rows.push_back(q.text("開催年月日") + q.text("競馬場コード") + q.text("レース番号") + ":" + q.text("k"));
    return rows;
  };
  const auto before = snapshot();

  con.beginTrans();
  EXPECT_TRUE(con.inTransaction());
  // Transactions do not nest. The refused second begin leaves the first one running, and the edits
  // below belong to it.
  EXPECT_THROW(con.beginTrans(), DbError);
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("06"), int64_t{1}}));
  t.edit();
  t.setValue("距離", int64_t{1800});
  t.post();
  t.append();
  t.setDate("開催年月日", d(2024, 1, 6));
  t.setValue("競馬場コード", std::string("06"));
  t.setValue("レース番号", int64_t{2});
  t.post();
  // The row posted before the transaction plus the one just appended, both visible before any
  // commit.
  EXPECT_EQ(snapshot().size(), 2u);
  con.rollbackTrans();
  EXPECT_FALSE(con.inTransaction());
  EXPECT_EQ(snapshot(), before);

  // Closing with a transaction open rolls it back as well.
  con.beginTrans();
  con.execute("DELETE FROM レース詳細");
  con.close();
  // Closing the connection also deactivates the tables opened on it. The open() below takes no
  // path and reuses the previous file.
  EXPECT_FALSE(t.active());
  con.open();
  EXPECT_EQ(snapshot(), before);
  // Committing without a transaction is an error, whereas rolling back is harmless, so cleanup
  // code may roll back without asking first.
  EXPECT_THROW(con.commitTrans(), DbError);
  con.rollbackTrans();  // nothing to roll back
}

TEST_F(DbTest, SecondWriterWaitsForTheBusyTimeout) {
  // An import holds its transaction on one connection; a second connection to the same file writes.
  Connection importer("conRace");
  Connection realtime("conSokuhoRace");
  importer.open(race);
  realtime.open(race);
  realtime.setBusyTimeout(100);

  // beginTrans() takes the write lock at once. With a deferred begin, the second connection would
  // get past its own begin and fail only at its first write.
  importer.beginTrans();
  importer.execute("INSERT INTO レース詳細 (開催年月日, 競馬場コード, レース番号) VALUES (?, ?, ?)",
                   {dateValue(d(2024, 1, 6)), std::string("06"), int64_t{1}});

  // The second writer gives up after its timeout; it reads the committed state meanwhile.
  try {
    realtime.beginTrans();
    FAIL() << "second writer got the lock";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.busy()) << e.what();
  }
  // A begin that timed out leaves no transaction behind, so nothing has to be rolled back before
  // trying again.
  EXPECT_FALSE(realtime.inTransaction());
  // In WAL mode readers are not blocked by a writer and see the last commit, hence zero rows while
  // the importer's insert is pending.
  EXPECT_EQ(DbTest::count(realtime, kRace), 0);

  // With a longer timeout it waits until the import commits, then writes.
  realtime.setBusyTimeout(10000);
  std::atomic<bool> started{false};
  std::atomic<bool> committed{false};
  // An exception leaving a thread's function would end the process, so the writer stores it here
  // and the main thread rethrows it. Reading it is valid only after join(), which orders the two
  // threads.
  std::exception_ptr failure;
  std::thread writer([&] {
    try {
      // Raised before the blocking call; after it, the main thread would wait for a signal that
      // needs its own commit.
      started = true;
      realtime.beginTrans();
      EXPECT_TRUE(committed.load());
      realtime.execute("UPDATE レース詳細 SET 距離 = 2000");
      realtime.commitTrans();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  while (!started) std::this_thread::yield();
  // Gives the writer time to reach the lock. The pause of 150 ms is far below its timeout of 10000
  // ms, so it is still waiting when the commit comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Has to be set before the commit. The writer can get the lock the moment the commit ends, and
  // would otherwise sometimes still see false.
  committed = true;
  importer.commitTrans();
  writer.join();
  if (failure) std::rethrow_exception(failure);

  Query q(importer, "SELECT 距離 FROM レース詳細");
  ASSERT_TRUE(q.next());
  // The update could only touch a row if it ran after the importer's commit, so 2000 proves the
  // order as well as the write.
  EXPECT_EQ(q.integer("距離"), 2000);
}

TEST_F(DbTest, SyncCommitsNeedsAnOpenConnectionAndKeepsTheRows) {
  Connection con("conRacese");
  EXPECT_THROW(con.syncCommits(), DbError);
  con.open(racese);
  con.beginTrans();
  con.execute("INSERT INTO 馬毎レース情報 (開催年月日, 競馬場コード, レース番号, 馬番) VALUES ('2024-01-06', '06', 1, 3)");
  con.commitTrans();
  // In WAL mode a commit goes to this side file first and reaches the main file at a later
  // checkpoint.
  EXPECT_TRUE(std::filesystem::exists(racese + "-wal"));
  con.syncCommits();
  con.close();
  con.open(racese);
  Query q(con, "SELECT count(*) AS n FROM 馬毎レース情報");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.integer("n"), 1);
}

TEST_F(DbTest, OpenRefusesMissingAndDamagedFiles) {
  Connection con("conCode");
  EXPECT_THROW(con.open(), DbError);  // no file given
  EXPECT_THROW(con.open(dir.file("db/none.db")), DbError);
  EXPECT_FALSE(con.connected());
  // SQLite by default creates a file that does not exist. A mistyped path must fail here without
  // leaving an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("db/none.db")));

  // SQLite opens a file without reading it, so such damage would normally surface only at the
  // first statement. Here open() itself has to report it and leave the connection closed.
  twrt::test::writeFile(dir.file("db/bad.db"), std::string(4096, 'x'));
  EXPECT_THROW(con.open(dir.file("db/bad.db")), DbError);
  EXPECT_FALSE(con.connected());
  EXPECT_THROW(con.execute("SELECT 1"), DbError);

  // The same connection object opens a good file after its earlier failures.
  con.open(code);
  EXPECT_TRUE(con.connected());
  Query mode(con, "PRAGMA journal_mode");
  ASSERT_TRUE(mode.next());
  EXPECT_EQ(mode.text("journal_mode"), "wal");
  // A commit does not wait for a sync in WAL mode: 1 is NORMAL (the default, 2, is FULL).
  Query sync(con, "PRAGMA synchronous");
  ASSERT_TRUE(sync.next());
  EXPECT_EQ(sync.integer("synchronous"), 1);
}

TEST_F(DbTest, QueryBindsValuesNeverSqlText) {
  Connection con("conRacese");
  con.open(racese);
  // Pasted into the SQL text, this value would end the string literal and drop the table. Bound as
  // a parameter it is plain data, and it has to come back unchanged below.
  const std::string hostile = "x'); DROP TABLE 馬毎レース情報; --";
  Query ins(con,
            "INSERT INTO 馬毎レース情報 (開催年月日, 競馬場コード, レース番号, 馬番, 馬名) "
            "VALUES (:開催年月日, :競馬場, :R, :馬番, :馬名)");
  ins.bindDate(":開催年月日", d(2024, 1, 6)).bind(":競馬場", std::string("44")).bind(":R", int64_t{1});
  ins.bind(":馬番", int64_t{3}).bind(":馬名", hostile);
  EXPECT_EQ(ins.exec(), 1);
  // The statement has five parameters, so both the unknown name and index 9 are refused, not
  // ignored.
  EXPECT_THROW(ins.bind(":無い", int64_t{1}), DbError);
  EXPECT_THROW(ins.bind(9, int64_t{1}), DbError);

  // Dates are stored as ISO text, whose alphabetical order is also the order in time, so plain
  // comparisons select a range: 2024-01-06 lies between 2024-01-01 and 2024-01-31.
  Query q(con, "SELECT 馬名, 開催年月日 FROM 馬毎レース情報 WHERE 開催年月日 >= ? AND 開催年月日 <= ?");
  q.bindDate(1, d(2024, 1, 1)).bindDate(2, d(2024, 1, 31));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.text("馬名"), hostile);
  EXPECT_EQ(q.date("開催年月日"), d(2024, 1, 6));
  EXPECT_THROW(q.value("無い列"), DbError);
  EXPECT_FALSE(q.next());
  // A finished query runs again with the same bindings.
  EXPECT_TRUE(q.next());
  q.reset();
  EXPECT_EQ(DbTest::count(con, kHorse), 1);
}

// A row read by step() gives, column by column, what next() copies: the typed reads agree with asText,
// asInteger and isNull of the copied value for every kind of value, a text that is no number included.
TEST_F(DbTest, SteppedRowsReadAsCopiedRows) {
  Connection con("conRacese");
  con.open(racese);
  // One column for each kind of value: integer, whole and fractional real, several texts, NULL,
  // empty text and a blob.
  const std::string sql = "SELECT 42, -7.0, 2.5, '大井', ' 12 ', '4a', NULL, '', x'3031'";
  Query copied(con, sql), stepped(con, sql);
  ASSERT_TRUE(copied.next());
  ASSERT_TRUE(stepped.step());
  ASSERT_EQ(stepped.columnCount(), 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const Value v = copied.value(i);
    EXPECT_EQ(stepped.value(i), v);
    EXPECT_EQ(stepped.value(stepped.columnName(i)), copied.value(copied.columnName(i)));
    EXPECT_EQ(stepped.isNullAt(i), isNull(v));
    EXPECT_EQ(stepped.textAt(i), asText(v));
    EXPECT_EQ(copied.textAt(i), asText(v));
    // The expected outcome comes from asInteger() on the copied value, be it a number or an
    // exception. So -7.0 has to give -7 and NULL 0, while 2.5 and '4a' have to throw in both ways
    // of reading.
    int64_t want = 0;
    bool throws = false;
    try {
      want = asInteger(v);
    } catch (const DbError&) {
      throws = true;
    }
    if (throws) {
      EXPECT_THROW(stepped.integerAt(i), DbError);
      EXPECT_THROW(copied.integerAt(i), DbError);
    } else {
      EXPECT_EQ(stepped.integerAt(i), want);
      EXPECT_EQ(copied.integerAt(i), want);
    }
  }
  // Columns run from 0 to 8, so 9 and -1 fall just outside on either side.
  EXPECT_THROW(stepped.integerAt(9), DbError);
  EXPECT_THROW(stepped.textAt(-1), DbError);
  // At the end the statement is reset: no row to read, and it runs again.
  EXPECT_FALSE(stepped.step());
  EXPECT_THROW(stepped.integerAt(0), DbError);
  ASSERT_TRUE(stepped.step());
  EXPECT_EQ(stepped.integerAt(0), 42);
  stepped.reset();
  EXPECT_THROW(stepped.value(0), DbError);
}

// Stepped rows of a bound statement, and a failing step that leaves the statement usable.
TEST_F(DbTest, SteppedRowsOfABoundStatement) {
  Connection con("conRacese");
  con.open(racese);
  Table t(con, kHorse, Access::ReadWrite, kPrimaryKey);
  t.open();
  for (int umaban : {1, 2, 3}) addHorse(t, d(2024, 1, 6), "44", 1, umaban, "馬" + std::to_string(umaban));
  Query q(con, "SELECT 馬番, 馬名 FROM 馬毎レース情報 WHERE 開催年月日 = ?1 AND 馬番 >= ?2 ORDER BY 馬番");
  q.bindDate(1, d(2024, 1, 6)).bind(2, int64_t{2});
  std::vector<std::string> rows;
  while (q.step()) rows.push_back(std::to_string(q.integerAt(0)) + std::string(q.textAt(1)));
  EXPECT_EQ(rows, (std::vector<std::string>{"2馬2", "3馬3"}));
  // The same query, bound anew, after it ended.
  q.bind(2, int64_t{3});
  // Only the second parameter was bound again; the date keeps its earlier value, and of horses 1
  // to 3 only number 3 is left.
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.textAt(1), "馬3");
  EXPECT_FALSE(q.step());

  // The smallest 64-bit integer has no positive counterpart, so SQLite reports an overflow when
  // the statement runs, not when it is prepared. The second step has to fail in the same way and
  // not look like an ordinary end.
  Query bad(con, "SELECT abs(-9223372036854775807 - 1)");
  EXPECT_THROW(bad.step(), DbError);
  EXPECT_THROW(bad.step(), DbError);
  // Construction and step stand in one expression, so the check holds whichever of them reports
  // the unknown table.
  EXPECT_THROW(Query(con, "SELECT * FROM 無い表").step(), DbError);
}

TEST_F(DbTest, WalksInKeyOrderOrStoredOrder) {
  Connection con("conCode");
  con.open(code);
  Table byKey(con, "競馬場コード", Access::ReadOnly, kPrimaryKey);
  byKey.open();
  ASSERT_FALSE(byKey.isEmpty());
  std::string prev;
  int rows = 0;
  // first() and next() return whether there is a row. Comparing strictly with the previous code
  // shows ascending order and also rules out duplicates.
  for (bool ok = byKey.first(); ok; ok = byKey.next(), ++rows) {
    EXPECT_LT(prev, byKey.text("競馬場コード"));
    prev = byKey.text("競馬場コード");
  }
  EXPECT_EQ(rows, byKey.recordCount());
  ASSERT_TRUE(byKey.last());
  std::string lastCode = byKey.text("競馬場コード");
  ASSERT_TRUE(byKey.prior());
  EXPECT_LT(byKey.text("競馬場コード"), lastCode);

  Table stored(con, "重量種別コード", Access::ReadOnly);
  stored.open();
  std::vector<int64_t> codes;
  // open() already stands on the first row, so the walk starts without first(). With no index set
  // the rows come in stored order and seek() is refused.
  for (bool ok = !stored.eof(); ok; ok = stored.next()) codes.push_back(stored.integer("重量種別コード"));
  EXPECT_EQ(codes, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_THROW(stored.seek({int64_t{1}}), DbError);
}

TEST_F(DbTest, LookupFieldsReadTheCodeTable) {
  Connection raceCon("conRace"), codeCon("conCode");
  raceCon.open(race);
  codeCon.open(code);
  Table jo(codeCon, "競馬場コード", Access::ReadOnly, kPrimaryKey);
  Table t(raceCon, kRace, Access::ReadWrite, kPrimaryKey);
  t.addLookupField("RefJomei", "競馬場コード", jo, "競馬場コード", "場略名(3文字)");
  t.open();
  // Code 44 exists in the code table and 99 does not, which gives one lookup that resolves and one
  // that yields NULL.
  for (const char* c : {"44", "99"}) {
    t.append();
    t.setDate("開催年月日", d(2024, 1, 6));
    t.setValue("競馬場コード", std::string(c));
    t.setValue("レース番号", int64_t{1});
    t.post();
  }
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("44"), int64_t{1}}));
  EXPECT_EQ(t.text("RefJomei"), "大井");
  EXPECT_TRUE(t.hasField("RefJomei"));
  EXPECT_THROW(t.setValue("RefJomei", std::string("x")), DbError);
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("99"), int64_t{1}}));
  EXPECT_TRUE(t.isNull("RefJomei"));  // no such code
  codeCon.close();
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("44"), int64_t{1}}));
  // Closes and reopens the table once the code database is gone. The lookup then gives NULL, and
  // the table's own rows stay readable.
  t.close();
  t.open();
  ASSERT_TRUE(t.seek({dateValue(d(2024, 1, 6)), std::string("44"), int64_t{1}}));
  EXPECT_TRUE(t.isNull("RefJomei"));  // code table not connected
}

namespace {

// Every row of the horse table in key order, as text.
std::vector<std::string> horseDump(const std::string& file) {
  // The connection lives only inside this function. Were it still open afterwards, compact() would
  // refuse the file.
  Connection con("dump");
  con.open(file);
  Query q(con, "SELECT * FROM 馬毎レース情報 ORDER BY 開催年月日, 競馬場コード, レース番号, 馬番");
  std::vector<std::string> rows;
  while (q.next()) {
    std::string r;
    // NULL and empty text both read as "", so a NULL gets an extra marker byte; otherwise a
    // compaction that swapped the two would go unnoticed.
    for (int i = 0; i < q.columnCount(); ++i) r += asText(q.value(i)) + (isNull(q.value(i)) ? "\x01|" : "|");
    rows.push_back(r);
  }
  return rows;
}

// Spreads the races over unique keys: twelve a day, the course alternating with the race index, so
// index 13 is 2 January, course 44, race 2. Of the 16 horses in a race the final delete keeps 3,
// 6, 9, 12 and 15, and the tests count on these five.
void fillHorses(const std::string& file, int races) {
  Connection con("fill");
  con.open(file);
  con.beginTrans();
  Table t(con, kHorse, Access::ReadWrite, kPrimaryKey);
  t.open();
  for (int r = 0; r < races; ++r)
    for (int h = 1; h <= 16; ++h)
      DbTest::addHorse(t, Date{2024, 1, 1}.addDays(r / 12), r % 2 ? "44" : "06", r % 12 + 1, h,
                       "ウマ" + std::to_string(r * 100 + h));
  con.commitTrans();
  // Leave holes: drop two horses of three.
  con.execute("DELETE FROM 馬毎レース情報 WHERE 馬番 % 3 <> 0");
}

struct CompactTest : DbTest {
  // The hook is global and its lambdas capture locals of the test by reference. Clearing it here
  // also covers a test that an ASSERT ends early, so no later compaction calls into dead
  // variables.
  ~CompactTest() override { setCompactHookForTest(nullptr); }
};

}  // namespace

TEST_F(CompactTest, KeepsEveryRowAndShrinksTheFile) {
  fillHorses(racese, 300);
  const auto before = horseDump(racese);
  ASSERT_EQ(before.size(), 300u * 5);
  // Measured after the deletes, because SQLite normally keeps freed pages in the file; these are
  // what compaction gives back.
  const auto sizeBefore = std::filesystem::file_size(racese);

  compact(racese, {kHorse});

  EXPECT_EQ(horseDump(racese), before);
  EXPECT_LT(std::filesystem::file_size(racese), sizeBefore);
  // "0" is the suffix of the first temporary copy; the others are SQLite's own side files.
  for (const char* left : {"0", "-wal", "-shm", "-journal"})
    EXPECT_FALSE(std::filesystem::exists(racese + left)) << left;
  Connection con("conRacese");
  con.open(racese);
  // One of the five horses in each race goes, leaving four, which shows that the compacted file
  // still accepts writes.
  con.execute("DELETE FROM 馬毎レース情報 WHERE 馬番 = 3");
  EXPECT_EQ(DbTest::count(con, kHorse), 300 * 4);
}

TEST_F(CompactTest, RefusedWhileAnotherConnectionHasTheFileOpen) {
  fillHorses(racese, 12);
  const auto before = horseDump(racese);
  // The holder has no transaction running; an open connection is enough for compact() to refuse.
  Connection holder("conSokuhoRacese");
  holder.open(racese);
  EXPECT_THROW(compact(racese, {kHorse}), DbError);
  EXPECT_EQ(horseDump(racese), before);
  // The holder is undisturbed and can still write.
  holder.execute("DELETE FROM 馬毎レース情報 WHERE 馬番 = 3");
  EXPECT_EQ(DbTest::count(holder, kHorse), 12 * 4);
  EXPECT_THROW(compact(dir.file("db/none.db"), {}), DbError);
}

TEST_F(CompactTest, FailureMidwayLeavesTheOriginalUsable) {
  fillHorses(racese, 24);
  const auto before = horseDump(racese);
  // The hook receives the name of the step reached, and throwing from it stands in for a failure
  // once the copy exists or at the renaming. Either way the hook's own exception has to reach the
  // caller.
  for (const char* failAt : {"copied", "renaming"}) {
    SCOPED_TRACE(failAt);
    setCompactHookForTest([&](std::string_view step) {
      if (step == failAt) throw std::runtime_error("disk full");
    });
    EXPECT_THROW(compact(racese, {kHorse}), std::runtime_error);
    // The file is back in WAL mode (header bytes 18 and 19 are 2) and opens and writes as before.
    const std::string header = twrt::test::readFile(racese).substr(0, 20);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    EXPECT_EQ(horseDump(racese), before);
    Connection con("conRacese");
    con.open(racese);
    // Tries a write and takes it back, so the next round compares against the same rows. The
    // connection closes at the end of the loop body, before compact() runs again.
    con.beginTrans();
    con.execute("UPDATE 馬毎レース情報 SET 確定着順 = NULL");
    con.rollbackTrans();
  }
  // The copies of the failed runs stay; the next run takes the next free name and succeeds.
  EXPECT_TRUE(std::filesystem::exists(racese + "0"));
  EXPECT_TRUE(std::filesystem::exists(racese + "1"));
  setCompactHookForTest(nullptr);
  compact(racese, {kHorse});
  EXPECT_EQ(horseDump(racese), before);
  // The successful run used "2", since "0" and "1" were taken, and leaves no copy under that name.
  EXPECT_FALSE(std::filesystem::exists(racese + "2"));
}

TEST_F(CompactTest, TakesTheFirstFreeTemporaryName) {
  twrt::test::writeFile(race + "0", "someone else's file");
  // The copy is gone once compact() returns, so only the hook can observe that it was made under
  // the suffix "1".
  bool sawCopy = false;
  setCompactHookForTest([&](std::string_view step) {
    if (step == "copied") sawCopy = std::filesystem::exists(race + "1");
  });
  compact(race, {kRace, "払戻"});
  EXPECT_TRUE(sawCopy);
  EXPECT_EQ(twrt::test::readFile(race + "0"), "someone else's file");
  EXPECT_FALSE(std::filesystem::exists(race + "1"));
}

// The tests copy pristine files that lie outside the program folder, where the user imports.
TEST(ShippedDatabases, ComeFromOutsideTheProgramFolder) {
  namespace fs = std::filesystem;
  // Links and ".." are resolved first, because the comparison below looks only at the text of the
  // paths.
  const fs::path shipped = fs::weakly_canonical(twrt::test::shippedDbFolder());
  const fs::path program = fs::weakly_canonical(TWRT_PROGRAM_DIR);
  auto rel = shipped.lexically_relative(program);
  // A folder outside the program folder has a relative path that starts with "..", and one on
  // another drive has an empty one. The program folder itself or anything under it gives neither,
  // and the check fails.
  EXPECT_TRUE(rel.empty() || *rel.begin() == "..") << shipped;
  for (const char* name : {"race.db", "racese.db", "code.db"}) EXPECT_TRUE(fs::is_regular_file(shipped / name)) << name;
}
