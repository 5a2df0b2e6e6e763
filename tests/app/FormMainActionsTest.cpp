#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "app/FormMain.h"
#include "engine/ClassSimulationJoken.h"
#include "frame/FormProgress.h"
#include "frame/UnitChildWindow.h"
#include "frame/UnitGeneral.h"
#include "simulation/FormBakenSimulation.h"
#include "platform/Cp932.h"
#include "platform/Db.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/FakeWaiter.h"
#include "support/QtUnwindLeaks.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

// A working window that counts the settings broadcasts it receives.
class CountingWindow : public QWidget, public TConfigChangeAware {
 public:
  void ConfigChanged() override { ++changes; }
  int changes = 0;
};

// home is declared first, so it is constructed before the other members and destroyed after them.
// The data module and the main window are held by pointer because SetUp and TearDown must control
// when they start and end.
struct MainWindowFixture : ::testing::Test {
  TempHome home;
  // This fixed time shows up in expected results: log lines start with "2024/03/02 10:00:00" and
  // the day's log file is Log20240302.txt.
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  std::unique_ptr<TempDataModule> data;
  std::unique_ptr<TfrmMain> main;

  void SetUp() override {
    // Only the link folders themselves are made. No save folder exists below jv, and the cache
    // deletion test for a missing folder depends on that.
    fs::create_directories(home.root() + "/jv");
    fs::create_directories(home.root() + "/nv");
    // The final 1 overwrites a value already in the environment, so a developer's own setting
    // cannot leak into the run. Both variables are set before the main window is built.
    setenv("TWRT_JVLINK_DIR", (home.root() + "/jv").c_str(), 1);
    setenv("TWRT_NVLINK_DIR", (home.root() + "/nv").c_str(), 1);
    // The data module must exist before the main window is built, and TearDown releases the two in
    // the opposite order.
    data = std::make_unique<TempDataModule>(home.app());
    main = std::make_unique<TfrmMain>(nullptr, 0);
    for (const char* name : {"frmBakenSimulation", "frmAutoHandle", "frmShushiKanri"})
      main->SetChildFactory(name, [this](TfrmMain&) {
        auto* w = new CountingWindow();
        ++created;
        return w;
      });
    main->show();
  }
  void TearDown() override {
    // A test may already have destroyed the main window, hence the check. Closing comes before the
    // reset so that the close handling runs while the data module is still alive.
    if (main) main->close();
    main.reset();
    data.reset();
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
  }
  void trigger(const char* action) {
    QAction* a = main->Act(action);
    // A failed ASSERT leaves only this helper, not the calling test. It prevents the null
    // dereference below, but the test carries on with its next statement.
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // Matches any part of any line, so callers can leave out the time stamp. Lines written earlier
  // in the same test match too.
  bool logged(const std::string& text) const {
    for (const auto& l : ErrorLog->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int children() const { return static_cast<int>(main->mdiArea()->subWindowList().size()); }
  int created = 0;
};

}  // namespace

TEST_F(MainWindowFixture, SimulationAndAutomaticModeExcludeEachOther) {
  trigger("actAutoHandleShow");
  ASSERT_EQ(children(), 1);
  EXPECT_TRUE(IsFormOpen("frmAutoHandle"));
  EXPECT_EQ(main->mdiArea()->subWindowList()[0]->pos(), QPoint(0, 0));
  trigger("actBakenSimulationShow");
  // The start line is logged even though the window is then refused, so it proves that the action
  // ran, not that a window opened.
  EXPECT_TRUE(logged("[メインフォーム] 「馬券購入シミュレーション」起動"));
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"馬券シミュレーション画面を起動するには自動運転画面を閉じてください。"});
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(children(), 1);

  main->mdiArea()->closeAllSubWindows();
  // Lets work queued by the close run before the next action checks whether the automatic-mode
  // window is still open.
  QApplication::processEvents();
  trigger("actBakenSimulationShow");
  ASSERT_EQ(children(), 1);
  trigger("actAutoHandleShow");
  EXPECT_TRUE(logged("[メインフォーム] 「自動運転」起動"));
  EXPECT_EQ(dialogs.texts().back(), "自動運転画面を起動するには馬券シミュレーション画面を閉じてください。");
  EXPECT_EQ(children(), 1);
  EXPECT_FALSE(IsFormOpen("frmAutoHandle"));
}

TEST_F(MainWindowFixture, StartActionOnAnOpenWindowBringsItForward) {
  trigger("actShushiKanriShow");
  trigger("actBakenSimulationShow");
  ASSERT_EQ(children(), 2);
  trigger("actShushiKanriShow");
  EXPECT_EQ(children(), 2);
  // Counts factory calls: two windows were built, and the third trigger must reuse the first. A
  // window built and then thrown away would raise this to 3 even if the child count stayed at 2.
  EXPECT_EQ(created, 2);
  EXPECT_EQ(ChildForm(main->mdiArea()->activeSubWindow())->objectName(), "frmShushiKanri");
}

TEST_F(MainWindowFixture, BroadcastReachesTheWorkingWindows) {
  trigger("actAutoHandleShow");
  trigger("actShushiKanriShow");
  // Changed before the broadcast, since the main window itself also follows it: with the tool bar
  // visible, the start menu must disappear from the menu bar.
  Config->MainToolBarVisible = true;
  trigger("actBroadcastConfigChange");
  auto* autoWin = dynamic_cast<CountingWindow*>(main->findChild<QWidget*>("frmAutoHandle"));
  auto* history = dynamic_cast<CountingWindow*>(main->findChild<QWidget*>("frmShushiKanri"));
  ASSERT_TRUE(autoWin && history);
  EXPECT_EQ(autoWin->changes, 1);
  EXPECT_EQ(history->changes, 0);  // only the simulation and automatic-mode windows follow settings
  // The visibility of the menu's action is what shows or hides its entry in the bar. The menu's
  // own isVisible would be false merely because it is not popped up.
  EXPECT_FALSE(main->findChild<QMenu*>("mnuMainStart")->menuAction()->isVisible());
}

TEST_F(MainWindowFixture, MenusHoldTheActionsInOrder) {
  QStringList top;
  for (QAction* a : main->menuBar()->actions()) top << a->text();
  EXPECT_EQ(top,
            (QStringList{"ファイル(&F)", "スタート(&S)", "データ(&D)", "ツール(&T)", "ウィンドウ(&W)", "ヘルプ(&H)"}));
  QStringList tools;
  // Separators become "-", so their positions are compared along with the order of the items.
  for (QAction* a : main->findChild<QMenu*>("mnuTool")->actions()) tools << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(tools, (QStringList{"JV-Linkのプロパティ(&V)", "UmaConnのプロパティ(&X)", "-", "JV-Linkキャッシュ削除(&Y)",
                                "UmaConnキャッシュ削除(&Z)", "-", "INET-ID 入力画面を開く(&N)", "楽天入金(&A)",
                                "IPAT認証コード設定(&I)", "楽天アカウント変更(&R)", "-", "オプション(&O)..."}));
  auto* button = main->findChild<QToolButton*>("btnAutoHandle");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->width(), 144);
  // Being the same action object, not just one with equal text, means the button follows the
  // action's enabled state and triggers the same handler.
  EXPECT_EQ(button->defaultAction(), main->Act("actAutoHandleShow"));
}

TEST_F(MainWindowFixture, WebActionsOpenOnlyTheirHttpsAddresses) {
  trigger("actWebHelp");
  trigger("actWebOpenInetIDNyuryoku");
  trigger("actWebOpenChihouKeibaData");
  ASSERT_EQ(shell.openedUrls.size(), 3u);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  for (const auto& url : shell.openedUrls) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
}

TEST_F(MainWindowFixture, TileHorizontallyStacksTheWindows) {
  trigger("actShushiKanriShow");
  trigger("actBakenSimulationShow");
  main->resize(800, 600);
  main->TileChildren(true);
  // The list is in creation order by default, so index 0 is the window opened first. The pointers
  // stay valid for both layouts; only the geometry is read again.
  auto subs = main->mdiArea()->subWindowList();
  ASSERT_EQ(subs.size(), 2);
  const int width = main->mdiArea()->viewport()->width();
  EXPECT_EQ(subs[0]->geometry().width(), width);
  EXPECT_EQ(subs[1]->geometry().width(), width);
  EXPECT_EQ(subs[0]->geometry().top(), 0);
  // QRect::bottom() is top + height - 1. A window at top 0 with height 300 has bottom 299, so its
  // neighbour starts at 300 with no gap or overlap. The same holds for right() below.
  EXPECT_EQ(subs[1]->geometry().top(), subs[0]->geometry().bottom() + 1);
  main->TileChildren(false);
  EXPECT_EQ(subs[0]->geometry().left(), 0);
  EXPECT_EQ(subs[1]->geometry().left(), subs[0]->geometry().right() + 1);
}

TEST_F(MainWindowFixture, TerminateRunsTheWholeShutdown) {
  trigger("actTerminate");
  // The settings object is already gone while the main window still exists, so nothing after this
  // point may read Config.
  EXPECT_EQ(Config, nullptr);
  main.reset();
  // The log file is encoded in CP932, so the expected text is converted from UTF-8 before the raw
  // bytes are searched.
  std::string log = readFile(home.appFile("Log/Log20240302.txt"));
  EXPECT_NE(log.find(cp932::fromUtf8("アプリケーション終了")), std::string::npos);
  EXPECT_TRUE(fs::exists(home.appFile("twrt.ini")));
}

TEST_F(MainWindowFixture, AboutBoxIsModalAndLogged) {
  // Queued before the trigger because the modal box blocks inside it. The timer then fires in the
  // box's own event loop and closes it; queued afterwards, it would never get to run.
  QTimer::singleShot(0, [] {
    if (auto* box = QApplication::activeModalWidget()) box->close();
  });
  trigger("actAboutShow");
  EXPECT_TRUE(logged("[メインフォーム] 「バージョン情報」起動"));
  EXPECT_TRUE(logged("[バージョン情報] 生成"));
}

TEST_F(MainWindowFixture, ExceptionInAHandlerGivesOneLogLineAndABeep) {
  // Only the application object stands between this button's handler and Qt's event code.
  twrt::test::QtUnwindLeaks qt;  // what Qt strands of the button and its click
  // Declared after the leak scope, so the button is destroyed before that scope ends.
  QPushButton button("x");
  QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("handler failed"); });
  button.show();
  // Start-up has already written log lines, so the test compares against this count instead of
  // expecting an absolute number.
  const size_t before = ErrorLog->lines().size();
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(ErrorLog->lines().size(), before + 1);
  EXPECT_EQ(ErrorLog->lines().back(), "2024/03/02 10:00:00 内部エラーが発生しました（handler failed）");
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(MainWindowFixture, AnActionCatchesItsExceptionAtItsOwnEdge) {
  main->SetChildFactory("frmShushiKanri", [](TfrmMain&) -> QWidget* { throw std::runtime_error("window failed"); });
  const size_t before = ErrorLog->lines().size();
  // Triggered directly, outside any event: nothing but the handler itself can catch.
  EXPECT_NO_THROW(main->Act("actShushiKanriShow")->trigger());
  // At least one line, not exactly one: the action may log its own start before the factory
  // throws. The error must still come last.
  ASSERT_GE(ErrorLog->lines().size(), before + 1);
  EXPECT_EQ(ErrorLog->lines().back(), "2024/03/02 10:00:00 内部エラーが発生しました（window failed）");
  EXPECT_EQ(dialogs.beeps, 1);
}

TEST_F(MainWindowFixture, CompactionFailureLeavesTheOthersAndReopensEverything) {
  FakeWaiter waiter;
  // The second file (code.db) fails just before its rename.
  int renames = 0;
  // The counter rises only on the "renaming" step, because && skips the increment for other steps.
  // The first rename passes, the second throws. The hook holds a reference to the local counter,
  // so it must be cleared before the test returns.
  db::setCompactHookForTest([&](std::string_view step) {
    if (step == "renaming" && ++renames == 2) throw std::runtime_error("disk full");
  });
  const auto raceseTime = fs::last_write_time(home.appFile("db/racese.db"));
  const auto raceTime = fs::last_write_time(home.appFile("db/race.db"));
  dialogs.answer(MsgResult::Yes);
  trigger("actCompactDB");
  db::setCompactHookForTest(nullptr);
  EXPECT_TRUE(logged("[メインフォーム] 「DB最適化」起動"));
  // The first prompt is the confirmation answered with Yes, the second the failure message naming
  // code.db.
  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_EQ(dialogs.prompts[1].text,
            "データベースの最適化に失敗しました\r\n\r\nデータベース : " + home.appFile("db/code.db"));
  // Exactly two attempts: compaction stops at the failing file and does not go on to the third.
  EXPECT_EQ(renames, 2);
  EXPECT_NE(fs::last_write_time(home.appFile("db/race.db")), raceTime);      // compacted
  EXPECT_EQ(fs::last_write_time(home.appFile("db/racese.db")), raceseTime);  // never reached
  // All five connections must be open again, including the one whose file failed and the two that
  // were not being compacted.
  for (auto* con :
       {&dmdHL->conRace, &dmdHL->conRacese, &dmdHL->conCode, &dmdHL->conSokuhoRace, &dmdHL->conSokuhoRacese})
    EXPECT_TRUE(con->connected()) << con->name();
}

TEST_F(MainWindowFixture, CompactionOfAllThreeReportsDone) {
  FakeWaiter waiter;
  dialogs.answer(MsgResult::Yes);
  trigger("actCompactDB");
  EXPECT_EQ(dialogs.texts().back(), "データベースの最適化を完了しました");
  EXPECT_EQ(dialogs.prompts.back().type, MsgType::Information);
  EXPECT_TRUE(dmdHL->conCode.connected());
  EXPECT_FALSE(frmProgress->isVisible());
}

TEST_F(MainWindowFixture, CompactionAnsweredNoDoesNothing) {
  dialogs.answer(MsgResult::No);
  trigger("actCompactDB");
  // Only the question itself was shown; neither a result nor an error follows a No.
  EXPECT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_TRUE(dmdHL->conRace.connected());
}

// Cache deletion of the JRA link: the fixture's link folder is <root>/jv, its save folder jv/save.
TEST_F(MainWindowFixture, CacheDeletionWithoutSaveFolderWarnsAndDeletesNothing) {
  trigger("actJVDeleteCache");
  // The whole list is compared, so this also shows that no confirmation is asked when there is
  // nothing to delete.
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"JV-Linkキャッシュファイル保存場所が見つかりません"});
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
}

TEST_F(MainWindowFixture, CacheDeletionEmptiesDataAndCacheAndNeverFollowsALink) {
  const std::string save = home.root() + "/jv/save";
  writeFile(save + "/data/a.dat", "a");
  writeFile(save + "/data/.hidden", "h");
  writeFile(save + "/data/sub/b.dat", "b");
  writeFile(save + "/cache/c.dat", "c");
  writeFile(save + "/keep.txt", "k");
  writeFile(home.root() + "/outside/precious.dat", "p");
  // A link inside the data folder to a folder outside it. The link itself must go, or data would
  // not be empty, while the file behind it must survive.
  fs::create_directory_symlink(home.root() + "/outside", save + "/data/link");
  dialogs.answer(MsgResult::Yes);
  trigger("actJVDeleteCache");
  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_EQ(dialogs.prompts[0].text,
            "JV-Linkのキャッシュファイルを全て削除します。\r\nよろしいですか？\r\n\r\n" + fs::canonical(save).string());
  EXPECT_EQ(dialogs.prompts[1].text, "JV-Linkキャッシュファイルの削除完了");
  // is_empty throws when the path is missing, so these two checks also require that the folders
  // themselves are kept. Hidden files count as content.
  EXPECT_TRUE(fs::is_empty(save + "/data"));
  EXPECT_TRUE(fs::is_empty(save + "/cache"));
  EXPECT_TRUE(fs::exists(save + "/keep.txt"));
  EXPECT_TRUE(fs::exists(home.root() + "/outside/precious.dat"));
  EXPECT_TRUE(fs::exists(home.data() + "/Trash/files/sub/b.dat"));  // sub-folders go to the trash
}

TEST_F(MainWindowFixture, CacheDeletionRefusesALinkedOrHomeSaveFolder) {
  writeFile(home.root() + "/real/data/a.dat", "a");
  // Here the save folder itself is the link. It is treated as not found, even though its target
  // holds a proper data folder.
  fs::create_directory_symlink(home.root() + "/real", home.root() + "/jv/save");
  trigger("actJVDeleteCache");
  EXPECT_EQ(dialogs.texts().back(), "JV-Linkキャッシュファイル保存場所が見つかりません");
  EXPECT_TRUE(fs::exists(home.root() + "/real/data/a.dat"));

  // An empty result means refused: the root, a relative path and the home folder itself. An
  // ordinary folder below home comes back as its canonical path.
  EXPECT_EQ(ResolveCacheFolder("/"), "");
  EXPECT_EQ(ResolveCacheFolder("relative/save"), "");
  EXPECT_EQ(ResolveCacheFolder(std::getenv("HOME")), "");
  EXPECT_EQ(ResolveCacheFolder(home.root() + "/real"), fs::canonical(home.root() + "/real").string());
}

TEST_F(MainWindowFixture, CacheDeletionAnsweredNoKeepsEverything) {
  writeFile(home.root() + "/jv/save/data/a.dat", "a");
  dialogs.answer(MsgResult::No);
  trigger("actJVDeleteCache");
  EXPECT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_TRUE(fs::exists(home.root() + "/jv/save/data/a.dat"));
}

namespace {

// The main window with the real simulation window; the other working windows stay stand-ins.
struct SimulationActionTest : MainWindowFixture {
  void SetUp() override {
    MainWindowFixture::SetUp();
    main->SetChildFactory("frmBakenSimulation", [](TfrmMain&) { return NewBakenSimulationWindow(); });
  }
  QList<QMdiSubWindow*> subs() const { return main->mdiArea()->subWindowList(); }
  // Searches anew on each call, so it returns null once the window is gone, while a pointer kept
  // by a test would dangle.
  TfrmBakenSimulation* simulation() const { return main->findChild<TfrmBakenSimulation*>("frmBakenSimulation"); }
};

}  // namespace

TEST_F(SimulationActionTest, OpensTheSimulationWindowOnce) {
  EXPECT_TRUE(main->Act("actBakenSimulationShow")->isEnabled());
  trigger("actBakenSimulationShow");
  ASSERT_EQ(subs().size(), 1);
  TfrmBakenSimulation* w = simulation();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsFormOpen("frmBakenSimulation"));
  EXPECT_EQ(subs()[0]->windowTitle(), "馬券シミュレーション");
  EXPECT_EQ(subs()[0]->pos(), QPoint(0, 0));
  // Opened with its run installed.
  auto* simulate = w->findChild<QPushButton*>("btnSimulate");
  ASSERT_NE(simulate, nullptr);
  EXPECT_TRUE(simulate->isEnabled());

  trigger("actBakenSimulationShow");
  EXPECT_EQ(subs().size(), 1);
  // Comparing with the first pointer shows that the same window stayed, not that a new one took
  // its place.
  EXPECT_EQ(simulation(), w);
  EXPECT_EQ(ChildForm(main->mdiArea()->activeSubWindow()), w);

  // The automatic mode is refused while it is open.
  trigger("actAutoHandleShow");
  EXPECT_EQ(dialogs.texts().back(), "自動運転画面を起動するには馬券シミュレーション画面を閉じてください。");
  EXPECT_EQ(subs().size(), 1);
}

TEST_F(SimulationActionTest, RefusedWhileTheAutomaticModeIsOpen) {
  trigger("actAutoHandleShow");
  ASSERT_TRUE(IsFormOpen("frmAutoHandle"));
  trigger("actBakenSimulationShow");
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{"馬券シミュレーション画面を起動するには自動運転画面を閉じてください。"});
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(simulation(), nullptr);
  bool logged = false;
  for (const auto& l : ErrorLog->lines())
    logged |= l.find("[メインフォーム] 「馬券購入シミュレーション」起動") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(SimulationActionTest, SettingsBroadcastRefreshesTheIndicator) {
  trigger("actBakenSimulationShow");
  ASSERT_NE(simulation(), nullptr);
  auto* label = simulation()->findChild<QLabel*>("lblIndicatorOptionValue1");
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->isVisible());
  Config->TanshoRitsuChoseiOption = 1;
  // 5000 must appear as ×0.5 in the label, so the setting counts in ten-thousandths: 5000 / 10000
  // = 0.5.
  Config->TanshoRitsuGensanKeisu = 5000;
  trigger("actBroadcastConfigChange");
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "平均的中率×0.5減算中");
}

TEST_F(SimulationActionTest, ClosingStoresTheConditionsAndFreesTheSharedObjects) {
  trigger("actBakenSimulationShow");
  TfrmBakenSimulation* w = simulation();
  ASSERT_NE(w, nullptr);
  // Starts from the entry on screen and changes one field, so the remaining conditions keep the
  // values the window gave them.
  TSimulationEntry e = w->ReadEntry();
  e.YY1 = "2015";
  w->ShowEntry(e);
  subs()[0]->close();
  // After this, w may no longer be used; the check below looks the window up again.
  QApplication::processEvents();
  EXPECT_EQ(simulation(), nullptr);
  EXPECT_EQ(Config->SimulationJokenYY1, "2015");
  EXPECT_EQ(SimulationJoken, nullptr);
  // A second settings object read from disk shows that the condition was saved to the file and not
  // just changed in the shared Config.
  TConfig stored;
  stored.LoadFromFile();
  EXPECT_EQ(stored.SimulationJokenYY1, "2015");
}

TEST_F(MainWindowFixture, OptionsClosedWithOkBroadcastEvenWithoutChanges) {
  trigger("actAutoHandleShow");
  auto* autoWin = dynamic_cast<CountingWindow*>(main->findChild<QWidget*>("frmAutoHandle"));
  ASSERT_NE(autoWin, nullptr);
  const std::string ini = home.appFile("twrt.ini");
  // The settings file may not exist yet. Closing with OK must neither create it nor alter its
  // content, although the broadcast still goes out.
  const bool existed = fs::exists(ini);
  const std::string before = existed ? readFile(ini) : std::string();
  QString shown;
  QTimer::singleShot(0, [&shown] {
    QWidget* box = QApplication::activeModalWidget();
    // Without a modal window the name stays empty, and the comparison after the trigger reports
    // it.
    if (!box) return;
    shown = box->objectName();
    if (auto* ok = box->findChild<QPushButton*>("btnOK")) QTest::mouseClick(ok, Qt::LeftButton);
  });
  trigger("actOptionSettingShow");
  EXPECT_EQ(shown, "frmOptionSetting");
  EXPECT_TRUE(logged("[メインフォーム] 「オプション設定」起動"));
  EXPECT_EQ(autoWin->changes, 1);
  EXPECT_EQ(fs::exists(ini), existed);
  if (existed) {
    EXPECT_EQ(readFile(ini), before);
  }
}

TEST_F(MainWindowFixture, OptionsClosedWithCancelDoNotBroadcast) {
  trigger("actAutoHandleShow");
  auto* autoWin = dynamic_cast<CountingWindow*>(main->findChild<QWidget*>("frmAutoHandle"));
  ASSERT_NE(autoWin, nullptr);
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget())
      if (auto* cancel = box->findChild<QPushButton*>("btnCancel")) QTest::mouseClick(cancel, Qt::LeftButton);
  });
  trigger("actOptionSettingShow");
  EXPECT_EQ(autoWin->changes, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowFixture, RecordDeletionAndPredictedOddsOpenModallyFromNoMenu) {
  struct Case {
    const char* action;
    const char* window;
    const char* line;
  } cases[] = {
      {"actDeleteRecord", "frmDelete", "[メインフォーム] 「レコード削除」起動"},
      {"actFormYosoOdds", "frmYosoOdds", "[メインフォーム] 「中央競馬予想オッズインポート」起動"},
  };
  for (const Case& c : cases) {
    QString shown;
    // The reference to the local name is good because the trigger returns only after the modal
    // window, and with it this callback, has finished.
    QTimer::singleShot(0, [&shown] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        shown = box->objectName();
        box->close();
      }
    });
    trigger(c.action);
    EXPECT_EQ(shown, c.window);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(main->findChild<QWidget*>(c.window), nullptr) << c.window;  // freed after use
    EXPECT_TRUE(logged(c.line)) << c.line;
    EXPECT_TRUE(main->Act(c.action)->shortcut().isEmpty());
    // Actions without this property yield an empty string, which cannot equal the action name, so
    // just an entry that refers to the action fails. Together with the shortcut and tool button
    // checks, this shows the window offers no such route to it.
    for (QAction* item : main->findChildren<QAction*>())
      EXPECT_NE(item->property("action").toString(), c.action) << item->objectName().toStdString();
    for (QToolButton* b : main->findChildren<QToolButton*>()) EXPECT_NE(b->defaultAction(), main->Act(c.action));
  }
}
