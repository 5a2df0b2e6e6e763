// A simulated year of generated JRA races (about 3,500 races of 8 to 18 runners with full odds and payouts)
// through the run class, for four conditions: wall time, time per race (median, 95th percentile, maximum) and
// the peak memory of the process, with the totals checked. BM_SimulationWindowYear runs the year's 単勝 通常
// through the simulation window offscreen, one grid row a race, with the same totals checked.
//
//   TWRT_BENCH_SIM_DAYS   length of the generated range in days (default 365)
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "JVGen.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/FormProgress.h"
#include "platform/Dialogs.h"
#include "platform/DateTime.h"
#include "simulation/ClassSimulationRunnerImpl.h"
#include "simulation/FormBakenSimulation.h"
#include "simulation/ClassSimulationKensaku.h"
#include "simulation/ClassSimulationRun.h"

using namespace twrt;
using K = Kakeshiki;

namespace {

int simDays() { return bench::envCount("TWRT_BENCH_SIM_DAYS", 365); }

// The generated year in a program folder of its own: race tables reflected, odds day files written.
struct Year {
  bench::ScratchDir dir;
  std::unique_ptr<bench::FreshDatabase> db;
  std::unique_ptr<TConfig> config;
  std::unique_ptr<TErrorLog> log;
  std::vector<jvgen::RaceDay> days;
  std::vector<TSimulationRace> races;
  int64_t runners = 0, tanshoPayout = 0;

  Year() {
    ::setenv("TURFWRIGHT_HOME", dir.path().c_str(), 1);
    db = std::make_unique<bench::FreshDatabase>(dir.path());
    config = std::make_unique<TConfig>();
    log = std::make_unique<TErrorLog>(false);
    log->SetShowDialog(false);
    ErrorLog = log.get();
    days = jvgen::generateDays(Date{2023, 1, 1}, simDays(), 1);
    TJVTables tables(db->dm(), db->dbPath());
    auto reflect = [&](const char* kind, const std::vector<std::string>& records) {
      if (tables.OpenTables(kind) != 0) throw std::runtime_error("tables not opened");
      for (const auto& r : records) tables.ReflectRecord(r);
      if (tables.CloseTables(kind, 1) != 0) throw std::runtime_error("tables not closed");
    };
    std::vector<std::string> ra, se, hr;
    for (const auto& day : days) {
      std::array<std::string, 6> odds;
      for (const auto& r : day.races) {
        ra.push_back(jvgen::raRecord(r));
        for (auto& s : jvgen::seRecords(r)) se.push_back(std::move(s));
        hr.push_back(jvgen::hrRecord(r));
        const auto o = jvgen::oddsRecords(r);
        for (std::size_t k = 0; k < 6; ++k) odds[k] += o[k];
        runners += r.n();
        tanshoPayout += int64_t{r.odds.tansho.at(static_cast<std::size_t>(r.order.at(0)))} * 10;
      }
      for (std::size_t k = 0; k < 6; ++k) {
        const std::string path =
            datapath::oddsFile(db->dbPath(), datapath::Org::JRA, "O" + std::to_string(k + 1), day.date);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << odds[k];
      }
    }
    reflect("RA", ra);
    reflect("SE", se);
    reflect("HR", hr);
    TKensakuJoken all;
    all.Kikan1 = {1986, 1, 1};
    all.Kikan2 = {2099, 12, 31};
    if (ExecKensaku(db->dm(), all, races) != 0) throw std::runtime_error("no race selected");
  }
};

Year& year() {
  static Year y;
  return y;
}

// Times each race: from one Step to the next (the last up to Finished).
struct TimingProgress : TSimulationProgress {
  using Clock = std::chrono::steady_clock;
  std::vector<double> perRace;  // microseconds
  Clock::time_point last;
  bool started = false;

  void lap() {
    const auto now = Clock::now();
    if (started) perRace.push_back(std::chrono::duration<double, std::micro>(now - last).count());
    last = now;
    started = true;
  }
  void Step(int, int) override { lap(); }
  bool Cancelled() override { return false; }
  void Row(const TSimulationRow&) override {}
  void Finished() override { lap(); }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

TSimulationRunJoken baseJoken() {
  TSimulationRunJoken j;
  j.Kensaku.Kikan1 = {1986, 1, 1};
  j.Kensaku.Kikan2 = {2099, 12, 31};
  j.Kaime.Hoshiki = TKaimeHoshiki::TsuJo;
  j.Kaime.HaibunKubun = THaibunKubun::Kinto;
  j.Kaime.HaibunKingaku = twrt::Yen(100);
  j.TanshoRitsuKeisanCode = TanshoRitsuKeisan::TanshoShare;
  return j;
}

TSimulationRunJoken condition(int which) {
  TSimulationRunJoken j = baseJoken();
  switch (which) {
    case 0: j.Kaime.Kakeshiki = K::Tansho; break;
    case 1:
      j.Kaime.Kakeshiki = K::Umaren;
      j.DaiyoEnabled = true;
      break;
    case 2:
      // The favourite as axis, every other horse as partner, in every order.
      j.Kaime.Kakeshiki = K::Sanrentan;
      j.Kaime.Hoshiki = TKaimeHoshiki::Nagashi;
      j.Kaime.TaishoUma.NagashiJiku.RuleNumOrder1 = "1";
      j.Kaime.TaishoUma.NagashiJiku.RuleNumOrder2 = "1";
      j.Kaime.TaishoUma.NagashiMulti = true;
      // The equal payout needs 100 yen for every ticket: 816 of them with 18 runners.
      j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
      j.Kaime.HaibunKingaku = twrt::Yen(100000);
      break;
    case 3:
      // 4,896 tickets with 18 runners.
      j.Kaime.Kakeshiki = K::Sanrentan;
      j.Kaime.Hoshiki = TKaimeHoshiki::Box;
      j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
      j.Kaime.HaibunKingaku = twrt::Yen(500000);
      break;
    default: j.Kaime.Kakeshiki = K::Umaren; break;
  }
  return j;
}

// Arg: 0 単勝 通常, 1 馬連 通常 with substitutes, 2 ３連単 流し マルチ of the favourite, 3 ３連単 BOX of all horses
// (the last two with the equal payout), 4 馬連 通常 without substitutes.
void BM_SimulationYear(benchmark::State& state) {
  Year& y = year();
  const int which = static_cast<int>(state.range(0));
  TSimulationResult result;
  std::vector<double> perRace;
  for (auto _ : state) {
    TSimulationRun run(y.db->dm(), *y.log, *y.config, condition(which));
    TimingProgress progress;
    result = run.Run(y.races, progress);
    perRace = std::move(progress.perRace);
  }
  if (result.Code != 0 || !result.HasTotals) {
    state.SkipWithError("the run did not complete");
    return;
  }
  const TSimulationCounts& c = result.Totals.Counts;
  // Every race is tallied for these conditions; 単勝 of every runner is fully known from the records.
  if (which == 0 &&
      (c.Races != static_cast<int64_t>(y.races.size()) || c.Tickets != y.runners ||
       c.Purchase != twrt::kYen100 * y.runners || c.Payout != twrt::Yen(y.tanshoPayout) || c.Hits != c.Races)) {
    state.SkipWithError("単勝 totals differ from the records");
    return;
  }
  // The totals of the default year (365 days from 2023-01-01, seed 1), so a change that alters a result fails here.
  struct Totals {
    int64_t races, tickets, purchase, payout;
  };
  static constexpr Totals kYear[] = {{3228, 41752, 4175200, 3258230},
                                     {3228, 265682, 26568200, 20724710},
                                     {3228, 1362948, 322800000, 238922870},
                                     {3228, 6635532, 1614000000, 1192335270},
                                     {3228, 265682, 26568200, 20724710}};
  const Totals& want = kYear[which];
  if (simDays() == 365 && (c.Races != want.races || c.Tickets != want.tickets ||
                           c.Purchase != twrt::Yen(want.purchase) || c.Payout != twrt::Yen(want.payout))) {
    state.SkipWithError("the totals differ from those of the default year");
    return;
  }
  if (c.Races == 0 || c.Purchase <= twrt::Yen{}) {
    state.SkipWithError("nothing tallied");
    return;
  }
  state.counters["races"] = static_cast<double>(y.races.size());
  state.counters["tallied"] = static_cast<double>(c.Races);
  state.counters["tickets"] = static_cast<double>(c.Tickets);
  state.counters["purchase"] = static_cast<double>(c.Purchase.value);
  state.counters["payout"] = static_cast<double>(c.Payout.value);
  state.counters["race_us_median"] = percentile(perRace, 0.5);
  state.counters["race_us_p95"] = percentile(perRace, 0.95);
  state.counters["race_us_max"] = percentile(perRace, 1.0);
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SimulationYear)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prompts of the window answered at once (none is expected; a prompt is a failed run).
struct SilentDialogs : twrt::Dialogs {
  int prompts = 0;
  std::string last;
  twrt::MsgResult message(twrt::MsgType, const std::string& text, twrt::MsgButtons, const std::string&) override {
    ++prompts;
    last = text;
    return twrt::MsgResult::Ok;
  }
  std::optional<std::string> openFileName(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> folderName(const std::string&, const std::string&) override { return std::nullopt; }
  void beep() override {}
};

QApplication& offscreenApplication() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "twrt_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// The generated year's 単勝 通常 with ﾚｰｽ毎 through the window: the Simulate button to the totals.
void BM_SimulationWindowYear(benchmark::State& state) {
  Year& y = year();
  offscreenApplication();
  SilentDialogs dialogs;
  twrt::setDialogs(&dialogs);
  Config = y.config.get();
  dmdHL = &y.db->dm();
  auto progress = std::make_unique<TfrmProgress>();
  frmProgress = progress.get();
  auto win = std::make_unique<TfrmBakenSimulation>();
  win->SetRunner(std::make_unique<TSimulationRunnerImpl>(y.db->dm(), *y.log, *y.config));
  win->show();
  QApplication::processEvents();
  auto* grid = win->findChild<QTableView*>("grdSimulation");
  win->cboKakeshiki->setCurrentIndex(0);  // 単勝
  win->cboTanshoRitsuKeisan->setCurrentIndex(0);
  win->edtHaibunKingaku->setText("100");
  for (QCheckBox* going : win->chkBabaJotai) going->setChecked(true);
  win->findChild<QRadioButton*>("rgrShukeiTanni1")->setChecked(true);  // ﾚｰｽ毎
  for (auto _ : state) win->btnSimulateClick();
  auto text = [&](const char* name) { return win->findChild<QLineEdit*>(name)->text().toStdString(); };
  const int rows = grid->model()->rowCount();
  const std::string races = text("txtRaceCount"), purchase = text("txtTotalKonyuKingaku"),
                    payout = text("txtTotalHaraimodoshiKingaku");
  win->SetRunner(nullptr);
  win->close();
  win.reset();
  frmProgress = nullptr;
  progress.reset();
  twrt::setDialogs(nullptr);
  Config = nullptr;
  dmdHL = nullptr;
  if (dialogs.prompts != 0) {
    state.SkipWithError(("the run showed a message: " + dialogs.last).c_str());
    return;
  }
  // The totals of the run class, and one row a race.
  const int64_t n = static_cast<int64_t>(y.races.size());
  if (races != std::to_string(n) || rows != n || purchase != twrt::fmt::thousands(100 * y.runners) ||
      payout != twrt::fmt::thousands(y.tanshoPayout)) {
    state.SkipWithError("the window's totals differ from the records");
    return;
  }
  state.counters["races"] = static_cast<double>(n);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_SimulationWindowYear)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
