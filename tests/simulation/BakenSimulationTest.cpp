/*
 * Drives the simulation window inside an MDI area, with a fake runner in place of the calculation,
 * scripted answers in place of message boxes and a clock the tests move. Conditions go in through
 * ShowEntry and come back through ReadEntry; a click on btnSimulate checks them and, if they pass,
 * hands them to the runner, whose `body` plays the run and returns the totals for the window to
 * show. Config, ErrorLog and frmProgress are globals that the fixture sets before it opens a
 * window and clears after the window has gone. Answers to dialogs have to be queued before the
 * click that asks for them, since the click returns only when the dialog is done.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/ClassSimulationJoken.h"
#include "forms/FrameChushutsuJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/FormProgress.h"
#include "frame/RightEdit.h"
#include "platform/IniFile.h"
#include "simulation/FormBakenSimulation.h"
#include "forms/FormBakenSimulationSetting.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/LayoutCheck.h"
#include "support/ScriptedDialogs.h"
#include "support/TabOrder.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "support/Wheel.h"

using namespace twrt::test;

namespace {

// A run that hands the window's side and the conditions to the test.
class FakeRunner : public TSimulationRunner {
 public:
  // Takes the place of the run and is called within the click on btnSimulate, so a test can look
  // at the window from inside the run and at its results right after the click. Left empty, the
  // run gives no rows and no totals.
  std::function<TSimulationOutcome(const TSimulationInput&, TSimulationGridProgress&)> body;
  // Stays 0 when the window refuses the conditions, which is how the tests of warnings show that
  // nothing ran.
  int runs = 0;
  // A copy, so the conditions can be checked after Run has returned.
  TSimulationInput last;
  TSimulationOutcome Run(const TSimulationInput& input, TSimulationGridProgress& progress) override {
    ++runs;
    last = input;
    return body ? body(input, progress) : TSimulationOutcome{};
  }
};

// Conditions with every input away from its default; the source kind is the argument.
TSimulationEntry Full(int kind) {
  // Values away from the defaults make a lost input visible: one that is not saved or not shown
  // again comes back as its default and the comparison fails. `kind` sets the source alone; the
  // share-rate name and the list index of the other source are filled for every kind.
  TSimulationEntry e;
  e.YY1 = "2010", e.MM1 = "2", e.DD1 = "3", e.YY2 = "2011", e.MM2 = "4", e.DD2 = "5";
  e.TohyoAreaIndex = 2;  // 南関東
  e.JomeiIndex = 3;
  e.TrackIndex = 2;
  e.Kyori1 = "1200", e.Kyori2 = "1800", e.KyoriRange = true;
  // Ticked and unticked in turn, so that neither four boxes left at their ticked default nor a
  // single value copied to all of them would pass.
  e.BabaJotai = {true, false, true, false};
  e.ShubetsuIndex = 2;
  e.JokenIndex = 3;  // ３勝クラス
  e.JuryoIndex = 1;
  e.Tosu1 = "8", e.Tosu2 = "16", e.TosuRange = true;
  e.RaceNo1 = "3", e.RaceNo2 = "11";
  e.KakeshikiIndex = 5;
  e.DaiyoEnabled = true;
  auto& c = e.Chushutsu;
  c.TekichuRitsu1 = "1", c.TekichuRitsu2 = "50", c.TekichuRitsuRange = true;
  c.HeikinTekichuRitsuEnabled = true, c.HeikinTekichuRitsuKeisu1 = "0.5", c.HeikinTekichuRitsuKeisu2 = "2";
  c.HeikinTekichuRitsuRange = true;
  c.Kitaichi1 = "80", c.Kitaichi2 = "300", c.KitaichiRange = true;
  c.Odds1 = "2", c.Odds2 = "90", c.OddsRange = true;
  c.TekichuRitsuGokei1 = "10", c.TekichuRitsuGokei2 = "90", c.TekichuRitsuGokeiRange = true;
  c.TekichuRitsuGokeiTHTREnabled = true, c.TekichuRitsuGokeiTHTR1 = "1", c.TekichuRitsuGokeiTHTR2 = "3";
  c.TekichuRitsuGokeiTHTRRange = true;
  c.KitaichiGokei1 = "90", c.KitaichiGokei2 = "500", c.KitaichiGokeiRange = true;
  e.HaibunKubun = 2;
  e.HaibunKingaku = "3000";
  e.ChoseiOption = 2;
  e.GensanKeisu = "1.25";
  e.ChoseiKeisu = "0.75";
  e.TanshoRitsuKeisanKubun = kind;
  e.TanshoRitsuKeisanName = "馬単シェア率";
  e.FernlockIndex = 4;
  e.ShukeiTanni = 3;
  e.Hoshiki = 3;
  // Numbers the rules in the order of the calls below, which gives each rule texts of its own and
  // shows up a rule read from or written to another's inputs.
  int n = 1;
  auto rule = [&n](TTaishoUmaRule& r, bool kitaichi) {
    // The first rule has s = "1" and leaves n at 2: its ranks are "1" and "21", its rate kind 2 %
    // 3 = 2, its rates "1.1" and "91", and its average is ticked because 2 is even.
    const std::string s = std::to_string(n++);
    r.RuleNumOrder1 = s, r.RuleNumOrder2 = "2" + s, r.RitsuKubun = static_cast<uint8_t>(n % 3);
    r.Ritsu1 = "1." + s, r.Ritsu2 = "9" + s;
    // Only the rules called with true have a window of 単勝期待値. The second rule, for example, gets
    // "72" to "82"; TsuJo leaves both texts as they were.
    if (kitaichi) r.TanshoKitaichi1 = "7" + s, r.TanshoKitaichi2 = "8" + s;
    r.HeikinTekichuRitsu = n % 2 == 0;
    r.HeikinTekichuRitsuKeisu1 = "0." + s, r.HeikinTekichuRitsuKeisu2 = "3." + s;
  };
  rule(e.TaishoUma.TsuJo, false);
  rule(e.TaishoUma.NagashiJiku, true);
  rule(e.TaishoUma.NagashiAite, true);
  rule(e.TaishoUma.Box, true);
  for (auto& f : e.TaishoUma.Frm) rule(f, true);
  e.TaishoUma.NagashiMulti = true;
  return e;
}

// Opens one window for each test on a home folder of its own. The home is declared first because
// the data module is built in it, and members are destroyed in the reverse order.
struct SimulationWindowTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  QMainWindow host;
  QMdiArea* mdi = nullptr;
  // Child of `sub` once Open has added it to the area. Both pointers are null after a successful
  // CloseWindow and set again by Open.
  TfrmBakenSimulation* win = nullptr;
  QMdiSubWindow* sub = nullptr;
  // Belongs to the window from SetRunner on; this pointer is only for looking at it and serves as
  // long as that window is open.
  FakeRunner* runner = nullptr;

  void SetUp() override {
    // The globals come before Open, since the window writes 起動 to the log and takes its conditions
    // and size from Config while it opens.
    ErrorLog = &log;
    Config = new TConfig();
    Config->LoadFromFile();
    mdi = new QMdiArea(&host);
    host.setCentralWidget(mdi);
    host.resize(1200, 900);
    host.show();
    frmProgress = new TfrmProgress(&host);
    Open();
  }
  void TearDown() override {
    if (sub) {
      // The runner's body may have captured locals of a test that has already ended, so it is
      // taken from the window before the close.
      win->SetRunner(nullptr);
      sub->close();
    }
    // Deletes the window with it. A test that closed its window has left null here, for which
    // delete does nothing.
    delete sub;
    // Deleted by hand although the host is its parent: a QObject takes itself out of its parent's
    // children when it goes, so the host does not delete it again.
    delete frmProgress;
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }
  void Open() {
    win = new TfrmBakenSimulation();
    auto r = std::make_unique<FakeRunner>();
    // Taken before the move, which leaves `r` empty.
    runner = r.get();
    win->SetRunner(std::move(r));
    sub = mdi->addSubWindow(win);
    sub->show();
    // Lets the show and the layout take place, so that tests can measure positions and widths at
    // once.
    QApplication::processEvents();
  }
  // Closes the window as the user does; true when it went.
  bool CloseWindow() {
    // A refused close leaves the window and its pointers as they are. After an accepted one the
    // frame is deleted at once, not at some later round of events, so a test can open the next
    // window or look at the cleared globals directly.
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
    // A missing name is recorded as a failure of the test and null is returned; ASSERT_NE cannot
    // stand in a function that returns a value.
    T* w = win->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Looks for the common base class, so push buttons, check boxes and radio buttons can all be
  // pressed by name.
  void click(const char* name) { clickButton(get<QAbstractButton>(name)); }
  // Conditions that pass every check: 馬連, 通常, 100 yen a ticket, the 単勝 share rates.
  void Passing() {
    // Clearing leaves no bet type chosen and the target-horse rules as they were, so the bet type
    // is set here and a test that changes those rules has to reset them itself.
    TSimulationEntry e = ClearedEntry(win->ReadEntry());
    e.KakeshikiIndex = 3;
    e.HaibunKingaku = "100";
    e.TanshoRitsuKeisanKubun = 0;
    e.TanshoRitsuKeisanName = "単勝シェア率";
    win->ShowEntry(e);
  }
};

}  // namespace

TEST_F(SimulationWindowTest, OpensWithItsControls) {
  EXPECT_EQ(win->objectName(), "frmBakenSimulation");
  EXPECT_EQ(win->windowTitle(), "馬券シミュレーション");
  // The line is compared from its first '[' on, which drops whatever stands before the window's
  // name.
  EXPECT_EQ(log.lines().front().substr(log.lines().front().find('[')), "[馬券シミュレーション] 起動");
  // Both globals come with the window; closing it sets them to null again.
  ASSERT_NE(SimulationJoken, nullptr);
  ASSERT_NE(frmBakenSimulationSetting, nullptr);

  auto* area = get<QComboBox>("cboTohyoArea");
  ASSERT_EQ(area->count(), 4);
  EXPECT_EQ(area->itemText(3), "南関東以外の地方");
  EXPECT_EQ(area->currentIndex(), 0);
  EXPECT_EQ(get<QComboBox>("cboJomei")->itemText(5), "東京");
  EXPECT_EQ(get<QComboBox>("cboKakeshiki")->count(), 8);
  EXPECT_EQ(get<QComboBox>("cboTanshoRitsuKeisanFernlock")->count(), 6);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(get<QCheckBox>(("chkBabaJotai" + std::to_string(i)).c_str())->isChecked());
  EXPECT_TRUE(get<QRadioButton>("rgrHoshiki0")->isChecked());
  EXPECT_TRUE(get<QRadioButton>("radHaibunKinto")->isChecked());
  EXPECT_TRUE(get<QRadioButton>("rgrShukeiTanni0")->isChecked());
  EXPECT_TRUE(get<QRadioButton>("rgrTekichuRitsuChoseiOption0")->isChecked());
  EXPECT_EQ(get<QRadioButton>("rgrTekichuRitsuChoseiOption2")->text(), "的中率×　　　　を誤差補正した的中率として扱う");
  EXPECT_TRUE(get<QRadioButton>("radTanshoRitsuKeisan")->isChecked());
  EXPECT_FALSE(get<QRadioButton>("radTanshoRitsuKeisanTandemixAB")->isVisible());
  EXPECT_FALSE(get<QComboBox>("cboTanshoRitsuKeisanFernlock")->isEnabled());
  EXPECT_FALSE(get<TRightEdit>("edtKyori2")->isVisible());
  EXPECT_EQ(get<QLabel>("lblKyori1")->text(), "ｍ");
  EXPECT_TRUE(get<QCheckBox>("chkHeikinTekichuRitsuRange")->isVisible());
  EXPECT_EQ(get<QLabel>("lblHeikinTekichuRitsu")->text(), "平均的中率×");

  auto* grid = get<QTableView>("grdSimulation");
  EXPECT_EQ(grid->model()->rowCount(), 0);
  ASSERT_EQ(grid->model()->columnCount(), 11);
  EXPECT_EQ(grid->model()->headerData(10, Qt::Horizontal).toString(), "累計");
  // The widths are the least ones; 買い目 takes what the others, the frame and the scroll bar leave.
  EXPECT_GE(grid->columnWidth(0), 70);
  EXPECT_GE(grid->columnWidth(10), 78);
  EXPECT_GE(grid->columnWidth(3), 136);
  // Two frame edges, the scroll bar's width and the eleven columns must add up to the grid's width
  // exactly. The bar's place is counted although the grid is still empty, so rows that bring the
  // bar do not push a column out of view.
  int total = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int c = 0; c < 11; ++c) total += grid->columnWidth(c);
  EXPECT_EQ(total, grid->width());
  EXPECT_EQ(get<QPushButton>("btnClearJoken")->text(), "条件全クリア");
  // The content takes the default size, the frame its borders and title around it.
  EXPECT_EQ(win->size(), QSize(1000, 680));
  // The stored and default sizes are those of the content; the MDI frame adds its margins around
  // it, and so the two sizes are checked apart.
  EXPECT_EQ(sub->size(), QSize(1000, 680).grownBy(sub->contentsMargins()));
  EXPECT_EQ(sub->pos(), QPoint(0, 0));
}

TEST_F(SimulationWindowTest, RangeBoxesAndRadios) {
  // Ticking a range box shows the second input and adds ～ to the unit label of the first, so the
  // two have to change together.
  click("chkKyoriRange");
  EXPECT_TRUE(get<TRightEdit>("edtKyori2")->isVisible());
  EXPECT_EQ(get<QLabel>("lblKyori1")->text(), "ｍ ～");
  click("chkTosuRange");
  EXPECT_EQ(get<QLabel>("lblTosu1")->text(), "頭 ～");
  // The caption of the amount follows the way of sharing it out: a total for this choice, a unit
  // price for the next.
  click("radHaibunHaraimodoshi");
  EXPECT_EQ(get<QLabel>("lblHaibunKingaku")->text(), "合計金額：");
  click("radHaibunTekichuRitsu");
  EXPECT_EQ(get<QLabel>("lblHaibunKingaku")->text(), "単価：");
  // Each source has its own list and only the chosen one's is enabled, so choosing this one must
  // also disable the list of share rates.
  click("radTanshoRitsuKeisanFernlock");
  EXPECT_TRUE(get<QComboBox>("cboTanshoRitsuKeisanFernlock")->isEnabled());
  EXPECT_FALSE(get<QComboBox>("cboTanshoRitsuKeisan")->isEnabled());
  // Another area refills the racecourses.
  get<QComboBox>("cboTohyoArea")->setCurrentIndex(2);
  auto* jomei = get<QComboBox>("cboJomei");
  ASSERT_EQ(jomei->count(), 5);
  EXPECT_EQ(jomei->itemText(1), "浦和");
}

TEST_F(SimulationWindowTest, EveryConditionRoundTripsThroughTheConfiguration) {
  // Each kind goes from the controls to the file and back through a new window. The window left by
  // one kind is the one the next is shown in, so no kind starts from defaults except the first.
  for (int kind : {0, 1, 2}) {
    const TSimulationEntry full = Full(kind);
    win->ShowEntry(full);
    // Checked before the file comes into play, so a failure here points to ShowEntry or ReadEntry
    // and a failure after the reopening to the configuration.
    ASSERT_EQ(win->ReadEntry(), full) << "kind " << kind;
    ASSERT_TRUE(CloseWindow());

    // What the file keeps: the class as its code, the coefficients x 10000, every source kind.
    delete Config;
    // A new object read from the file: what it holds can only have come through the disk, not from
    // the memory of the old one.
    Config = new TConfig();
    Config->LoadFromFile();
    // The list shows the class at index 3, but its code 16 is kept; the window has to turn it back
    // into the index when it opens.
    EXPECT_EQ(Config->SimulationJokenJokenIndex, 16);
    EXPECT_EQ(Config->SimulationJokenTekichuRitsuGensanKeisu, 12500);
    EXPECT_EQ(Config->SimulationJokenTekichuRitsuChoseiKeisu, 7500);
    EXPECT_EQ(Config->SimulationJokenTanshoRitsuKeisanIndex, kind);
    // The name 馬単シェア率 is kept as 6 and the other list as 4 for all three kinds, so changing the
    // source does not lose the choices of the others.
    EXPECT_EQ(Config->SimulationJokenTanshoRitsuKeisan, 6);
    EXPECT_EQ(Config->SimulationJokenTanshoRitsuKeisanFernlock, 4);
    // The file holds the text "1.25" and only the field in memory is scaled to 12500, so the
    // scaling belongs to reading and writing the file.
    EXPECT_EQ(twrt::IniFile(Config->IniFileName()).value("CustomSetting", "SimulationJokenTekichuRitsuGensanKeisu"),
              std::optional<std::string>("1.25"));

    Open();
    EXPECT_EQ(win->ReadEntry(), full) << "kind " << kind;
  }
  // The loop ended with kind 2. Its radio button is hidden when the window opens with defaults,
  // yet it must be the one checked here.
  EXPECT_TRUE(get<QRadioButton>("radTanshoRitsuKeisanTandemixAB")->isChecked());
  EXPECT_FALSE(get<QComboBox>("cboTanshoRitsuKeisan")->isEnabled());
}

TEST_F(SimulationWindowTest, ConditionFileRoundTrip) {
  const std::string path = home.root() + "/a";
  TSimulationEntry full = Full(1);
  win->ShowEntry(full);
  // Given without an extension; the window adds ".sim", as the next check shows.
  dialogs.answerFile(path);
  click("btnSaveJoken");
  EXPECT_TRUE(std::filesystem::exists(path + ".sim"));
  EXPECT_EQ(dialogs.prompts.size(), 0u);

  // Cleared, then loaded: every input comes back but the ten rules the file leaves to the dialog.
  dialogs.answer(twrt::MsgResult::Yes);
  click("btnClearJoken");
  EXPECT_EQ(dialogs.texts().back(), "設定済みの全条件をクリアしますか？");
  TSimulationEntry cleared = win->ReadEntry();
  EXPECT_EQ(cleared.KakeshikiIndex, -1);
  EXPECT_TRUE(cleared.TaishoUma.NagashiMulti);  // clearing leaves these
  EXPECT_EQ(cleared.TaishoUma.NagashiJiku.HeikinTekichuRitsuKeisu1,
            full.TaishoUma.NagashiJiku.HeikinTekichuRitsuKeisu1);
  TSimulationEntry changed = cleared;
  // These two are moved away from what was saved. If loading touched them they would return to the
  // values in `full`; that they stay as changed shows that the file does not carry them.
  changed.TaishoUma.NagashiMulti = false;
  changed.TaishoUma.Box.HeikinTekichuRitsu = !full.TaishoUma.Box.HeikinTekichuRitsu;
  win->ShowEntry(changed);

  dialogs.answerFile(path + ".sim");
  click("btnLoadJoken");
  // Starts from what was saved and takes over from `changed` only what the file leaves alone. The
  // two coefficients of Box are read from `changed` too, as they go with its tick.
  TSimulationEntry expected = full;
  expected.TaishoUma.NagashiMulti = false;
  expected.TaishoUma.Box.HeikinTekichuRitsu = changed.TaishoUma.Box.HeikinTekichuRitsu;
  expected.TaishoUma.Box.HeikinTekichuRitsuKeisu1 = changed.TaishoUma.Box.HeikinTekichuRitsuKeisu1;
  expected.TaishoUma.Box.HeikinTekichuRitsuKeisu2 = changed.TaishoUma.Box.HeikinTekichuRitsuKeisu2;
  // The file holds the source of its kind alone; the share-rate name stays as the controls had it.
  expected.TanshoRitsuKeisanName = changed.TanshoRitsuKeisanName;
  EXPECT_EQ(win->ReadEntry(), expected);
}

TEST_F(SimulationWindowTest, ConditionFileFailuresAreReported) {
  win->ShowEntry(Full(0));
  // Read back from the controls, so that the later comparison is with what the window really held.
  const TSimulationEntry before = win->ReadEntry();
  const std::string folder = home.root() + "/folder.sim";
  // A folder that already has the chosen name makes the writing fail, whatever rights the user
  // has.
  std::filesystem::create_directories(folder);
  dialogs.answerFile(folder);
  click("btnSaveJoken");
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].type, twrt::MsgType::Error);
  EXPECT_NE(dialogs.prompts[0].text.find("ファイル : " + folder), std::string::npos);

  const std::string bad = home.root() + "/bad.sim";
  // The year before the bad style would be acceptable by itself. Had the load set values as it
  // read them, YY1 would now be 1999; that the entry equals `before` shows that a file is taken
  // whole or not at all.
  writeFile(bad, "[SimulationJoken]\r\nSimulationJokenYY1=1999\r\nSimulationJokenHoshiki=300\r\n");
  dialogs.answerFile(bad);
  click("btnLoadJoken");
  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_NE(dialogs.prompts[1].text.find("ファイル : " + bad), std::string::npos);
  EXPECT_EQ(win->ReadEntry(), before);
}

TEST_F(SimulationWindowTest, RefusalsShowTheirWarningAndRunNothing) {
  // `change` spoils one thing in conditions that otherwise pass, so exactly one warning can
  // follow. `focus` names the input that must have the focus afterwards, or is null where none is
  // checked, and `emptied` says whether that input has to be blank.
  struct Case {
    std::function<void(TSimulationEntry&)> change;
    std::string text;
    const char* focus;
    bool emptied;
  } cases[] = {
      {[](TSimulationEntry& e) { e.HaibunKingaku = ""; }, "配分金額の値が不正です", "edtHaibunKingaku", true},
      {[](TSimulationEntry& e) { e.HaibunKingaku = "50"; }, "配分金額の値が不正です", "edtHaibunKingaku", true},
      {[](TSimulationEntry& e) {
         // The range runs backwards, from 2000 to 1600. Both values stay in their inputs for the
         // user to correct, unlike an unusable amount, which is emptied.
         e.KyoriRange = true;
         e.Kyori1 = "2000";
         e.Kyori2 = "1600";
       },
       "距離の範囲指定が不正です", "edtKyori1", false},
      {[](TSimulationEntry& e) {
         e.KakeshikiIndex = 6;  // ３連複
         e.Hoshiki = 1;
       },
       "この賭式で流しは指定できません", nullptr, false},
      {[](TSimulationEntry& e) {
         e.YY1 = "2010";
         e.DD1 = "15";
       },
       "日を指定する場合は月の指定も必要です", "edtMM1", true},  // the month was empty
  };
  // hasFocus is true only for a widget in the active window, so without this the focus checks
  // below would fail.
  win->activateWindow();
  for (const Case& c : cases) {
    Passing();
    // Leaving the amount edit with a sound amount passes its exit check.
    get<QPushButton>("btnSimulate")->setFocus(Qt::OtherFocusReason);
    TSimulationEntry e = win->ReadEntry();
    c.change(e);
    win->ShowEntry(e);
    // The list of prompts grows through the test; emptied here, it holds this case's warning
    // alone.
    dialogs.prompts.clear();
    click("btnSimulate");
    // An ASSERT, because the next line reads the first prompt and there has to be one.
    ASSERT_EQ(dialogs.texts(), std::vector<std::string>{c.text});
    EXPECT_EQ(dialogs.prompts[0].type, twrt::MsgType::Warning);
    if (c.focus) {
      auto* edit = get<QLineEdit>(c.focus);
      EXPECT_EQ(edit->text().isEmpty(), c.emptied) << c.text;
      EXPECT_TRUE(edit->hasFocus()) << c.text;
    }
    EXPECT_EQ(get<QLineEdit>("edtYY1")->text(), QString::fromStdString(e.YY1));  // the period check empties nothing
  }
  EXPECT_EQ(runner->runs, 0);
}

TEST_F(SimulationWindowTest, RunGetsTheCheckedConditionsAndShowsItsResults) {
  Passing();
  TSimulationEntry e = win->ReadEntry();
  // Only the first distance is filled and its range is off, so the run must get 1600 as both ends.
  e.Kyori1 = "1600";
  e.YY1 = "2012";
  win->ShowEntry(e);
  // Plays two races: the first buys and gives a row, the second only moves the bar. A row has
  // eleven texts, one for each column of the grid in its order.
  runner->body = [](const TSimulationInput&, TSimulationGridProgress& p) {
    p.SetMaxCount(2);
    p.Step();
    p.AddRow(
        {{"2012/01/05", "中山", "11", "01-02 03-04", "的中", "200", "1,530", "50.0%", "100.0%", "1,330", "1,330"}});
    p.Step();
    TSimulationGridTotals t;
    t.KonyuKingaku = "200";
    t.Shushi = "1,330";
    t.KaishuRitsu = "765.0%";
    t.MaxShushi = "1,330";
    return TSimulationOutcome{0, t};
  };
  click("btnSimulate");
  ASSERT_EQ(runner->runs, 1);
  // The list index 3 has become the bet type 馬連 by the time the runner sees it.
  EXPECT_EQ(runner->last.Kakeshiki, Kakeshiki::Umaren);
  EXPECT_EQ(runner->last.Kyori1, 1600);
  EXPECT_EQ(runner->last.Kyori2, 1600);
  // A year alone stands for its first day, and an empty end of the period becomes 2099-12-31, so
  // the runner gets two full dates.
  EXPECT_EQ(runner->last.KikanStart, (twrt::Date{2012, 1, 1}));
  EXPECT_EQ(runner->last.KikanEnd, (twrt::Date{2099, 12, 31}));
  EXPECT_EQ(runner->last.TohyoArea, 0);
  EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [](const std::string& l) {
    return l.find("[馬券シミュレーション] 「シミュレーション」ボタン") != std::string::npos;
  }));

  auto* grid = get<QTableView>("grdSimulation");
  ASSERT_EQ(grid->model()->rowCount(), 1);
  auto cell = [&](int c, int role = Qt::DisplayRole) { return grid->model()->index(0, c).data(role); };
  EXPECT_EQ(cell(6).toString(), "1,530");
  // 買い目 stands left, 的中 in the middle and amounts right. The expected numbers are Qt's flags as
  // the model returns them for the alignment role.
  EXPECT_EQ(cell(3, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
  EXPECT_EQ(cell(4, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  EXPECT_EQ(cell(9, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(get<QLineEdit>("txtTotalShushi")->text(), "1,330");
  EXPECT_EQ(get<QLineEdit>("txtTotalKaishuRitsu")->text(), "765.0%");
  // The totals returned by the body left this one unset, so its box is blank and not 0.
  EXPECT_EQ(get<QLineEdit>("txtMinRuikei")->text(), "");
  EXPECT_FALSE(frmProgress->isVisible());
  EXPECT_TRUE(get<QPushButton>("btnSimulate")->isEnabled());

  // The five totals stand under columns 5 to 9, as wide as they are.
  const char* boxes[] = {"txtTotalKonyuKingaku", "txtTotalHaraimodoshiKingaku", "txtTotalTenTekichuRitsu",
                         "txtTotalRaceTekichuRitsu", "txtTotalShushi"};
  for (int i = 0; i < 5; ++i) {
    auto* box = get<QLineEdit>(boxes[i]);
    // The column's place is known in the viewport and the box's in its own parent, so both are
    // mapped to the window before they are compared.
    const int column = grid->viewport()->mapTo(win, QPoint(grid->columnViewportPosition(5 + i), 0)).x();
    EXPECT_EQ(box->mapTo(win, QPoint(0, 0)).x(), column) << boxes[i];
    EXPECT_EQ(box->width(), grid->columnWidth(5 + i)) << boxes[i];
  }

  // The next run starts from an empty grid.
  runner->body = nullptr;
  // With no body the run adds nothing, so a row or total that is still there could only be left
  // from the run before.
  click("btnSimulate");
  EXPECT_EQ(grid->model()->rowCount(), 0);
  EXPECT_EQ(get<QLineEdit>("txtTotalShushi")->text(), "");
}

// After a run with results, Tab and Shift+Tab leave the result grid for the buttons after it and the conditions
// before it, the arrow keys move within it, and Tab goes round the window.
TEST_F(SimulationWindowTest, TabLeavesTheResultGridAndGoesRoundTheWindow) {
  Passing();
  // Three rows give the arrow keys somewhere to move, so that keys staying in the grid can be told
  // from Tab leaving it.
  runner->body = [](const TSimulationInput&, TSimulationGridProgress& p) {
    p.SetMaxCount(3);
    for (const char* day : {"2012/01/05", "2012/01/06", "2012/01/07"}) {
      p.Step();
      p.AddRow({{day, "中山", "11", "01-02", "的中", "100", "530", "50.0%", "100.0%", "430", "430"}});
    }
    return TSimulationOutcome{};
  };
  click("btnSimulate");
  auto* grid = get<QTableView>("grdSimulation");
  ASSERT_EQ(grid->model()->rowCount(), 3);
  // The two widgets are the grid's neighbours in the tab order: the list that Shift+Tab must reach
  // and the button that Tab must reach.
  std::vector<std::string> faults =
      GridKeyFaults(*grid, *get<QWidget>("cboTanshoRitsuKeisan"), *get<QWidget>("btnSimulate"));
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  faults = TabRoundFaults(*win, *get<QWidget>("edtYY1"));
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// シミュレーション pressed by the keyboard has the focus again once the run has ended.
TEST_F(SimulationWindowTest, AfterARunTheFocusIsBackOnTheButton) {
  Passing();
  runner->body = [](const TSimulationInput&, TSimulationGridProgress& p) {
    p.SetMaxCount(1);
    p.Step();
    p.AddRow({{"2012/01/05", "中山", "11", "01-02", "的中", "100", "530", "50.0%", "100.0%", "430", "430"}});
    return TSimulationOutcome{};
  };
  Activate(*win);
  auto* button = get<QPushButton>("btnSimulate");
  button->setFocus(Qt::TabFocusReason);
  // The key reaches the button through its focus, as for a user without a mouse, and the whole run
  // takes place before keyClick returns.
  QTest::keyClick(button, Qt::Key_Space);
  ASSERT_EQ(get<QTableView>("grdSimulation")->model()->rowCount(), 1);
  // The main window active again once the progress box has gone, as the window manager makes it.
  Activate(host);
  // The button is disabled during the run, and Qt takes the focus from a widget that is disabled,
  // so the window has to give it back itself.
  EXPECT_EQ(NameOf(QApplication::focusWidget()), "btnSimulate");
}

// At the default size a row of the widest values (a date with its weekday, the longest racecourse name,
// nine-digit amounts) fits its columns, and the totals fit their boxes.
TEST_F(SimulationWindowTest, WidestValuesFitTheirColumnsAndBoxes) {
  Passing();
  QString jomei;
  auto* area = get<QComboBox>("cboTohyoArea");
  auto* courses = get<QComboBox>("cboJomei");
  // The list of racecourses is refilled for each area, so the longest name is found only by
  // choosing every area in turn.
  for (int a = 0; a < area->count(); ++a) {
    area->setCurrentIndex(a);
    for (int i = 0; i < courses->count(); ++i)
      if (courses->fontMetrics().horizontalAdvance(courses->itemText(i)) > courses->fontMetrics().horizontalAdvance(jomei))
        jomei = courses->itemText(i);
  }
  // Back to the first area, so that the search leaves the conditions as Passing set them.
  area->setCurrentIndex(0);
  ASSERT_FALSE(jomei.isEmpty());
  // The minus sign and both commas count towards the width, so this is wider than the same amount
  // without its sign.
  const std::string money = "-999,999,999";
  runner->body = [&](const TSimulationInput&, TSimulationGridProgress& p) {
    p.AddRow({{"2026/12/31 (土)", jomei.toStdString(), "12", "1 2 3", "的中", money, money, "100.0%", "100.0%", money,
               money}});
    TSimulationGridTotals t;
    // Every total gets its widest text at once, since a single box that is too narrow is enough to
    // fail.
    t.KonyuKingaku = t.HaraimodoshiKingaku = t.Shushi = t.MaxShushi = t.MinShushi = t.MaxRuikei = t.MinRuikei = money;
    t.TenTekichuRitsu = t.RaceTekichuRitsu = "100.0%";
    return TSimulationOutcome{0, t};
  };
  click("btnSimulate");
  ASSERT_EQ(get<QTableView>("grdSimulation")->model()->rowCount(), 1);
  EXPECT_EQ(get<QLineEdit>("txtMinRuikei")->text().toStdString(), money);
  const std::vector<std::string> faults = LayoutFaults(*win);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// The bar moves at the first race and then every 50 ms, not at every race; rows (here one every tenth race, as a
// row per day gives) reach the grid a quarter of a second into the run, a quarter of a second after each other
// while the grid has room for them, once a second when they would only move its scroll bar, and all at the end.
TEST_F(SimulationWindowTest, GridAndBarCatchUpInBatches) {
  Passing();
  auto* grid = get<QTableView>("grdSimulation");
  auto* bar = frmProgress->findChild<QProgressBar*>("prbProgressBar");
  ASSERT_NE(bar, nullptr);
  const int races = 600;
  // The clock moves only when the body moves it, so 600 races take exactly 6 seconds and every
  // time below can be computed.
  const int msecs = 10;   // per race
  std::vector<int> bars;  // bar position after each race's step
  struct Change {
    int t, rows;
    bool room;  // a row after the last one would start inside the view
  };
  std::vector<Change> changes;  // whenever the grid's rows changed
  runner->body = [&](const TSimulationInput&, TSimulationGridProgress& p) {
    p.SetMaxCount(races);
    for (int race = 1; race <= races; ++race) {
      p.Step();
      bars.push_back(bar->value());
      const int rows = grid->model()->rowCount();
      // Until the first batch arrives only a grid that is no longer empty counts as a change;
      // after that, any other number of rows does.
      if (changes.empty() ? rows > 0 : rows != changes.back().rows) {
        // The lower edge of the last row is where the next would start. If that lies within the
        // viewport, the grid still has room.
        const int next = grid->rowViewportPosition(rows - 1) + grid->rowHeight(rows - 1);
        // The clock moves at the end of each race, so race 1 runs at 0 ms and race 26 at 250 ms.
        changes.push_back({(race - 1) * msecs, rows, next < grid->viewport()->height()});
        // The pace of the batches depends on the window's own answer, which must agree with the
        // geometry measured here.
        EXPECT_EQ(changes.back().room, win->ResultRowsInSight()) << race;
      }
      EXPECT_FALSE(p.IsCancelled());
      // Added after this race's step, so the row is not in the grid yet when the rows are counted
      // and shows in a later batch.
      if (race % 10 == 0) p.AddRow({{"2012/01/" + std::to_string(race)}});
      clock.advanceMsecs(msecs);
    }
    p.CloseProgress();
    return TSimulationOutcome{};
  };
  click("btnSimulate");
  ASSERT_EQ(bars.size(), static_cast<std::size_t>(races));
  // At 10 ms a race, 50 ms are five races. Races 1 to 5 leave the bar at 1 and race 6 moves it to
  // 6; for race 7 the formula gives 6 / 5 * 5 + 1 = 6.
  for (int race = 1; race <= races; ++race) EXPECT_EQ(bars[race - 1], (race - 1) / 5 * 5 + 1) << race;
  ASSERT_GE(changes.size(), 3u);
  EXPECT_EQ(changes[0].t, 250);
  EXPECT_TRUE(changes[0].room);
  EXPECT_FALSE(changes.back().room) << "the grid has room for every row of 6 seconds";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // A row is written every 100 ms. At the first batch, 250 ms into the run, races 10 and 20 have
    // written theirs: 250 / 100 = 2 rows.
    EXPECT_EQ(changes[i].rows, changes[i].t / (10 * msecs)) << i;  // every row written up to the catch-up
    // What decides is the state after the batch before: if that left room, the next follows after
    // 250 ms, otherwise after a second.
    if (i > 0) EXPECT_EQ(changes[i].t - changes[i - 1].t, changes[i - 1].room ? 250 : 1000) << i;
  }
  // The row of race 600 was written after the last step, so only the catch-up at the end of the
  // run can bring the count to 60.
  EXPECT_EQ(grid->model()->rowCount(), races / 10);
  EXPECT_EQ(grid->model()->index(races / 10 - 1, 0).data().toString(),
            QString::fromStdString("2012/01/" + std::to_string(races)));
}

// The window opens laid out: after the round of events that first paints it, the conditions are neither laid
// out nor painted again.
TEST_F(SimulationWindowTest, OpensWithOneLayoutAndOnePaint) {
  // The fixture's window goes first, because SimulationJoken and frmBakenSimulationSetting are
  // globals set by whichever window is open.
  ASSERT_TRUE(CloseWindow());
  struct Watch : QObject {
    QWidget* pane = nullptr;
    int paints = 0, resizes = 0;
    // Sees the events of the whole application and counts those for the pane and what lies in it.
    // The null test covers the time before the pane is known, and isWidgetType has to come before
    // the cast. Returning false lets every event go on to its receiver.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (pane && o->isWidgetType() && (o == pane || pane->isAncestorOf(static_cast<QWidget*>(o)))) {
        if (e->type() == QEvent::Paint) ++paints;
        if (e->type() == QEvent::Resize) ++resizes;
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  // A window of its own, as the window benchmark opens it.
  std::unique_ptr<TfrmBakenSimulation> own(new TfrmBakenSimulation());
  watch.pane = own->findChild<QWidget*>("pnlJoken");
  ASSERT_NE(watch.pane, nullptr);
  own->show();
  int rounds = 0;
  while (watch.paints == 0 && rounds++ < 10) QApplication::processEvents();
  ASSERT_GT(watch.paints, 0);
  // The first paint and the layouts before it are allowed; only what comes after them is counted
  // from here.
  watch.paints = watch.resizes = 0;
  // Several rounds, because a late layout may be posted as an event that in turn posts a paint.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(watch.paints, 0);
  EXPECT_EQ(watch.resizes, 0);
  own->close();
}

TEST_F(SimulationWindowTest, OnlyCancelIsReachableAndClosingIsRefusedWhileRunning) {
  Passing();
  // The checks inside the body count for nothing if the run never starts, so the test asserts
  // afterwards that the body got to its end.
  bool sawLock = false;
  runner->body = [&](const TSimulationInput&, TSimulationGridProgress& p) {
    EXPECT_TRUE(win->Running());
    // The main window is disabled as a whole, while the progress box and its cancel button have to
    // stay usable.
    EXPECT_FALSE(host.isEnabled());
    for (const char* b : {"btnSimulate", "btnSaveJoken", "btnLoadJoken", "btnClearJoken", "btnClose"})
      EXPECT_FALSE(get<QPushButton>(b)->isEnabled()) << b;
    // Both ways to close are tried, by the MDI frame and by the window itself, as each has to be
    // refused while the run is on.
    EXPECT_FALSE(sub->close());
    EXPECT_FALSE(win->close());
    EXPECT_TRUE(sub->isVisible());
    auto* cancel = frmProgress->findChild<QPushButton*>("btnCancel");
    EXPECT_TRUE(frmProgress->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(p.IsCancelled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(p.IsCancelled());
    // Written after the cancel and still expected in the grid: cancelling keeps the rows the run
    // has given.
    p.AddRow({{"2012/01/05"}});
    sawLock = true;
    // A code other than 0 and no totals, as from a run that was broken off; the boxes of the
    // totals must then stay blank.
    return TSimulationOutcome{-901, std::nullopt};
  };
  click("btnSimulate");
  ASSERT_TRUE(sawLock);
  EXPECT_FALSE(win->Running());
  EXPECT_TRUE(host.isEnabled());
  EXPECT_TRUE(get<QPushButton>("btnClose")->isEnabled());
  EXPECT_EQ(get<QTableView>("grdSimulation")->model()->rowCount(), 1);  // rows stay, no totals
  EXPECT_EQ(get<QLineEdit>("txtTotalShushi")->text(), "");
  // The refusal must end with the run, so that the same window can be closed now and clears its
  // globals.
  EXPECT_TRUE(CloseWindow());
  EXPECT_EQ(SimulationJoken, nullptr);
  EXPECT_EQ(frmBakenSimulationSetting, nullptr);
}

TEST_F(SimulationWindowTest, IndicatorFollowsTheConfiguration) {
  auto* label = get<QLabel>("lblIndicatorOptionValue1");
  EXPECT_FALSE(label->isVisible());
  Config->TanshoRitsuChoseiOption = 2;
  // The correction is kept times 10000, so 12500 has to be shown as 1.25.
  Config->TanshoRitsuGosaHosei = 12500;
  win->ApplyConfigChange();
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "的中率×1.25を補正中");
  EXPECT_EQ(label->geometry(), QRect(2, 2, 176, get<QWidget>("stbStatusBar")->height() - 3));
  Config->TanshoRitsuChoseiOption = 0;
  // The label must follow by either call: ApplyConfigChange showed it, and ConfigChanged hides it
  // again.
  win->ConfigChanged();
  EXPECT_FALSE(label->isVisible());
}

TEST_F(SimulationWindowTest, ClosingMaximisedKeepsTheStoredSize) {
  // The margins are added so that the content is exactly 1010 by 620, which is the size that must
  // be stored, not that of the frame.
  sub->resize(QSize(1010, 620).grownBy(sub->contentsMargins()));
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Config->FormBakenSimulationWidth, 1010);
  EXPECT_EQ(Config->FormBakenSimulationHeight, 620);
  EXPECT_FALSE(Config->ChildFormMaximize);
  Open();
  EXPECT_EQ(win->size(), QSize(1010, 620));
  sub->showMaximized();
  ASSERT_TRUE(CloseWindow());
  // The maximised size is not stored. Only the flag changes, so a window restored later still has
  // its former size.
  EXPECT_EQ(Config->FormBakenSimulationWidth, 1010);
  EXPECT_EQ(Config->FormBakenSimulationHeight, 620);
  EXPECT_TRUE(Config->ChildFormMaximize);
  EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [](const std::string& l) {
    return l.find("[馬券シミュレーション] 終了") != std::string::npos;
  }));
}

TEST_F(SimulationWindowTest, TargetHorseDialogOnlyForItsBetTypes) {
  get<QComboBox>("cboKakeshiki")->setCurrentIndex(2);  // 枠連 with 通常
  click("btnSetting");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"単勝・複勝のいずれかで使用可能です"});
  EXPECT_TRUE(get<QComboBox>("cboKakeshiki")->hasFocus());
  // The bet type stays 枠連, which neither style allows. With another style the warning must name
  // the other group of bet types.
  click("rgrHoshiki2");
  click("btnSetting");
  EXPECT_EQ(dialogs.texts().back(), "馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です");
  EXPECT_FALSE(frmBakenSimulationSetting->isVisible());
}

// A warning about an input of the target-horse dialog opens the dialog on the page of the style with that input
// focused and in view; nothing runs.
TEST_F(SimulationWindowTest, WarningsOfTheTargetHorseDialogOpenItOnTheirInput) {
  // `rules` fills otherwise empty target-horse rules so that one check fails. `input` is the
  // control the dialog has to focus, and `hoshiki` is also the number of the page it must open on.
  struct Case {
    const char* what;
    int kakeshikiIndex;
    uint8_t hoshiki;
    std::function<void(TTaishoUmaJoken&)> rules;
    const char* text;
    const char* input;
  };
  const char* kInvalid = "入力値が不正です";
  const Case cases[] = {
      {"単勝 average ticked without a value", 0, 0, [](TTaishoUmaJoken& t) { t.TsuJo.HeikinTekichuRitsu = true; },
       "「単勝平均的中率」のチェック時は値の入力必須です", "edtTsuJoHeikinTekichuRitsuKeisu1"},
      {"複勝 rank from out of range", 1, 0, [](TTaishoUmaJoken& t) { t.TsuJo.RuleNumOrder1 = "30"; }, kInvalid,
       "edtTsuJoRuleNumOrder1"},
      {"複勝 rank to out of range", 1, 0, [](TTaishoUmaJoken& t) { t.TsuJo.RuleNumOrder2 = "0"; }, kInvalid,
       "edtTsuJoRuleNumOrder2"},
      {"流し axis without any value", 3, 1, [](TTaishoUmaJoken& t) { t.NagashiAite.RuleNumOrder1 = "1"; },
       "流しを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です", "edtJikuRuleNumOrder1"},
      {"流し partner expected value window empty", 5, 1,
       [](TTaishoUmaJoken& t) {
         t.NagashiJiku.RuleNumOrder1 = "1";
         t.NagashiAite.RuleNumOrder1 = "1";
         // Both legs have a rank, so the check for a missing value passes and the window from 90
         // down to 80 is what fails, on the partner's side.
         t.NagashiAite.TanshoKitaichi1 = "90";
         t.NagashiAite.TanshoKitaichi2 = "80";
       },
       kInvalid, "edtAiteTanshoKitaichi1"},
      {"ボックス rate window empty", 4, 2,
       [](TTaishoUmaJoken& t) {
         // A window whose two ends are equal counts as empty here, not as the single value 10.
         t.Box.Ritsu1 = "10";
         t.Box.Ritsu2 = "10";
       },
       kInvalid, "edtBoxRitsu1"},
      {"フォーメーション third leg without any value", 7, 3,
       [](TTaishoUmaJoken& t) {
         // The first two legs are filled, so the check must go on to the third and name its input.
         t.Frm[0].RuleNumOrder1 = "1";
         t.Frm[1].RuleNumOrder1 = "1";
       },
       "「単勝期待値」以外のいずれかは入力必須です", "edtFrmRuleNumOrder3_1"},
      {"フォーメーション average ticked without a value", 3, 3,
       [](TTaishoUmaJoken& t) {
         t.Frm[0].HeikinTekichuRitsu = true;
       },
       "「単勝平均的中率」のチェック時は値の入力必須です", "edtFrmHeikinTekichuRitsuKeisu1_1"},
  };
  auto* dlg = frmBakenSimulationSetting;
  ASSERT_NE(dlg, nullptr);
  for (const Case& c : cases) {
    Passing();
    TSimulationEntry e = win->ReadEntry();
    e.KakeshikiIndex = c.kakeshikiIndex;
    e.Hoshiki = c.hoshiki;
    // Passing keeps the target-horse rules, so without this reset the rules of the case before
    // would remain and could give another warning.
    e.TaishoUma = TTaishoUmaJoken{};
    c.rules(e.TaishoUma);
    win->ShowEntry(e);
    dialogs.prompts.clear();
    ASSERT_FALSE(dlg->isVisible());
    bool shown = false, inView = false;
    QWidget* focus = nullptr;
    QString page;
    // Looks at the dialog once it is up, then cancels it.
    QTimer look;
    // The click does not return while the dialog is open, so the test can look at it only from a
    // timer that the dialog's own event loop serves. At interval 0 it fires in every round until
    // the dialog is up.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, dlg, [&] {
      if (!dlg->isVisible()) return;
      // Stopped before the events are processed, otherwise the timer would fire again inside this
      // call.
      look.stop();
      QApplication::processEvents();
      shown = true;
      // The control that has the focus while the dialog is the active window.
      focus = dlg->focusWidget();
      auto* tabs = dlg->findChild<QTabWidget*>("pgcHoshiki");
      page = tabs ? tabs->currentWidget()->objectName() : QString();
      if (focus)
        inView = focus->isVisible() &&
                 dlg->rect().contains(QRect(focus->mapTo(dlg, QPoint(0, 0)), focus->size()));
      // Ends the dialog and with it the click that opened it; without this the test would wait
      // here for good.
      dlg->reject();
    });
    look.start();
    click("btnSimulate");
    // Covers the case that the dialog did not come up: the timer must not go on into the checks
    // and find a later dialog.
    look.stop();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.text}) << c.what;
    EXPECT_TRUE(shown) << c.what;
    // An ASSERT, since the next line reads the name of the widget and would go through a null
    // pointer.
    ASSERT_NE(focus, nullptr) << c.what;
    EXPECT_EQ(focus->objectName().toStdString(), c.input) << c.what;
    EXPECT_TRUE(inView) << c.what;
    const char* pages[] = {"tabTsuJo", "tabNagashi", "tabBox", "tabFormation"};
    EXPECT_EQ(page.toStdString(), pages[c.hoshiki]) << c.what;
    EXPECT_FALSE(dlg->isVisible()) << c.what;
    EXPECT_EQ(runner->runs, 0) << c.what;
  }
  // Conditions that pass: the run starts without the dialog.
  Passing();
  dialogs.prompts.clear();
  click("btnSimulate");
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(runner->runs, 1);
}

// At a laptop's height the conditions scroll in their pane. A turn of the wheel over a list box without the focus
// scrolls the pane, leaves every choice as it was and does not focus the list; a list the user focused takes the
// wheel and changes its choice.
TEST_F(SimulationWindowTest, WheelOverAListWithoutFocusScrollsTheConditions) {
  // Lower than the default height of 680, so that the conditions no longer fit and the pane has to
  // scroll.
  sub->resize(QSize(1000, 560).grownBy(sub->contentsMargins()));
  QApplication::processEvents();
  auto* pane = get<QScrollArea>("scrJoken");
  ASSERT_NE(pane, nullptr);
  QScrollBar* bar = pane->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the conditions fit: nothing to scroll";
  const QList<QComboBox*> lists = pane->widget()->findChildren<QComboBox*>();
  // Takes every list of the pane, not only the one under the wheel, so a turn that reached some
  // other list is noticed too.
  auto choices = [&] {
    std::vector<int> v;
    for (const QComboBox* c : lists) v.push_back(c->currentIndex());
    return v;
  };
  const std::vector<int> before = choices();
  int turned = 0;
  for (QComboBox* list : lists) {
    if (!list->isVisible() || !list->isEnabled()) continue;
    const std::string name = list->objectName().toStdString();
    // The wheel acts at a place on the screen, so the list has to be scrolled into view before it
    // can be turned over.
    pane->ensureWidgetVisible(list, 0, 0);
    QApplication::processEvents();
    // Down where the pane has more below, else up.
    const int from = bar->value();
    // The direction is chosen for a bar that can still move; at the lower end a turn down would
    // leave it where it is and the next check would fail without reason.
    ASSERT_EQ(turnWheel(*list, from < bar->maximum() ? -1 : 1), list) << name;
    EXPECT_NE(bar->value(), from) << name << ": the pane did not scroll";
    EXPECT_EQ(choices(), before) << name;
    EXPECT_FALSE(list->hasFocus()) << name;
    ++turned;
  }
  // Hidden and disabled lists are skipped, so this makes sure that the loop has really tried a
  // good number of them.
  EXPECT_GE(turned, 8);

  auto* area = get<QComboBox>("cboTohyoArea");
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  // At the top with room below, so a turn down that went to the pane would move the bar; that it
  // stays at 0 shows that the focused list kept the turn.
  bar->setValue(0);
  area->setFocus();
  ASSERT_TRUE(area->hasFocus());
  turnWheel(*area, -1);
  EXPECT_EQ(area->currentText(), "地方");
  EXPECT_EQ(bar->value(), 0);
}
