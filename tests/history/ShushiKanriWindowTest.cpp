/*
 * Drives the betting history window through its real widgets inside an MDI host: tests fill in the
 * edits, click the search button and read the grids, the collected messages and the stored
 * settings. The configuration must be loaded and the clock set before the window is built, since
 * it takes column widths and today's date from them. Closing the window writes its layout back to
 * the configuration, so the configuration has to outlive it. History files and race rows come from
 * the shared fixture and are put in place before a search.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <vector>

#include "frame/ClassConfig.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "history/FormShushiKanri.h"
#include "support/Click.h"
#include "support/LayoutCheck.h"
#include "support/RaceRows.h"
#include "support/TabOrder.h"
#include "support/TohyoRirekiFixture.h"

using twrt::test::HistoryLine;
using twrt::test::payoutRecord;
namespace tj = twrt::test::jv;

namespace {

// The host owns the MDI area and the subwindow owns the form, by the parent rules of Qt, so
// deleting the subwindow also removes the form.
struct ShushiKanriWindow : twrt::test::TohyoRirekiFixture {
  QMainWindow host;
  QMdiArea* mdi = nullptr;
  TfrmShushiKanri* win = nullptr;
  QMdiSubWindow* sub = nullptr;
  // Records the folder passed at each call of the callback given to the window.
  std::vector<std::string> distributed;

  void SetUp() override {
    // Config is a global pointer, so each test gets a fresh object and must not leave it behind.
    Config = new TConfig();
    Config->LoadFromFile();
    // Fixes today as January 6, 2024, the date that the edits show on opening and that the history
    // lines carry.
    clock.set(twrt::test::at(2024, 1, 6, 18, 0, 0));
    mdi = new QMdiArea(&host);
    host.setCentralWidget(mdi);
    host.resize(1200, 900);
    host.show();
    // The callback stands in for the real distribution step: it notes the folder and returns 0.
    win = new TfrmShushiKanri([this](const std::string& folder) {
      distributed.push_back(folder);
      return 0;
    });
    sub = mdi->addSubWindow(win);
    sub->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window goes first because closing it still writes to Config. A test that closes the
    // window itself sets sub to null, and then both this and the delete do nothing.
    if (sub) sub->close();
    delete sub;
    delete Config;
    Config = nullptr;
  }

  // Looks a widget up by object name. EXPECT is used because ASSERT cannot stand in a function
  // that returns a value.
  template <class T>
  T* child(const char* name) {
    T* w = win->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Sets the first date only. An empty string leaves that part open, which widens the search to
  // the month or the year.
  void setDate(const char* y, const char* m, const char* d) {
    win->edtYY1->setText(y);
    win->edtMM1->setText(m);
    win->edtDD1->setText(d);
  }
  void search() { QTest::mouseClick(child<QPushButton>("btnKensaku"), Qt::LeftButton); }
  // A cell without an item reads as an empty string, so rows can be compared without checking each
  // cell for null.
  static std::vector<std::string> rowTexts(QTableWidget* g, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < g->columnCount(); ++c)
      out.push_back(g->item(row, c) ? g->item(row, c)->text().toStdString() : std::string());
    return out;
  }

  // Hides the fixture's method of the same name and adds one 単勝 line on horse 5 to race 11. That
  // is why stakes here come to 700, where the plain worked day has 600.
  void workedDay() {
    TohyoRirekiFixture::workedDay({HistoryLine{.raceNo = "11", .kakeshiki = 1, .leg1 = {5}, .uketsuke = "0001"}.text()});
  }
};

TEST_F(ShushiKanriWindow, OpensWithTodayAndTheDateSearch) {
  EXPECT_EQ(win->windowTitle().toStdString(), "投票履歴");
  EXPECT_EQ(win->edtYY1->text(), "2024");
  EXPECT_EQ(win->edtMM1->text(), "1");
  EXPECT_EQ(win->edtDD1->text(), "6");
  // Low while only the date inputs show; choosing the detail search further down makes the panel
  // grow.
  EXPECT_EQ(win->pnlKensaku->height(), 45);
  EXPECT_FALSE(win->grpShosaiJoken->isVisible());
  EXPECT_FALSE(win->cboBaba->isEnabled());
  EXPECT_EQ(win->grdRace->columnCount(), 11);
  EXPECT_EQ(win->grdDetail->columnCount(), 18);
  EXPECT_EQ(win->grdGokei->columnCount(), 8);
  EXPECT_TRUE(win->grdDetail->isColumnHidden(1));
  EXPECT_TRUE(win->grdDetail->isColumnHidden(17));
  // Shows that the stored width is applied on opening.
  EXPECT_EQ(win->grdDetail->columnWidth(5), Config->ColShushiKanriDetailKaime);
  // Opening the window alone already calls the callback once, with the program folder.
  EXPECT_EQ(distributed, std::vector<std::string>{home.app()});
  // The combos come from the code tables, the grade list with its last entry "Ｌ".
  EXPECT_EQ(win->cboTohyoArea->count(), 3);
  EXPECT_GT(win->cboJomei->count(), 10);
  EXPECT_EQ(win->cboGrade->itemText(win->cboGrade->count() - 1).toStdString(), "Ｌ");
  EXPECT_EQ(win->cboTrack->count(), 4);
  EXPECT_EQ(win->cboBaba->count(), 5);

  QTest::mouseClick(win->findChild<QRadioButton*>("radKensakuHoho1"), Qt::LeftButton);
  // 233 high, or more where the detail inputs need it in the program's font.
  EXPECT_GE(win->pnlKensaku->height(), 233);
  EXPECT_GE(win->pnlKensaku->height(), win->grpShosaiJoken->minimumSizeHint().height());
  EXPECT_TRUE(win->grpShosaiJoken->isVisible());
  EXPECT_TRUE(win->rgrKakeshiki->isVisible());
  // The going can be chosen only after a coarse track type. Switching to the detailed track list
  // below fills in more entries and disables it again.
  win->cboTrack->setCurrentIndex(1);
  EXPECT_TRUE(win->cboBaba->isEnabled());
  twrt::test::clickButton(win->chkTrackDetail);
  EXPECT_GT(win->cboTrack->count(), 4);
  EXPECT_FALSE(win->cboBaba->isEnabled());
}

// The year, month and day edits of both dates are as wide as their values.
TEST_F(ShushiKanriWindow, DateEditsAsWideAsTheirValues) {
  // The font comes first, since the widths to be measured depend on it.
  host.setFont(twrt::ProgramFont());
  // The second date's edits are measured too, so they must be on screen.
  twrt::test::clickButton(child<QCheckBox>("chkKaisaiYMDRange"));
  QApplication::processEvents();
  for (QLineEdit* e : {win->edtYY1, win->edtMM1, win->edtDD1, win->edtYY2, win->edtMM2, win->edtDD2}) {
    ASSERT_TRUE(e->isVisible()) << e->objectName().toStdString();
    // Excess below 0 would cut a value off; more than 2 would leave the edit visibly too wide.
    EXPECT_GE(twrt::test::ExcessWidth(*e), 0) << e->objectName().toStdString();
    EXPECT_LE(twrt::test::ExcessWidth(*e), 2) << e->objectName().toStdString();
  }
  const std::vector<std::string> faults = twrt::test::LayoutFaults(*win->pnlKensaku);
  EXPECT_TRUE(faults.empty()) << twrt::test::Joined(faults);
}

TEST_F(ShushiKanriWindow, DateSearchShowsRacesLinesAndTotals) {
  workedDay();
  setDate("2024", "1", "6");
  search();
  EXPECT_TRUE(dialogs.prompts.empty());
  ASSERT_EQ(win->grdRace->rowCount(), 2);
  // Two lines with three tickets: 600 for 馬連 and 100 for 単勝. The balance is 3,690 - 700 = 2,990.
  EXPECT_EQ(rowTexts(win->grdRace, 0),
            (std::vector<std::string>{"", "2024/01/06", "中山", "11", "2", "3", "700", "有", "3,690", "0", "2,990"}));
  EXPECT_EQ(rowTexts(win->grdRace, 1),
            (std::vector<std::string>{"", "2024/01/06", "中山", "12", "1", "1", "200", "", "0", "0", "-200"}));
  // The 200 on the unsettled race 12 is left out of the stake, so the return rate is 3,690 / 700 =
  // 527.1%, while both races count for the hit rate.
  EXPECT_EQ(rowTexts(win->grdGokei, 0),
            (std::vector<std::string>{"2", "700", "0", "700", "3,690", "2,990", "50.0%", "527.1%"}));
  // The first race's lines, 単勝 before 馬連.
  ASSERT_EQ(win->grdDetail->rowCount(), 2);
  EXPECT_EQ(win->grdDetail->item(0, 5)->text().toStdString(), "単勝  5");
  EXPECT_EQ(win->grdDetail->item(0, 9)->text().toStdString(), "×");
  EXPECT_EQ(win->grdDetail->item(1, 5)->text().toStdString(), "馬連 流し 5-1,9");
  EXPECT_EQ(win->grdDetail->item(1, 10)->text().toStdString(), "3,690");
  EXPECT_EQ(win->grdDetail->item(1, 10)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(win->grdRace->item(0, 7)->textAlignment(), int(Qt::AlignCenter));

  win->grdRaceClickCell(1, 0);
  ASSERT_EQ(win->grdDetail->rowCount(), 1);
  EXPECT_EQ(win->grdDetail->item(0, 9)->text().toStdString(), "");  // not settled
  // Opening accounts for the first call, so exactly one more has followed since.
  EXPECT_EQ(distributed.size(), 2u);
  EXPECT_TRUE(win->btnKensaku->isEnabled());
}

// Moving the current race row with the keys shows that race's lines in 詳細, as a click does.
TEST_F(ShushiKanriWindow, ArrowKeysOnTheRaceGridShowTheRaceLines) {
  workedDay();
  setDate("2024", "1", "6");
  search();
  ASSERT_EQ(win->grdRace->rowCount(), 2);
  win->grdRace->setFocus();
  struct Step {
    Qt::Key key;
    int row;
    std::vector<std::string> kaime;
  };
  // Each step starts from the row where the last one ended. The second Down is already on the last
  // row and must change nothing.
  const Step steps[] = {{Qt::Key_Down, 1, {"単勝  7"}},
                        {Qt::Key_Down, 1, {"単勝  7"}},
                        {Qt::Key_Up, 0, {"単勝  5", "馬連 流し 5-1,9"}},
                        {Qt::Key_PageDown, 1, {"単勝  7"}}};
  for (const Step& s : steps) {
    QTest::keyClick(win->grdRace, s.key);
    EXPECT_EQ(win->grdRace->currentRow(), s.row);
    std::vector<std::string> kaime;
    for (int r = 0; r < win->grdDetail->rowCount(); ++r) {
      kaime.push_back(win->grdDetail->item(r, 5)->text().toStdString());
      // The detail grid has the race number in column 4 and the race grid in column 3, so this
      // ties each line to the selected race.
      EXPECT_EQ(win->grdDetail->item(r, 4)->text(), win->grdRace->item(s.row, 3)->text()) << r;
    }
    EXPECT_EQ(kaime, s.kaime) << "row " << s.row;
  }
}

// After a search with rows, Tab and Shift+Tab leave each grid for the control after and before it, the arrow keys
// move within it, and Tab goes round the window, with the date search and with the detail search inputs.
TEST_F(ShushiKanriWindow, TabLeavesEachGridAndGoesRoundTheWindow) {
  workedDay();
  setDate("2024", "1", "6");
  search();
  ASSERT_EQ(win->grdRace->rowCount(), 2);
  struct Case {
    QTableWidget* grid;
    QWidget* before;
    QWidget* after;
  };
  for (const Case& c : {Case{win->grdRace, win->btnKensaku, win->grdDetail},
                        Case{win->grdDetail, win->grdRace, win->grdGokei},
                        Case{win->grdGokei, win->grdDetail, win->btnClose}}) {
    // Set again on each round, because arrow keys tried on the race grid can move to race 12,
    // which has a single line, and the detail grid needs two rows to move between.
    win->grdRace->setCurrentCell(0, 1);  // the first race's two lines in the detail grid
    ASSERT_EQ(win->grdDetail->rowCount(), 2);
    const std::vector<std::string> faults = twrt::test::GridKeyFaults(*c.grid, *c.before, *c.after);
    EXPECT_TRUE(faults.empty()) << twrt::test::Joined(faults);
  }
  std::vector<std::string> faults = twrt::test::TabRoundFaults(*win, *win->edtYY1);
  EXPECT_TRUE(faults.empty()) << twrt::test::Joined(faults);
  QTest::mouseClick(child<QRadioButton>("radKensakuHoho1"), Qt::LeftButton);
  ASSERT_TRUE(win->grpShosaiJoken->isVisible());
  // Tab passes over disabled widgets, so the going box must be enabled before it can be part of
  // the checked order.
  win->cboTrack->setCurrentIndex(1);
  ASSERT_TRUE(win->cboBaba->isEnabled());
  // The detail inputs column by column: 天候 under 競走記号, 馬場状態 under 距離.
  for (auto [from, to] : {std::pair<QWidget*, QWidget*>{win->cboKigo, win->cboWeather},
                          {win->cboWeather, win->cboTrack},
                          {win->chkKyoriRange, win->cboBaba},
                          {win->cboBaba, win->edtTosu1}}) {
    // Focus is set anew for each pair, so one wrong stop does not spoil the pairs after it.
    from->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(twrt::test::NameOf(twrt::test::PressTab()), twrt::test::NameOf(to))
        << "Tab from " << twrt::test::NameOf(from);
  }
  // Run again now that the detail inputs are visible, which makes the round longer than in the
  // date search.
  faults = twrt::test::TabRoundFaults(*win, *win->edtYY1);
  EXPECT_TRUE(faults.empty()) << twrt::test::Joined(faults);
}

TEST_F(ShushiKanriWindow, BadDatesWarnAndSearchNothing) {
  workedDay();
  // A month without a year is refused before anything is read, even though history for that month
  // exists.
  setDate("", "1", "");
  search();
  ASSERT_EQ(dialogs.texts(), std::vector<std::string>{"月を指定する場合は年の指定も必要です"});
  EXPECT_EQ(win->grdRace->rowCount(), 0);
  // The button must also come back after a refused search, or the user could not try again.
  EXPECT_TRUE(win->btnKensaku->isEnabled());

  // A correct date without history gives a different message from a bad one.
  setDate("2024", "1", "7");
  search();
  EXPECT_EQ(dialogs.texts().back(), "該当する投票履歴データがありません");
  EXPECT_EQ(win->grdRace->rowCount(), 0);
  // Null means no override cursor is left, even though the search ended early.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ShushiKanriWindow, DetailSearchByBetType) {
  workedDay();
  twrt::test::RaceRow r;
  r.date = {2024, 1, 6};
  r.jo = "06";
  // The detail search starts from stored races, so both need a row in the database besides their
  // history lines.
  for (int no : {11, 12}) {
    r.raceNo = no;
    twrt::test::insertRace(data.dm(), r);
  }
  QTest::mouseClick(win->findChild<QRadioButton*>("radKensakuHoho1"), Qt::LeftButton);
  QTest::mouseClick(win->findChild<QRadioButton*>("radKakeshiki4"), Qt::LeftButton);
  // No day is given, so the search covers the whole of January.
  setDate("2024", "1", "");
  win->edtKyori1->setText("*");  // pasted: no distance condition
  search();
  EXPECT_TRUE(dialogs.prompts.empty()) << (dialogs.prompts.empty() ? "" : dialogs.prompts[0].text);
  // Race 12 holds a 単勝 ticket only, so choosing 馬連 removes it from the list although the race
  // itself meets the conditions.
  ASSERT_EQ(win->grdRace->rowCount(), 1);
  ASSERT_EQ(win->grdDetail->rowCount(), 1);
  EXPECT_EQ(win->grdDetail->item(0, 5)->text().toStdString(), "馬連 流し 5-1,9");

  win->edtKyori1->setText("1000");
  search();
  // Here no race is left by the distance condition, and the message speaks of races, not of
  // history data.
  EXPECT_EQ(dialogs.texts().back(), "条件に一致するレースがありません");
}

// Lines of the day that no kept race takes: the detail search ends without a message and lists nothing.
TEST_F(ShushiKanriWindow, DetailSearchWithoutMatchingLinesEndsSilently) {
  workedDay();
  twrt::test::RaceRow r;
  r.date = {2024, 1, 6};
  r.jo = "06";
  // Race 10 meets the conditions, but the day's lines belong to races 11 and 12.
  r.raceNo = 10;
  twrt::test::insertRace(data.dm(), r);
  QTest::mouseClick(win->findChild<QRadioButton*>("radKensakuHoho1"), Qt::LeftButton);
  setDate("2024", "1", "");
  search();
  // The date search shows a message when it finds no history; this one stays silent, and the grids
  // are simply empty.
  EXPECT_TRUE(dialogs.prompts.empty()) << (dialogs.prompts.empty() ? "" : dialogs.prompts[0].text);
  EXPECT_EQ(win->grdRace->rowCount(), 0);
  EXPECT_EQ(win->grdDetail->rowCount(), 0);
  EXPECT_TRUE(win->btnKensaku->isEnabled());

  // With the race of a line stored the same search lists it.
  r.raceNo = 12;
  twrt::test::insertRace(data.dm(), r);
  search();
  EXPECT_TRUE(dialogs.prompts.empty());
  // One row, since race 11 is still not stored and its lines are passed over.
  EXPECT_EQ(win->grdRace->rowCount(), 1);
}

TEST_F(ShushiKanriWindow, CloseStoresTheLayout) {
  // Stands for a user dragging the column edge; the value must reach Config through closing alone.
  win->grdDetail->setColumnWidth(5, 211);
  sub->close();
  // Keeps TearDown away from a window that is already closed.
  sub = nullptr;
  // Lets events posted by the close run before the settings are read.
  QApplication::processEvents();
  EXPECT_EQ(Config->ColShushiKanriDetailKaime, 211);
  EXPECT_GT(Config->FormShushiKanriWidth, 0);
  bool logged = false;
  // Searches for part of a line, so whatever else the log puts on it does not matter.
  for (const auto& l : log.lines()) logged |= l.find("[投票履歴] 終了") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
