/*
 * Runs TJVImport against a folder that stands in for the data link and checks what a run leaves
 * behind: its return code, the lines shown, the table rows, the odds day files and the saved
 * timestamp. A test places stamped record files in the folder, may script a failure of the link,
 * sets the parameters and then calls Run. The timestamp ties the runs together: it moves on when a
 * run succeeds and stays put when one fails, so the next normal run reads the same files again.
 * Parameter checks and the error code tables are tested without any records.
 */
#include "datalink/ClassJVImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "JVGen.h"
#include "TablesJVFixture.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/FakeWaiter.h"
#include "support/JVRecordBuilder.h"
#include "support/LinkFolderBuilder.h"

using namespace twrt;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

// Records what the import shows; can press the stop button after a number of pumps.
struct RecordingView : TJVImportView {
  std::vector<std::string> log;
  std::vector<std::pair<int, int>> readBar;
  int pumps = 0;
  // At -1 the stop is never pressed, because pumps is raised before the comparison and so starts
  // at 1.
  int stopAfterPumps = -1;
  TJVImport* import = nullptr;

  void AddLog(const std::string& line) override { log.push_back(line); }
  void SetReadBar(int maximum, int position) override { readBar.push_back({maximum, position}); }
  void Pump() override {
    // Equality, not "at least", makes the request go out once, at exactly that pump; later pumps
    // leave the import alone.
    if (++pumps == stopAfterPumps && import) import->RequestStop();
  }
  bool has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// A wait that presses the stop button, as a user would while the download runs.
struct StopDuringWait : Waiter {
  // Must be set before the run starts: wait() uses it without a null check.
  TJVImport* import = nullptr;
  int waits = 0;
  // Takes the place of the waiter installed before it. The destructor sets none rather than
  // putting the earlier one back, so a test should declare this last and expect no fake waiter
  // after it.
  explicit StopDuringWait() { SetWaiter(this); }
  ~StopDuringWait() override { SetWaiter(nullptr); }
  void wait(int ms) override {
    // The import's polling interval while a download runs is fixed at 500 ms.
    EXPECT_EQ(ms, 500);
    ++waits;
    import->RequestStop();
  }
};

const Date kMade{2024, 1, 8};

// Date, course and number make up the race's key in the tables, so two calls with the same course
// and number describe one row, not two.
tj::RA race(int no, const std::string& jo = "05") {
  tj::RA r;
  r.dataKubun('7').makeDate(kMade).race(Date{2024, 1, 6}, jo, no).kaiji(1).nichiji(1).kyori(1600).track(11);
  return r;
}

// All horses belong to race 1 at course 05, the race that race(1) builds. The pedigree number
// follows the horse number, 4 giving 2019100004, so that horses stay distinct.
tj::SE horse(int umaban) {
  tj::SE r;
  r.dataKubun('7').makeDate(kMade).race(Date{2024, 1, 6}, "05", 1).waku(1).umaban(umaban).kettoNo(2019100000 + umaban);
  r.bamei("テスト");
  return r;
}

tj::HR payout(int no) {
  tj::HR r;
  r.dataKubun('2').makeDate(kMade).race(Date{2024, 1, 6}, "05", no).kaiji(1).nichiji(1).toroku(8).shusso(8).zeroFlags();
  return r;
}

// Member order matters here: the folder and the link need the path of linkDir, and import takes
// the link, config and view, so it is declared after them and destroyed before them.
struct JVImportRun : test::TablesJVFixture {
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  TConfig config;
  FileDataLink link{LinkKind::JVLink, linkDir.path()};
  RecordingView view;
  test::FakeWaiter waiter{&clock};
  TJVImport import{&link, tables, data.dm(), config, view};

  JVImportRun() {
    config.LoadFromFile();
    // Without this pointer stopAfterPumps would have no effect, since Pump() skips the request
    // when import is null.
    view.import = &import;
  }

  int64_t count(db::Connection& con, const char* table) {
    // The table name is joined into the SQL because a name cannot be bound as a parameter. An
    // aggregate without GROUP BY returns one row even for an empty table, so the result of next()
    // needs no check.
    db::Query q(con, std::string("SELECT count(*) FROM \"") + table + "\"");
    q.next();
    return q.integer("count(*)");
  }
  int64_t raCount() { return count(data.dm().conRace, tables::RaceShosai); }
  // Runners are kept behind a different connection from races and payouts; a count over the wrong
  // one would not find the table.
  int64_t seCount() { return count(data.dm().conRacese, tables::UmagotoRace); }
  int64_t hrCount() { return count(data.dm().conRace, tables::Haraimodoshi); }

  // A normal (differential) run from the stored timestamp.
  int runNormal() {
    // SetParam fills import.Param, which Run then works from, so it has to succeed first. Default
    // input means mode 0, matching the argument of Run.
    EXPECT_EQ(import.SetParam(TJVImportInput{}).Result, 0);
    return import.Run(0);
  }
  int runSetup(const std::string& year, const std::string& month) {
    TJVImportInput in;
    // The mode is given twice, here for the parameter check and again as the argument of Run; the
    // two must agree.
    in.Mode = 2;
    in.SetupYear = year;
    in.SetupMonth = month;
    EXPECT_EQ(import.SetParam(in).Result, 0);
    return import.Run(2);
  }
  std::string storedTimestamp() {
    // A fresh TConfig is read from disk, so this returns what was saved and not what the fixture's
    // config holds in memory.
    TConfig reloaded;
    reloaded.LoadFromFile();
    std::string t;
    reloaded.GetJVLatestTime("RACE", t);
    return t;
  }
};

// ---------------------------------------------------------------------------------------------
// Parameters.

struct ParamCase {
  const char* name;
  TJVImportInput in;
  int rc;
  const char* warning;
  const char* focus;
  // fromTime and option are compared only when rc is 0; rejected cases carry "" and 0 as fillers.
  const char* fromTime;
  int option;
};

TJVImportInput kobetsu(bool race, const char* date, const char* time, bool setup) {
  TJVImportInput in;
  in.Mode = 1;
  in.KobetsuRace = race;
  in.KobetsuDate = date;
  in.KobetsuTime = time;
  in.OptionSetup = setup;
  return in;
}

TJVImportInput setup(const char* year, const char* month, bool race = true) {
  TJVImportInput in;
  in.Mode = 2;
  in.SetupYear = year;
  in.SetupMonth = month;
  in.SetupRace = race;
  return in;
}

// TEST_P needs both a fixture and the parameter interface; joining them here gives each case a new
// import and config.
struct Params : JVImportRun, ::testing::WithParamInterface<ParamCase> {};

TEST_P(Params, OneModeInput) {
  const ParamCase& c = GetParam();
  // Only the normal mode may pick this value up. The single cases expect 20240106153000, which is
  // earlier, so a stored timestamp leaking into another mode would show.
  config.SetJVLatestTime("RACE", "20240107183000");
  const TJVParamCheck check = import.SetParam(c.in);
  EXPECT_EQ(check.Result, c.rc);
  EXPECT_EQ(check.Warning, c.warning);
  EXPECT_EQ(check.Focus, c.focus);
  if (c.rc == 0) {
    EXPECT_EQ(import.Param.ImportFlag, 1);
    EXPECT_EQ(import.Param.DataSpec, "RACE");
    EXPECT_EQ(import.Param.FromTime, c.fromTime);
    EXPECT_EQ(import.Param.Option, c.option);
  }
}

const char* const kNoKind = "取得対象データ種別が指定されていません";

// The rejected cases also fix the order of the checks: year 1985 without a data kind must warn
// about the year, not the kind. An incomplete time puts the focus on the date field, as an
// incomplete date does. For setup, year 2005 and month 3 become 20050301000000, with the month
// padded to two digits, and the option is 3 instead of 1. The case names become test names, so
// they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Modes, Params,
    ::testing::Values(
        ParamCase{"NormalFromTheStoredTimestamp", TJVImportInput{}, 0, "", "", "20240107183000", 1},
        ParamCase{"SingleWithoutKind", kobetsu(false, "20240106", "153000", false), rc::Invalid, kNoKind,
                  "chkKobetsuRACE", "", 0},
        ParamCase{"SingleDateIncomplete", kobetsu(true, "2024010", "153000", false), rc::Invalid,
                  "日付・時刻の指定が不正です", "edtKobetsuDateRACE", "", 0},
        ParamCase{"SingleTimeIncomplete", kobetsu(true, "20240106", "1530", false), rc::Invalid,
                  "日付・時刻の指定が不正です", "edtKobetsuDateRACE", "", 0},
        ParamCase{"SingleNormal", kobetsu(true, "20240106", "153000", false), 0, "", "", "20240106153000", 1},
        ParamCase{"SingleSetupOption", kobetsu(true, "20240106", "153000", true), 0, "", "", "20240106153000", 3},
        ParamCase{"SetupYearNoNumber", setup("20x5", "3"), rc::Invalid, "開始年の指定が不正です", "edtSetupFromYY", "",
                  0},
        ParamCase{"SetupYearEmpty", setup("", "3"), rc::Invalid, "開始年の指定が不正です", "edtSetupFromYY", "", 0},
        ParamCase{"SetupMonthNoNumber", setup("2005", ""), rc::Invalid, "開始月の指定が不正です", "edtSetupFromMM", "",
                  0},
        ParamCase{"SetupBefore1986", setup("1985", "3"), rc::Invalid, "開始年は1986年以降である必要があります",
                  "edtSetupFromYY", "", 0},
        ParamCase{"SetupYearCheckedBeforeKind", setup("1985", "3", false), rc::Invalid,
                  "開始年は1986年以降である必要があります", "edtSetupFromYY", "", 0},
        ParamCase{"SetupWithoutKind", setup("2005", "3", false), rc::Invalid, kNoKind, "chkSetupRACE", "", 0},
        ParamCase{"SetupMarch2005", setup("2005", "3"), 0, "", "", "20050301000000", 3},
        ParamCase{"SetupDecember1986", setup("1986", "12"), 0, "", "", "19861201000000", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// End to end over a generated link folder.

TEST_F(JVImportRun, GeneratedFolderEndToEnd) {
  const Date from{2024, 1, 1};
  // The expected values further down come from generateDays with the same start, length and seed
  // 3; change one call and the other must follow. The 14 days from Monday 1 January hold two
  // weekends, which gives the 4 race days.
  const auto stats = jvgen::writeLinkFolder(linkDir.path(), from, 14, 3);
  ASSERT_EQ(stats.raceDays, 4);
  // Starting in December 2023 puts the from time, 20231201000000, ahead of the generated race
  // days.
  ASSERT_EQ(runSetup("2023", "12"), 0);
  EXPECT_TRUE(view.has("全件DBに反映されました"));
  EXPECT_TRUE(processes().empty());

  // Every race, runner and payout of the folder is in the tables.
  const auto days = jvgen::generateDays(from, 14, 3);
  int64_t races = 0, runners = 0;
  db::Query ra(
      data.dm().conRace,
      "SELECT \"距離\", \"出走頭数\" FROM \"レース詳細\" WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND "
      "\"レース番号\" = ?");
  db::Query hr(data.dm().conRace,
               "SELECT \"単勝払戻馬番1\", \"単勝払戻払戻金1\", \"3連単払戻組番1\", \"3連単払戻払戻金1\" FROM \"払戻\" "
               "WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND \"レース番号\" = ?");
  db::Query se(data.dm().conRacese,
               "SELECT \"馬名\", \"確定着順\", \"枠番\" FROM \"馬毎レース情報\" WHERE \"開催年月日\" = ? AND "
               "\"競馬場コード\" = ? AND \"レース番号\" = ? AND \"馬番\" = ?");
  for (const auto& day : days)
    for (const auto& r : day.races) {
      ++races;
      const db::Value d = db::dateValue(r.date), jo = r.jo, no = int64_t{r.raceNo};
      // The statements are prepared once and used again for every race, so each needs its reset()
      // before the next bind.
      ra.bind(1, d).bind(2, jo).bind(3, no);
      ASSERT_TRUE(ra.next()) << fmt::ymd(r.date) << r.jo << r.raceNo;
      EXPECT_EQ(ra.integer("距離"), r.kyori);
      EXPECT_EQ(ra.integer("出走頭数"), r.n());
      ra.reset();
      hr.bind(1, d).bind(2, jo).bind(3, no);
      ASSERT_TRUE(hr.next());
      const int a = r.order[0], b = r.order[1], c = r.order[2];
      // The number is stored as text. Text that does not parse becomes 0, which is no horse's
      // number, so the comparison fails instead of throwing.
      EXPECT_EQ(ToInt32(hr.text("単勝払戻馬番1")).value_or(0), a);
      // The payout is the generated odds value times 10: a value of 35 must be stored as 350.
      EXPECT_EQ(hr.integer("単勝払戻払戻金1"), int64_t{r.odds.tansho[a]} * 10);
      // Room for three two-digit numbers and the terminator; horses 3, 11 and 7 give "031107".
      char combo[7];
      std::snprintf(combo, sizeof combo, "%02d%02d%02d", a, b, c);
      EXPECT_EQ(hr.text("3連単払戻組番1"), combo);
      EXPECT_EQ(hr.integer("3連単払戻払戻金1"), int64_t{r.odds.sanrentan[r.odds.triple(a, b, c)]} * 10);
      hr.reset();
      for (const auto& h : r.runners) {
        ++runners;
        se.bind(1, d).bind(2, jo).bind(3, no).bind(4, int64_t{h.umaban});
        ASSERT_TRUE(se.next());
        EXPECT_EQ(se.text("馬名"), h.name);
        EXPECT_EQ(se.integer("確定着順"), h.chakujun);
        EXPECT_EQ(se.integer("枠番"), h.waku);
        se.reset();
      }
    }
  // The loops above prove that no expected row is missing; equal totals prove that there are no
  // additional ones.
  EXPECT_EQ(raCount(), races);
  EXPECT_EQ(hrCount(), races);
  EXPECT_EQ(seCount(), runners);

  // Every odds line of the folder is in its day file, in race order.
  for (const auto& day : days) {
    std::vector<std::vector<std::string>> expected(6);
    for (const auto& r : day.races) {
      const auto odds = jvgen::oddsRecords(r);
      // The last two bytes of the record are cut here, and the line end is put back when the
      // expected file is joined together.
      for (int k = 0; k < 6; ++k) expected[k].push_back(odds[k].substr(0, odds[k].size() - 2));
    }
    for (int k = 0; k < 6; ++k) {
      auto& want = expected[k];
      // Sorts by date and course (ten bytes from offset 11), then race number (two bytes from
      // offset 25). Race 1 at course 05 on 6 January has the key "202401060501". The bytes between
      // the two parts are left out of the order.
      std::sort(want.begin(), want.end(), [](const std::string& x, const std::string& y) {
        return x.substr(11, 10) + x.substr(25, 2) < y.substr(11, 10) + y.substr(25, 2);
      });
      std::string bytes;
      for (const auto& l : want) bytes += l + "\r\n";
      const std::string kind = "O" + std::to_string(k + 1);
      // Comparing whole files also catches a doubled line, a wrong order or a missing line end.
      EXPECT_EQ(test::readFile(datapath::oddsFile(tables.DBPath(), datapath::Org::JRA, kind, day.date)), bytes)
          << kind << " " << fmt::ymd(day.date);
    }
  }

  // The stored timestamp is the link's last file, and it was saved.
  EXPECT_EQ(import.LastFileTimestamp, stats.lastTimestamp);
  EXPECT_EQ(storedTimestamp(), stats.lastTimestamp);
  EXPECT_EQ(import.TotalRecords, stats.records);
  EXPECT_EQ(import.TotalBytes, stats.bytes);
  // The read bar's position never passes its maximum.
  ASSERT_FALSE(view.readBar.empty());
  for (auto [max, pos] : view.readBar) EXPECT_LE(pos, max);
  // A finished import leaves the bar full.
  EXPECT_EQ(view.readBar.back().first, view.readBar.back().second);

  // A second normal import finds nothing new and changes nothing.
  view.log.clear();
  // Starts from the timestamp that the setup run saved, which is that of the last file, so no file
  // counts as new.
  EXPECT_EQ(runNormal(), 0);
  EXPECT_TRUE(view.has("新規データはありません"));
  EXPECT_EQ(storedTimestamp(), stats.lastTimestamp);
  EXPECT_EQ(raCount(), races);
}

TEST_F(JVImportRun, ReportLinesOfAnImport) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "RA.jvd", {race(1), race(2)});
  int broadcasts = 0;
  import.BroadcastConfigChange = [&] { ++broadcasts;
};
EXPECT_EQ(runNormal(), 0);
// The whole log is compared, so order and blank lines count too. A normal run goes on to the
// real-time part after the stored data, even when that part has nothing to report.
EXPECT_EQ(view.log, (std::vector<std::string>{"中央競馬　蓄積系データのインポート開始", "", "データ種別：RACE", "",
                                              "> ダウンロード開始", "> ダウンロード終了", "> 読込処理開始",
                                              "> RA.jvd 2件", "> 読込処理終了", "全件DBに反映されました", "",
                                              "中央競馬　蓄積系データのインポート終了", "",
                                              "中央競馬　速報系データのインポート開始",
                                              "中央競馬　速報系データのインポート終了"}));
EXPECT_EQ(broadcasts, 1);
EXPECT_EQ(storedTimestamp(), "20240108090000");
bool tagged = false;
for (const auto& l : log.lines())
  tagged |= l.find("[JRA-VAN Data Lab.データ インポート処理] JVLink - JVOpen実行(RACE)") != std::string::npos;
EXPECT_TRUE(tagged);
}  // namespace

TEST_F(JVImportRun, BrokenFileMidwayLosesNothing) {
  // Commits after every two records, which decides how much survives the broken one below.
  config.CommitKensuJV = 2;
  config.SetJVLatestTime("RACE", "20240107000000");
  config.SaveToFile();
  folder.stored("RACE", "20240108090000", "RA.jvd", {race(1), race(2), race(3)});
  std::string broken = horse(4);
  // Overwrites the horse number at offset 28 with two bytes of the same length, so the fields
  // after it keep their places and only this one is unreadable.
  broken.replace(28, 2, "xx");
  const std::string se =
      folder.stored("RACE", "20240108090100", "SE.jvd", {horse(1), horse(2), horse(3), broken, horse(5)});
  folder.stored("RACE", "20240108090200", "HR.jvd", {payout(1)});

  EXPECT_EQ(runNormal(), rc::Invalid);
  EXPECT_TRUE(view.has("> SE.jvd 4件目でエラー"));
  EXPECT_TRUE(view.has("DBに反映されなかったデータがあります"));
  EXPECT_TRUE(view.has("読込処理エラーコード = -900"));
  // The failing method is recorded by name; runs that succeed expect this list to be empty.
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesJV - ReflectSE"});
  // The batches before the broken record stay; its own batch and the later file do not.
  EXPECT_EQ(raCount(), 3);
  // Horses 1 and 2 were committed as a full batch. Horse 3 shared its batch with the broken record
  // and was rolled back with it.
  EXPECT_EQ(seCount(), 2);
  EXPECT_EQ(hrCount(), 0);
  EXPECT_EQ(storedTimestamp(), "20240107000000");

  // Once the file is mended, the next normal import reads the same files again.
  test::writeFile(se, test::LinkFolderBuilder::joined({horse(1), horse(2), horse(3), horse(4), horse(5)}));
  view.log.clear();
  EXPECT_EQ(runNormal(), 0);
  // The race file is read a second time because the timestamp had not moved; still 3 rows means
  // that reading a record again replaces its row.
  EXPECT_EQ(raCount(), 3);
  EXPECT_EQ(seCount(), 5);
  EXPECT_EQ(hrCount(), 1);
  EXPECT_EQ(storedTimestamp(), "20240108090200");
}

TEST_F(JVImportRun, StopDuringTheDownloadWait) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "RA1.jvd", {race(1)});
  folder.stored("RACE", "20240108090100", "RA2.jvd", {race(2)});
  folder.stored("RACE", "20240108090200", "RA3.jvd", {race(3)});
  // Makes the open report three files still to be downloaded, which sends the import into its wait
  // loop.
  folder.script("open", "Downloads", "3");
  StopDuringWait stop;
  stop.import = &import;
  EXPECT_EQ(runNormal(), rc::Invalid);
  EXPECT_EQ(stop.waits, 1);
  EXPECT_TRUE(view.has("> ダウンロード キャンセル"));
  EXPECT_TRUE(view.has("ダウンロードできませんでした"));
  EXPECT_TRUE(view.has("ダウンロード・エラーコード = -900"));
  EXPECT_FALSE(view.has("> 読込処理開始"));
  EXPECT_NE(folder.journal().find("cancel()"), std::string::npos);
  EXPECT_EQ(raCount(), 0);
  // The test never saves the config itself, so finding the old value on disk shows that a
  // cancelled run saves it without moving the timestamp.
  EXPECT_EQ(storedTimestamp(), "20240107000000");
  // A stop request does not outlive its run: the next open clears it.
  folder.clearScript();
  view.log.clear();
  // The stopping waiter is still installed and would press stop again, so this run can succeed
  // only because it no longer has to wait.
  EXPECT_EQ(runNormal(), 0);
  EXPECT_EQ(raCount(), 3);
}

TEST_F(JVImportRun, DownloadWaitPollsUntilDone) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "RA1.jvd", {race(1)});
  folder.stored("RACE", "20240108090100", "RA2.jvd", {race(2)});
  folder.script("open", "Downloads", "2");
  EXPECT_EQ(runNormal(), 0);
  EXPECT_EQ(waiter.waits, std::vector<int>{500});  // one poll short of the count, then done
  EXPECT_EQ(raCount(), 2);
}

TEST_F(JVImportRun, StopDuringTheReadRollsBackItsBatch) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "RA.jvd", {race(1), race(2), race(3), race(4)});
  // Pump 5 therefore falls on the fourth read step, before anything of this file has been
  // committed.
  view.stopAfterPumps = 5;  // the open pumps once; then one pump per read step
  EXPECT_EQ(runNormal(), rc::Invalid);
  EXPECT_TRUE(view.has("> 読込処理 キャンセル"));
  // The message carries the reader's own code for a cancel, -901, while Run returns the general
  // -900.
  EXPECT_TRUE(view.has("読込処理エラーコード = -901"));
  EXPECT_EQ(raCount(), 0);
  // The count above uses this same connection, which would see its own uncommitted rows; a count
  // of 0 with no open transaction means that the batch was really rolled back.
  EXPECT_FALSE(data.dm().conRace.inTransaction());
  EXPECT_EQ(storedTimestamp(), "20240107000000");
}

TEST_F(JVImportRun, FilesOfKindsWithoutWriter) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "H1.jvd", {tj::Record("H1", 300), tj::Record("H1", 300)});
  folder.stored("RACE", "20240108090100", "RA1.jvd", {race(1)});
  // The record without a writer stands third: races 2 and 3 before it are kept, the rest of the
  // file is left, and the import goes on with the next file.
  folder.stored("RACE", "20240108090200", "RA2.jvd", {race(2), race(3), tj::Record("WF", 400), race(4)});
  folder.stored("RACE", "20240108090300", "HR.jvd", {payout(1)});
  EXPECT_EQ(runNormal(), 0);
  EXPECT_TRUE(view.has("> H1.jvd (H1) スキップ"));
  EXPECT_TRUE(view.has("> RA2.jvd (WF) スキップ"));  // the kind of the record that has no writer
  EXPECT_TRUE(view.has("> HR.jvd 1件"));
  EXPECT_TRUE(view.has("全件DBに反映されました"));
  EXPECT_EQ(raCount(), 3);  // race 4 stood after the record without writer
  EXPECT_EQ(hrCount(), 1);
  EXPECT_TRUE(processes().empty());
  // Skipping is not a failure, so the timestamp passes the skipped files and a later normal import
  // does not ask for them again.
  EXPECT_EQ(storedTimestamp(), "20240108090300");
}

TEST_F(JVImportRun, ReconnectsBeforeThe101stFile) {
  config.SetJVLatestTime("RACE", "20240107000000");
  for (int i = 0; i < 101; ++i) {
    char stamp[16];
    // Counts the stamps up by a second per file, carrying into minutes: file 100 gets
    // 20240108090140. Fourteen digits and the terminator fit the buffer.
    std::snprintf(stamp, sizeof stamp, "2024010809%02d%02d", i / 60, i % 60);
    // Gives each file a race of its own, or the row count could not prove that all were read.
    // Files 0 to 11 are races 1 to 12 at course 05; file 12 is race 1 at course 11, and file 100
    // is race 5 at course 18.
    folder.stored("RACE", stamp, "RA" + std::to_string(i) + ".jvd",
                  {race(1 + i % 12, i < 12 ? "05" : std::to_string(10 + i / 12))});
  }
  EXPECT_EQ(runNormal(), 0);
  EXPECT_EQ(import.OpenedFiles, 1);  // reset at the 101st file, which was then opened
  EXPECT_EQ(raCount(), 101);
}

TEST_F(JVImportRun, DownloadErrorStopsWithoutSaving) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "RA.jvd", {race(1)});
  folder.script("open", "Result", "-502");
  EXPECT_EQ(runNormal(), rc::DownloadError);
  EXPECT_TRUE(view.has("> ダウンロード・エラー：-502 （ダウンロード失敗）"));
  EXPECT_TRUE(view.has("処理を中止します"));
  EXPECT_FALSE(view.has("中央競馬　蓄積系データのインポート終了"));
  // SetJVLatestTime changes only the config in memory, so a missing file proves that the aborted
  // run did not save.
  EXPECT_FALSE(fs::exists(config.IniFileName()));
}

TEST_F(JVImportRun, LinkFaultOnOpen) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.script("open", "Fault", "automation error");
  EXPECT_EQ(runNormal(), rc::Exception);
  EXPECT_TRUE(view.has("処理を中止します"));
  bool tagged = false;
  for (const auto& l : log.lines()) tagged |= l.find("] 蓄積系ダウンロード 例外発生") != std::string::npos;
  EXPECT_TRUE(tagged);
  // The link was initialised again after the fault.
  const std::string journal = folder.journal();
  // Searches from the position of the open, so the order counts as well. If the open is missing,
  // the search starts at npos and fails too.
  EXPECT_NE(journal.find("raised", journal.find("open(")), std::string::npos);
  // Looking only behind the fault keeps the first initialisation, made before the open, from
  // satisfying this check.
  EXPECT_NE(journal.find("init(", journal.find("raised")), std::string::npos);
}

TEST_F(JVImportRun, ReadErrorOfTheLink) {
  config.SetJVLatestTime("RACE", "20240107000000");
  folder.stored("RACE", "20240108090000", "RA.jvd", {race(1), race(2), race(3)});
  // Lets two reads succeed and then returns -403, so that records are already pending when the
  // error comes.
  folder.script("read", "After", "2").script("read", "Result", "-403");
  EXPECT_EQ(runNormal(), rc::Invalid);
  EXPECT_TRUE(view.has("> RA.jvd エラー-403"));
  EXPECT_TRUE(view.has("読込処理エラーコード = -403"));
  bool logged = false;
  for (const auto& l : log.lines())
    logged |=
        l.find("JVRead()でエラー発生  -403 （ダウンロードしたファイルが異常（データ内容））") != std::string::npos;
  EXPECT_TRUE(logged);
  // The two races read before the error are rolled back, not kept as a partial file.
  EXPECT_EQ(raCount(), 0);
}

TEST_F(JVImportRun, NoLinkFailsCleanly) {
  TJVImport none(nullptr, tables, data.dm(), config, view);
  // Parameters are checked without using the link, so a null link shows up only in Run, as an
  // exception code and not a crash.
  ASSERT_EQ(none.SetParam(TJVImportInput{}).Result, 0);
  EXPECT_EQ(none.Run(0), rc::Exception);
  EXPECT_TRUE(view.has("処理を中止します"));
}

TEST(JVImportCodes, ErrorTexts) {
  EXPECT_EQ(TJVImport::JVErrorText(0), "0 （正常）");
  EXPECT_EQ(TJVImport::JVErrorText(-1), "-1 （該当データなし）");
  EXPECT_EQ(TJVImport::JVErrorText(-202), "-202 （前回のJVOpen/JVRTOpenに対してJVCloseが呼ばれていない）");
  EXPECT_EQ(TJVImport::JVErrorText(-504), "-504 （サーバメンテナンス中）");
  EXPECT_EQ(TJVImport::JVErrorText(rc::Exception), "-999 （Turfwright固有のエラー）");
  // Codes without a text of their own share one fallback. This includes -900, although -999, the
  // other internal code here, has its own text.
  EXPECT_EQ(TJVImport::JVErrorText(-3), "-3 （その他エラー）");
  EXPECT_EQ(TJVImport::JVErrorText(rc::Invalid), "-900 （その他エラー）");
}

TEST(JVImportCodes, DownloadErrorClass) {
  // The codes for which an open ends the run with rc::DownloadError, as -502 does above. The same
  // class does not decide for reads: a -403 from a read ends with rc::Invalid.
  const std::vector<int> inClass{-101, -102, -103, -201, -202, -203, -211, -301, -302, -303, -401,
                                 -402, -403, -411, -412, -413, -421, -431, -501, -502, -503, -504};
  // Walks the whole range, so the gaps are tested as well: -1, -900 and -999 must not count as
  // download errors, and neither must 0 or positive values.
  for (int code = -1000; code <= 10; ++code) {
    const bool expected = std::find(inClass.begin(), inClass.end(), code) != inClass.end();
    EXPECT_EQ(TJVImport::IsDownloadError(code), expected) << code;
  }
}

}  // namespace
