// The simulation of the automatic window: a past race day of generated JRA and local data imported into
// fresh databases, run through "シミュレーション" with every betting and mail stand-in armed; the date
// dialog, Cancel, a failing task, the controls afterwards and the warnings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "JVGen.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoHandleSimulation.h"
#include "autovote/FormAutoHandle.h"
#include "datalink/ClassJVImport.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/ClassTablesNV.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"
#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"
#include "platform/Mailer.h"
#include "platform/ResultCodes.h"
#include "AutoHandleWindowHost.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/IpatFolderBuilder.h"
#include "support/LinkFolderBuilder.h"
#include "support/LoopbackSmtpServer.h"
#include "support/RaceRows.h"
#include "support/ScriptedDateInput.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "TanshoJoken.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Sim = TAutoHandleSimulation;

namespace {

const Date kDay{2024, 1, 6};  // a Saturday: JRA and local races
// The import and expectedOrder both generate from this seed, which is what lets the test know the
// imported races without reading the database.
constexpr uint64_t kSeed = 11;
const char* const kNoTaishoJoken = "対象となる抽出条件が一つもありません";
const char* const kNoRace = "条件に合致するレースが一つもありません";
const char* const kInvalidDate = "入力された日付が不正です";
const char* const kNoRaceData = "指定された日付のレースデータが存在しません";

// A condition of 単勝 通常 of every horse at 100 yen on the 単勝 share rates, account 1; `area` 0 中央, 1 地方.
std::string joken(int area, const std::string& raceNo = "", bool on = true) {
  TAutoHandleJoken j = tanshoJoken(area);
  j.Enabled = on;
  // Both ends of the range get the same value, so "1" limits the condition to race 1; the empty
  // default sets no limit.
  j.RaceNo1 = j.RaceNo2 = raceNo;
  return j.GetCommaText();
}

// A file that cannot be opened gives an empty text and no exception, so callers check that they
// got lines.
std::string readCp932(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return cp932::toUtf8(s.str());
}

// A closing CR LF adds no empty line: "a\r\nb\r\n" gives a and b. A last line without an ending is
// kept.
Lines splitLines(const std::string& text) {
  Lines out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    from = end == std::string::npos ? text.size() : end + 2;
  }
  return out;
}

// The window on a database of its own, the clock four days after the race day.
struct SimulationTest : ::testing::Test, AutoHandleWindowHost {
  TempHome home;
  // The race day is already past at this time, so opening the window finds no day to run live
  // unless a test adds one.
  FakeClock clock{at(2024, 1, 10, 10, 0, 0)};
  FakeWaiter waiter{&clock};
  ScriptedDialogs dialogs;
  ScriptedDateInput dates;
  TErrorLog log{false};
  TempDataModule data{home.app()};

  SimulationTest() {
    ErrorLog = &log;
    Config = new TConfig();
    Config->DBPath = data.dbPath() + "/";
    fs::create_directories(home.appFile("AutoHandle"));
  }
  // The window is closed first, while the settings and the error log it uses still exist; the
  // globals are cleared last.
  ~SimulationTest() override {
    CloseWindow();
    delete frmJVLink;
    delete frmNVLink;
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }
  // Dialogs raised while opening are dropped, so the tests compare just those that follow.
  void Open() {
    AutoHandleWindowHost::Open();
    dialogs.prompts.clear();
  }
  // Writes the row after the last condition and refreshes the count of checked conditions by hand,
  // since no click does it. A failed ASSERT leaves this helper, not the test.
  void Add(const std::string& text) {
    ASSERT_GT(win->SetJokenRow(text, run().JokenList.Count() + 1), 0);
    win->CountTaishoJoken();
  }
  void race(const std::string& jo, int no, const std::string& hasso, Date d = kDay) {
    RaceRow r;
    r.date = d;
    r.jo = jo;
    r.raceNo = no;
    r.hassoJikoku = hasso;
    insertRace(data.dm(), r);
  }
  // The tests read the results as soon as this returns, so the click has to carry the simulation
  // to its end. Dates and cancellations are scripted beforehand.
  void Simulate() { clickButton(win->btnSimulation); }
  bool logHas(const std::string& text) const {
    for (const std::string& l : win->Run()->AutoLog.Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Idle again: the controls of step 3 back, the error dialogs on.
  void ExpectIdle() {
    EXPECT_EQ(win->RunState(), TAutoHandleState::Idle);
    for (QWidget* w : std::initializer_list<QWidget*>{win->pnlDate, win->pnlMain, win->pnlShuryoJoken,
                                                      win->btnSimulation, win->btnAutoHandleOption, win->btnClose,
                                                      win->btnLoadJoken, win->btnLoadSimulationJoken})
      EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Start follows StartAllowed and is not simply switched back on, because a database without a
    // race day to run must keep it off.
    EXPECT_EQ(win->btnStart->isEnabled(), win->StartAllowed());
    EXPECT_TRUE(log.showDialog());
    // A null cursor means each busy cursor that was set has been taken back, also after an
    // exception.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// A past race day, imported

namespace {

// Imports a generated day of JRA and local races, then puts working betting accounts and a mail
// server in reach. An unwanted purchase or mail could therefore succeed and would leave a trace,
// which gives the checks for "nothing bought" their meaning.
struct ImportedDay : SimulationTest {
  TempDir jvDir;
  LinkFolderBuilder nv{home.root() + "/nv"};
  TempDir ipatDir;
  IpatFolderBuilder ipat{ipatDir.file("jrabet")};
  // The base class constructor has already created Config when this initializer reads it.
  FileIpatLibrary library{ipat.folder(), Config->IpatSettingFile};
  std::unique_ptr<LoopbackSmtpServer> server;
  std::unique_ptr<CurlMailer> mailer;
  int fetches = 0;
  static constexpr int64_t kIpatBalance = 1000000, kNvBalance = 10000;

  ImportedDay() {
    // Keeps the mailer's connection to the loopback server away from a proxy set in the
    // environment.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    jvgen::writeLinkFolder(jvDir.path(), kDay, 1, kSeed);
    jvgen::GenOptions local;
    // The same date and seed with the local option give the second set of races, written to a
    // folder of its own.
    local.local = true;
    jvgen::writeLinkFolder(nv.folder(), kDay, 1, kSeed, local);
    Import<TJVTables>(LinkKind::JVLink, jvDir.path());
    Import<TNVTables>(LinkKind::NVLink, nv.folder());
    fs::remove(nv.folder() + "/journal.log");  // the import's own calls

    // The betting services: a JRA account with a balance, a local account selected.
    const IpatCodes c = ipatTestCodes(1);
    Config->IpatCode[0] = TIpatCode{"メイン", c.inetId, c.kanyushaNo, c.anshoNo, c.parsNo, true};
    ipat.account("one", c, kIpatBalance);
    setIpatLibrary(&library);
    nv.account("A1", "nv-one", "pass-one", "code-one", kNvBalance);
    Config->SelRakutenNo = 1;
    Config->SelRakutenID = "nv-one";
    Config->SelRakutenPassword = "pass-one";
    Config->SelRakutenCode3 = "code-one";
    Config->JVLinkInstalled = 1;
    Config->NVLinkInstalled = 1;
    setenv("TWRT_JVLINK_DIR", jvDir.path().c_str(), 1);
    setenv("TWRT_NVLINK_DIR", nv.folder().c_str(), 1);
    server = std::make_unique<LoopbackSmtpServer>();
    // The mailer is given the certificate file of the test server, which it needs to accept the
    // encrypted connection.
    mailer = std::make_unique<CurlMailer>(server->caFile());
    setMailer(mailer.get());
  }
  // The library and the mailer are members here and are destroyed before the base destructor
  // closes the window, so the global pointers to them have to be cleared first.
  ~ImportedDay() override {
    setMailer(nullptr);
    setIpatLibrary(nullptr);
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
  }

  // Runs one setup import through the table set of its area. The local link needs its own import
  // policy, so the importer is built in two ways. The checks sit in this void function because
  // ASSERT macros cannot be used in a constructor.
  template <class Tables>
  void Import(LinkKind kind, const std::string& folder) {
    FileDataLink link{kind, folder};
    TJVImportView view;
    Tables tables{data.dm(), data.dbPath() + "/"};
    // Replaces the pause between requests, so the import does not wait in real time.
    tables.SokuhoDay().Pause = [](int) {};
    std::unique_ptr<TJVImport> import =
        kind == LinkKind::JVLink ? std::make_unique<TJVImport>(&link, tables, data.dm(), *Config, view)
                                 : std::make_unique<TJVImport>(&link, tables, data.dm(), *Config, view, kNVImportPolicy);
    TJVImportInput in;
    in.Mode = 2;
    in.SetupYear = "2024";
    in.SetupMonth = "1";
    ASSERT_EQ(import->SetParam(in).Result, 0);
    ASSERT_EQ(import->Run(2), 0);
  }

  // The window with a condition for each area, mails on in every kind, the fetches answering `fetch`.
  void OpenWithConditions(bool testMode) {
    Open();
    Add(joken(0));
    Add(joken(1));
    // Every mail kind is switched on with a reachable server, so an empty server afterwards shows
    // that the simulation held the mails back.
    TAutoHandleConfig& c = run().AutoConfig;
    c.MailEnabled = true;
    c.MailServer = "127.0.0.1";
    c.MailFrom = "twrt@example.jp";
    c.MailTo = "me@example.jp";
    c.MailSmtp = true;
    c.MailSmtpPort = server->port();
    c.MailTohyoCancel = true;
    c.MailTekichuHantei = true;
    c.MailAllSeisekiInfo = true;
    c.TsushinRetryCount = 0;
    // The flag is also set directly, so the run does not depend on what the check box handler
    // copies.
    win->chkTestMode->setChecked(testMode);
    run().TestMode = testMode;
    // The real-time fetches of a past day fail; the task goes on with the stored data.
    TAutoTohyoTask& t = run().Task;
    // Counting the calls lets the test tell a task that tried to fetch and went on from one that
    // never got that far.
    t.RequestSokuhoJV = t.RequestSokuhoNV = [this](const Date&) {
      ++fetches;
      return rc::Invalid;
    };
    t.GetOddsJV = t.GetOddsNV = [this](const std::string&, int, const Date&) {
      ++fetches;
      return rc::Invalid;
    };
  }

  // Every generated race of the day in post-time, then racecourse order.
  static std::vector<std::pair<std::string, int>> expectedOrder() {
    // The tuple compares hour, minute, racecourse code and race number in turn, so a plain sort
    // gives post-time order with ties broken by racecourse.
    std::vector<std::tuple<int, int, std::string, int>> all;
    for (const jvgen::RaceDay& d : {jvgen::generateDay(kDay, kSeed), jvgen::generateLocalDay(kDay, kSeed)})
      for (const jvgen::Race& r : d.races) all.emplace_back(r.hour, r.minute, r.jo, r.raceNo);
    std::sort(all.begin(), all.end());
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [h, m, jo, no] : all) out.emplace_back(jo, no);
    return out;
  }
  std::vector<std::pair<std::string, int>> listOrder() {
    std::vector<std::pair<std::string, int>> out;
    for (const _RaceKanriWork& r : run().RaceKanri) out.emplace_back(r.JoCode, r.RaceNo);
    return out;
  }
  // The races in the order the task logged them.
  Lines taskOrder() {
    // Picks the lines that end in the heading text. The size check keeps the start position from
    // running below zero. Lines are kept whole, so comparing them with heading() also requires
    // that they carry no time stamp.
    Lines out;
    const std::string tail = "Rの投票処理";
    for (const std::string& l : run().AutoLog.Lines())
      if (l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) out.push_back(l);
    return out;
  }
  static std::string heading(const std::string& jo, int no) {
    char b[8];
    std::snprintf(b, sizeof b, "%.2d", no);
    return GetJomei(jo) + b + "Rの投票処理";
  }
  // Adds up the first LinkCount links of each race, the part of the link list that is in use.
  twrt::Yen plannedSum() {
    twrt::Yen sum;
    for (const _RaceKanriWork& r : run().RaceKanri)
      for (std::size_t i = 0; i < r.LinkCount; ++i) sum += r.Links[i].Kingaku;
    return sum;
  }

  // Nothing bought, vote-logged or mailed.
  void ExpectNothingBoughtOrMailed() {
    EXPECT_TRUE(ipat.journalLines("bet(").empty()) << ipat.journal();
    EXPECT_EQ(ipat.balance("one"), kIpatBalance);
    // rfind with position 0 is a test for the beginning of the call, so other calls to the local
    // service are allowed and just login, vote and deposit are refused.
    for (const std::string& call : nv.journalCalls())
      for (const char* refused : {"login", "vote", "deposit"})
        EXPECT_NE(call.rfind(refused, 0), 0u) << call;
    // The balances back up the journals: an amount taken without a matching journal entry would
    // still show here.
    EXPECT_EQ(nv.balance("A1"), kNvBalance);
    EXPECT_TRUE(filesIn(home.appFile("TohyoLog")).empty());
    EXPECT_TRUE(server->sessions().empty());
  }
};

// The parameter is the test-mode switch; a simulation must hold back purchases and mails with it
// on or off.
struct ImportedDayModes : ImportedDay, ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_P(ImportedDayModes, EveryLinkedRaceIsRehearsedAndNothingIsBoughtOrMailed) {
  OpenWithConditions(GetParam());
  ASSERT_FALSE(win->StartAllowed());  // a past day only
  // A recognisable value: it has to be back after the simulation, which counts on its own from 1.
  run().SeqNo = 4321;                 // the last live run's counter
  // The start time is part of the log file name, so the file read below ends in "_0".
  run().StartTime = 0;
  // The answer has to be queued before the click, because the date dialog opens inside it.
  dates.date("2024", "01", "06");
  Simulate();

  EXPECT_EQ(dialogs.texts(), Lines{Sim::kFinishedBox});
  EXPECT_EQ(run().RunMode, AutoRunMode::Simulation);
  EXPECT_EQ(run().RunDate, kDay);
  EXPECT_EQ(run().AutoConfig.SimYMD, "20240106");
  // Every race of both areas, in post-time then racecourse order, each handed to the task in that order.
  const auto order = expectedOrder();
  // Compared with the regenerated races, so a missing race, an extra one or a wrong order fails
  // here, before the per-race checks.
  ASSERT_EQ(listOrder(), order);
  Lines expectedTasks;
  for (const auto& [jo, no] : order) expectedTasks.push_back(heading(jo, no));
  EXPECT_EQ(taskOrder(), expectedTasks);
  // Both conditions name every course, so each race has a link to each; the task passes over the one of the
  // other area. Links are numbered from 1 on the simulation's own counter; the window's counter is back.
  uint16_t seq = 0;
  // The counter runs on across the races and advances for numbered links alone, so a link without
  // a number must not leave a gap.
  for (const _RaceKanriWork& r : run().RaceKanri) {
    EXPECT_TRUE(r.Done) << r.JoCode << " " << int{r.RaceNo};
    ASSERT_EQ(r.LinkCount, 2);
    // Codes up to 10 are JRA courses. The JRA condition was added first and is link 0, the local
    // one link 1; for course 06 it is therefore link 1 that must stay without a number.
    const bool jra = StrToIntDef(r.JoCode, 0) <= 10;
    EXPECT_EQ(r.Links[jra ? 1 : 0].SeqNo, 0);
    for (std::size_t i = 0; i < r.LinkCount; ++i) {
      if (r.Links[i].SeqNo != 0) {
        EXPECT_EQ(r.Links[i].SeqNo, ++seq);
      }
    }
  }
  EXPECT_GT(seq, 0);
  EXPECT_EQ(run().SeqNo, 4321);
  EXPECT_GT(fetches, 0);

  // The screen log in the date's day folder under start time 0, ending with the planned total.
  const twrt::Yen sum = plannedSum();
  // Without a planned amount the comparisons below would hold for a simulation that did nothing.
  EXPECT_GT(sum, twrt::Yen{0});
  EXPECT_EQ(run().SimulationYoteiGokei, sum);
  const std::string dayFolder = home.appFile("Auto/2024/01/06");
  EXPECT_EQ(run().DayFolder, dayFolder);
  const Lines file = splitLines(readCp932(dayFolder + "/AutoLog240106_0.log"));
  ASSERT_FALSE(file.empty());
  // The first nine characters are the time stamp and its blank.
  EXPECT_EQ(file.back().substr(9), "投票金額合計 = " + std::to_string(sum.value) + "円");
  EXPECT_NE(std::find(file.begin(), file.end(), std::string(32, '*')), file.end());
  // The vote lines are merged (the settings' default): a list of the account for every race that planned an
  // amount, with that amount.
  ASSERT_TRUE(run().AutoConfig.NagashiMatome);
  int lists = 0;
  for (const _RaceKanriWork& r : run().RaceKanri) {
    // A race that planned no amount has no list to look for.
    if (r.RaceKingaku == twrt::Yen{0}) continue;
    const std::string list = datapath::autoNagashiListFile(dayFolder, kDay, r.JoCode, r.RaceNo, 1);
    const Lines lines = splitLines(readCp932(list));
    ASSERT_FALSE(lines.empty()) << list;
    // The last line of a list holds its total, which must equal the amount kept for the race.
    EXPECT_NE(lines.back().find("購入金額：" + std::to_string(r.RaceKingaku.value) + "円"), std::string::npos);
    ++lists;
  }
  EXPECT_GT(lists, 1);
  EXPECT_TRUE(logHas("投票結果 …… 正常"));

  ExpectNothingBoughtOrMailed();
  ExpectIdle();
  // The stored races are all in the past, so Start stays off even though the simulation has given
  // its controls back.
  EXPECT_FALSE(win->btnStart->isEnabled());
}

// Names the two runs On and Off, which tells in the test report which mode failed.
INSTANTIATE_TEST_SUITE_P(TestMode, ImportedDayModes, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

TEST_F(ImportedDay, CancelBetweenTwoRacesStopsBeforeTheNext) {
  OpenWithConditions(false);
  // Cancel is pressed while the first race is processed; the click waits for the task's next pump.
  int started = 0;
  // The window's own handler is kept and called first, so the status display goes on working under
  // the wrapper.
  const auto status = run().Task.ShowStatus;
  run().Task.ShowStatus = [&](const std::string& text) {
    status(text);
    // The click is queued and not made directly, so it is handled by the event loop and not inside
    // this callback. An empty text does not count as the start of a race.
    if (!text.empty() && ++started == 1) QMetaObject::invokeMethod(win->btnCancel, "click", Qt::QueuedConnection);
  };
  dates.date("2024", "01", "06");
  Simulate();

  EXPECT_EQ(started, 1);
  EXPECT_EQ(dialogs.texts(), Lines{Sim::kCancelledBox});
  // With a single race there would be nothing left to stop, and the test would prove nothing.
  ASSERT_GE(run().RaceKanri.size(), 2u);
  // The race in progress is finished; the cancellation takes effect before the next one begins.
  EXPECT_TRUE(run().RaceKanri[0].Done);
  for (std::size_t i = 1; i < run().RaceKanri.size(); ++i) {
    EXPECT_FALSE(run().RaceKanri[i].Done);
    for (const _RaceKanriLink& link : run().RaceKanri[i].Links) EXPECT_EQ(link.SeqNo, 0);
  }
  const Lines& lines = run().AutoLog.Lines();
  ASSERT_GE(lines.size(), 2u);
  // A blank line sets the cancel message off from the log of the race before it.
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back().substr(9), Sim::kCancelled);
  EXPECT_FALSE(logHas("投票金額合計"));
  ExpectIdle();
  ExpectNothingBoughtOrMailed();
}

TEST_F(ImportedDay, HitInformationGoesToANewDataFolder) {
  OpenWithConditions(false);
  run().AutoConfig.NagashiMatome = false;  // a ticket list and a hit line per condition
  win->chkOutputTekichu->setChecked(true);
  // The folder must be missing at first, so that the simulation has to create it.
  ASSERT_FALSE(fs::exists(home.appFile("Data")));
  dates.date("2024", "01", "06");
  Simulate();

  EXPECT_EQ(dialogs.texts(), Lines{Sim::kFinishedBox});
  const std::string file = home.appFile("Data/Tekichu20240106.txt");
  EXPECT_EQ(Sim::TekichuFileName(kDay), file);
  const Lines lines = splitLines(readCp932(file));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2024年01月06日 的中情報");
  EXPECT_EQ(lines[1], "<div>購入条件</div>");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "<div>・単勝</div>"), lines.end());
  // 単勝 on every horse hits every race it bought: one heading per race with tickets.
  int bought = 0;
  for (const _RaceKanriWork& r : run().RaceKanri) {
    if (r.RaceKingaku == twrt::Yen{0}) continue;
    // Counts the races with tickets; the hit file must have as many blocks.
    ++bought;
    char no[8];
    std::snprintf(no, sizeof no, "%.2d", int{r.RaceNo});
    EXPECT_NE(std::find(lines.begin(), lines.end(), GetJomei(r.JoCode) + no + "R"), lines.end());
    for (std::size_t i = 0; i < r.LinkCount; ++i) {
      if (r.Links[i].Kingaku == twrt::Yen{0}) continue;
      // Without merging, each condition with an amount has a file of its own, named by the
      // condition's row.
      EXPECT_TRUE(fs::exists(datapath::autoKaimeListFile(run().DayFolder, kDay, r.JoCode, r.RaceNo, r.Links[i].Row)));
    }
  }
  EXPECT_GT(bought, 1);
  // Each race block holds this line once, so the count shows that no race was written twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<br /><br />"), bought);
  // The list lives only while the simulation runs.
  EXPECT_TRUE(run().Tekichu.TekichuInfo.empty());
  EXPECT_FALSE(run().Tekichu.OutputTekichu);
  ExpectIdle();
  ExpectNothingBoughtOrMailed();
}

// ---------------------------------------------------------------------------------------------
// The date dialog

TEST_F(SimulationTest, TheStoredDatePresetsTheDialog) {
  race("05", 11, "1540");
  Open();
  Add(joken(0));
  struct Case {
    // Eight digits are split into year, month and day. An empty value or one of seven digits
    // leaves the fields blank, so a damaged setting does not preset a shifted date.
    const char* simYMD;
    ScriptedDateInput::Texts preset;
  } cases[] = {{"20090105", {"2009", "01", "05"}}, {"", {"", "", ""}}, {"2009015", {"", "", ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simYMD);
    run().AutoConfig.SimYMD = c.simYMD;
    // The presets pile up over the loop, so the earlier case is removed before the comparison.
    dates.presets.clear();
    dates.cancel();
    Simulate();
    EXPECT_EQ(dates.presets, std::vector<ScriptedDateInput::Texts>{c.preset});
    // Cancelled: nothing ran.
    EXPECT_TRUE(dialogs.texts().empty());
    EXPECT_TRUE(run().RaceKanri.empty());
    EXPECT_EQ(run().AutoConfig.SimYMD, c.simYMD);
    ExpectIdle();
  }
  // The start message is logged before the date is asked for, so it is there although each run was
  // cancelled.
  EXPECT_TRUE(logHas(Sim::kStarted));
}

TEST_F(SimulationTest, AnInvalidDateRunsNothingAndAValidLeapDayRuns) {
  race("05", 11, "1540");
  Open();
  Add(joken(0));
  const Date before = run().RunDate;
  // 2009 is not a leap year, so each field is plausible and only the whole date is wrong.
  dates.date("2009", "02", "29");
  Simulate();
  EXPECT_EQ(dialogs.texts(), Lines{kInvalidDate});
  // The date has to be checked before the mode, the run date, the stored setting or a folder
  // changes.
  EXPECT_NE(run().RunMode, AutoRunMode::Simulation);
  EXPECT_EQ(run().RunDate, before);
  EXPECT_EQ(run().AutoConfig.SimYMD, "");
  EXPECT_FALSE(fs::exists(home.appFile("Auto/2009/02")));
  ExpectIdle();

  // 2008-02-29 is a day: the race list is looked for (there is none) and the date is kept for next time.
  dialogs.prompts.clear();
  dates.date("2008", "02", "29");
  Simulate();
  EXPECT_EQ(dialogs.texts(), Lines{kNoRaceData});
  EXPECT_EQ(run().RunMode, AutoRunMode::Simulation);
  EXPECT_EQ(run().RunDate, (Date{2008, 2, 29}));
  // The day folder is created before the races are looked up, so it exists even for a day without
  // any.
  EXPECT_TRUE(fs::is_directory(home.appFile("Auto/2008/02/29")));
  EXPECT_EQ(run().AutoConfig.SimYMD, "20080229");
  ExpectIdle();
  // Saved with the settings when the window closes.
  ASSERT_TRUE(sub->close());
  delete sub;
  sub = nullptr;
  win = nullptr;
  EXPECT_NE(readCp932(home.appFile("twrtauto.ini")).find("SimYMD=20080229"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Warnings, a failing task and the controls afterwards

TEST_F(SimulationTest, NoCheckedConditionIsWarnedBeforeAnything) {
  race("05", 11, "1540");
  Open();
  // The condition exists but is unchecked, which counts the same as having none.
  Add(joken(0, "", false));
  Simulate();
  EXPECT_EQ(dialogs.texts(), Lines{kNoTaishoJoken});
  // The warning has to come before the date dialog and before the start message.
  EXPECT_TRUE(dates.presets.empty());
  EXPECT_FALSE(logHas(Sim::kStarted));
  ExpectIdle();
}

TEST_F(SimulationTest, NoMatchingRaceIsWarned) {
  race("05", 11, "1540");
  Open();
  Add(joken(0, "1"));  // race 1 only
  dates.date("2024", "01", "06");
  Simulate();
  EXPECT_EQ(dialogs.texts(), Lines{kNoRace});
  // The day's race stays in the list without a link, while RaceCount counts matched races and is
  // 0.
  EXPECT_EQ(run().RaceKanri.size(), 1u);
  EXPECT_EQ(run().RaceCount, 0);
  EXPECT_FALSE(logHas("投票金額合計"));
  ExpectIdle();
}

TEST_F(SimulationTest, AFailingTaskStillGivesTheWindowBack) {
  race("05", 11, "1540");
  // A second race is there so that the single call counted below shows the loop ended with the
  // exception.
  race("06", 11, "1545");
  Open();
  Add(joken(0));
  win->chkOutputTekichu->setChecked(true);
  run().SeqNo = 7;
  int calls = 0;
  // Looks at the window from inside the loop: it is busy, error dialogs are held back and the hit
  // list has been started. The checks after the click then show each of these undone.
  run().Simulation.TohyoTask = [&](std::size_t) -> int {
    ++calls;
    EXPECT_EQ(win->RunState(), TAutoHandleState::Simulating);
    EXPECT_FALSE(log.showDialog());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(run().Tekichu.TekichuInfo.empty());
    throw std::runtime_error("投票タスクの障害");
  };
  dates.date("2024", "01", "06");
  Simulate();
  EXPECT_EQ(calls, 1);
  // The exception went on to the handler of the window's buttons, which logs it.
  EXPECT_TRUE(dialogs.texts().empty());
  EXPECT_EQ(dialogs.beeps, 1);
  bool logged = false;
  for (const std::string& l : log.lines()) logged = logged || l.find("投票タスクの障害") != std::string::npos;
  EXPECT_TRUE(logged);
  // The window's counter is restored on the way out of an exception too, as is the hit list.
  EXPECT_EQ(run().SeqNo, 7);
  EXPECT_TRUE(run().Tekichu.TekichuInfo.empty());
  EXPECT_FALSE(run().Tekichu.OutputTekichu);
  ExpectIdle();
}

TEST_F(SimulationTest, StartIsUsableAfterwardsOnlyWhenRaceDaysWereFoundAtOpening) {
  // The order matters, because the row inserted for true stays in the database and would spoil a
  // later false.
  for (bool raceDays : {false, true}) {
    SCOPED_TRACE(raceDays);
    // The race is on the clock's current day, so the window finds a day to run when it opens.
    if (raceDays) race("05", 1, "1000", Date{2024, 1, 10});
    Open();
    Add(joken(0));
    ASSERT_EQ(win->StartAllowed(), raceDays);
    // Neither pass has a race on this date, so the simulation ends with the same warning and just
    // the Start button differs.
    dates.date("2024", "01", "07");
    Simulate();
    EXPECT_EQ(dialogs.texts(), Lines{kNoRaceData});
    EXPECT_EQ(win->btnStart->isEnabled(), raceDays);
    ExpectIdle();
    ASSERT_TRUE(sub->close());
    // The next pass opens a new window, so the old one is deleted and the pointers cleared.
    delete sub;
    sub = nullptr;
    win = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The class without a window

namespace {

// Stands in for the window: it records each switch of the simulating state and answers the date
// question from a field. An empty day is what a cancelled dialog returns.
struct RecordingView : TAutoHandleSimulationView {
  std::vector<bool> states;
  std::optional<Date> day;
  bool tekichu = false;
  void ShowSimulating(bool on) override { states.push_back(on); }
  std::optional<Date> InputSimulationDate(const std::string&) override { return day; }
  bool OutputTekichuChecked() const override { return tekichu; }
  TKonyuJokenInput KonyuJokenInput() const override { return {}; }
  std::string TohyoAreaText() const override { return "中央"; }
};

struct SimulationClass : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 10, 10, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  TAutoHandleRun run;
  RecordingView view;

  SimulationClass() {
    ErrorLog = &log;
    Config = new TConfig();
    // The simulation talks to the view through this pointer. The view is declared after the run
    // and is destroyed first, so the run must not call it while being destroyed.
    run.Simulation.View = &view;
    RaceRow r;
    r.date = kDay;
    insertRace(data.dm(), r);
    run.JokenList.Append(run.Joken, joken(0));
  }
  ~SimulationClass() override {
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }
};

}  // namespace

// The view is switched on and then off although the task throws, and error dialogs are allowed
// again. The exception itself goes to the caller without a message box; in the window, the button
// handler catches it.
TEST_F(SimulationClass, AnExceptionOfTheLoopGoesOnAfterTheFinalStep) {
  view.day = kDay;
  run.Simulation.TohyoTask = [](std::size_t) -> int { throw std::runtime_error("障害"); };
  EXPECT_THROW(run.Simulation.Simulate(), std::runtime_error);
  EXPECT_EQ(view.states, (std::vector<bool>{true, false}));
  EXPECT_TRUE(log.showDialog());
  EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(SimulationClass, TheLinkedRaceGoesToTheTaskAndTheTotalIsReported) {
  view.day = kDay;
  std::vector<std::size_t> tasks;
  run.Simulation.TohyoTask = [&](std::size_t i) {
    tasks.push_back(i);
    return 0;
  };
  run.Simulation.Simulate();
  // The task gets the index of the race in the run's list, and the single race is index 0.
  EXPECT_EQ(tasks, std::vector<std::size_t>{0});
  EXPECT_EQ(dialogs.texts(), Lines{Sim::kFinishedBox});
  // The task here plans nothing, so the reported total is 0 yen; the line is written all the same.
  EXPECT_EQ(run.AutoLog.Lines().back().substr(9), "投票金額合計 = 0円");
  EXPECT_EQ(view.states, (std::vector<bool>{true, false}));
}

TEST_F(SimulationClass, AHitInformationFileThatCannotBeSavedIsReported) {
  view.day = kDay;
  view.tekichu = true;
  run.Simulation.TohyoTask = [](std::size_t) { return 0; };
  // A plain file takes the name of the folder, so the folder cannot be created. The temporary
  // stream is closed at the end of the statement, before the simulation starts.
  std::ofstream(home.appFile("Data")) << "not a folder";
  run.Simulation.Simulate();
  const Lines texts = dialogs.texts();
  // The failed file is reported first and the simulation still ends with its usual message, so a
  // lost hit file does not count as a failed run.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("的中情報ファイルを保存できません", 0), 0u) << texts[0];
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(texts[1], Sim::kFinishedBox);
  bool entry = false;
  for (const std::string& l : log.lines()) entry = entry || l.find("自動運転 - 的中情報出力") != std::string::npos;
  EXPECT_TRUE(entry);
  // The hit list is cleared even though it could not be saved.
  EXPECT_TRUE(run.Tekichu.TekichuInfo.empty());
  EXPECT_TRUE(log.showDialog());
}

TEST_F(SimulationClass, WithoutAWindowNothingRuns) {
  // Without a view there is nobody to ask for the date, so the call returns before it logs the
  // start.
  run.Simulation.View = nullptr;
  run.Simulation.Simulate();
  EXPECT_TRUE(run.AutoLog.Lines().empty());
  EXPECT_TRUE(dialogs.texts().empty());
}
