/*
 * Runs the real main window through start-up, use and shutdown in a temporary program folder, with
 * clock, message boxes and shell faked, and checks what remains in memory, in twrt.ini and in the
 * log. Start-up happens in the constructor of TfrmMain, so link folders, scripted answers and
 * seeded files have to be in place before it. The globals Config and ErrorLog live from a
 * successful start until the window is closed or destroyed, so they are read in between. Old-file
 * deletion and Qt's translations are tested by direct calls, without a window.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "app/FormMain.h"
#include "frame/FormWebOpen.h"
#include "platform/Cp932.h"
#include "platform/FileDataLink.h"
#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/EndedProcess.h"
#include "support/FakeShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

// Compared as a whole with the text of the box, so the line break inside has to stay "\r\n".
const char* kInstallerQuestion =
    "UmaConnをインストールすることにより、地方競馬でもご利用いただけます。\r\nUmaConnをダウンロードしますか？";

// Scripted boxes that also note whether the splash was in view when each was shown.
struct StartupDialogs : ScriptedDialogs {
  // One entry per call of message(), in call order: splashInView[1] belongs to the second box.
  std::vector<bool> splashInView;
  // The splash is looked for before the base class handles the box, so the entry shows the screen
  // as it was when the box was asked for.
  MsgResult message(MsgType type, const std::string& text, MsgButtons buttons, const std::string& caption) override {
    bool inView = false;
    // The test has no pointer to the splash, so it is found by object name. One that exists but is
    // hidden counts as out of view.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmSplash" && w->isVisible()) inView = true;
    splashInView.push_back(inView);
    return ScriptedDialogs::message(type, text, buttons, caption);
  }
};

// A program folder with both data links present or missing, and the fakes start-up talks to.
struct StartupFixture : ::testing::Test {
  // Declared first and so destroyed last: the folder outlives the members that work in it.
  TempHome home;
  // Log lines show this time as "2024/01/15 9:03:07", the hour without a leading zero, and the log
  // file is Log20240115.txt.
  FakeClock clock{at(2024, 1, 15, 9, 3, 7)};
  StartupDialogs dialogs;
  FakeShell shell;
  std::unique_ptr<TempDataModule> data;

  // The databases exist before the test body runs, so a test can remove one of them before it
  // makes its window.
  void SetUp() override { data = std::make_unique<TempDataModule>(home.app()); }

  // Call it before the window is made. Both variables are set in either case: a missing link is a
  // variable naming a folder that does not exist, not an unset variable.
  void links(bool jv, bool nv) {
    std::string jvDir = home.root() + "/jvlink", nvDir = home.root() + "/nvlink";
    if (jv) fs::create_directories(jvDir);
    if (nv) fs::create_directories(nvDir);
    // The last argument, 1, replaces a value the environment already has, so a setting of the
    // machine running the tests does not get in.
    setenv("TWRT_JVLINK_DIR", jvDir.c_str(), 1);
    setenv("TWRT_NVLINK_DIR", nvDir.c_str(), 1);
  }
  // The environment belongs to the whole process, so the variables would otherwise carry over into
  // the next test.
  void TearDown() override {
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
    data.reset();
  }
  // The log is CP932 on disk and is converted so that it can be searched for the UTF-8 literals
  // here. The default day is the one the clock starts on.
  std::string log(const std::string& ymd = "20240115") {
    return cp932::toUtf8(readFile(home.appFile("Log/Log" + ymd + ".txt")));
  }
};

}  // namespace

TEST_F(StartupFixture, StartAndCloseLeaveLogIniAndWorkFolders) {
  links(true, true);
  // On the heap, so that the window can be destroyed before the globals and the files are checked.
  auto* w = new TfrmMain();
  ASSERT_EQ(w->startup(), TfrmMain::Startup::Running);
  EXPECT_EQ(w->windowTitle().toStdString(), "Turfwright（TWRT）");
  ASSERT_NE(Config, nullptr);
  ASSERT_NE(ErrorLog, nullptr);
  EXPECT_EQ(Config->JVLinkInstalled, 1);
  EXPECT_EQ(Config->NVLinkInstalled, 1);
  EXPECT_EQ(Config->RakutenLoggedIn, 0);
  for (const char* f : kWorkFolders) EXPECT_TRUE(fs::is_directory(home.appFile(f))) << f;
  w->show();
  w->close();
  delete w;
  EXPECT_EQ(Config, nullptr);
  EXPECT_EQ(ErrorLog, nullptr);

  std::string raw = readFile(home.appFile("Log/Log20240115.txt"));
  EXPECT_NE(raw.find("\r\n"), std::string::npos);
  std::string text = log();
  EXPECT_NE(text.find("2024/01/15 9:03:07 アプリケーション起動\r\n"), std::string::npos);
  EXPECT_NE(text.find("2024/01/15 9:03:07 アプリケーション終了\r\n"), std::string::npos);
  // find() gives the first match, so this compares the places of the first start entry and the
  // first end entry.
  EXPECT_LT(text.find("アプリケーション起動"), text.find("アプリケーション終了"));

  IniFile ini(home.appFile("twrt.ini"));
  // Vectors compare in order, so a section written in another place fails the test just as a
  // missing one does.
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"System", "Database", "UmaConn", "CurrentInformation",
                                                      "CustomSetting", "ColWidths", "Ipat", "NAR"}));
}

// A window destroyed without its shutdown (never closed, or its close refused) frees the configuration and the
// event log of its start unsaved; the next start makes its own.
TEST_F(StartupFixture, AWindowDestroyedUnclosedFreesWhatItsStartMade) {
  links(true, true);
  auto* w = new TfrmMain();
  ASSERT_EQ(w->startup(), TfrmMain::Startup::Running);
  ASSERT_NE(Config, nullptr);
  ASSERT_NE(ErrorLog, nullptr);
  // Any value other than the default of 7 would do: it shows up in the file if the destructor
  // saves.
  Config->LogHozonKikan = 30;
  delete w;
  EXPECT_EQ(Config, nullptr);
  EXPECT_EQ(ErrorLog, nullptr);
  // The fallback of 7 makes this hold when the key was never written as well as when it holds
  // another number.
  EXPECT_NE(IniFile(home.appFile("twrt.ini")).readInteger("System", "LogHozonKikan", 7), 30);  // not saved

  TfrmMain next;
  ASSERT_EQ(next.startup(), TfrmMain::Startup::Running);
  ASSERT_NE(Config, nullptr);
  // Back at 7, the value of 30 lived only in the configuration that was freed.
  EXPECT_EQ(Config->LogHozonKikan, 7);
  next.close();
  EXPECT_EQ(Config, nullptr);
}

TEST_F(StartupFixture, MissingRaceFileLeavesTheOtherConnectionsOpen) {
  links(true, true);
  // The files are checked while the window is constructed, so this one has to go before that.
  fs::remove(home.appFile("db/race.db"));
  TfrmMain w;
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"指定されたデータベースファイルが存在しません ： Race"});
  EXPECT_FALSE(dmdHL->conRace.connected());
  // This connection stays closed together with conRace, although the box names only Race.
  EXPECT_FALSE(dmdHL->conSokuhoRace.connected());
  EXPECT_TRUE(dmdHL->conCode.connected());
  EXPECT_TRUE(dmdHL->conRacese.connected());
  EXPECT_NE(ErrorLog->lines()[0].find("[メインフォーム] DB設定"), std::string::npos);
  EXPECT_EQ(dialogs.splashInView, std::vector<bool>{false});  // the splash stepped aside for the box
  w.close();
}

TEST_F(StartupFixture, MainWindowStaysDisabledUntilTheSplashCloses) {
  links(true, true);
  // The 80 is the splash's minimum time. It has to be still running when show() returns, or the
  // next check fails.
  TfrmMain w(nullptr, 80);
  w.show();
  EXPECT_FALSE(w.isEnabled());  // start-up done, minimum time not over
  // The wait runs the event loop, without which no timer could end the splash. It returns as soon
  // as the window is enabled, and gives up after 5000 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.isEnabled(); }, 5000));
  w.close();
}

TEST_F(StartupFixture, NonAdministratorSeesOnlyTheMessage) {
  links(true, true);
  // Set before the window is made, because the rights are checked in its constructor.
  shell.administrator = false;
  auto* w = new TfrmMain();
  EXPECT_EQ(w->startup(), TfrmMain::Startup::NotAdministrator);
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"Turfwrightを右クリックして「管理者として実行」で起動し直してください"});
  delete w;
  // Checked after the delete, so neither the refused start nor the destructor may write the ini
  // file or make the log folder.
  EXPECT_FALSE(fs::exists(home.appFile("twrt.ini")));
  EXPECT_FALSE(fs::exists(home.appFile("Log")));
}

TEST_F(StartupFixture, InstallerOfferAtMostOncePerMonth) {
  links(true, false);
  // Queued before the window exists, because the question is asked inside its constructor.
  dialogs.answer(MsgResult::No);
  {
    // The inner scope destroys the window before twrt.ini is read below.
    TfrmMain w;
    EXPECT_EQ(w.startup(), TfrmMain::Startup::Running);
    EXPECT_EQ(Config->NVLinkInstalled, 0);
    EXPECT_EQ(Config->UmaConnCheckMonth, "202401");
    w.close();
  }
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].text, kInstallerQuestion);
  EXPECT_EQ(dialogs.splashInView, std::vector<bool>{false});
  EXPECT_EQ(dialogs.prompts[0].buttons, MsgButtons::YesNo);
  // The month is kept as year and month. The second start finds 202401 again in January and stays
  // silent.
  EXPECT_EQ(IniFile(home.appFile("twrt.ini")).readString("UmaConn", "UmaConnCheckMonth", ""), "202401");
  {
    TfrmMain w;  // same month: no question
    w.close();
  }
  EXPECT_EQ(dialogs.prompts.size(), 1u);
  // Only 17 days after the first offer, but a new calendar month: the month decides, not the
  // number of days passed.
  clock.set(at(2024, 2, 1, 8));
  dialogs.answer(MsgResult::No);
  {
    TfrmMain w;  // next month asks again
    w.close();
  }
  EXPECT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_TRUE(shell.openedUrls.empty());
}

TEST_F(StartupFixture, AcceptingTheInstallerOpensItsAddressAndEnds) {
  links(true, false);
  // Answers the installer question. The second box is the notice that no browser could be opened.
  dialogs.answer(MsgResult::Yes);
  shell.noBrowser = true;  // the box then gives the address
  auto* w = new TfrmMain();
  EXPECT_EQ(w->startup(), TfrmMain::Startup::InstallerOpened);
  ASSERT_EQ(shell.openedUrls.size(), 1u);
  ASSERT_EQ(dialogs.texts().size(), 2u);
  // The expected text is built from the address the shell was given, so the test does not have to
  // repeat that address.
  EXPECT_EQ(dialogs.texts()[1], WebOpenFailedText(shell.openedUrls[0]));
  EXPECT_EQ(dialogs.splashInView, (std::vector<bool>{false, false}));
  EXPECT_TRUE(isWebAddress(shell.openedUrls[0]));
  EXPECT_EQ(shell.openedUrls[0].rfind("https://", 0), 0u);
  // Still before the delete: a start that ends with the installer has already freed its
  // configuration.
  EXPECT_EQ(Config, nullptr);
  delete w;
  // The month is stored although the program ends here, so another start in January does not ask
  // again.
  EXPECT_EQ(IniFile(home.appFile("twrt.ini")).readString("UmaConn", "UmaConnCheckMonth", ""), "202401");
  // Nothing of this run is logged, and no Log folder is made.
  EXPECT_FALSE(fs::exists(home.appFile("Log")));
  EXPECT_EQ(ErrorLog, nullptr);
}

TEST_F(StartupFixture, MenusFollowTheLinksAndTheToolbarSetting) {
  // Only the local link is there, so the JRA items have to be disabled and no installer is
  // offered.
  links(false, true);
  TfrmMain w;
  auto* jv = w.findChild<QAction*>("mnuJVImport");
  auto* nv = w.findChild<QAction*>("mnuNVImport");
  ASSERT_TRUE(jv && nv);
  EXPECT_FALSE(jv->isEnabled());
  EXPECT_FALSE(w.findChild<QAction*>("mnuJvLinkProperties")->isEnabled());
  auto* start = w.findChild<QMenu*>("mnuMainStart");
  auto* toolbar = w.findChild<QToolBar*>("toolbarMain");
  // isVisible() is false for a child of a window not yet shown, so the toolbar can only be judged
  // after this.
  w.show();
  // A QMenu is a popup and is itself hidden until opened. Its place in the menu bar is shown or
  // hidden through its menuAction().
  EXPECT_TRUE(start->menuAction()->isVisible());
  EXPECT_FALSE(toolbar->isVisible());
  // Changing the setting moves nothing by itself; ApplyMainLayout() reads it and swaps the start
  // menu for the toolbar.
  Config->MainToolBarVisible = true;
  w.ApplyMainLayout();
  EXPECT_FALSE(start->menuAction()->isVisible());
  EXPECT_TRUE(toolbar->isVisible());
  w.close();
}

// A link folder that is set but missing is named in the event log at start-up, with where to set another; the
// menus stay as the probe decides, and no box is shown for it.
TEST(StartupLinkFolders, AMissingLinkFolderIsNamedInTheLog) {
  // The order gives the number in the trace: "JRA link, setting 1" is ByVariableMissing.
  enum Setting { InIniMissing, ByVariableMissing, Present, NotSet };
  struct Case {
    LinkKind kind;
    Setting setting;
  };
  for (const Case& c :
       {Case{LinkKind::JVLink, InIniMissing}, Case{LinkKind::JVLink, ByVariableMissing},
        Case{LinkKind::JVLink, Present}, Case{LinkKind::JVLink, NotSet}, Case{LinkKind::NVLink, InIniMissing},
        Case{LinkKind::NVLink, ByVariableMissing}, Case{LinkKind::NVLink, Present}, Case{LinkKind::NVLink, NotSet}}) {
    const bool jra = c.kind == LinkKind::JVLink;
    SCOPED_TRACE(std::string(jra ? "JRA" : "local") + " link, setting " + std::to_string(c.setting));
    // Made anew for each case, so no log entry, stored folder or scripted answer of one case
    // reaches the next.
    TempHome home;
    FakeClock clock{at(2024, 1, 15, 9, 3, 7)};
    StartupDialogs dialogs;
    FakeShell shell;
    TempDataModule data(home.app());
    // The other link is there; this one as the case says.
    const char* variable = jra ? "TWRT_JVLINK_DIR" : "TWRT_NVLINK_DIR";
    const char* other = jra ? "TWRT_NVLINK_DIR" : "TWRT_JVLINK_DIR";
    // Both links use this path in their turn. It is created only for Present, so otherwise it
    // names a folder that is not there.
    const std::string there = home.root() + "/otherlink", folder = home.root() + "/disk/jvdata";
    fs::create_directories(there);
    setenv(other, there.c_str(), 1);
    // A variable takes precedence over the stored folder, so one left in the environment would
    // hide what the ini cases store.
    unsetenv(variable);
    if (c.setting == InIniMissing) storeLinkFolder(c.kind, folder);
    if (c.setting == ByVariableMissing) setenv(variable, folder.c_str(), 1);
    // The folder is given through the ini file alone, which shows that a stored folder is enough
    // without a variable.
    if (c.setting == Present) {
      fs::create_directories(folder);
      storeLinkFolder(c.kind, folder);
    }
    // In the JRA cases the local link is the other one and present, so no offer comes. "No" lets
    // the start go on to Running.
    if (!jra && c.setting != Present) dialogs.answer(MsgResult::No);  // the monthly installer offer

    // Copied out while the window lives, because ErrorLog is gone once it has closed.
    std::vector<std::string> entries;
    {
      TfrmMain w;
      ASSERT_EQ(w.startup(), TfrmMain::Startup::Running);
      EXPECT_EQ(jra ? Config->JVLinkInstalled : Config->NVLinkInstalled, c.setting == Present ? 1 : 0);
      for (const char* item : jra ? std::vector<const char*>{"mnuJVImport", "mnuJvLinkProperties"}
                                  : std::vector<const char*>{"mnuNVImport", "mnuNvLinkProperties"})
        EXPECT_EQ(w.findChild<QAction*>(item)->isEnabled(), c.setting == Present) << item;
      // Other start-up entries may be in the log too; only those of the link check are compared.
      for (const auto& line : ErrorLog->lines())
        if (line.find("データリンク確認") != std::string::npos) entries.push_back(line);
      w.close();
    }
    // Done before the checks, because a continue or a failed ASSERT below leaves this pass early.
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
    // No box but the installer offer of a local link that is not there.
    EXPECT_EQ(dialogs.texts().size(), !jra && c.setting != Present ? 1u : 0u);

    // A folder that is there and one that was never set are both passed over in silence; only a
    // set folder that is missing gets an entry.
    if (c.setting == Present || c.setting == NotSet) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    // The advice follows the source of the setting: changing the ini file would not help while the
    // variable is set, so that case names only the variable.
    const std::string how = c.setting == ByVariableMissing
                                ? std::string("環境変数 ") + variable + " のフォルダです。別のフォルダは " + variable +
                                      " で設定してください"
                                : "別のフォルダは " + home.config() + "/turfwright/datalink.ini の [" +
                                      (jra ? "JVLink" : "NVLink") + "] Folder で設定してください（環境変数 " +
                                      variable + " があればそちらが優先されます）";
    // One entry spans four text lines joined by "\r\n": time and code, step, content, detail.
    // ErrorLog->lines() holds it as a single element.
    const std::string entry =
        std::string("2024/01/15 9:03:07 エラー : -900\r\n処理 : メインフォーム - データリンク確認\r\n内容 : ") +
        (jra ? "JV-Link（中央競馬）" : "UmaConn（地方競馬）") + "のデータフォルダがありません : " + folder +
        "\r\n詳細 : " + how;
    // Comparing the whole list also catches the same entry being written twice.
    ASSERT_EQ(entries, std::vector<std::string>{entry});
    // The entry is on disk, and the folder was not made.
    EXPECT_NE(cp932::toUtf8(readFile(home.appFile("Log/Log20240115.txt"))).find(entry), std::string::npos);
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(StartupFixture, MaximisedCloseKeepsTheNormalSize) {
  links(true, true);
  IniFile seed(home.appFile("twrt.ini"));
  seed.writeInteger("CurrentInformation", "FormMainTop", 10);
  seed.writeInteger("CurrentInformation", "FormMainLeft", 20);
  seed.writeInteger("CurrentInformation", "FormMainHeight", 500);
  seed.writeInteger("CurrentInformation", "FormMainWidth", 700);
  // Stored as maximised with a normal size of 700 x 500, the size the window has to remember while
  // it fills the screen.
  seed.writeBool("CurrentInformation", "FormMainMaximize", true);
  // Written out now, because the window reads the file and not this object.
  seed.flush();
  {
    TfrmMain w;
    w.show();
    EXPECT_TRUE(w.isMaximized());
    w.close();
  }
  IniFile ini(home.appFile("twrt.ini"));
  EXPECT_TRUE(ini.readBool("CurrentInformation", "FormMainMaximize", false));
  // The maximised window was larger than this. Saving its current size would lose the 500 and 700
  // it should return to.
  EXPECT_EQ(ini.readInteger("CurrentInformation", "FormMainHeight", 0), 500);
  EXPECT_EQ(ini.readInteger("CurrentInformation", "FormMainWidth", 0), 700);
  {
    TfrmMain w;
    w.show();
    // Leaves the maximised state first, so that the geometry set next is the normal one that gets
    // stored.
    w.setWindowState(Qt::WindowNoState);
    w.setGeometry(30, 40, 640, 480);
    w.close();
  }
  IniFile after(home.appFile("twrt.ini"));
  // The fallback is the opposite of what is expected, so a missing key fails the test instead of
  // passing by default.
  EXPECT_FALSE(after.readBool("CurrentInformation", "FormMainMaximize", true));
  EXPECT_EQ(after.readInteger("CurrentInformation", "FormMainWidth", 0), 640);
  EXPECT_EQ(after.readInteger("CurrentInformation", "FormMainHeight", 0), 480);
  EXPECT_EQ(after.readInteger("CurrentInformation", "FormMainLeft", 0), 30);
  EXPECT_EQ(after.readInteger("CurrentInformation", "FormMainTop", 0), 40);
}

TEST_F(StartupFixture, SigtermClosesTheWindowAsTheUserWould) {
  links(true, true);
  auto* w = new TfrmMain();
  w->show();
  // Without the handlers SIGTERM would end the test process itself, so they have to be in place
  // before the signal is raised.
  InstallTerminationHandlers();
  ::raise(SIGTERM);
  // Runs the event loop until the window has gone, for up to 5000 ms, so a close that is only
  // queued by the signal can still take place.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
  delete w;
  // The end entry and the ini file show that the ordinary shutdown ran, not just that the window
  // vanished.
  EXPECT_NE(log().find("アプリケーション終了"), std::string::npos);
  EXPECT_TRUE(fs::exists(home.appFile("twrt.ini")));
}

TEST_F(StartupFixture, UncaughtExceptionBeepsAndLogsOneLine) {
  links(true, true);
  TfrmMain w;
  // Start-up may have logged lines already, so the new one is counted from here.
  size_t before = ErrorLog->lines().size();
  // The handler is called directly with the text; no exception has to pass through Qt's event
  // loop.
  evtMainException("boom");
  EXPECT_EQ(dialogs.beeps, 1);
  ASSERT_EQ(ErrorLog->lines().size(), before + 1);
  // Just the time and the text, without the code, step and detail lines of an error entry.
  EXPECT_EQ(ErrorLog->lines().back(), "2024/01/15 9:03:07 boom");
  EXPECT_TRUE(dialogs.prompts.empty());
  w.close();
}

// Age-based deletion at shutdown.
TEST(DeleteOldFiles, DeletesByNameDateAndLeavesTheRestAlone) {
  TempDir dir;
  const std::string app = dir.path();
  // The content does not matter here: names and kinds of entry decide what is deleted.
  auto touch = [&](const std::string& rel) { writeFile(app + "/" + rel, "x"); };
  touch("Log/Log20240108.txt");    // exactly 7 days before: stays
  touch("Log/Log20240107.txt");    // 8 days: deleted
  touch("Log/LogBackup.txt");      // no date: stays
  touch("Log/Log20240107.log");    // not *.txt: stays
  touch("Log/Other20200101.txt");  // other prefix: stays
  // The bet logs follow the same limit of 7 days: the 7th is 8 days old and goes, the 8th stays.
  touch("IpatLog/Ipat20240107.txt");
  touch("IpatLog/Ipat20240108.txt");
  touch("Sokuho/20231231/WE.dat");   // 15 days: deleted with its files
  touch("Sokuho/20240101/WE.dat");   // 14 days: stays
  touch("Sokuho/20991231/WE.dat");   // future: stays
  touch("Sokuho/2024-1-5/WE.dat");   // 8 characters, no date: stays
  touch("Sokuho/202301010/WE.dat");  // 9 characters: stays
  touch("keep/WE.dat");
  fs::create_directory_symlink(app + "/keep", app + "/Sokuho/20200101");  // old link: removed, target stays
  touch("Sokuho/20200102");                                               // old plain file: stays
  fs::create_symlink(app + "/keep/WE.dat", app + "/Sokuho/20200103");     // link to a file: stays
  touch("Log/Log20200101.txt");                                           // old, but the log in use: stays

  // Seen from 15 January, 7 days reach back to the 8th for logs and 14 days to the 1st for day
  // folders. The limit day itself stays and only older ones go. The last argument names the log in
  // use, which is spared whatever its date.
  DeleteOldFiles(app, Date{2024, 1, 15}, 7, 14, app + "/Log/Log20200101.txt");

  EXPECT_TRUE(fs::exists(app + "/Log/Log20240108.txt"));
  EXPECT_FALSE(fs::exists(app + "/Log/Log20240107.txt"));
  EXPECT_TRUE(fs::exists(app + "/Log/LogBackup.txt"));
  EXPECT_TRUE(fs::exists(app + "/Log/Log20240107.log"));
  EXPECT_TRUE(fs::exists(app + "/Log/Other20200101.txt"));
  EXPECT_FALSE(fs::exists(app + "/IpatLog/Ipat20240107.txt"));
  EXPECT_TRUE(fs::exists(app + "/IpatLog/Ipat20240108.txt"));
  EXPECT_FALSE(fs::exists(app + "/Sokuho/20231231"));
  EXPECT_TRUE(fs::exists(app + "/Sokuho/20240101/WE.dat"));
  EXPECT_TRUE(fs::exists(app + "/Sokuho/20991231/WE.dat"));
  EXPECT_TRUE(fs::exists(app + "/Sokuho/2024-1-5/WE.dat"));
  EXPECT_TRUE(fs::exists(app + "/Sokuho/202301010/WE.dat"));
  // is_symlink() looks at the link itself, whereas exists() would follow it to its target.
  EXPECT_FALSE(fs::is_symlink(app + "/Sokuho/20200101"));
  // Deleting the link must not reach through it into the folder it points to.
  EXPECT_TRUE(fs::exists(app + "/keep/WE.dat"));
  EXPECT_TRUE(fs::is_regular_file(app + "/Sokuho/20200102"));
  EXPECT_TRUE(fs::is_symlink(app + "/Sokuho/20200103"));
  EXPECT_TRUE(fs::exists(app + "/Log/Log20200101.txt"));
}

TEST(DeleteOldFiles, LeftoversOfACutOffFlushAreRestoredOrDeletedWithTheirDay) {
  TempDir dir;
  const std::string app = dir.path();
  auto touch = [&](const std::string& rel, const std::string& bytes) { writeFile(app + "/" + rel, bytes); };
  // 15 days old, cut off between the renames: deleted like its day folder.
  touch("Sokuho/.20231231.old/WE05.dat", "old");
  touch("Sokuho/.20231231.new/WE05.dat", "new");
  // 3 days old, likewise: its newest complete folder comes back.
  touch("Sokuho/.20240112.old/WE05.dat", "old");
  // Only the old folder has this file, so it shows whether the restored day also keeps what the
  // new folder lacks.
  touch("Sokuho/.20240112.old/keep/note.txt", "x");
  touch("Sokuho/.20240112.new/WE05.dat", "new");
  // Today's: left to its own flush.
  touch("Sokuho/.20240115.new/WE05.dat", "today");

  // The same day and limits as above: 31 December is 15 days back and past the 14, while 12
  // January is 3 days back and kept.
  DeleteOldFiles(app, Date{2024, 1, 15}, 7, 14, "");

  EXPECT_FALSE(fs::exists(app + "/Sokuho/.20231231.old"));
  EXPECT_FALSE(fs::exists(app + "/Sokuho/.20231231.new"));
  // The expired day must not come back under its plain name while its leftovers are cleared.
  EXPECT_FALSE(fs::exists(app + "/Sokuho/20231231"));
  // Where both leftovers hold the same file, the new one wins; the note below comes from the old
  // one.
  EXPECT_EQ(readFile(app + "/Sokuho/20240112/WE05.dat"), "new");
  EXPECT_EQ(readFile(app + "/Sokuho/20240112/keep/note.txt"), "x");
  EXPECT_FALSE(fs::exists(app + "/Sokuho/.20240112.old"));
  EXPECT_FALSE(fs::exists(app + "/Sokuho/.20240112.new"));
  // Still under its temporary name: it was neither restored nor deleted.
  EXPECT_EQ(readFile(app + "/Sokuho/.20240115.new/WE05.dat"), "today");
}

TEST_F(StartupFixture, StartRemovesTemporariesOfEndedProcesses) {
  links(true, true);
  // The number after ".tmp" is the process that wrote the file. This one has ended, so nobody will
  // finish or remove its files.
  const std::string ended = ".tmp" + std::to_string(endedProcessId());
  // The parent process is running during the test, so a file with its number counts as in use.
  const std::string running = ".tmp" + std::to_string(::getppid());
  // The three files to be removed lie in the database tree, the program folder and the
  // configuration folder, so the clean-up has to cover all of these places.
  writeFile(home.appFile("db/JRA/ODDS/2024/O10115.dat" + ended), std::string(4096, 'o'));
  writeFile(home.appFile("twrt.ini" + ended), "x");
  writeFile(home.config() + "/turfwright/key" + ended, "k");
  writeFile(home.appFile("Sokuho/20240115/WE05.dat" + running), "in use");
  // No number follows ".tmp", so no process can be checked and the file stays.
  writeFile(home.appFile("Sokuho/20240115/WE05.dat.tmpx"), "no pid");
  TfrmMain w;
  ASSERT_EQ(w.startup(), TfrmMain::Startup::Running);
  EXPECT_FALSE(fs::exists(home.appFile("db/JRA/ODDS/2024/O10115.dat" + ended)));
  EXPECT_FALSE(fs::exists(home.appFile("twrt.ini" + ended)));
  EXPECT_FALSE(fs::exists(home.config() + "/turfwright/key" + ended));
  EXPECT_TRUE(fs::exists(home.appFile("Sokuho/20240115/WE05.dat" + running)));
  EXPECT_TRUE(fs::exists(home.appFile("Sokuho/20240115/WE05.dat.tmpx")));
  w.close();
}

TEST_F(StartupFixture, ShutdownPastMidnightKeepsTheLogInUse) {
  links(true, true);
  IniFile seed(home.appFile("twrt.ini"));
  // Keeping logs for 0 days makes the log of the 15th too old as soon as the clock shows the 16th,
  // so only its being in use saves it.
  seed.writeInteger("System", "LogHozonKikan", 0);
  seed.flush();
  // A text from before this run shows that the start appends to the day's log and does not begin
  // it anew.
  writeFile(home.appFile("Log/Log20240115.txt"), cp932::fromUtf8("2024/01/15 8:00:00 earlier run\r\n"));
  {
    TfrmMain w;
    w.show();
    // Midnight passes between start and close, so the age of the files is counted from the 16th.
    clock.set(at(2024, 1, 16, 0, 30));
    w.close();
  }
  // Reads the file of the 15th: the end entry carries the new date but goes into the log the run
  // started with.
  std::string text = log();
  EXPECT_NE(text.find("earlier run"), std::string::npos);
  EXPECT_NE(text.find("アプリケーション起動"), std::string::npos);
  EXPECT_NE(text.find("2024/01/16 0:30:00 アプリケーション終了"), std::string::npos);
}

// Qt's own buttons speak the system's language, and Japanese when Qt has no translation for it.
TEST(QtTranslation, SystemLanguageElseJapanese) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  struct Case {
    QLocale locale;
    const char* yes;
  } cases[] = {{QLocale::c(), "はい(&Y)"},
               {QLocale(QLocale::Japanese, QLocale::Japan), "はい(&Y)"},
               {QLocale(QLocale::German, QLocale::Germany), "&Ja"},
               {QLocale(QLocale::Zulu, QLocale::SouthAfrica), "はい(&Y)"}};
  for (const auto& c : cases) {
    auto tr = LoadQtTranslation(c.locale, folder);
    ASSERT_NE(tr, nullptr) << c.locale.name().toStdString();
    EXPECT_EQ(tr->translate("QPlatformTheme", "&Yes").toStdString(), c.yes) << c.locale.name().toStdString();
    // The folder dialog's kind of every entry, which Qt's Japanese file lacks.
    const bool japanese = std::string(c.yes) == "はい(&Y)";
    // Compares two truth values, so it checks both ways: the word has to appear for Japanese and
    // must not appear for German.
    EXPECT_EQ(tr->translate("QAbstractFileIconProvider", "Folder", "All other platforms") == "フォルダ", japanese)
        << c.locale.name().toStdString();
  }
  TempDir empty;
  // With no translation files in the folder even the Japanese fallback cannot load, and the result
  // is null instead of an empty translator.
  EXPECT_EQ(LoadQtTranslation(QLocale::c(), QString::fromStdString(empty.path())), nullptr);
}
