#pragma once
// A simulation run over generated race days reflected into fresh copies of the shipped databases, with the
// odds day files of the days written beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "JVGen.h"
#include "datalink/TablesJVFixture.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "simulation/ClassSimulationKensaku.h"
#include "simulation/ClassSimulationRun.h"
#include "support/FakeShell.h"

namespace twrt::test {

// The progress box and grid of the window: counts the steps, keeps the rows, presses Cancel when told.
struct RecordingProgress : TSimulationProgress {
  std::vector<std::pair<int, int>> steps;
  std::vector<TSimulationRow> rows;
  int cancelAtStep = 0;  // Cancelled answers true from this step on (0 never)
  bool keepRows = false;  // Row moves the row into `rows` and says so, as the window's grid does
  int finished = 0;

  void Step(int i, int n) override { steps.push_back({i, n}); }
  bool Cancelled() override { return cancelAtStep > 0 && static_cast<int>(steps.size()) >= cancelAtStep; }
  bool Row(TSimulationRow& row) override {
    if (!keepRows) {
      rows.push_back(row);
      return false;
    }
    rows.push_back(std::move(row));
    return true;
  }
  void Finished() override { ++finished; }
};

struct SimulationRunFixture : TablesJVFixture {
  TConfig config;
  FakeShell shell;
  RecordingProgress progress;
  std::vector<jvgen::RaceDay> days;

  // A race day with races, from `from` on.
  static jvgen::RaceDay raceDay(Date from, uint64_t seed) {
    jvgen::RaceDay day;
    for (Date d = from; day.races.empty(); d = d.addDays(1)) day = jvgen::generateDay(d, seed);
    return day;
  }

  // Reflects the day's races and writes its odds files; `leaveOut`(kind, race) drops a record.
  void load(const jvgen::RaceDay& day,
            const std::function<bool(const std::string&, const jvgen::Race&)>& leaveOut = nullptr) {
    days.push_back(day);
    auto keep = [&](const std::string& kind, const jvgen::Race& r) { return !leaveOut || !leaveOut(kind, r); };
    std::vector<std::string> ra, se, hr;
    std::array<std::string, 6> odds;
    for (const auto& r : day.races) {
      if (keep("RA", r)) ra.push_back(jvgen::raRecord(r));
      if (keep("SE", r))
        for (const auto& s : jvgen::seRecords(r)) se.push_back(s);
      if (keep("HR", r)) hr.push_back(jvgen::hrRecord(r));
      const auto o = jvgen::oddsRecords(r);
      for (std::size_t k = 0; k < 6; ++k)
        if (keep("O" + std::to_string(k + 1), r)) odds[k] += o.at(k);
    }
    reflect("RA", ra);
    reflect("SE", se);
    reflect("HR", hr);
    for (std::size_t k = 0; k < 6; ++k)
      writeFile(datapath::oddsFile(config.DBPath, datapath::Org::JRA, "O" + std::to_string(k + 1), day.date), odds[k]);
  }

  // Every loaded race, in the run's order.
  std::vector<const jvgen::Race*> loadedRaces() const {
    std::vector<const jvgen::Race*> v;
    for (const auto& d : days)
      for (const auto& r : d.races) v.push_back(&r);
    std::sort(v.begin(), v.end(), [](const jvgen::Race* a, const jvgen::Race* b) {
      return std::tie(a->date, a->jo, a->raceNo) < std::tie(b->date, b->jo, b->raceNo);
    });
    return v;
  }

  // Conditions: 単勝 通常 of every runner at 100 yen, share rates of the 単勝 pool, every day loaded.
  TSimulationRunJoken joken() const {
    TSimulationRunJoken j;
    j.Kensaku.Kikan1 = {1986, 1, 1};
    j.Kensaku.Kikan2 = {2099, 12, 31};
    j.Kaime.Kakeshiki = Kakeshiki::Tansho;
    j.Kaime.Hoshiki = TKaimeHoshiki::TsuJo;
    j.Kaime.HaibunKubun = THaibunKubun::Kinto;
    j.Kaime.HaibunKingaku = twrt::Yen(100);
    j.TanshoRitsuKeisanCode = TanshoRitsuKeisan::TanshoShare;
    return j;
  }

  std::vector<TSimulationRace> select(const TSimulationRunJoken& j) {
    std::vector<TSimulationRace> races;
    EXPECT_EQ(ExecKensaku(data.dm(), j.Kensaku, races), 0);
    return races;
  }

  std::unique_ptr<TSimulationRun> run;
  const TSimulationResult& simulate(const TSimulationRunJoken& j) {
    const auto races = select(j);
    run.reset();
    run = std::make_unique<TSimulationRun>(data.dm(), log, config, j);
    return run->Run(races, progress);
  }
};

}  // namespace twrt::test
