// End to end: a generated link folder imported as the user would, then simulated; the totals must be what the
// folder's own records give.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "JVGen.h"
#include "SimulationRunFixture.h"
#include "datalink/ClassJVImport.h"
#include "frame/FormProgress.h"
#include "platform/FileDataLink.h"
#include "simulation/ClassSimulationRunnerImpl.h"
#include "simulation/FormBakenSimulation.h"
#include "support/Click.h"
#include "support/FakeWaiter.h"

using namespace twrt;

namespace {

struct SimulationEndToEnd : test::SimulationRunFixture {
  test::TempDir linkDir;
  FileDataLink link{LinkKind::JVLink, linkDir.path()};
  TJVImportView view;
  test::FakeWaiter waiter{&clock};
  TJVImport import{&link, tables, data.dm(), config, view};

  SimulationEndToEnd() { config.LoadFromFile(); }

  // Writes and imports a two-week folder from `from` on.
  void importFolder(const Date& from) {
    const auto stats = jvgen::writeLinkFolder(linkDir.path(), from, 14, 3);
    ASSERT_GE(stats.raceDays, 2);
    TJVImportInput in;
    in.Mode = 2;
    in.SetupYear = "2023";
    in.SetupMonth = "12";
    ASSERT_EQ(import.SetParam(in).Result, 0);
    ASSERT_EQ(import.Run(2), 0);
  }
};

}  // namespace

TEST_F(SimulationEndToEnd, TanshoOfEveryRunnerPaysWhatTheFolderPaid) {
  const Date from{2024, 1, 1};
  importFolder(from);
  if (HasFatalFailure()) return;

  // What the records say: 100 yen on every runner, the winner's 単勝 payout per 100 yen.
  TSimulationCounts want;
  for (const auto& day : jvgen::generateDays(from, 14, 3))
    for (const auto& r : day.races) {
      want.Races += 1;
      want.Tickets += r.n();
      want.Purchase += kYen100 * r.n();
      want.Hits += 1;
      want.RaceHits += 1;
      want.Payout += Yen(int64_t{r.odds.tansho.at(static_cast<std::size_t>(r.order.at(0)))} * 10);
    }
  ASSERT_GT(want.Races, 0);

  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Month;
  const TSimulationResult& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(r.SimulatedRaces, want.Races);
  const TSimulationCounts& got = r.Totals.Counts;
  EXPECT_EQ(got.Races, want.Races);
  EXPECT_EQ(got.Tickets, want.Tickets);
  EXPECT_EQ(got.Purchase, want.Purchase);
  EXPECT_EQ(got.Hits, want.Hits);
  EXPECT_EQ(got.RaceHits, want.RaceHits);
  EXPECT_EQ(got.Payout, want.Payout);
  EXPECT_EQ(r.Totals.TotalKonyuKingaku, fmt::thousands(want.Purchase.value));
  EXPECT_EQ(r.Totals.TotalHaraimodoshiKingaku, fmt::thousands(want.Payout.value));
  EXPECT_EQ(r.Totals.TotalShushi, fmt::thousands((want.Payout - want.Purchase).value));
  EXPECT_EQ(r.Totals.RaceCount, std::to_string(want.Races));
  EXPECT_EQ(r.Totals.TotalKaishuRitsu, FormatFloatTrunc(1, static_cast<double>(want.Payout.value) /
                                                               static_cast<double>(want.Purchase.value) * 100) +
                                           "%");
  // January 2024 only: one month row holding everything.
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Cells[0], "2024/01");
  EXPECT_EQ(r.Rows[0].Purchase, want.Purchase);
  EXPECT_EQ(r.Rows[0].Payout, want.Payout);
  EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(SimulationEndToEnd, WindowShowsTheRunsOwnTotals) {
  importFolder({2024, 1, 1});
  if (HasFatalFailure()) return;

  // The run itself: 単勝 通常 of every runner at 100 yen, the 単勝 share rates, a row per day.
  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Day;
  const TSimulationResult& direct = simulate(j);
  ASSERT_EQ(direct.Code, 0);
  ASSERT_TRUE(direct.HasTotals);
  ASSERT_GE(direct.Rows.size(), 2u);
  const TSimulationGridTotals want = GridTotalsFromRun(direct.Totals);

  // The same conditions typed into the window, run by its button.
  struct Globals {
    explicit Globals(TConfig& c) { Config = &c; }
    ~Globals() {
      frmProgress = nullptr;
      Config = nullptr;
    }
  } globals(config);
  QMainWindow host;
  auto* mdi = new QMdiArea(&host);
  host.setCentralWidget(mdi);
  host.resize(1200, 900);
  host.show();
  frmProgress = new TfrmProgress(&host);
  auto* win = new TfrmBakenSimulation();
  auto* button = win->findChild<QPushButton*>("btnSimulate");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  win->SetRunner(std::make_unique<TSimulationRunnerImpl>(data.dm(), log, config));
  EXPECT_TRUE(button->isEnabled());
  QMdiSubWindow* sub = mdi->addSubWindow(win);
  sub->show();
  QApplication::processEvents();
  TSimulationEntry e = ClearedEntry(win->ReadEntry());
  e.KakeshikiIndex = 0;  // 単勝
  e.Hoshiki = 0;         // 通常
  e.HaibunKubun = 0;
  e.HaibunKingaku = "100";
  e.TanshoRitsuKeisanKubun = 0;
  e.TanshoRitsuKeisanName = "単勝シェア率";
  e.ShukeiTanni = 2;  // 日毎
  win->ShowEntry(e);
  test::clickButton(button);

  auto box = [win](const char* name) { return win->findChild<QLineEdit*>(name)->text().toStdString(); };
  const TSimulationGridTotals got{
      box("txtTotalKonyuKingaku"),
      box("txtTotalHaraimodoshiKingaku"),
      box("txtTotalTenTekichuRitsu"),
      box("txtTotalRaceTekichuRitsu"),
      box("txtTotalShushi"),
      box("txtTotalKaishuRitsu"),
      box("txtRaceCount"),
      box("txtTekichuCount"),
      box("txtMaxShushi"),
      box("txtMinShushi"),
      box("txtMaxRuikei"),
      box("txtMinRuikei"),
  };
  EXPECT_EQ(got, want);
  EXPECT_FALSE(want.KonyuKingaku.empty());
  EXPECT_FALSE(want.MaxRuikei.empty());
  auto* grid = win->findChild<QTableView*>("grdSimulation");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), static_cast<int>(direct.Rows.size()));
  for (int r = 0; r < grid->model()->rowCount(); ++r)
    for (int c = 0; c < 11; ++c)
      EXPECT_EQ(grid->model()->index(r, c).data().toString().toStdString(),
                direct.Rows[static_cast<std::size_t>(r)].Cells[static_cast<std::size_t>(c)])
          << r << "/" << c;
  EXPECT_FALSE(frmProgress->isVisible());
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(dialogs.texts().empty());

  win->SetRunner(nullptr);
  sub->close();
  delete sub;
}
