// End to end: a generated link folder imported as the user would, then simulated; the totals must be what the
// folder's own records give.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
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

namespace {

// The simulation window in a main window of its own, run by its button through the program's runner, with
// 単勝 通常 of every runner at 100 yen on the 単勝 share rates typed in.
struct SimulationWindow {
  struct Globals {
    explicit Globals(TConfig& c) { Config = &c; }
    ~Globals() {
      frmProgress = nullptr;
      Config = nullptr;
    }
  } globals;
  QMainWindow host;
  TfrmBakenSimulation* win = nullptr;
  QMdiSubWindow* sub = nullptr;

  SimulationWindow(test::SimulationRunFixture& f, int shukeiTanni) : globals(f.config) {
    auto* mdi = new QMdiArea(&host);
    host.setCentralWidget(mdi);
    host.resize(1200, 900);
    host.show();
    frmProgress = new TfrmProgress(&host);
    win = new TfrmBakenSimulation();
    win->SetRunner(std::make_unique<TSimulationRunnerImpl>(f.data.dm(), f.log, f.config));
    sub = mdi->addSubWindow(win);
    sub->show();
    QApplication::processEvents();
    TSimulationEntry e = ClearedEntry(win->ReadEntry());
    e.KakeshikiIndex = 0;  // 単勝
    e.Hoshiki = 0;         // 通常
    e.HaibunKubun = 0;
    e.HaibunKingaku = "100";
    e.TanshoRitsuKeisanKubun = 0;
    e.TanshoRitsuKeisanName = "単勝シェア率";
    e.ShukeiTanni = shukeiTanni;
    win->ShowEntry(e);
  }
  ~SimulationWindow() {
    win->SetRunner(nullptr);
    sub->close();
    delete sub;
  }
  QPushButton* button() const { return win->findChild<QPushButton*>("btnSimulate"); }
  QTableView* grid() const { return win->findChild<QTableView*>("grdSimulation"); }
  std::string box(const char* name) const { return win->findChild<QLineEdit*>(name)->text().toStdString(); }
  TSimulationGridTotals totals() const {
    return {box("txtTotalKonyuKingaku"),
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
            box("txtMinRuikei")};
  }
};

// A clock a few milliseconds further at every reading, so that the window catches up every few races of a
// run; the fixture's clock is back when it goes.
class TickingClock : public Clock {
 public:
  TickingClock(const Clock& back, int msecs) : back_(back), msecs_(msecs), now_(back.now()) { setAppClock(this); }
  ~TickingClock() override { setAppClock(&back_); }
  DateTime now() const override {
    now_ = DateTime::fromMsecs(now_.toMsecs() + msecs_);
    return now_;
  }

 private:
  const Clock& back_;
  int msecs_;
  mutable DateTime now_;
};

}  // namespace

// The grid and the totals of the window are the run's own, row by row and cell by cell, with a row per race and
// with a row per day.
TEST_F(SimulationEndToEnd, WindowShowsTheRunsOwnTotals) {
  importFolder({2024, 1, 1});
  if (HasFatalFailure()) return;

  for (const auto& [unit, shukeiTanni] : {std::pair{TShukeiTanni::Race, 1}, std::pair{TShukeiTanni::Day, 2}}) {
    SCOPED_TRACE(shukeiTanni);
    // The run itself: 単勝 通常 of every runner at 100 yen, the 単勝 share rates.
    TSimulationRunJoken j = joken();
    j.ShukeiTanni = unit;
    const TSimulationResult& direct = simulate(j);
    ASSERT_EQ(direct.Code, 0);
    ASSERT_TRUE(direct.HasTotals);
    ASSERT_GE(direct.Rows.size(), 2u);
    const TSimulationGridTotals want = GridTotalsFromRun(direct.Totals);

    // The same conditions typed into the window, run by its button.
    SimulationWindow w(*this, shukeiTanni);
    ASSERT_NE(w.button(), nullptr);
    EXPECT_TRUE(w.button()->isEnabled());
    test::clickButton(w.button());

    EXPECT_EQ(w.totals(), want);
    EXPECT_FALSE(want.KonyuKingaku.empty());
    EXPECT_FALSE(want.MaxRuikei.empty());
    QTableView* grid = w.grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), static_cast<int>(direct.Rows.size()));
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      for (int c = 0; c < 11; ++c)
        EXPECT_EQ(grid->model()->index(r, c).data().toString().toStdString(),
                  direct.Rows[static_cast<std::size_t>(r)].Cells[static_cast<std::size_t>(c)])
            << r << "/" << c;
    EXPECT_FALSE(frmProgress->isVisible());
    EXPECT_TRUE(w.button()->isEnabled());
    EXPECT_TRUE(dialogs.texts().empty());
  }
}

// A click on Cancel while the grid fills stops the run before its next race: the rows shown at the click stay,
// and there are no totals.
TEST_F(SimulationEndToEnd, CancelDuringTheRunStopsItAtOnce) {
  importFolder({2024, 1, 1});
  if (HasFatalFailure()) return;
  TSimulationRunJoken j = joken();
  const std::size_t races = select(j).size();
  ASSERT_GT(races, 20u);

  SimulationWindow w(*this, 1);  // a row per race
  auto* cancel = frmProgress->findChild<QPushButton*>("btnCancel");
  ASSERT_NE(cancel, nullptr);
  int rowsAtClick = -1, barAtClick = -1;
  auto* bar = frmProgress->findChild<QProgressBar*>("prbProgressBar");
  ASSERT_NE(bar, nullptr);
  // The first rows that reach the grid bring the click, which the window takes with the messages that follow.
  QObject::connect(w.grid()->model(), &QAbstractItemModel::rowsInserted, w.win, [&] {
    if (rowsAtClick >= 0) return;
    rowsAtClick = w.grid()->model()->rowCount();
    QTimer::singleShot(0, cancel, [&] {
      barAtClick = bar->value();
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
  });
  {
    TickingClock ticking(clock, 5);
    test::clickButton(w.button());
  }
  ASSERT_GT(rowsAtClick, 0);
  ASSERT_GT(barAtClick, 0);
  // Each race gave its row; none ran after the click, and the run was far from its end.
  EXPECT_EQ(w.grid()->model()->rowCount(), rowsAtClick);
  EXPECT_EQ(barAtClick, rowsAtClick + 1);
  EXPECT_LT(static_cast<std::size_t>(rowsAtClick) + 10, races);
  EXPECT_EQ(w.totals(), TSimulationGridTotals{});
  EXPECT_FALSE(frmProgress->isVisible());
  EXPECT_TRUE(w.button()->isEnabled());
  EXPECT_TRUE(dialogs.texts().empty());
}
