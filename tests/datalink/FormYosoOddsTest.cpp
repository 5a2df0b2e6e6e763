/*
 * Drives the window that downloads and imports prediction odds, with a loopback server in place of
 * the public one. Creating the window fetches a list; pressing start fetches the file of the
 * chosen year, whose lines end up in index files sorted by organisation and day. The fixture has
 * to put the server's addresses into Config before it creates the window. A run keeps handling
 * window events, and the cancel test relies on this to act in the middle of a download.
 */
#include "datalink/FormYosoOdds.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "support/FakeClock.h"
#include "support/GatedHttpClient.h"
#include "support/LayoutCheck.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TabOrder.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using twrt::test::LoopbackServer;

namespace {

// One line of a year file, joined from adjacent literals: the day in positions 0 to 7, the course
// in 8 and 9, the race in 10 and 11, then the entries, padded with blanks to a fixed width.
const char* const kLine =
    "20240309"
    "06"
    "05"
    "010035010200500203012003"
    "                                                                                                                        ";

struct FormYosoOddsTest : ::testing::Test {
  test::TempHome home;
  test::FakeClock clock{test::at(2024, 3, 10, 9, 0, 0)};
  test::ScriptedDialogs dialogs;
  test::TempDataModule data{home.app()};
  // The list holds just an empty line. The year file has two lines; the second swaps the first ten
  // characters, so course 06 becomes 45 while the race and the entries stay the same. One line
  // thus belongs to JRA and one to NAR.
  LoopbackServer server{LoopbackServer::Routes{
      {"/list.txt", {200, "\r\n"}},
      {"/yoso/ozz/2024.DAT", {200, std::string(kLine) + "\r\n" + "2024030945" + std::string(kLine).substr(10) + "\r\n"}},
  }};
  std::unique_ptr<TfrmYosoOdds> form;

  FormYosoOddsTest() {
    Config = new TConfig();
    Config->LoadFromFile();
    // Both addresses must be set before the window is created below, since its constructor already
    // fetches the list.
    Config->YosoOddsListURL = server.url("/list.txt");
    Config->YosoOddsBaseURL = server.url("/yoso/");
    ErrorLog = new TErrorLog(false);
    form = std::make_unique<TfrmYosoOdds>();
  }
  ~FormYosoOddsTest() override {
    form.reset();
    delete ErrorLog;
    ErrorLog = nullptr;
    delete Config;
    Config = nullptr;
  }
  template <class T>
  T* child(const char* name) {
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string memo() { return child<QPlainTextEdit>("memLog")->toPlainText().toStdString(); }
  bool logged(const std::string& text) const {
    for (const auto& l : ErrorLog->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(FormYosoOddsTest, CreationListsThePeriodsAndAsksForTheBase) {
  EXPECT_EQ(form->windowTitle().toStdString(), "専門紙確率データのインポート");
  auto* grid = child<QTableWidget>("grdYear");
  // One row for the latest data and one for each year from 2024 back to 2010: 1 + 15 = 16.
  ASSERT_EQ(grid->rowCount(), 16);
  EXPECT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "最新");
  EXPECT_EQ(grid->item(1, 0)->text().toStdString(), "2024年分");
  EXPECT_EQ(grid->item(15, 0)->text().toStdString(), "2010年分");
  // A cell without an item and a cell with empty text both count as blank.
  for (int r = 0; r < 16; ++r) EXPECT_TRUE(!grid->item(r, 1) || grid->item(r, 1)->text().isEmpty());
  EXPECT_EQ(form->SelectedKey(), "0000");
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/list.txt"});
  // The list named no other base, so the one from the settings stays.
  EXPECT_EQ(form->Import().BaseURL, server.url("/yoso/"));
  EXPECT_TRUE(memo().empty());
  EXPECT_EQ(child<QPushButton>("btnStart")->text().toStdString(), "インポート実行");
  EXPECT_EQ(child<QPushButton>("btnCancel")->text().toStdString(), "キャンセル");
  EXPECT_EQ(child<QPushButton>("btnClose")->text().toStdString(), "閉じる");
  EXPECT_EQ(child<QProgressBar>("prbReadProgress")->maximum(), 100);
  const int widths[] = {100, 372, 50};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(child<QLabel>(("stbStatusBarPanel" + std::to_string(i + 1)).c_str())->width(), widths[i]);
  bool hint = false;
  // The label is found by its text, because the test has no object name for it.
  for (QLabel* l : form->findChildren<QLabel*>())
    hint = hint || l->text().toStdString() == "取得する期間を選択してからインポート実行を押してください。";
  EXPECT_TRUE(hint);
}

// With its periods listed, Tab and Shift+Tab leave the year grid for the log after it and 閉じる before it (the
// window's last control), the arrow keys move within it, and Tab goes round the window.
TEST_F(FormYosoOddsTest, TabLeavesTheYearGridAndGoesRoundTheWindow) {
  form->show();
  auto* grid = child<QTableWidget>("grdYear");
  ASSERT_EQ(grid->rowCount(), 16);
  // The arguments after the grid are the control before it and then the control after it.
  std::vector<std::string> faults = test::GridKeyFaults(*grid, *child<QWidget>("btnClose"), *child<QWidget>("memLog"));
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
  faults = test::TabRoundFaults(*form, *grid);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

TEST_F(FormYosoOddsTest, StartImportsTheChosenYear) {
  form->show();
  // Row 1 is the year 2024, which becomes the key and then the file name 2024.DAT in the request
  // checked at the end.
  child<QTableWidget>("grdYear")->selectRow(1);
  EXPECT_EQ(form->SelectedKey(), "2024");
  QTest::mouseClick(child<QPushButton>("btnStart"), Qt::LeftButton);
  const std::string text = memo();
  EXPECT_NE(text.find("  2024年03月09日 中山05R の専門紙確率データ読込"), std::string::npos) << text;
  EXPECT_NE(text.find("*** DBへの登録終了 ***"), std::string::npos) << text;
  EXPECT_EQ(child<QLabel>("txtPostCount")->text().toStdString(), "2");
  EXPECT_EQ(child<QProgressBar>("prbReadProgress")->value(), 100);
  // The two lines differ in their course, so a file must appear under each organisation for the
  // same day.
  for (auto org : {datapath::Org::JRA, datapath::Org::NAR})
    EXPECT_TRUE(std::filesystem::exists(datapath::shisuFile(data.dbPath(), org, "YOSOU", Date{2024, 3, 9})));
  EXPECT_TRUE(child<QPushButton>("btnStart")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("btnClose")->isEnabled());
  EXPECT_TRUE(logged("[専門紙確率データのインポート] インポート処理開始"));
  EXPECT_EQ(server.paths().back(), "/yoso/ozz/2024.DAT");
}

TEST_F(FormYosoOddsTest, CancelDuringTheDownloadStopsTheRunAndTheWindowStaysOpen) {
  // Holds its answer back until open() is called, so the run is sure to be waiting in the download
  // when the lambda acts.
  test::GatedHttpClient client({200, std::string(kLine) + "\r\n", "", ""});
  form->show();
  bool disabledWhileRunning = false, stayedOpen = false;
  // Queued before the click, because the click does not return until the run is over. The run's
  // own event handling calls the lambda, and the local variables it refers to are still alive
  // then.
  QTimer::singleShot(0, [&] {
    disabledWhileRunning =
        !child<QPushButton>("btnStart")->isEnabled() && !child<QPushButton>("btnClose")->isEnabled();
    // Closing and rejecting are separate ways out of a dialog; the window must refuse both while a
    // run is on.
    form->close();
    form->reject();
    stayedOpen = form->isVisible();
    QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
    // Comes last, so that the cancel is already noted when the answer arrives.
    client.open();
  });
  QTest::mouseClick(child<QPushButton>("btnStart"), Qt::LeftButton);
  EXPECT_TRUE(disabledWhileRunning);
  EXPECT_TRUE(stayedOpen);
  const std::string text = memo();
  EXPECT_NE(text.find("*** ダウンロードがキャンセルされました ***"), std::string::npos) << text;
  EXPECT_NE(text.find("*** キャンセルされました ***"), std::string::npos) << text;
  // The answer held a valid line, but after the cancel none is counted or imported.
  EXPECT_EQ(child<QLabel>("txtPostCount")->text().toStdString(), "");
  EXPECT_TRUE(child<QPushButton>("btnStart")->isEnabled());
}

TEST_F(FormYosoOddsTest, CloseLogsTheEndAndCloses) {
  form->show();
  QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(logged("[専門紙確率データのインポート] 終了"));
}
