// The local import window and the local rules of its run: identifier, setup mode by version, start
// year, the "RACENV" timestamp, the local real-time chain and its skip of a kind without writer.
#include "datalink/FormNVLink.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JVGen.h"
#include "TablesJVFixture.h"
#include "datalink/ClassJVImport.h"
#include "datalink/ClassTablesNV.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/DataLink.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/JVRecordBuilder.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

const Date kMonday{2024, 3, 4};

// ---------------------------------------------------------------------------------------------
// The run with the local rules, without a window.

struct LocalRun : test::TablesNVFixture {
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  TConfig config;
  FileDataLink link{LinkKind::NVLink, linkDir.path()};
  // Collects the lines of the run in place of a window. has() compares whole lines, so a text with
  // anything added to it does not match.
  struct View : TJVImportView {
    std::vector<std::string> log;
    void AddLog(const std::string& line) override { log.push_back(line); }
    bool has(const std::string& l) const { return std::find(log.begin(), log.end(), l) != log.end(); }
  } view;
  test::FakeWaiter waiter{&clock};
  // The policy argument is what makes this a local run; leaving it out gives the JRA rules, as a
  // later test does. The import is declared last because it is built from the link, the settings
  // and the view above.
  TJVImport import{&link, tables, data.dm(), config, view, kNVImportPolicy};

  LocalRun() {
    config.LoadFromFile();
    // Replaces the pause between real-time steps with nothing, so the tests do not wait.
    tables.SokuhoDay().Pause = [](int) {};
  }
  std::vector<std::string> opens() const {
    std::vector<std::string> out;
    for (const auto& c : folder.journalCalls())
      if (c.rfind("rtopen(", 0) == 0) out.push_back(c.substr(7, c.size() - 8));
    return out;
  }
  int64_t count(db::Connection& con, const char* table) {
    // A table name cannot be bound as a parameter, so it is put into the text, in double quotes
    // because it is an identifier.
    db::Query q(con, std::string("SELECT count(*) FROM \"") + table + "\"");
    q.next();
    return db::asInteger(q.value(0));
  }
};

TEST_F(LocalRun, SetupStartsIn2005) {
  TJVImportInput in;
  in.Mode = 2;
  // One year below the limit. The refusal carries the warning text and the name of the edit to
  // focus, so the rule can be tested without a window.
  in.SetupYear = "2004";
  in.SetupMonth = "1";
  const TJVParamCheck check = import.SetParam(in);
  EXPECT_EQ(check.Result, rc::Invalid);
  EXPECT_EQ(check.Warning, "開始年は2005年以降である必要があります");
  EXPECT_EQ(check.Focus, "edtSetupFromYY");
  in.SetupYear = "2005";
  EXPECT_EQ(import.SetParam(in).Result, 0);
  // Year 2005 and month 1 become the first second of that month, with the month padded to two
  // digits.
  EXPECT_EQ(import.Param.FromTime, "20050101000000");
}

TEST_F(LocalRun, GeneratedLocalFolderEndToEnd) {
  jvgen::GenOptions options;
  options.local = true;
  const auto stats = jvgen::writeLinkFolder(linkDir.path(), kMonday, 3, 5, options);
  TJVImportInput in;
  in.Mode = 2;
  in.SetupYear = "2024";
  in.SetupMonth = "3";
  ASSERT_EQ(import.SetParam(in).Result, 0);
  // Read before the run and compared after it, so the check holds whatever value the settings
  // start with.
  std::string jvBefore;
  config.GetJVLatestTime("RACE", jvBefore);
  EXPECT_EQ(import.Run(2), 0);
  EXPECT_TRUE(view.has("地方競馬　蓄積系データのインポート開始"));
  EXPECT_TRUE(view.has("全件DBに反映されました"));
  EXPECT_TRUE(view.has("地方競馬　蓄積系データのインポート終了"));
  EXPECT_TRUE(processes().empty());
  EXPECT_EQ(count(data.dm().conRace, tables::RaceShosai), stats.races);
  EXPECT_EQ(import.TotalRecords, stats.records);
  EXPECT_TRUE(fs::exists(tables.TUFile()));
  // The local timestamp is stored, the JRA one left alone.
  TConfig saved;
  // Loaded anew from the file, so both values are the saved ones and not those in the run's own
  // settings.
  saved.LoadFromFile();
  std::string nv, jv;
  saved.GetNVLatestTime("RACE", nv);
  saved.GetJVLatestTime("RACE", jv);
  EXPECT_EQ(nv, stats.lastTimestamp);
  EXPECT_EQ(jv, jvBefore);
  // The local identifier went to the link.
  EXPECT_NE(folder.journal().find(linkIdentity(LinkKind::NVLink).softwareId), std::string::npos);
}

// A link that delivers the files but no last-file timestamp.
struct NoTimestampLink : FileDataLink {
  using FileDataLink::FileDataLink;
  int open(const std::string& spec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
           std::string& lastFileTimestamp) override {
    const int r = FileDataLink::open(spec, fromTime, option, readCount, downloadCount, lastFileTimestamp);
    // Cleared after the real open, so the files, the counts and the result are the usual ones and
    // the timestamp alone is lacking.
    lastFileTimestamp.clear();
    return r;
  }
};

TEST_F(LocalRun, EmptyLastTimestampKeepsTheFromTime) {
  tj::RA r;
  r.dataKubun('7').makeDate(kMonday).race(kMonday, "44", 1).kaiji(1).nichiji(1).kyori(1200).track(23);
  // The file is dated 5 March 09:00, later than the start of 1 March 12:00 set below, so the run
  // has something to deliver.
  folder.stored("RACE", "20240305090000", "RA.jvd", {r});
  NoTimestampLink bare{LinkKind::NVLink, linkDir.path()};
  // A second import on the link without timestamps; it shares the settings, tables and view of the
  // fixture, so its stored timestamp can be read from config.
  TJVImport local{&bare, tables, data.dm(), config, view, kNVImportPolicy};
  TJVImportInput in;
  in.Mode = 1;
  in.KobetsuDate = "20240301";
  in.KobetsuTime = "120000";
  ASSERT_EQ(local.SetParam(in).Result, 0);
  EXPECT_EQ(local.Run(1), 0);
  EXPECT_TRUE(view.has("全件DBに反映されました"));
  std::string nv;
  config.GetNVLatestTime("RACE", nv);
  // Date and time of the input joined: 20240301 and 120000. Storing the empty text would have lost
  // the starting point for the next run.
  EXPECT_EQ(nv, "20240301120000");

  // The JRA run stores what the link gave.
  TJVImport jra{&bare, tables, data.dm(), config, view};
  // Same link and same input under the default policy: here the empty timestamp is stored as it
  // came.
  ASSERT_EQ(jra.SetParam(in).Result, 0);
  EXPECT_EQ(jra.Run(1), 0);
  std::string jv;
  config.GetJVLatestTime("RACE", jv);
  EXPECT_EQ(jv, "");
}

TEST_F(LocalRun, RealTimeChainOfTheLocalLink) {
  const Date live{2024, 3, 6};
  jvgen::GenOptions options;
  options.local = true;
  options.varied = true;
  // Adds real-time data for 6 March, a day apart from the stored data that starts on 4 March.
  options.realtimeDay = live;
  jvgen::writeLinkFolder(linkDir.path(), kMonday, 3, 5, options);
  EXPECT_EQ(import.RequestSokuhoInfo(live), 0);
  const std::string key = fmt::ymd(live);
  // The order counts as well as the content: 0B15, 0B12, then 0B14, each opened with the same day
  // as its key.
  EXPECT_EQ(opens(), (std::vector<std::string>{"0B15," + key, "0B12," + key, "0B14," + key}));
  EXPECT_TRUE(processes().empty());
  EXPECT_GT(count(data.dm().conRace, tables::Haraimodoshi), 0);

  // The odds of a race: the OA files are skipped by the local read, the others stored.
  const std::string first = fs::directory_iterator(linkDir.path() + "/realtime/0B30")->path().filename().string();
  EXPECT_EQ(import.GetSokuhoOdds(first.substr(8, 2), std::stoi(first.substr(10, 2)), live), 0);
  EXPECT_TRUE(fs::exists(datapath::oddsFile(tables.DBPath(), datapath::Org::NAR, "O1", live)));
}

TEST_F(LocalRun, LocalFailureTexts) {
  // Makes the real-time open fail with -401 whatever the folder holds.
  folder.script("rtopen", "Result", "-401");
  std::vector<std::string> screen;
  // The hook is global and the lambda refers to a local vector, so it is taken out again right
  // after the call.
  SetSokuhoScreenLog([&](const std::string& s) { screen.push_back(s); });
  EXPECT_EQ(import.RequestSokuhoInfo(kMonday), rc::Invalid);
  SetSokuhoScreenLog(nullptr);
  // The text on the screen carries -900, not the -401 that the link returned.
  EXPECT_EQ(screen, (std::vector<std::string>{"速報レース情報(出走馬名表～）取得エラー：-900"}));
  // The first failure ends the chain; the other two kinds are not opened.
  EXPECT_EQ(opens().size(), 1u);
  EXPECT_EQ(TJVImport::NVErrorText(-3), "-3 （NVReadエラー。ファイルダウンロード中。少し待ってから再開してください。）");
  EXPECT_EQ(TJVImport::NVErrorText(-502), "-502 （ダウンロード失敗）");
  EXPECT_EQ(TJVImport::NVErrorText(-401), "-401 （UmaConn内部エラー）");
}

// ---------------------------------------------------------------------------------------------
// The window.

struct FolderLinks : DataLinkFactory {
  std::string folder;
  std::unique_ptr<DataLink> create(LinkKind kind) override { return std::make_unique<FileDataLink>(kind, folder); }
};

struct FormNVLinkTest : ::testing::Test {
  test::TempHome home;
  test::FakeClock clock{test::at(2024, 3, 10, 9, 0, 0)};
  test::ScriptedDialogs dialogs;
  test::FakeWaiter waiter{&clock};
  test::TempDataModule data{home.app()};
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  FolderLinks links;
  std::unique_ptr<TfrmNVLink> form;

  // The window is not created here, because its tests first have to choose the link version or
  // store timestamps, which it reads at creation.
  FormNVLinkTest() {
    Config = new TConfig();
    Config->LoadFromFile();
    ErrorLog = new TErrorLog(false);
    links.folder = linkDir.path();
    setDataLinks(&links);
  }
  ~FormNVLinkTest() override {
    // The window is freed before the settings, the log and the links that it uses.
    form.reset();
    setDataLinks(nullptr);
    delete ErrorLog;
    ErrorLog = nullptr;
    delete Config;
    Config = nullptr;
  }
};

TEST_F(FormNVLinkTest, VersionDecidesTheSetupMode) {
  // 0202 is the last version without the setup mode and 0203, further down, the first with it. The
  // version is read at creation, so the window is built anew for the second case.
  folder.version("0202");
  form = std::make_unique<TfrmNVLink>();
  EXPECT_EQ(frmNVLink, form.get());
  EXPECT_EQ(form->windowTitle().toStdString(), "地方競馬データ インポート処理");
  EXPECT_EQ(form->findChild<QRadioButton*>("rgrShoriKubun2"), nullptr);
  EXPECT_NE(form->findChild<QRadioButton*>("rgrShoriKubun1"), nullptr);
  form->SetShoriKubun(2);
  // Asking for the mode that this version lacks falls back to mode 0 and does not leave the window
  // without a choice.
  EXPECT_EQ(form->ShoriKubun(), 0);
  EXPECT_EQ(form->findChild<QLabel*>("staBarPanel1")->text().toStdString(), "UmaConn : 2.0.2");
  EXPECT_EQ(form->findChild<QLineEdit*>("edtSetupFromYY")->text().toStdString(), "2022");
  form.reset();
  EXPECT_EQ(frmNVLink, nullptr);

  folder.version("0203");
  form = std::make_unique<TfrmNVLink>();
  EXPECT_NE(form->findChild<QRadioButton*>("rgrShoriKubun2"), nullptr);
  EXPECT_TRUE(form->findChild<QPushButton*>("btnExecDownload")->isEnabled());
}

TEST_F(FormNVLinkTest, ShowsTheLocalTimestampAndRuns) {
  Config->SetNVLatestTime("RACE", "20240301123000");
  // A different JRA time is stored too, so the date 2024/03/01 below can only come from the local
  // entry.
  Config->SetJVLatestTime("RACE", "20230101000000");
  jvgen::GenOptions options;
  options.local = true;
  jvgen::writeLinkFolder(linkDir.path(), kMonday, 1, 5, options);
  form = std::make_unique<TfrmNVLink>();
  EXPECT_EQ(form->findChild<QLineEdit*>("edtKobetsuDateRACE")->text().toStdString(), "2024/03/01");
  form->show();
  test::clickButton(form->findChild<QPushButton*>("btnExecDownload"));
  const std::string text = form->findChild<QPlainTextEdit*>("memLog")->toPlainText().toStdString();
  EXPECT_NE(text.find("全件DBに反映されました"), std::string::npos) << text;
  // No mode was chosen, so this is the normal one, which imports the real-time data as well as the
  // stored data in one run.
  EXPECT_NE(text.find("地方競馬　速報系データのインポート開始"), std::string::npos);
  bool tagged = false;
  for (const auto& l : ErrorLog->lines()) tagged |= l.find("[地方競馬データ インポート処理] NVLink - NVOpen実行(RACE)") != std::string::npos;
  EXPECT_TRUE(tagged);
}

}  // namespace
