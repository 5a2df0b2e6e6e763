/*
 * Drives the JRA import window through its real controls, found by object name, against a link
 * folder on disk instead of an installed link. The fixture installs the global Config, ErrorLog
 * and link factory, and each test then creates the window once its settings are in place. Clicks
 * go to the import, which reads the link folder and writes to a temporary database; the tests read
 * the outcome back from the widgets, the journal of link calls, the error log, the saved settings
 * and the tables. The last test leaves the fixture out and reaches the window from the main
 * window's menu.
 */
#include "datalink/FormJVLink.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <vector>
#include <memory>
#include <stdexcept>

#include "JVGen.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "app/FormMain.h"
#include "frame/UnitFormUtility.h"
#include "platform/DataLink.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/FakeWaiter.h"
#include "support/LayoutCheck.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;

namespace {

// A file link that lets the test look at the window while a real-time open is made.
struct ProbingLink : FileDataLink {
  // Points at the factory's function object and not at a copy, so a probe that a test sets after
  // the link was created is still seen.
  std::function<void()>* probe;
  ProbingLink(LinkKind kind, const std::string& folder, std::function<void()>* p) : FileDataLink(kind, folder), probe(p) {}
  int rtOpen(const std::string& spec, const std::string& key) override {
    // Runs before the real open, so the probe sees the window in the middle of a fetch. The check
    // is needed because calling an empty std::function throws.
    if (*probe) (*probe)();
    return FileDataLink::rtOpen(spec, key);
  }
};

// Links on the test's link folder, or none at all.
struct FolderLinks : DataLinkFactory {
  std::string folder;
  bool fail = false;
  std::function<void()> probe;
  std::unique_ptr<DataLink> create(LinkKind kind) override {
    // Stands for a machine without the link: creation fails with the exception and no object comes
    // back.
    if (fail) throw DataLinkUnavailable("not installed");
    return std::make_unique<ProbingLink>(kind, folder, &probe);
  }
};

// Members are built in the order written, and later ones use earlier ones: waiter takes the clock,
// data the home folder, folder the link directory. Keep that order when adding members. The form
// comes last and stays empty until a test calls make().
struct FormJVLinkTest : ::testing::Test {
  test::TempHome home;
  test::FakeClock clock{test::at(2024, 1, 10, 9, 0, 0)};
  test::ScriptedDialogs dialogs;
  test::FakeWaiter waiter{&clock};
  test::TempDataModule data{home.app()};
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  FolderLinks links;
  std::unique_ptr<TfrmJVLink> form;

  // The window reads these globals while it is being created, so they are set up here and the
  // window is left to make(). That gives a test room to change Config or the links first.
  FormJVLinkTest() {
    Config = new TConfig();
    Config->LoadFromFile();
    ErrorLog = new TErrorLog(false);
    links.folder = linkDir.path();
    folder.version("0410");
    setDataLinks(&links);
  }
  ~FormJVLinkTest() override {
    // The window goes first, while Config, ErrorLog and the links it works with still exist. The
    // factory is then unregistered before the links member is destroyed, so no dangling pointer
    // stays behind for the next test.
    form.reset();
    setDataLinks(nullptr);
    delete ErrorLog;
    ErrorLog = nullptr;
    delete Config;
    Config = nullptr;
  }
  void make() { form = std::make_unique<TfrmJVLink>(); }
  template <class T>
  T* child(const char* name) {
    T* w = form->findChild<T*>(name);
    // ASSERT_NE cannot be used in a function that returns a value. A missing child is therefore
    // recorded as a failure with its name, and null still goes back to the caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string memLog() { return child<QPlainTextEdit>("memLog")->toPlainText().toStdString(); }
  void click(const char* name) { test::clickButton(child<QAbstractButton>(name)); }
  int64_t races() {
    db::Query q(data.dm().conRace, "SELECT count(*) AS n FROM \"レース詳細\"");
    q.next();
    return q.integer("n");
  }
};

TEST_F(FormJVLinkTest, CreatedHiddenWithItsControls) {
  // Stored before make(), because the edits are filled at creation: 20240103123456 must show up as
  // 2024/01/03 and 12:34:56.
  Config->SetJVLatestTime("RACE", "20240103123456");
  make();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->windowTitle().toStdString(), "JRA-VAN Data Lab.データ インポート処理");
  EXPECT_EQ(frmJVLink, form.get());
  for (const char* name : {"rgrShoriKubun",
                           "txtShoriKubun",
                           "pagJVImport",
                           "tabLog",
                           "tabSettei",
                           "memLog",
                           "grpSabun",
                           "grpKobetsuSettei",
                           "chkKobetsuRACE",
                           "edtKobetsuDateRACE",
                           "edtKobetsuTimeRACE",
                           "grpSetup",
                           "chkSetupRACE",
                           "edtSetupFromYY",
                           "edtSetupFromMM",
                           "chkOptionSetup",
                           "barDL",
                           "barRead",
                           "txtTotalReadCount",
                           "txtReadingCount",
                           "btnExecDownload",
                           "btnStop",
                           "btnClose",
                           "staBar"})
    EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
  // The fixture's version text "0410" is shown with dots and without its leading zero.
  EXPECT_EQ(child<QLabel>("staBarPanel1")->text().toStdString(), "JV-Link : 4.1.0");
  // With the clock at January 2024 the proposed start is January 2022; a change of the fake clock
  // may change this value.
  EXPECT_EQ(child<QLineEdit>("edtSetupFromYY")->text().toStdString(), "2022");
  EXPECT_EQ(child<QLineEdit>("edtSetupFromMM")->text().toStdString(), "1");
  EXPECT_EQ(child<QLineEdit>("edtKobetsuDateRACE")->text().toStdString(), "2024/01/03");
  EXPECT_EQ(child<QLineEdit>("edtKobetsuTimeRACE")->text().toStdString(), "12:34:56");
  EXPECT_EQ(child<QTabWidget>("pagJVImport")->currentWidget()->objectName().toStdString(), "tabLog");
  EXPECT_TRUE(child<QRadioButton>("rgrShoriKubun0")->isChecked());
  EXPECT_EQ(child<QLabel>("txtShoriKubun")->text().toStdString(), "通常 （差分データ）");
  EXPECT_NE(folder.journal().find("init(SA302918/SD470359/TURFWRIGHT/Ver.2.0.0)"), std::string::npos);
  bool created = false;
  for (const auto& l : ErrorLog->lines())
    created |= l.find("[JRA-VAN Data Lab.データ インポート処理] 生成") != std::string::npos;
  EXPECT_TRUE(created);
}

TEST_F(FormJVLinkTest, ModesShowTheirGroup) {
  make();
  struct Case {
    const char* radio;
    bool sabun, kobetsu, setup, option;
    const char* text;
  };
  // Ticked up front, so that the check at the end shows it was cleared by the mode change and was
  // not merely off from the start.
  child<QCheckBox>("chkOptionSetup")->setChecked(true);
  for (Case c : {Case{"rgrShoriKubun1", false, true, false, true, "個別設定 （メンテナンス）"},
                 Case{"rgrShoriKubun2", false, false, true, false, "セットアップ （年次指定）"},
                 Case{"rgrShoriKubun0", true, false, false, false, "通常 （差分データ）"}}) {
    click(c.radio);
    // The window is not shown in this test, so isVisible() would be false for every group.
    // isHidden() reports the state set on the widget itself.
    EXPECT_EQ(!child<QGroupBox>("grpSabun")->isHidden(), c.sabun) << c.radio;
    EXPECT_EQ(!child<QGroupBox>("grpKobetsuSettei")->isHidden(), c.kobetsu) << c.radio;
    EXPECT_EQ(!child<QGroupBox>("grpSetup")->isHidden(), c.setup) << c.radio;
    EXPECT_EQ(!child<QCheckBox>("chkOptionSetup")->isHidden(), c.option) << c.radio;
    EXPECT_EQ(child<QLabel>("txtShoriKubun")->text().toStdString(), c.text);
  }
  // Leaving the single mode unticks the setup option.
  EXPECT_FALSE(child<QCheckBox>("chkOptionSetup")->isChecked());
}

// The setup mode's year and month edits are as wide as their values, however wide the window is.
TEST_F(FormJVLinkTest, SetupYearAndMonthAsWideAsTheirValues) {
  make();
  form->setFont(ProgramFont());
  click("rgrShoriKubun2");
  child<QTabWidget>("pagJVImport")->setCurrentWidget(child<QWidget>("tabSettei"));
  form->show();
  form->resize(900, form->height());
  // Lets the pending resize and layout events run; without it the widths measured below could be
  // those from before the resize.
  QApplication::processEvents();
  for (const char* name : {"edtSetupFromYY", "edtSetupFromMM"}) {
    auto* e = child<QLineEdit>(name);
    EXPECT_GE(test::ExcessWidth(*e), 0) << name;
    EXPECT_LE(test::ExcessWidth(*e), 2) << name;
  }
  const std::vector<std::string> faults = test::LayoutFaults(*child<QWidget>("grpSetup"));
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

TEST_F(FormJVLinkTest, WarningsFocusTheirInput) {
  make();
  form->show();
  click("rgrShoriKubun1");
  // Six digits give a year and a month but no day, so the import must be refused before the link
  // is opened.
  child<QLineEdit>("edtKobetsuDateRACE")->setText("202401");
  click("btnExecDownload");
  ASSERT_EQ(dialogs.texts(), std::vector<std::string>{"日付・時刻の指定が不正です"});
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
  EXPECT_EQ(form->focusWidget(), child<QLineEdit>("edtKobetsuDateRACE"));
  EXPECT_EQ(folder.journal().find("open("), std::string::npos);  // nothing was opened

  click("rgrShoriKubun2");
  // 1985 is the last year that is refused, one below the limit named in the warning.
  child<QLineEdit>("edtSetupFromYY")->setText("1985");
  click("btnExecDownload");
  EXPECT_EQ(dialogs.texts().back(), "開始年は1986年以降である必要があります");
  EXPECT_EQ(form->focusWidget(), child<QLineEdit>("edtSetupFromYY"));
}

TEST_F(FormJVLinkTest, SetupImportThroughTheWindow) {
  // The generator returns what it wrote, so the race count and the last timestamp below are
  // compared with its figures and not with fixed numbers.
  const auto stats = jvgen::writeLinkFolder(linkDir.path(), Date{2024, 1, 6}, 2, 5);
  make();
  int broadcasts = 0;
  form->SetBroadcastConfigChange([&] { ++broadcasts; });
  form->show();
  click("rgrShoriKubun2");
  child<QLineEdit>("edtSetupFromYY")->setText("2024");
  // The import runs to its end inside this click, which is why the log and the database can be
  // read straight after it.
  click("btnExecDownload");
  const std::string text = memLog();
  EXPECT_NE(text.find("中央競馬　蓄積系データのインポート開始"), std::string::npos);
  EXPECT_NE(text.find("全件DBに反映されました"), std::string::npos) << text;
  EXPECT_EQ(races(), stats.races);
  EXPECT_EQ(broadcasts, 1);
  // Idle again: buttons usable, panels and counts emptied, the new timestamp shown.
  EXPECT_TRUE(child<QPushButton>("btnExecDownload")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("btnClose")->isEnabled());
  EXPECT_TRUE(child<QLabel>("staBarPanel2")->text().isEmpty());
  EXPECT_TRUE(child<QLabel>("txtTotalReadCount")->text().isEmpty());
  EXPECT_EQ(child<QProgressBar>("barRead")->value(), 0);
  EXPECT_FALSE(form->Running());
  const std::string ts = stats.lastTimestamp;
  // Rebuilds the shown date from the first eight digits of the timestamp: 20240106 becomes
  // 2024/01/06.
  EXPECT_EQ(child<QLineEdit>("edtKobetsuDateRACE")->text().toStdString(),
            ts.substr(0, 4) + "/" + ts.substr(4, 2) + "/" + ts.substr(6, 2));
  // A fresh object loaded from the file shows that the timestamp was saved to disk and not just
  // kept in the global Config.
  TConfig saved;
  saved.LoadFromFile();
  std::string stored;
  saved.GetJVLatestTime("RACE", stored);
  EXPECT_EQ(stored, ts);
}

TEST_F(FormJVLinkTest, StopAndCloseButtons) {
  make();
  form->show();
  click("btnStop");
  // The button sets the flag even though no import is running.
  EXPECT_EQ(form->Import().CancelFlag, 9);
  click("btnClose");
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(frmJVLink, form.get());  // hidden, not freed
  std::string lines;
  for (const auto& l : ErrorLog->lines()) lines += l + "\n";
  EXPECT_NE(lines.find("「キャンセル」ボタン"), std::string::npos);
  EXPECT_NE(lines.find("「閉じる」ボタン"), std::string::npos);
}

TEST_F(FormJVLinkTest, ImportButtonIsOffWhileAFetchRuns) {
  make();
  form->show();
  std::vector<bool> enabled;
  // The probe is called from inside the fetch. It notes whether the button is enabled and then
  // calls the handler directly, because a disabled button would not pass a click on; the handler
  // has to refuse by itself.
  links.probe = [&] {
    enabled.push_back(child<QPushButton>("btnExecDownload")->isEnabled());
    form->btnExecDownloadClick();
  };
  EXPECT_EQ(form->RequestSokuhoInfo(Date{2024, 1, 6}), rc::Invalid);  // no data for the day
  // One entry for each real-time open: two were made, and the button was off during both.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false}));
  // The handler's call left no trace in the log, so no stored-data import was started inside the
  // fetch.
  EXPECT_EQ(memLog().find("蓄積系データのインポート開始"), std::string::npos);
  EXPECT_TRUE(child<QPushButton>("btnExecDownload")->isEnabled());
}

TEST_F(FormJVLinkTest, WithoutALinkTheImportIsOff) {
  links.fail = true;
  make();
  EXPECT_FALSE(child<QPushButton>("btnExecDownload")->isEnabled());
  // The window can still be created without a link; callers get a null module and an empty save
  // path and have to expect both.
  EXPECT_EQ(form->JVLinkModule(), nullptr);
  EXPECT_EQ(form->GetSavePath(), "");
}

// The data menu of the main window opens the window, and an import runs from there.
TEST_F(FormJVLinkTest, FirstShowCentresOnTheMainWindow) {
  QWidget main;
  main.setGeometry(200, 150, 900, 700);
  main.show();
  // The window now has two owners, the local parent and the fixture's pointer. The parent would
  // delete it when the test ends and the fixture would then delete it again, hence the reset at
  // the end.
  form = std::make_unique<TfrmJVLink>(&main);
  form->show();
  EXPECT_EQ(form->frameGeometry().topLeft(), centredOrigin(main.frameGeometry(), form->frameGeometry().size()));
  // Later shows keep the place the user gave it.
  form->move(10, 20);
  form->hide();
  form->show();
  EXPECT_EQ(form->pos(), QPoint(10, 20));
  form.reset();  // before its parent goes
}

TEST(FormJVLinkFromMain, DataMenuOpensTheWindow) {
  test::TempHome home;
  test::FakeClock clock{test::at(2024, 1, 10, 9, 0, 0)};
  test::ScriptedDialogs dialogs;
  test::FakeShell shell;
  test::FakeWaiter waiter{&clock};
  test::TempDir linkDir;
  jvgen::writeLinkFolder(linkDir.path(), Date{2024, 1, 6}, 1, 2);
  // No factory is installed here; the program's own one is led to the generated folder by this
  // variable, which therefore has to be set before the main window exists.
  setenv("TWRT_JVLINK_DIR", linkDir.path().c_str(), 1);
  {
    test::TempDataModule data(home.app());
    auto main = std::make_unique<TfrmMain>(nullptr, 0);
    main->show();
    QAction* item = main->Item("mnuJVImport");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_NE(frmJVLink, nullptr);
    EXPECT_TRUE(frmJVLink->isVisible());
    EXPECT_EQ(frmJVLink->parentWidget(), main.get());
    TfrmJVLink* shown = frmJVLink;
    // A second trigger must bring back the same object and not create another window.
    item->trigger();
    EXPECT_EQ(frmJVLink, shown);  // one window
    // Setting the mode and bringing the controls into line with it are two calls; the start year
    // is typed in after both.
    shown->SetShoriKubun(2);
    shown->UpdateShoriKubun();
    shown->findChild<QLineEdit*>("edtSetupFromYY")->setText("2024");
    QTest::mouseClick(shown->findChild<QPushButton*>("btnExecDownload"), Qt::LeftButton);
    EXPECT_NE(shown->findChild<QPlainTextEdit*>("memLog")->toPlainText().toStdString().find("全件DBに反映されました"),
              std::string::npos);
    // Closing the main window also frees the import window, so the pointer kept in shown must not
    // be used after this.
    main->close();
    EXPECT_EQ(frmJVLink, nullptr);  // freed at shutdown
  }
  unsetenv("TWRT_JVLINK_DIR");
}

}  // namespace
