/*
 * Drives the 自動運転 window through its real controls and checks the grid, the files it writes, its
 * prompts and the global pointers it publishes. The fixture sets ErrorLog and Config before a
 * window is opened, and closes the window before it takes them away. A test writes the condition
 * file or fills the editor, opens the window, presses buttons by object name and reads the result.
 * A condition travels as one comma text: from the editor into AutoHandleJoken, then to the list
 * and the hidden grid column 27, and at closing to the file. Rows count from 1 in the window and
 * from 0 in Qt.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/FormAutoHandle.h"
#include "autovote/FormFukusuJoSentaku.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassSimulationJoken.h"
#include "forms/FormBakenSimulationSetting.h"
#include "forms/FrameChushutsuJoken.h"
#include "frame/AutoLogSink.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/RightEdit.h"
#include "platform/Cp932.h"
#include "AutoHandleWindowHost.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/LayoutCheck.h"
#include "support/RaceRows.h"
#include "support/ScriptedDialogs.h"
#include "support/TabOrder.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;
using List = TAutoHandleJokenList;

namespace {

constexpr const char* kNoRaceDay = "自動運転\r\n本日以降のレースデータが取得されていません";

// A condition of 単勝 on every JRA course, account 1; `shubetsu` 0 leaves the race type open.
std::string joken(uint8_t shubetsu = 0, const std::string& kyori = "") {
  // The result has the form of one line of the condition file. It therefore serves as file
  // content, as the expected text of column 27 and, through SetCommaText, as an object to compare
  // with.
  TAutoHandleJoken j;
  j.Enabled = true;
  j.JoList = "0";
  j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
  j.ShubetsuCode = shubetsu;
  // The name is stored beside the code, and the grid shows it in column 8. Every code other than 0
  // gets the same name here, so joken(5, "1200") carries it too.
  j.ShubetsuName = shubetsu ? "サラ系３歳" : "";
  j.Kyori1 = kyori;
  j.KakeshikiCode = Kakeshiki::Tansho;
  j.Kitaichi1 = "100";
  j.HaibunKingaku = "100";
  j.TanshoRitsuKeisanCode = 1;
  j.PatNo = 1;
  return j.GetCommaText();
}

// Members are initialised in the order of their declaration. home must come before data and
// listFile, because both are built from its paths.
struct AutoHandleWindowTest : ::testing::Test, AutoHandleWindowHost {
  TempHome home;
  // 6 January 2024 is a Saturday. The race days offered as today and tomorrow, and the folder
  // Auto/2024/01/06, follow from this time.
  FakeClock clock{at(2024, 1, 6, 8, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  std::string listFile = home.appFile("AutoHandleJoken.dat");

  void SetUp() override {
    ErrorLog = &log;
    Config = new TConfig();
    // Slots 1 and 3 get a name and slot 2 gets none, so the position in the account list differs
    // from the slot number. 三番 is entry 1 of the list but slot 3.
    Config->IpatCode[0].Name = "一番";
    Config->IpatCode[0].InetID = "AAAAAAAA";
    Config->IpatCode[2].Name = "三番";
    Config->IpatCode[2].InetID = "CCCCCCCC";
    Config->SelIpatNo = 1;
    for (const char* folder : {"AutoHandle", "SimulationJoken"}) fs::create_directories(home.appFile(folder));
  }
  void TearDown() override {
    // The window goes first, because closing writes its sizes to Config. log and data are members
    // and still exist at this point.
    CloseWindow();
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }
  void race(Date d, const std::string& jo = "06", int no = 11) {
    RaceRow r;
    r.date = d;
    r.jo = jo;
    r.raceNo = no;
    insertRace(data.dm(), r);
  }
  // Closes the window as the user would: false when it refused.
  bool CloseByUser() {
    // close() returns false when the window refuses the close event; sub and win then stay usable
    // for further checks. After an accepted close the frame is deleted together with the window
    // inside it, so both pointers are cleared.
    const bool closed = sub->close();
    if (closed) {
      delete sub;
      sub = nullptr;
      win = nullptr;
    }
    return closed;
  }
  template <class T>
  T* get(const char* name) {
    T* w = win->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* name) { clickButton(get<QAbstractButton>(name)); }
  QTableWidget* grid() { return get<QTableWidget>("grdList"); }
  // Only the row is shifted: cell(1, 27) reads item(0, 27). Columns keep Qt's count from 0.
  std::string cell(int row, int col) { return grid()->item(row - 1, col)->text().toStdString(); }
  // The reference points into the open window. Copy what has to outlive a close.
  const List& list() { return win->Run()->JokenList; }
  // Inputs that pass every check: 中央 with account 1, 単勝, 100 yen, the 単勝 share rates.
  void Passing() {
    // Clearing comes first so that nothing an earlier step left in the editor can cause or hide a
    // refusal.
    win->ClearJokenInput();
    get<QComboBox>("cboPatNo")->setCurrentIndex(0);
    get<QLineEdit>("edtHaibunKingaku")->setText("100");
    get<TfraChushutsuJoken>("fraAutoJoken")->edtKitaichi1->setText("100");
  }
  void select(int row) {
    // Column 2 is used because column 1 holds the check box. The events are processed so that
    // queued work is done before the test reads the editor.
    grid()->setCurrentCell(row - 1, 2);
    QApplication::processEvents();
  }
  std::vector<std::string> texts() const { return dialogs.texts(); }
  bool warned(const std::string& text) const {
    // The copy keeps begin and end on the same vector.
    const auto t = dialogs.texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation, closing, the condition-list file

TEST_F(AutoHandleWindowTest, OpensWithItsControlsAndSharedObjects) {
  // A race of today makes the day list non-empty, which is what enables btnStart.
  race(Date{2024, 1, 6});
  Open();
  EXPECT_EQ(win->objectName(), "frmAutoHandle");
  EXPECT_EQ(win->windowTitle(), "自動運転");
  ASSERT_NE(win->Run(), nullptr);
  // The addresses are compared, not the values: the global pointers must lead to the very objects
  // the window's run works with. They are null again after the window has closed.
  EXPECT_EQ(AutoHandleConfig, &win->Run()->AutoConfig);
  EXPECT_EQ(AutoHandleJoken, &win->Run()->Joken);
  EXPECT_EQ(AutoLogSink, &win->Run()->AutoLog);
  EXPECT_EQ(AutoHandleAccountView, win);
  EXPECT_EQ(frmBakenSimulationSetting, win->SettingDialog());
  EXPECT_TRUE(fs::is_directory(home.appFile("Auto/2024/01/06")));

  QTableWidget* g = grid();
  EXPECT_EQ(g->columnCount(), 28);
  EXPECT_EQ(g->rowCount(), 0);
  EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "対象");
  EXPECT_EQ(g->horizontalHeaderItem(26)->text(), "馬券構成区分");
  // Column 27 carries the comma text of the row, which the other columns only show in parts.
  EXPECT_TRUE(g->isColumnHidden(27));
  EXPECT_EQ(g->columnWidth(0), 12);
  EXPECT_EQ(g->columnWidth(8), 120);
  EXPECT_EQ(get<QLineEdit>("txtTaishoJokenCount")->text(), "0");
  EXPECT_FALSE(get<QCheckBox>("chkOutputTekichu")->isVisible());
  EXPECT_FALSE(get<QLabel>("lblIndicator")->isVisible());
  EXPECT_EQ(get<QComboBox>("cboTohyoArea")->currentText(), "中央");
  // The account list of 中央: the named slots, none chosen.
  auto* pat = get<QComboBox>("cboPatNo");
  ASSERT_EQ(pat->count(), 2);
  EXPECT_EQ(pat->itemText(1), "三番");
  EXPECT_EQ(pat->currentIndex(), -1);
  EXPECT_TRUE(get<QPushButton>("btnStart")->isEnabled());
  EXPECT_EQ(get<QComboBox>("cboKaisaibi")->currentText(), "2024年 01 月 06日（土）");
  // The test-mode box is the run's test mode.
  EXPECT_FALSE(win->Run()->TestMode);
  clickButton(get<QCheckBox>("chkTestMode"));
  EXPECT_TRUE(win->Run()->TestMode);
  clickButton(get<QCheckBox>("chkTestMode"));
  EXPECT_FALSE(win->Run()->TestMode);

  // Everything of an empty list: warnings, nothing deleted.
  click("btnUpdate");
  EXPECT_TRUE(warned("上書きすべき条件がありません"));
  click("btnSaveJoken");
  EXPECT_TRUE(warned("１つも条件がありません"));
  // Deleting without a row does not even ask for confirmation, so the number of prompts must stay
  // the same, unlike the two warnings above.
  const std::size_t before = dialogs.prompts.size();
  click("btnDelete");
  EXPECT_EQ(dialogs.prompts.size(), before);
}

TEST_F(AutoHandleWindowTest, RaceDaysOfTodayAndTomorrow) {
  struct Case {
    std::vector<Date> days;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {{Date{2024, 1, 6}, Date{2024, 1, 7}}, {"2024年 01 月 06日（土）", "2024年 01 月 07日（日）"}},
      {{Date{2024, 1, 7}}, {"2024年 01 月 07日（日）"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The cases share one database, so the races of the case before have to be removed. The window
    // is opened anew for each case because it reads the days while it is being created.
    data.dm().conRace.execute("DELETE FROM \"レース詳細\"");
    for (const Date& d : c.days) race(d);
    dialogs.prompts.clear();
    Open();
    auto* box = get<QComboBox>("cboKaisaibi");
    std::vector<std::string> shown;
    for (int i = 0; i < box->count(); ++i) shown.push_back(box->itemText(i).toStdString());
    EXPECT_EQ(shown, c.entries);
    EXPECT_EQ(get<QPushButton>("btnStart")->isEnabled(), !c.days.empty());
    EXPECT_EQ(win->StartAllowed(), !c.days.empty());
    EXPECT_EQ(warned(kNoRaceDay), c.days.empty());
    // front() and back() need at least one day. With one day the last entry is also the first;
    // with two, choosing entry 1 moves RunDate from 6 to 7 January.
    if (!c.days.empty()) {
      EXPECT_EQ(win->Run()->RunDate, c.days.front());
      box->setCurrentIndex(box->count() - 1);
      EXPECT_EQ(win->Run()->RunDate, c.days.back());
    }
    ASSERT_TRUE(CloseByUser());
  }
}

TEST_F(AutoHandleWindowTest, DatabaseFailureGivesTheNoRaceDayWarningAndTheWindowStillOpens) {
  race(Date{2024, 1, 6});
  // The race is stored before the connection is closed, so the warning comes from the failed
  // access and not from an empty table.
  data.dm().conRace.close();
  Open();
  EXPECT_TRUE(warned(kNoRaceDay));
  EXPECT_FALSE(get<QPushButton>("btnStart")->isEnabled());
  ASSERT_NE(win->Run(), nullptr);
  // Adding a condition does not need the race database, so it must still work here.
  Passing();
  click("btnNew");
  EXPECT_EQ(list().Count(), 1);
}

TEST_F(AutoHandleWindowTest, ConditionFileLoadedAtCreationSavedAtCloseDeletedWhenEmpty) {
  // The file holds CP932 text with CRLF after each line, while joken() and the grid use UTF-8. The
  // text is converted for the file and compared without conversion in the grid.
  writeFile(listFile, cp932::fromUtf8(joken()) + "\r\n" + cp932::fromUtf8(joken(11)) + "\r\n");
  Open();
  ASSERT_EQ(grid()->rowCount(), 2);
  EXPECT_EQ(cell(2, 8), "サラ系３歳");
  EXPECT_EQ(cell(1, 27), joken());
  EXPECT_EQ(get<QLineEdit>("txtTaishoJokenCount")->text(), "2");
  EXPECT_EQ(win->SelectedRow(), 1);

  Passing();
  get<QLineEdit>("edtKyori1")->setText("1600");
  click("btnNew");
  ASSERT_EQ(list().Count(), 3);
  // The text is copied now because the list goes away with the window.
  const std::string added = list().at(3).CommaText;
  ASSERT_TRUE(CloseByUser());
  // The loaded lines come back unchanged and in their order, with the added condition as the last
  // line.
  EXPECT_EQ(readFile(listFile), cp932::fromUtf8(joken()) + "\r\n" + cp932::fromUtf8(joken(11)) + "\r\n" +
                                    cp932::fromUtf8(added) + "\r\n");
  EXPECT_EQ(AutoHandleConfig, nullptr);
  EXPECT_EQ(AutoHandleJoken, nullptr);
  EXPECT_EQ(AutoLogSink, nullptr);
  EXPECT_EQ(AutoHandleAccountView, nullptr);
  EXPECT_EQ(frmBakenSimulationSetting, nullptr);
  EXPECT_TRUE(fs::exists(home.appFile("twrtauto.ini")));

  Open();
  EXPECT_EQ(list().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    // Each deletion asks for confirmation, so an answer is queued before every click. The
    // selection moves to a remaining row by itself, so three clicks empty the list without
    // selecting again.
    dialogs.answer(MsgResult::Yes);
    click("btnDelete");
  }
  EXPECT_EQ(list().Count(), 0);
  ASSERT_TRUE(CloseByUser());
  // An empty list removes the file instead of leaving one without lines.
  EXPECT_FALSE(fs::exists(listFile));
}

TEST_F(AutoHandleWindowTest, RefusedLineSurvivesAnOpenAndACloseByteForByte) {
  const std::string bad = "\x82\xa0,not,a,condition";
  // bad goes into the file without conversion and is compared in the same way. The window thus has
  // to keep the original bytes of the line, not a converted text.
  writeFile(listFile, cp932::fromUtf8(joken()) + "\r\n" + bad + "\r\n");
  Open();
  EXPECT_EQ(list().Count(), 1);
  ASSERT_EQ(dialogs.prompts.size(), 2u);  // no race day, then the refused line
  EXPECT_NE(dialogs.prompts[1].text.find("行番号 : 2"), std::string::npos);
  ASSERT_TRUE(CloseByUser());
  EXPECT_EQ(readFile(listFile), cp932::fromUtf8(joken()) + "\r\n" + bad + "\r\n");

  // With every row deleted the kept line still keeps the file.
  Open();
  dialogs.answer(MsgResult::Yes);
  // The refused line never became a row, so one deletion empties the grid. The file is not removed
  // as it would be for an empty list, since the kept line still has to be written.
  click("btnDelete");
  ASSERT_TRUE(CloseByUser());
  EXPECT_EQ(readFile(listFile), bad + "\r\n");
}

TEST_F(AutoHandleWindowTest, EndConditionsAndSizeGoToTheSettings) {
  Config->FormAutoHandleHeight = 700;
  Config->FormAutoHandleWidth = 1100;
  Open();
  EXPECT_EQ(win->height(), 700);
  EXPECT_EQ(win->width(), 1100);
  EXPECT_TRUE(get<QLineEdit>("edtKonyuKingakuJogen")->text().isEmpty());
  get<QLineEdit>("edtKonyuKingakuJogen")->setText("50000");
  get<QLineEdit>("edtShushiMinus")->setText("3000");
  // The frame is made larger by its own margins so that the window inside gets exactly 1000 by
  // 650. Those inner sizes are what the settings store.
  sub->resize(QSize(1000, 650).grownBy(sub->contentsMargins()));
  ASSERT_TRUE(CloseByUser());
  EXPECT_EQ(Config->FormAutoHandleHeight, 650);
  EXPECT_EQ(Config->FormAutoHandleWidth, 1000);
  EXPECT_GT(Config->FormAutoHandlePnlShuryoJokenHeight, 0);
  EXPECT_LE(Config->FormAutoHandlePnlShuryoJokenHeight, 360);
  EXPECT_FALSE(Config->ChildFormMaximize);

  Open();
  EXPECT_EQ(get<QLineEdit>("edtKonyuKingakuJogen")->text(), "50000");
  // A limit that was never entered comes back as an empty edit and not as 0.
  EXPECT_TRUE(get<QLineEdit>("edtShushiPlus")->text().isEmpty());
  EXPECT_EQ(get<QLineEdit>("edtShushiMinus")->text(), "3000");
  EXPECT_EQ(win->Run()->AutoConfig.ShushiMinus, 3000);
}

// At its default height the end-condition panel shows the digits of its edits whole and ten lines of the
// screen log; a stored height is restored, but never below what the edits need.
TEST_F(AutoHandleWindowTest, EndConditionPanelFitsItsEditsAndTenLogLines) {
  const auto editsWhole = [this] {
    for (const char* name : {"edtKonyuKingakuJogen", "edtShushiPlus", "edtShushiMinus"}) {
      QLineEdit* e = get<QLineEdit>(name);
      // Two heights matter: the edit as a whole against its own minimum, and the area inside its
      // border against the font. An edit could pass the first and still cut off its digits.
      EXPECT_GE(e->height(), e->minimumSizeHint().height()) << name;
      EXPECT_GE(e->contentsRect().height(), e->fontMetrics().height()) << name;
    }
  };
  const auto logLines = [this] {
    auto* memo = get<QPlainTextEdit>("memLog");
    const int margin = static_cast<int>(memo->document()->documentMargin());
    // The document has a margin above and below its text, hence twice. The integer division drops
    // a line that shows only in part: a viewport of 168 with a margin of 4 and a spacing of 16
    // gives 10 lines, one of 167 gives 9.
    return (memo->viewport()->height() - 2 * margin) / memo->fontMetrics().lineSpacing();
  };
  Config->FormAutoHandlePnlShuryoJokenHeight = 0;  // none stored
  Open();
  editsWhole();
  EXPECT_GE(logLines(), 10);
  CloseWindow();

  // The height is set after the close because closing stores the current height in the same
  // setting. 83 is too low for the edits, so the panel must open at least as high as its group box
  // needs.
  Config->FormAutoHandlePnlShuryoJokenHeight = 83;  // stored by an earlier layout
  Open();
  editsWhole();
  EXPECT_GE(get<QWidget>("pnlShuryoJoken")->height(), get<QWidget>("grbShuryoJoken")->minimumSizeHint().height());
  CloseWindow();

  Config->FormAutoHandlePnlShuryoJokenHeight = 200;
  Open();
  // A stored height that is large enough is taken exactly, not replaced by the default.
  EXPECT_EQ(get<QWidget>("pnlShuryoJoken")->height(), 200);
  editsWhole();
}

// ---------------------------------------------------------------------------------------------
// The grid

TEST_F(AutoHandleWindowTest, StarRowsHideTheRaceTypeColumnUntilARaceTypeIsAdded) {
  // Neither row names a distance or a race type, so columns 6 and 8 have nothing to tell apart and
  // are hidden.
  writeFile(listFile, cp932::fromUtf8(joken()) + "\r\n" + cp932::fromUtf8(joken()) + "\r\n");
  Open();
  EXPECT_TRUE(grid()->isColumnHidden(8));
  EXPECT_TRUE(grid()->isColumnHidden(6));
  EXPECT_FALSE(grid()->isColumnHidden(12));

  Passing();
  // One row with a race type is enough to show column 8 for the whole grid, at its width from
  // before. Column 6 stays hidden because there is still no distance.
  get<QComboBox>("cboShubetsu")->setCurrentIndex(1);
  click("btnNew");
  ASSERT_EQ(list().Count(), 3);
  EXPECT_FALSE(grid()->isColumnHidden(8));
  EXPECT_EQ(grid()->columnWidth(8), 120);
  EXPECT_TRUE(grid()->isColumnHidden(6));
  // The added row becomes the selected one: 3 in the window's count, 2 in Qt's.
  EXPECT_EQ(win->SelectedRow(), 3);
  EXPECT_EQ(grid()->currentRow(), 2);
  EXPECT_EQ(get<QLineEdit>("txtTaishoJokenCount")->text(), "3");
}

TEST_F(AutoHandleWindowTest, MovingAndDeletingAtTheEdges) {
  // The three distances act as labels for the rows, so that order() can tell which condition
  // stands where.
  writeFile(listFile, cp932::fromUtf8(joken(0, "1000")) + "\r\n" + cp932::fromUtf8(joken(0, "2000")) + "\r\n" +
                          cp932::fromUtf8(joken(0, "3000")) + "\r\n");
  Open();
  auto order = [&] {
    std::vector<std::string> k;
    for (int r = 1; r <= list().Count(); ++r) k.push_back(cell(r, 6));
    return k;
  };
  using V = std::vector<std::string>;
  click("btnUp");  // row 1
  EXPECT_EQ(order(), (V{"1000", "2000", "3000"}));
  click("btnDown");
  // The selection follows the condition, not the position: 1000 moves to row 2 and stays selected.
  // The next two clicks therefore move the same condition, first to row 3 and then nowhere.
  EXPECT_EQ(order(), (V{"2000", "1000", "3000"}));
  EXPECT_EQ(win->SelectedRow(), 2);
  click("btnDown");
  click("btnDown");  // the last row stays
  EXPECT_EQ(order(), (V{"2000", "3000", "1000"}));
  EXPECT_EQ(win->SelectedRow(), 3);
  // The hidden comma text has to move with the visible cells, since it is the full form of the
  // condition.
  EXPECT_EQ(cell(3, 27), joken(0, "1000"));

  // Deleting the last row shows the new last one; answering No keeps it.
  dialogs.answer(MsgResult::No);
  click("btnDelete");
  EXPECT_EQ(list().Count(), 3);
  dialogs.answer(MsgResult::Yes);
  click("btnDelete");
  EXPECT_EQ(order(), (V{"2000", "3000"}));
  // After a deletion the editor shows the condition that is now selected, not the deleted one.
  EXPECT_EQ(get<QLineEdit>("edtKyori1")->text(), "3000");
  EXPECT_EQ(win->SelectedRow(), 2);
  EXPECT_EQ(texts().back(), "選択されている条件を削除します。\r\nよろしいですか？");

  select(1);
  EXPECT_EQ(get<QLineEdit>("edtKyori1")->text(), "2000");
  dialogs.answer(MsgResult::Yes);
  click("btnDelete");
  // No row is selected by hand between the two deletions; the remaining row is taken over as the
  // selection.
  dialogs.answer(MsgResult::Yes);
  click("btnDelete");
  EXPECT_EQ(list().Count(), 0);
  EXPECT_TRUE(get<QLineEdit>("edtKyori1")->text().isEmpty());
  EXPECT_EQ(get<QLineEdit>("txtTaishoJokenCount")->text(), "0");
}

TEST_F(AutoHandleWindowTest, CheckBoxChangesOnlyItemOneAndTheCount) {
  writeFile(listFile, cp932::fromUtf8(joken(11, "1600")) + "\r\n" + cp932::fromUtf8(joken()) + "\r\n");
  Open();
  EXPECT_EQ(grid()->item(0, 24)->textAlignment(), Qt::AlignCenter);
  EXPECT_EQ(grid()->item(0, 25)->textAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_TRUE(grid()->item(0, 1)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(grid()->item(0, 2)->flags() & Qt::ItemIsEditable);
  std::vector<std::string> before;
  // Column 27 is left out because its text contains the enabled flag, which has to change with the
  // check box.
  for (int c = 2; c <= 26; ++c) before.push_back(cell(1, c));
  grid()->item(0, 1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(get<QLineEdit>("txtTaishoJokenCount")->text(), "1");
  std::vector<std::string> after;
  for (int c = 2; c <= 26; ++c) after.push_back(cell(1, c));
  EXPECT_EQ(after, before);
  TAutoHandleJoken was, now;
  ASSERT_EQ(was.SetCommaText(joken(11, "1600")), 0);
  ASSERT_EQ(now.SetCommaText(cell(1, 27)), 0);
  EXPECT_FALSE(now.Enabled);
  // With the flag set back, both objects must be equal. This shows that the flag was the only item
  // of the comma text that changed.
  now.Enabled = true;
  EXPECT_EQ(now, was);
  EXPECT_FALSE(list().at(1).Checked);

  // An overwrite keeps the row's check state.
  select(1);
  get<QComboBox>("cboPatNo")->setCurrentIndex(0);
  get<QLineEdit>("edtKyori1")->setText("1800");
  // The update overwrites the selected row: 1600 becomes 1800 and the list still has two
  // conditions.
  click("btnUpdate");
  EXPECT_EQ(cell(1, 6), "1800");
  EXPECT_EQ(grid()->item(0, 1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list().Count(), 2);
}

// With conditions in the list, Tab and Shift+Tab leave it from any cell, the check box too, for the buttons after
// it and 上書き更新 before it, and the arrow keys move within it; Tab goes round the whole window.
TEST_F(AutoHandleWindowTest, TabLeavesTheConditionListAndGoesRoundTheWindow) {
  race(Date{2024, 1, 6});  // a race day, so that 開始 is enabled
  writeFile(listFile, cp932::fromUtf8(joken(11, "1600")) + "\r\n" + cp932::fromUtf8(joken()) + "\r\n");
  Open();
  ASSERT_EQ(grid()->rowCount(), 2);
  // Qt passes over disabled widgets when Tab is pressed, so the round is checked only with
  // btnStart enabled.
  ASSERT_TRUE(get<QPushButton>("btnStart")->isEnabled());
  std::vector<std::string> faults = GridKeyFaults(*grid(), *get<QWidget>("btnUpdate"), *get<QWidget>("btnDown"));
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  faults = TabRoundFaults(*win, *get<QWidget>("cboKaisaibi"));
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST_F(AutoHandleWindowTest, ConditionFilesSaveAndLoad) {
  writeFile(listFile, cp932::fromUtf8(joken()) + "\r\n" + cp932::fromUtf8(joken(11)) + "\r\n");
  Open();
  // The chosen name has no extension; saving adds ".dat". The bytes equal those of the list file,
  // so both files share one format.
  const std::string file = home.appFile("AutoHandle/mine");
  dialogs.answerFile(file);
  click("btnSaveJoken");
  EXPECT_EQ(readFile(file + ".dat"), readFile(listFile));

  writeFile(home.appFile("AutoHandle/other.dat"), cp932::fromUtf8(joken(5, "1200")) + "\r\n");
  dialogs.answerFile(home.appFile("AutoHandle/other.dat"));
  click("btnLoadJoken");
  // Loading replaces the list and does not append: two conditions before, one after.
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(cell(1, 6), "1200");
  EXPECT_EQ(dialogs.openFolders.back(), home.appFile("AutoHandle"));
  // Nothing chosen: nothing changes.
  dialogs.answerFile(std::nullopt);
  click("btnLoadJoken");
  EXPECT_EQ(list().Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// The condition editor

TEST_F(AutoHandleWindowTest, FullyEditedConditionComesBackByteForByte) {
  Open();
  win->ClearJokenInput();
  get<QComboBox>("cboTrack")->setCurrentIndex(2);
  get<QCheckBox>("chkKyoriRange")->setChecked(true);
  get<QLineEdit>("edtKyori1")->setText("1200");
  get<QLineEdit>("edtTosu1")->setText(" 8");
  get<QLineEdit>("edtKyori2")->setText("1800");
  get<QCheckBox>("chkBabaJotai2")->setChecked(false);
  get<QComboBox>("cboShubetsu")->setCurrentIndex(2);
  get<QComboBox>("cboJoken")->setCurrentIndex(3);
  get<QComboBox>("cboJuryo")->setCurrentIndex(1);
  get<QCheckBox>("chkTosuRange")->setChecked(true);
  get<QLineEdit>("edtTosu2")->setText("16");
  get<QLineEdit>("edtRaceNo1")->setText("3");
  get<QLineEdit>("edtRaceNo2")->setText("11");
  get<QComboBox>("cboKakeshiki")->setCurrentIndex(1);  // 複勝
  TChushutsuJokenInput in;
  in.TekichuRitsu1 = "1", in.TekichuRitsu2 = "50", in.TekichuRitsuRange = true;
  in.HeikinTekichuRitsuEnabled = true, in.HeikinTekichuRitsuKeisu1 = "0.5", in.HeikinTekichuRitsuKeisu2 = "2";
  in.HeikinTekichuRitsuRange = true;
  in.Kitaichi1 = "80", in.Kitaichi2 = "300", in.KitaichiRange = true;
  in.Odds1 = "2", in.Odds2 = "90", in.OddsRange = true;
  in.TekichuRitsuGokei1 = "10", in.TekichuRitsuGokei2 = "90", in.TekichuRitsuGokeiRange = true;
  in.TekichuRitsuGokeiTHTREnabled = true, in.TekichuRitsuGokeiTHTR1 = "1", in.TekichuRitsuGokeiTHTR2 = "3";
  in.TekichuRitsuGokeiTHTRRange = true;
  in.KitaichiGokei1 = "90", in.KitaichiGokei2 = "500", in.KitaichiGokeiRange = true;
  get<TfraChushutsuJoken>("fraAutoJoken")->SetInput(in);
  get<QRadioButton>("radHaibunHaraimodoshi")->setChecked(true);
  get<QLineEdit>("edtHaibunKingaku")->setText("3000");
  get<QRadioButton>("rgrTekichuRitsuChoseiOption2")->setChecked(true);
  get<QLineEdit>("edtTekichuRitsuGensanKeisu")->setText("1.25");
  get<QLineEdit>("edtTekichuRitsuChoseiKeisu")->setText("-0.5");
  get<QRadioButton>("radTanshoRitsuKeisanFernlock")->setChecked(true);
  get<QComboBox>("cboTanshoRitsuKeisanFernlock")->setCurrentIndex(3);
  get<QLineEdit>("edtJogenKingaku")->setText("5000");
  get<QRadioButton>("radJogenKingakuKubun1")->setChecked(true);
  get<QComboBox>("cboPatNo")->setCurrentIndex(1);
  TTaishoUmaRule rule;
  rule.RuleNumOrder1 = "1", rule.RuleNumOrder2 = "5", rule.RitsuKubun = 2, rule.Ritsu1 = "1.5", rule.Ritsu2 = "30";
  win->SettingDialog()->SetGroupRule(TTaishoUmaGroup::TsuJo, rule);

  // GetJokenFromForm returns 0 on success and leaves its result in the global AutoHandleJoken. On
  // a refusal the last prompt is added to the failure message, as it tells the reason.
  ASSERT_EQ(win->GetJokenFromForm(), 0) << (texts().empty() ? "" : texts().back());
  const std::string text = AutoHandleJoken->GetCommaText();
  // Entry 1 of the account list is 三番, which is slot 3, and the slot is what the condition stores.
  EXPECT_EQ(AutoHandleJoken->PatNo, 3);
  EXPECT_EQ(AutoHandleJoken->Kyori1, "1200");
  // The factor is kept as a whole number of ten-thousandths: -0.5 times 10000 is -5000.
  EXPECT_EQ(AutoHandleJoken->TekichuRitsuChoseiKeisu, -5000);
  EXPECT_EQ(AutoHandleJoken->TaishoUma.TsuJo, rule);

  // The editor is emptied in between, so what the second reading finds must have come from the
  // text.
  win->ClearJokenInput();
  EXPECT_TRUE(get<QLineEdit>("edtKyori1")->text().isEmpty());
  win->SetJokenToForm(text);
  EXPECT_EQ(get<QComboBox>("cboPatNo")->currentIndex(), 1);
  // The second distance edit shows because the text carries the range setting. isVisibleTo asks
  // whether it would show if win were shown.
  EXPECT_TRUE(get<QLineEdit>("edtKyori2")->isVisibleTo(win));
  ASSERT_EQ(win->GetJokenFromForm(), 0);
  // Reading the form again must give the same text; a field lost on the way into the form or out
  // of it would show up here.
  EXPECT_EQ(AutoHandleJoken->GetCommaText(), text);
}

TEST_F(AutoHandleWindowTest, StyleAndBetTypeRefusals) {
  Open();
  struct Case {
    int kakeshiki, hoshiki;
    std::string warning;
  };
  for (const Case& c : std::vector<Case>{{2, 1, "馬連・ワイド・馬単・３連単のいずれかで使用可能です。"},
                                         {0, 2, "馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です。"}}) {
    Passing();
    get<QComboBox>("cboKakeshiki")->setCurrentIndex(c.kakeshiki);
    // The style number is part of the button's object name, so a case with style 1 checks
    // rgrHoshiki1.
    get<QRadioButton>(("rgrHoshiki" + std::to_string(c.hoshiki)).c_str())->setChecked(true);
    TTaishoUmaRule some;
    some.RuleNumOrder1 = "1";
    for (TTaishoUmaGroup g : {TTaishoUmaGroup::NagashiJiku, TTaishoUmaGroup::NagashiAite, TTaishoUmaGroup::Box})
      win->SettingDialog()->SetGroupRule(g, some);
    dialogs.prompts.clear();
    // The target horses are given, so only the style test can refuse.
    ASSERT_EQ(win->CheckTaishoUmaInput(), 0);
    click("btnNew");
    EXPECT_EQ(texts(), (std::vector<std::string>{c.warning}));
    EXPECT_EQ(list().Count(), 0);
    // The focus goes to the control that has to be corrected.
    EXPECT_EQ(win->focusWidget(), get<QComboBox>("cboKakeshiki"));
  }

  // The setting button with 通常 and 馬連 warns and does not open the dialog.
  Passing();
  get<QComboBox>("cboKakeshiki")->setCurrentIndex(3);
  dialogs.prompts.clear();
  bool opened = false;
  // If the dialog did open, this would run in its event loop and close it, so the test cannot
  // hang. If it does not open, processEvents below runs it, before opened is read.
  QTimer::singleShot(0, [&] {
    if (win->SettingDialog()->isVisible()) {
      opened = true;
      win->SettingDialog()->reject();
    }
  });
  click("btnSetting");
  QApplication::processEvents();
  EXPECT_EQ(texts(), (std::vector<std::string>{"単勝・複勝のいずれかで使用可能です"}));
  EXPECT_FALSE(opened);
}

TEST_F(AutoHandleWindowTest, ABValueNeedsAJraOrNankanCourse) {
  Open();
  auto tryCourses = [&](const std::vector<std::string>& codes) {
    Passing();
    get<QComboBox>("cboTohyoArea")->setCurrentIndex(1);  // 地方
    get<QRadioButton>("radTanshoRitsuKeisanTandemixAB")->setChecked(true);
    TfrmFukusuJoSentaku* d = win->FukusuJoDialog();
    d->UncheckAll();
    // The boxes can be set without showing the dialog, because adding a condition reads the marks
    // from the dialog object itself.
    for (const std::string& c : codes) d->Box(c)->setChecked(true);
    dialogs.prompts.clear();
    const int before = list().Count();
    click("btnNew");
    // A refused condition leaves the count as it was, so a grown list is the sign that the courses
    // were accepted.
    return list().Count() > before;
  };
  EXPECT_FALSE(tryCourses({"46", "47"}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"AB値は中央または南関東の競馬場を指定してください。"}));
  EXPECT_TRUE(tryCourses({"44"}));
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(list().at(1).Texts[1], "大井");
  // A local area stores account 1 whatever the account list shows.
  TAutoHandleJoken stored;
  ASSERT_EQ(stored.SetCommaText(list().at(1).CommaText), 0);
  EXPECT_EQ(stored.PatNo, 1);
  // 46 is the code of the AB値 calculation here. It has nothing to do with the racecourse "46"
  // tried above.
  EXPECT_EQ(stored.TanshoRitsuKeisanCode, 46);
}

TEST_F(AutoHandleWindowTest, AccountSlotIsStoredAndSelectedAgain) {
  Open();
  Passing();
  // -1 means that no entry is chosen. The add is then refused and the focus is put on the account
  // list.
  get<QComboBox>("cboPatNo")->setCurrentIndex(-1);
  click("btnNew");
  EXPECT_EQ(texts().back(), "使用する投票口座が選択されていません");
  EXPECT_EQ(win->focusWidget(), get<QComboBox>("cboPatNo"));
  EXPECT_EQ(list().Count(), 0);

  get<QComboBox>("cboPatNo")->setCurrentIndex(1);  // 三番, slot 3
  click("btnNew");
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(cell(1, 25), "三番");
  TAutoHandleJoken stored;
  ASSERT_EQ(stored.SetCommaText(list().at(1).CommaText), 0);
  EXPECT_EQ(stored.PatNo, 3);

  win->ClearJokenInput();
  EXPECT_EQ(get<QComboBox>("cboPatNo")->currentIndex(), 0);
  select(1);
  // Row 1 is already selected after the add, so choosing it again need not raise a change. The
  // direct call loads the row into the editor.
  win->grdListSelectionChanged(1);
  EXPECT_EQ(get<QComboBox>("cboPatNo")->currentText(), "三番");
}

TEST_F(AutoHandleWindowTest, CancelledRacecourseDialogKeepsItsMarksForTheNextAdd) {
  Open();
  Passing();
  TfrmFukusuJoSentaku* d = win->FukusuJoDialog();
  // The click below opens the dialog modally and returns only when it is closed, so the user's
  // part is queued first and runs inside that loop.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(d->isVisible());
    EXPECT_TRUE(d->Box("05")->isChecked());
    EXPECT_TRUE(d->grpJo[0]->isVisible());
    EXPECT_FALSE(d->grpJo[1]->isVisible());
    // Unchecking eight of the ten codes leaves 05 and 06. JoList joins the two-digit codes without
    // a separator, which gives "0506".
    for (const char* code : {"01", "02", "03", "04", "07", "08", "09", "10"}) d->Box(code)->setChecked(false);
    clickButton(d->btnCancel);
  });
  click("btnFukusuJoSentaku");
  EXPECT_TRUE(d->Box("05")->isChecked());
  EXPECT_FALSE(d->Box("01")->isChecked());
  click("btnNew");
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(AutoHandleJoken->JoList, "0506");
  EXPECT_EQ(cell(1, 3), "東京,中山");

  // OK with nothing checked keeps the dialog open with its warning.
  QTimer::singleShot(0, [&] {
    d->UncheckAll();
    clickButton(d->btnOK);
    // OK with nothing checked must not end the dialog, so the second OK, with the courses of 南関東
    // checked, is the one that lets the click below return.
    EXPECT_TRUE(d->isVisible());
    d->CheckAllNankan();
    clickButton(d->btnOK);
  });
  get<QComboBox>("cboTohyoArea")->setCurrentIndex(2);  // 南関東
  click("btnFukusuJoSentaku");
  EXPECT_TRUE(warned("どれか１つはチェックをしてください。"));
  EXPECT_EQ(AutoHandleJoken->JoList, "42434445");
}

TEST_F(AutoHandleWindowTest, SimulationFileWithoutARacecourseGivesEveryCourseOfItsArea) {
  Open();
  // This object is filled and saved only to produce a file; the window gets its values by loading
  // that file.
  TSimulationJoken sim;
  sim.TohyoAreaIndex = 2;  // 南関東
  sim.JomeiIndex = 0;
  sim.KakeshikiIndex = 3;
  sim.Kyori1 = "1400";
  sim.HaibunKingaku = "200";
  sim.Kitaichi1 = "100";
  sim.BabaJotai1 = sim.BabaJotai2 = sim.BabaJotai3 = sim.BabaJotai4 = true;
  sim.TaishoUma.Box.RuleNumOrder1 = "1";
  sim.TaishoUma.Box.RuleNumOrder2 = "4";
  sim.TanshoRitsuKeisanKubun = 0;
  sim.TanshoRitsuKeisan = 4;
  sim.Hoshiki = 2;
  const std::string path = home.appFile("SimulationJoken/nankan.sim");
  ASSERT_EQ(sim.SaveToFile(path), 0);
  dialogs.answerFile(path);
  click("btnLoadSimulationJoken");
  EXPECT_EQ(dialogs.openFolders.back(), home.appFile("SimulationJoken"));
  // The global used for simulation conditions must not be left pointing at an object after the
  // load.
  EXPECT_EQ(SimulationJoken, nullptr);
  EXPECT_EQ(get<QComboBox>("cboTohyoArea")->currentText(), "南関東");
  EXPECT_EQ(get<QLineEdit>("edtKyori1")->text(), "1400");
  EXPECT_EQ(get<QComboBox>("cboKakeshiki")->currentText(), "馬連");
  EXPECT_EQ(get<QComboBox>("cboTanshoRitsuKeisan")->currentText(), "馬連シェア率");
  EXPECT_TRUE(get<QRadioButton>("rgrHoshiki2")->isChecked());
  // The file names no racecourse, so the area decides: all four codes of 南関東 are entered and their
  // boxes are checked.
  EXPECT_EQ(AutoHandleJoken->JoList, "42434445");
  for (const char* code : {"42", "43", "44", "45"}) EXPECT_TRUE(win->FukusuJoDialog()->Box(code)->isChecked()) << code;
  // Loading fills the editor only. The condition enters the list with the click on btnNew.
  EXPECT_EQ(list().Count(), 0);

  click("btnNew");
  ASSERT_EQ(list().Count(), 1) << (texts().empty() ? "" : texts().back());
  EXPECT_EQ(cell(1, 2), "南関東");
  // When every course of the area is chosen, the cell shows a star instead of four names.
  EXPECT_EQ(cell(1, 3), "*");
}

// ---------------------------------------------------------------------------------------------
// States

TEST_F(AutoHandleWindowTest, CloseWhileRunningIsRefusedAndNothingIsFreed) {
  race(Date{2024, 1, 6});
  Open();
  // SetRunState only puts the window into the state; no run is started, so the checks do not
  // depend on one.
  win->SetRunState(TAutoHandleState::Running);
  EXPECT_FALSE(get<QWidget>("pnlMain")->isEnabled());
  EXPECT_FALSE(get<QPushButton>("btnClose")->isEnabled());
  EXPECT_FALSE(get<QPushButton>("btnLoadJoken")->isEnabled());
  EXPECT_TRUE(get<QPushButton>("btnCancel")->isEnabled());
  EXPECT_TRUE(get<QPushButton>("btnNew")->isEnabled());
  EXPECT_TRUE(get<QLabel>("lblIndicator")->isVisible());

  EXPECT_FALSE(CloseByUser());
  EXPECT_EQ(texts().back(), "自動運転中は画面を閉じられません。「キャンセル」で終了してから閉じてください。");
  // A refused close must leave the run, the dialogs and the global pointers as they were. The
  // settings file, which an accepted close writes, must not exist yet.
  ASSERT_NE(win->Run(), nullptr);
  EXPECT_EQ(AutoHandleConfig, &win->Run()->AutoConfig);
  EXPECT_EQ(AutoHandleJoken, &win->Run()->Joken);
  EXPECT_NE(win->SettingDialog(), nullptr);
  EXPECT_FALSE(fs::exists(home.appFile("twrtauto.ini")));

  click("btnCancel");
  // btnCancel only records the request. The state stays as it is until SetRunState is called
  // below.
  EXPECT_TRUE(win->Run()->CancelRequest);

  win->SetRunState(TAutoHandleState::Simulating);
  EXPECT_FALSE(get<QWidget>("pnlShuryoJoken")->isEnabled());
  // The links point at the grid's rows: no load, but the list can be saved and the inputs edited.
  EXPECT_FALSE(get<QPushButton>("btnLoadJoken")->isEnabled());
  EXPECT_FALSE(get<QPushButton>("btnLoadSimulationJoken")->isEnabled());
  EXPECT_TRUE(get<QPushButton>("btnSaveJoken")->isEnabled());
  EXPECT_TRUE(get<QPushButton>("btnCancel")->isEnabled());
  EXPECT_TRUE(get<QPushButton>("btnNew")->isEnabled());
  EXPECT_FALSE(get<QPushButton>("btnStart")->isEnabled());
  EXPECT_FALSE(get<QPushButton>("btnSimulation")->isEnabled());
  EXPECT_FALSE(CloseByUser());

  win->SetRunState(TAutoHandleState::Idle);
  EXPECT_TRUE(get<QPushButton>("btnStart")->isEnabled());
  EXPECT_TRUE(get<QWidget>("pnlShuryoJoken")->isEnabled());
  EXPECT_FALSE(get<QLabel>("lblIndicator")->isVisible());
  EXPECT_TRUE(CloseByUser());
}

TEST_F(AutoHandleWindowTest, CancelAndCloseWaitsForTheEndOfTheRun) {
  Open();
  win->SetRunState(TAutoHandleState::Running);
  QWidget other;
  other.show();
  win->CancelAndClose(&other);
  EXPECT_TRUE(win->Run()->CancelRequest);
  QApplication::processEvents();
  // While the state is Running, CancelAndClose asks for the end of the run but leaves the window
  // open. The close follows once the state is Idle.
  EXPECT_NE(sub->isVisible(), false);
  const std::size_t before = dialogs.prompts.size();
  win->SetRunState(TAutoHandleState::Idle);
  // The window now closes and deletes itself. The QPointer turns null when the frame is gone, and
  // sub and win are cleared so that TearDown does not work on deleted objects.
  QPointer<QMdiSubWindow> frame(sub);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub = nullptr;
  win = nullptr;
  for (int i = 0; i < 5 && frame; ++i) QApplication::processEvents();
  // processEvents does not carry out deferred deletions, so they are sent explicitly before the
  // frame is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame.isNull());
  EXPECT_FALSE(other.isVisible());
  // This way of closing must not bring up a prompt, unlike a close by the user during a run.
  EXPECT_EQ(dialogs.prompts.size(), before);
  EXPECT_EQ(AutoHandleConfig, nullptr);
}

TEST_F(AutoHandleWindowTest, ScreenLogShowsInTheMemoAndTheHideButtonToggles) {
  Open();
  AutoLogSink->WriteAutoLog("一行目", 0, false, false);
  AutoLogSink->WriteAutoLog("二行目", 1, false, true);
  EXPECT_EQ(get<QPlainTextEdit>("memLog")->toPlainText(), "一行目\n\n         二行目");
  // AppendAutoLog continues the last line after a blank; it does not begin a new one.
  win->Run()->AutoLog.AppendAutoLog("追記");
  EXPECT_EQ(get<QPlainTextEdit>("memLog")->toPlainText(), "一行目\n\n         二行目 追記");

  click("btnHideJokenArea");
  EXPECT_FALSE(get<QWidget>("pnlJoken")->isVisible());
  // The caption names what the next click will do, so it changes together with the panel.
  EXPECT_EQ(get<QPushButton>("btnHideJokenArea")->text(), "▼ 条件入力欄を表示");
  click("btnHideJokenArea");
  EXPECT_TRUE(get<QWidget>("pnlJoken")->isVisible());
  EXPECT_EQ(get<QPushButton>("btnHideJokenArea")->text(), "▲ 条件入力欄を隠す");
}

// While a simulation disables the panel, or the start of a run the whole window, the screen log looks as
// it does when the window is idle: the same colours and the same drawn text.
TEST_F(AutoHandleWindowTest, ScreenLogKeepsItsNormalColoursWhileDisabled) {
  Open();
  AutoLogSink->WriteAutoLog("開始", 0, true, false);
  AutoLogSink->WriteAutoLog("東京11R 単勝 03 1000円", 0, false, true);
  auto* memo = get<QPlainTextEdit>("memLog");
  QApplication::processEvents();
  ASSERT_TRUE(memo->isEnabled());
  auto shown = [memo](QPalette::ColorRole role) {
    // A disabled widget takes its colours from another group of the palette. Asking for the group
    // that applies at the moment makes the two states comparable.
    return memo->palette().color(memo->isEnabled() ? QPalette::Active : QPalette::Disabled, role);
  };
  const QPalette::ColorRole roles[] = {QPalette::Base, QPalette::Text};
  std::vector<QColor> normal;
  for (auto role : roles) normal.push_back(shown(role));
  // The picture covers what the two colour roles cannot show, such as text drawn with colours of
  // its own.
  const QImage drawn = memo->viewport()->grab().toImage();

  // The first way disables through the simulation state, the second disables the window as a
  // whole. EnableWindow takes the opposite sense, hence !on.
  const std::function<void(bool)> disablers[] = {
      [this](bool on) { win->SetRunState(on ? TAutoHandleState::Simulating : TAutoHandleState::Idle); },
      [this](bool on) { win->EnableWindow(!on); },
  };
  for (const auto& disable : disablers) {
    disable(true);
    QApplication::processEvents();
    EXPECT_FALSE(memo->isEnabled());
    EXPECT_TRUE(memo->isReadOnly());
    for (std::size_t i = 0; i < std::size(roles); ++i) EXPECT_EQ(shown(roles[i]), normal[i]) << i;
    EXPECT_EQ(memo->viewport()->grab().toImage(), drawn);
    // Each way is undone before the next one starts, so both begin with the log enabled.
    disable(false);
  }
  EXPECT_TRUE(memo->isEnabled());
}

TEST_F(AutoHandleWindowTest, SettingsBroadcastShowsTheAdjustmentAndAccountViewRefreshes) {
  Open();
  EXPECT_FALSE(get<QLabel>("lblIndicatorOptionValue1")->isVisible());
  Config->TanshoRitsuChoseiOption = 1;
  // 5000 stands for 0.5, as the factor is kept in ten-thousandths. The label changes only after
  // ConfigChanged, which makes the window read the settings again.
  Config->TanshoRitsuGensanKeisu = 5000;
  win->ConfigChanged();
  EXPECT_TRUE(get<QLabel>("lblIndicatorOptionValue1")->isVisible());
  EXPECT_EQ(get<QLabel>("lblIndicatorOptionValue1")->text(), "平均的中率×0.5減算中");

  // Slot 2 now has a name, so the list grows from two entries to three and entry 1 is slot 2, no
  // longer 三番.
  Config->IpatCode[1].Name = "二番";
  AutoHandleAccountView->cboTohyoAreaChange();
  EXPECT_EQ(get<QComboBox>("cboPatNo")->count(), 3);
  EXPECT_EQ(win->PatChoiceList()[1].Slot, 2);
}

TEST_F(AutoHandleWindowTest, HitInformationTakesTheEditorsValues) {
  Open();
  Passing();
  EXPECT_FALSE(get<QCheckBox>("chkOutputTekichu")->isChecked());
  get<QRadioButton>("radHaibunHaraimodoshi")->setChecked(true);
  get<QLineEdit>("edtHaibunKingaku")->setText("12000");
  get<QRadioButton>("radTanshoRitsuKeisanTandemixAB")->setChecked(true);
  auto* frame = get<TfraChushutsuJoken>("fraAutoJoken");
  // An empty lower limit with the range switched on leaves only the upper one, so the line reads
  // 50倍未満. The 100 that Passing() entered is a lower limit alone and reads 100％以上.
  frame->edtOdds1->setText("");
  frame->chkOddsRange->setChecked(true);
  frame->edtOdds2->setText("50");
  TAutoTekichu& t = win->Run()->Tekichu;
  // The values come straight from the editor: no condition is added to the list first. The amount
  // 12000 is written with a thousands separator.
  t.OutputKonyuJoken(win->KonyuJokenInput());
  const std::vector<std::string> expected = {"<div>購入条件</div>", "<div></div>",
                                             "<div>均等払い戻し　配分合計金額12,000円</div>",
                                             "<div>単勝率計算式：AB値</div>", "<div>期待値：100％以上</div>",
                                             "<div>オッズ：50倍未満</div>"};
  EXPECT_EQ(t.TekichuInfo, expected);
}
