/*
 * These tests run the TdmdHL data module against real SQLite files, from the table definitions
 * through connecting and lookups to compaction. The shipped databases are only read, while tests
 * that change a file work on copies under a temporary home. Three files back five connections,
 * since race.db and racese.db are each opened twice, so one bad file can take down two connections
 * at once. ConnectDatabases reports through the dialogs and the error log, which the fixture
 * replaces with recording versions that the tests then inspect. A file has to lose all its
 * connections before CompactDB will accept it.
 */
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::db;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;

namespace {

const std::string S = "\u3000";  // full-width space

struct Column {
  std::string name;
  std::string type;
  int pk;  // position in the primary key, 0 when none
  bool notNull;
};

std::vector<Column> columnsOf(const std::string& file, const std::string& table) {
  Connection con("schema");
  con.open(file);
  Query q(con, "SELECT name, type, pk, \"notnull\" AS nn FROM pragma_table_info(?)");
  q.bind(1, table);
  std::vector<Column> cols;
  while (q.next()) cols.push_back({q.text("name"), q.text("type"), int(q.integer("pk")), q.integer("nn") != 0});
  return cols;
}

std::vector<std::string> names(const std::vector<Column>& cols) {
  std::vector<std::string> n;
  for (const auto& c : cols) n.push_back(c.name);
  return n;
}

std::vector<std::string> keyOf(const std::vector<Column>& cols) {
  // Keyed by position in the primary key, so the result follows key order even where the table
  // lists its columns in another order. Columns with pk 0 are left out.
  std::map<int, std::string> k;
  for (const auto& c : cols)
    if (c.pk) k[c.pk] = c.name;
  std::vector<std::string> v;
  for (auto& [_, n] : k) v.push_back(n);
  return v;
}

// Members are built in declaration order, and dbPath is derived from home, so home must stay above
// it.
struct DataModuleTest : ::testing::Test {
  TempHome home;
  twrt::test::FakeClock clock{twrt::test::at(2024, 1, 6, 10, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  std::string dbPath = home.appFile("db");

  // ErrorLog is a global pointer to a member of this fixture. The destructor clears it so that
  // nothing reaches a destroyed log between tests.
  DataModuleTest() { ErrorLog = &log; }
  ~DataModuleTest() override { ErrorLog = nullptr; }

  // Path of a shipped original. Open these for reading only; a test that writes, deletes or
  // damages a file first copies the set to dbPath.
  std::string shipped(const char* name) const { return twrt::test::shippedDbFolder() + "/" + name; }
};

bool allConnected(TdmdHL& dm) {
  return dm.conRace.connected() && dm.conRacese.connected() && dm.conCode.connected() && dm.conSokuhoRace.connected() &&
         dm.conSokuhoRacese.connected();
}

// Appends and posts one race to an open table. The date is fixed at 2024-01-06, so the course and
// race number alone make the key unique, and repeating a pair within a test would collide. Columns
// not set here keep whatever the table gives a new row.
void addRace(Table& t, const std::string& jo, int raceNo, int64_t shubetsu, int64_t joken, int64_t juryo) {
  t.append();
  t.setValue("データ区分", std::string("7"));
  t.setDate("データ作成年月日", Date{2024, 1, 5});
  t.setDate("開催年月日", Date{2024, 1, 6});
  t.setValue("競馬場コード", jo);
  t.setValue("レース番号", int64_t{raceNo});
  t.setValue("競走種別コード", shubetsu);
  t.setValue("競走条件コード最若年条件", joken);
  t.setValue("重量種別コード", juryo);
  t.setValue("距離", int64_t{1600});
  t.post();
}

}  // namespace

TEST_F(DataModuleTest, ShippedRaceTablesHaveTheirColumnsAndKeys) {
  const std::vector<std::string> key3{"開催年月日", "競馬場コード", "レース番号"};

  auto ra = columnsOf(shipped("race.db"), "レース詳細");
  EXPECT_EQ(names(ra), (std::vector<std::string>{"データ区分", "データ作成年月日", "開催年月日", "競馬場コード",
                                                 "レース番号", "グレードコード", "競走種別コード", "競走記号コード",
                                                 "重量種別コード", "競走条件コード最若年条件", "距離", "トラックコード",
                                                 "コース区分", "発走時刻", "登録頭数", "出走頭数", "天候コード",
                                                 "芝馬場状態コード", "ダート馬場状態コード"}));
  EXPECT_EQ(keyOf(ra), key3);

  auto se = columnsOf(shipped("racese.db"), "馬毎レース情報");
  EXPECT_EQ(names(se), (std::vector<std::string>{"データ区分", "データ作成年月日", "開催年月日", "競馬場コード",
                                                 "レース番号", "枠番", "馬番", "血統登録番号", "馬名", "騎手コード",
                                                 "異常区分コード", "確定着順"}));
  EXPECT_EQ(keyOf(se), (std::vector<std::string>{"開催年月日", "競馬場コード", "レース番号", "馬番"}));

  // The payout table, built here from its own description.
  std::vector<std::string> hr{"データ区分", "データ作成年月日", "開催年月日", "競馬場コード", "開催回",
                              "開催日目",   "レース番号",       "登録頭数",   "出走頭数"};
  for (const char* k : {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "3連複", "3連単"})
    hr.push_back("返還フラグ" + S + k);
  for (int n = 1; n <= 28; ++n) hr.push_back("返還馬番情報" + std::to_string(n));
  for (int n = 1; n <= 8; ++n) hr.push_back("返還枠番情報" + std::to_string(n));
  for (int n = 1; n <= 8; ++n) hr.push_back("返還同枠情報" + std::to_string(n));
  // How many payout slots each bet kind has, and whether its winning entry is a horse number or a
  // combination. The counts add up to 36 slots.
  const struct {
    const char* kind;
    int n;
    const char* comb;
  } pays[] = {{"単勝", 3, "馬番"},   {"複勝", 5, "馬番"}, {"枠連", 3, "組番"},  {"馬連", 3, "組番"},
              {"ワイド", 7, "組番"}, {"馬単", 6, "組番"}, {"3連複", 3, "組番"}, {"3連単", 6, "組番"}};
  // Each slot adds the winning entry and then its amount, as in 単勝払戻馬番1, 単勝払戻払戻金1, 単勝払戻馬番2. The
  // order matters because the whole list is compared. With 9 leading columns, 8 flags, 28 + 8 + 8
  // refund entries and 2 × 36 payout columns, 133 names are expected.
  for (const auto& p : pays)
    for (int n = 1; n <= p.n; ++n) {
      hr.push_back(std::string(p.kind) + "払戻" + p.comb + std::to_string(n));
      hr.push_back(std::string(p.kind) + "払戻払戻金" + std::to_string(n));
    }
  auto hrCols = columnsOf(shipped("race.db"), "払戻");
  EXPECT_EQ(names(hrCols), hr);
  EXPECT_EQ(keyOf(hrCols), key3);

  // Kinds: dates and codes as text, numbers and money as integers; key columns never NULL.
  std::map<std::string, std::string> kinds;
  for (const auto& c : ra) kinds[c.name] = c.type;
  // The prefix keeps the two tables apart in one map. Both have レース番号, for example, and without it
  // the later one would overwrite the earlier.
  for (const auto& c : hrCols) kinds["払戻." + c.name] = c.type;
  EXPECT_EQ(kinds["開催年月日"], "TEXT");
  EXPECT_EQ(kinds["レース番号"], "INTEGER");
  EXPECT_EQ(kinds["芝馬場状態コード"], "TEXT");
  EXPECT_EQ(kinds["払戻.3連単払戻組番6"], "TEXT");
  EXPECT_EQ(kinds["払戻.3連単払戻払戻金6"], "INTEGER");
  for (const auto& cols : {ra, se, hrCols}) {
    for (const auto& c : cols) {
      // SQLite lets ordinary primary key columns hold NULL unless they are declared NOT NULL, so
      // being in the key does not prove this by itself.
      if (c.pk) {
        EXPECT_TRUE(c.notNull) << c.name;
      }
    }
  }
}

TEST_F(DataModuleTest, ShippedCodeTablesHoldThePublishedCodes) {
  Connection con("conCode");
  con.open(shipped("code.db"));
  auto one = [&](const std::string& sql, const Value& code) {
    Query q(con, sql);
    q.bind(1, code);
    return q.next() ? q.text("v") : std::string("<none>");
  };
  struct Case {
    std::string sql;
    Value code;
    std::string expected;
  };
  // Course codes are bound as text because the leading zero counts: "05" is a different code from
  // "5". The last entry checks an absence, as the grade table has no row for "L".
  const Case cases[] = {
      {"SELECT \"場略名(3文字)\" AS v FROM 競馬場コード WHERE 競馬場コード = ?", std::string("05"), "東京"},
      {"SELECT \"場略名(3文字)\" AS v FROM 競馬場コード WHERE 競馬場コード = ?", std::string("44"), "大井"},
      {"SELECT \"場略名(3文字)\" AS v FROM 競馬場コード WHERE 競馬場コード = ?", std::string("48"), "名古屋"},
      {"SELECT \"場略名(3文字)\" AS v FROM 競馬場コード WHERE 競馬場コード = ?", std::string("A6"), "イギリ"},
      {"SELECT \"場略名(3文字)\" AS v FROM コンボ用競馬場コード WHERE 競馬場コード = ?", std::string("54"), "高知"},
      {"SELECT \"略名(6文字)\" AS v FROM 競走種別コード WHERE 競走種別コード = ?", int64_t{13}, "サラ系３歳上"},
      {"SELECT \"略名(8文字)\" AS v FROM 競走種別コード WHERE 競走種別コード = ?", int64_t{18}, "サラ障害３歳以上"},
      {"SELECT 名称 AS v FROM 競走条件コード WHERE 競走条件コード = ?", int64_t{5}, "１勝クラス"},
      {"SELECT 名称 AS v FROM 競走条件コード WHERE 競走条件コード = ?", int64_t{703}, "未勝利"},
      {"SELECT 名称 AS v FROM 競走条件コード WHERE 競走条件コード = ?", int64_t{999}, "オープン"},
      {"SELECT 名称 AS v FROM 重量種別コード WHERE 重量種別コード = ?", int64_t{1}, "ハンデ"},
      {"SELECT 名称 AS v FROM 馬場状態コード WHERE 馬場状態コード = ?", int64_t{4}, "不良"},
      {"SELECT 名称 AS v FROM 天候コード WHERE 天候コード = ?", int64_t{6}, "小雪"},
      {"SELECT 名称 AS v FROM 毛色コード WHERE 毛色コード = ?", std::string("07"), "芦毛"},
      {"SELECT 名称 AS v FROM トラックコード WHERE トラックコード = ?", int64_t{17}, "平地" + S + "芝" + S + "右回り"},
      {"SELECT 名称 AS v FROM 競走記号コード WHERE 競走記号コード = ?", std::string("A00"), "(混合)"},
      {"SELECT 名称 AS v FROM グレードコード WHERE グレードコード = ?", std::string("L"), "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.sql, c.code), c.expected) << c.sql << " " << asText(c.code);

  // Row counts that the choice lists are sized for.
  struct Size {
    const char* table;
    int64_t rows;
  };
  for (const Size& s : {Size{"グレードコード", 8}, Size{"重量種別コード", 4}, Size{"競走種別コード", 10},
                        Size{"馬場状態コード", 4}, Size{"天候コード", 6}, Size{"トラックコード", 29}}) {
    // The table name is joined into the SQL because a parameter can stand for a value but not for
    // an identifier.
    Query q(con, std::string("SELECT count(*) AS n FROM \"") + s.table + "\"");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer("n"), s.rows) << s.table;
  }

  // The racecourse choice table holds the JRA and local courses in code order, up to "84".
  Query combo(con, "SELECT 競馬場コード AS c FROM コンボ用競馬場コード ORDER BY rowid");
  std::vector<std::string> codes;
  while (combo.next()) codes.push_back(combo.text("c"));
  // front() and back() below need at least one element, so an empty table has to stop the test
  // here.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), "01");
  // The query orders by rowid, not by code, so this checks the stored order of the rows. Once it
  // holds, back() is also the highest code.
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_LE(codes.back(), "84");
  for (const char* c : {"10", "30", "42", "45", "55", "83"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), c), codes.end()) << c;
}

TEST_F(DataModuleTest, ConnectsAllFiveAtStartUp) {
  twrt::test::copyShippedDatabases(dbPath);
  TdmdHL dm;
  EXPECT_FALSE(dm.conRace.connected());  // nothing is connected before start-up
  ConnectDatabases(dm, dbPath);
  EXPECT_TRUE(allConnected(dm));
  EXPECT_EQ(dm.conRace.path(), dbPath + "/race.db");
  EXPECT_EQ(dm.conSokuhoRacese.path(), dbPath + "/racese.db");
  EXPECT_EQ(dm.conCode.path(), dbPath + "/code.db");
  EXPECT_TRUE(dialogs.prompts.empty());
  // Guards back() on the next line. The time in the expected entry is the fake clock's fixed
  // 10:00:00.
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(), "2024/01/06 10:00:00 [メインフォーム] DB設定");
}

// Removes one file per round and expects exactly one message, even for race.db and racese.db,
// where two connections lose their file. The connections on the other two files must still open.
TEST_F(DataModuleTest, MissingFileShowsItsMessageAndLeavesTheOthersConnected) {
  struct Case {
    const char* missing;
    const char* message;
  };
  for (const Case& c : {Case{"race.db", "指定されたデータベースファイルが存在しません ： Race"},
                        Case{"code.db", "指定されたデータベースファイルが存在しません ： Code"},
                        Case{"racese.db", "指定されたデータベースファイルが存在しません ： Racese"}}) {
    SCOPED_TRACE(c.missing);
    // Starts each round from a complete set; otherwise the file removed in the previous round
    // could still be missing.
    std::filesystem::remove_all(dbPath);
    twrt::test::copyShippedDatabases(dbPath);
    std::filesystem::remove(dbPath + "/" + c.missing);
    dialogs.prompts.clear();
    TdmdHL dm;
    ConnectDatabases(dm, dbPath);
    ASSERT_EQ(dialogs.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
    const std::string m = c.missing;
    EXPECT_EQ(dm.conRace.connected(), m != "race.db");
    EXPECT_EQ(dm.conSokuhoRace.connected(), m != "race.db");
    EXPECT_EQ(dm.conCode.connected(), m != "code.db");
    EXPECT_EQ(dm.conRacese.connected(), m != "racese.db");
    EXPECT_EQ(dm.conSokuhoRacese.connected(), m != "racese.db");
    // SQLite creates an absent file when opened with its default flags, which would leave an empty
    // database in place of the missing one.
    EXPECT_FALSE(std::filesystem::exists(dbPath + "/" + c.missing));  // never created
    // A user of a closed connection meets a database error, not a crash.
    TdmdHL& d = dm;
    // Picks a table that belongs to the connection left closed in this round, such as tblSE when
    // racese.db is missing.
    Table& user = m == "race.db" ? d.tblRA : m == "code.db" ? d.tblKeibajoCombo : d.tblSE;
    EXPECT_THROW(user.open(), DbError);
    // Reopening skips the connection that never had a file.
    EXPECT_NO_THROW(dm.OpenAllConnections());
  }
}

TEST_F(DataModuleTest, DamagedFileIsAnErrorEntryAndTheOthersStayUsable) {
  twrt::test::copyShippedDatabases(dbPath);
  // The file exists, so this is not the missing-file case. Its content does not begin with the
  // header that marks an SQLite database.
  twrt::test::writeFile(dbPath + "/code.db", std::string(8192, '\0') + "not a database");
  TdmdHL dm;
  ConnectDatabases(dm, dbPath);
  EXPECT_FALSE(dm.conCode.connected());
  EXPECT_TRUE(dm.conRace.connected() && dm.conSokuhoRace.connected());
  EXPECT_TRUE(dm.conRacese.connected() && dm.conSokuhoRacese.connected());
  ASSERT_EQ(dialogs.prompts.size(), 1u);  // the error entry's box
  // rfind with start position 0 can only match at the beginning, so this is a prefix test. The
  // text after 内容 is left unchecked.
  EXPECT_EQ(dialogs.prompts[0].text.rfind("エラー : -999\r\n処理 : メインフォーム - データベース設定\r\n内容 : ", 0),
            0u);
  EXPECT_TRUE(log.saveFlag());
  // Being connected is not proof enough, so a row is written and counted through race.db while the
  // code connection is down.
  dm.tblRA.open();
  addRace(dm.tblRA, "06", 1, 13, 5, 3);
  EXPECT_EQ(dm.tblRA.recordCount(), 1);
}

TEST_F(DataModuleTest, FileOfAnotherSchemaVersionIsRefusedNamingIt) {
  // Establishes that the shipped files carry the expected version, so the refusals below come from
  // the changed number alone.
  for (const char* name : {"race.db", "racese.db", "code.db"}) {
    Connection con("version");
    con.open(shipped(name));
    EXPECT_EQ(con.userVersion(), twrt::schema::kVersion) << name;
  }
  struct Case {
    const char* file;
    int version;
  };
  // Version 0 is what SQLite reports when none was ever set, and 2 is above the required 1, so
  // both an older and a newer file must be refused.
  for (const Case& c : {Case{"racese.db", 0}, Case{"code.db", 2}}) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(dbPath);
    twrt::test::copyShippedDatabases(dbPath);
    {
      // The enclosing block ends this connection's life before ConnectDatabases opens the same
      // file.
      Connection con("old");
      con.open(dbPath + "/" + c.file);
      con.execute("PRAGMA user_version = " + std::to_string(c.version));
    }
    dialogs.prompts.clear();
    TdmdHL dm;
    ConnectDatabases(dm, dbPath);
    const std::string f = c.file;
    EXPECT_EQ(dm.conRace.connected(), f != "race.db");
    EXPECT_EQ(dm.conCode.connected(), f != "code.db");
    // For racese.db the expected value is false, which requires both of its connections to be
    // closed.
    EXPECT_EQ(dm.conRacese.connected() || dm.conSokuhoRacese.connected(), f != "racese.db");
    ASSERT_EQ(dialogs.prompts.size(), 1u);  // the error entry's box
    const std::string& text = dialogs.prompts[0].text;
    EXPECT_EQ(text.rfind("エラー : -999\r\n処理 : メインフォーム - データベース設定\r\n内容 : ", 0), 0u) << text;
    // The message must name the full path and both versions; for the first case it ends in
    // racese.db（版 0、必要な版 1）.
    EXPECT_NE(text.find("データベースファイルの版が違います : " + dbPath + "/" + f + "（版 " +
                        std::to_string(c.version) + "、必要な版 1）"),
              std::string::npos)
        << text;
  }
}

TEST_F(DataModuleTest, RaceConnectionsCloseAndReopenAlone) {
  twrt::test::TempDataModule t(home.app());
  TdmdHL& dm = t.dm();
  EXPECT_EQ(dmdHL, &dm);
  ASSERT_TRUE(allConnected(dm));
  dm.tblRA.open();
  dm.tblKeibajoCombo.open();
  dm.tblSokuhoRA.open();
  // Closes only conRace and conRacese. The two Sokuho connections use the same files but stay
  // open, and their open table stays active, while tblRA goes inactive along with its connection.
  dm.CloseRaceConnections();
  EXPECT_FALSE(dm.conRace.connected());
  EXPECT_FALSE(dm.conRacese.connected());
  EXPECT_TRUE(dm.conCode.connected() && dm.conSokuhoRace.connected() && dm.conSokuhoRacese.connected());
  EXPECT_FALSE(dm.tblRA.active());
  EXPECT_TRUE(dm.tblKeibajoCombo.active());
  EXPECT_TRUE(dm.tblSokuhoRA.active());
  dm.OpenRaceConnections();
  EXPECT_TRUE(allConnected(dm));
  dm.tblRA.open();
  EXPECT_TRUE(dm.tblRA.active());
}

TEST_F(DataModuleTest, RaceReaderShowsCodeNamesThroughLookups) {
  twrt::test::TempDataModule t(home.app());
  TdmdHL& dm = t.dm();
  dm.tblRA.open();
  // Race 11 at course 05 with type 13, condition 5 and weight 3, which the lookups below must turn
  // into names. The second race has zeros for all three codes.
  addRace(dm.tblRA, "05", 11, 13, 5, 3);
  addRace(dm.tblRA, "44", 1, 0, 0, 0);
  dm.tblRA.close();

  dm.tblRefRace.open();
  // This table is for reading only, so edit() must throw; the rows were therefore added through
  // tblRA.
  EXPECT_THROW(dm.tblRefRace.edit(), DbError);
  ASSERT_TRUE(dm.tblRefRace.seek({dateValue(Date{2024, 1, 6}), std::string("05"), int64_t{11}}));
  EXPECT_EQ(dm.tblRefRace.text("RefJomei"), "東京");
  EXPECT_EQ(dm.tblRefRace.text("RefShubetsu"), "サラ系３歳上");
  EXPECT_EQ(dm.tblRefRace.text("RefJoken"), "１勝クラス");
  EXPECT_EQ(dm.tblRefRace.text("RefJuryo"), "馬齢");
  EXPECT_EQ(dm.tblRefRace.integer("距離"), 1600);
  EXPECT_EQ(dm.tblRefRace.date("データ作成年月日"), (Date{2024, 1, 5}));
  ASSERT_TRUE(dm.tblRefRace.seek({dateValue(Date{2024, 1, 6}), std::string("44"), int64_t{1}}));
  EXPECT_EQ(dm.tblRefRace.text("RefJomei"), "大井");
  EXPECT_EQ(dm.tblRefRace.text("RefShubetsu"), "");  // code 0 has no row
  // The last race of a day at one course, by partial key.
  ASSERT_TRUE(dm.tblRefRace.seek({dateValue(Date{2024, 1, 6}), std::string("05")}, SeekOption::LastEq));
  // Course 44 sorts after 05 and holds race 1, so landing on 11 shows that the search stops at the
  // last row matching the partial key, not at the end of the table.
  EXPECT_EQ(dm.tblRefRace.integer("レース番号"), 11);

  // The per-horse writer has no index until it sets one.
  dm.tblSE.open();
  EXPECT_THROW(dm.tblSE.seek({dateValue(Date{2024, 1, 6})}), DbError);
  dm.tblSE.setIndexName(kPrimaryKey);
  // With an index set, the same search no longer throws. It returns false because no horse row was
  // added.
  EXPECT_FALSE(dm.tblSE.seek({dateValue(Date{2024, 1, 6})}));
}

TEST_F(DataModuleTest, CompactsEachFileWithItsConnectionsClosed) {
  twrt::test::TempDataModule t(home.app());
  TdmdHL& dm = t.dm();
  // One transaction covers the twelve inserts, so they are committed together instead of one by
  // one.
  dm.conRace.beginTrans();
  dm.tblRA.open();
  for (int r = 1; r <= 12; ++r) addRace(dm.tblRA, "06", r, 13, 5, 3);
  dm.conRace.commitTrans();
  // Deletes races 7 to 12, leaving six rows and freed space for the compaction to work on.
  dm.conRace.execute("DELETE FROM レース詳細 WHERE レース番号 > 6");

  // Still open: refused, and the connection goes on working.
  EXPECT_EQ(CompactDB(t.dbPath() + "/race.db"), rc::Invalid);
  EXPECT_EQ(dm.tblRA.recordCount(), 6);

  // Closing only the race connections would not do, because conSokuhoRace also holds race.db and
  // conSokuhoRacese holds racese.db.
  dm.CloseAllConnections();
  for (const char* f : {"race.db", "code.db", "racese.db"}) EXPECT_EQ(CompactDB(t.dbPath() + "/" + f), rc::Ok) << f;
  EXPECT_EQ(CompactDB(t.dbPath() + "/none.db"), rc::Invalid);

  // A failure midway: the file keeps its rows and every connection opens again.
  db::setCompactHookForTest([](std::string_view step) {
    // Throws at the step called "renaming". CompactDB must catch this and report it as rc::Invalid
    // instead of letting it escape.
    if (step == "renaming") throw std::runtime_error("power cut");
  });
  EXPECT_EQ(CompactDB(t.dbPath() + "/race.db"), rc::Invalid);
  // The hook is installed through a free function and is not tied to this test's objects, so it is
  // cleared before anything else can compact.
  db::setCompactHookForTest(nullptr);
  dm.OpenAllConnections();
  EXPECT_TRUE(allConnected(dm));
  dm.tblRefRace.open();
  EXPECT_EQ(dm.tblRefRace.recordCount(), 6);
  // Race 6 is the highest number the deletion left. Finding it by full key, with its course name,
  // shows that the key and the lookups still work after the failed compaction.
  ASSERT_TRUE(dm.tblRefRace.seek({dateValue(Date{2024, 1, 6}), std::string("06"), int64_t{6}}));
  EXPECT_EQ(dm.tblRefRace.text("RefJomei"), "中山");
}
