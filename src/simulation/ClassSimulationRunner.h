#pragma once
#include <array>
#include <optional>
#include <string>

#include "simulation/ClassSimulationInput.h"

// The run of a simulation as the simulation window sees it: the window hands over the checked
// conditions and its side of the run (progress, cancel, result rows); the run selects the races, builds
// and checks the tickets and tallies, and gives back the totals. The run shows its own messages.

// One row of the result grid, the texts of its eleven columns: 日付, 場名, レース, 買い目, 的中, 購入金額,
// 配当金, 点的中率, レース的中率, 収支, 累計.
struct TSimulationGridRow {
  std::array<std::string, 11> Cells;
  bool operator==(const TSimulationGridRow&) const = default;
};

// The texts of the total boxes after a run that came to its end (an empty text leaves its box empty).
struct TSimulationGridTotals {
  std::string KonyuKingaku;                                // txtTotalKonyuKingaku, under 購入金額
  std::string HaraimodoshiKingaku;                         // txtTotalHaraimodoshiKingaku, under 配当金
  std::string TenTekichuRitsu;                             // txtTotalTenTekichuRitsu, under 点的中率
  std::string RaceTekichuRitsu;                            // txtTotalRaceTekichuRitsu, under レース的中率
  std::string Shushi;                                      // txtTotalShushi, under 収支
  std::string KaishuRitsu;                                 // txtTotalKaishuRitsu
  std::string RaceCount;                                   // txtRaceCount
  std::string TekichuCount;                                // txtTekichuCount
  std::string MaxShushi, MinShushi, MaxRuikei, MinRuikei;  // empty with the tally unit 計のみ
  bool operator==(const TSimulationGridTotals&) const = default;
};

// The window's side of a running simulation.
class TSimulationGridProgress {
 public:
  virtual ~TSimulationGridProgress() = default;
  // The bar's maximum: the number of races selected.
  virtual void SetMaxCount(int races) = 0;
  // One race further: the bar moves on and pending window messages are processed.
  virtual void Step() = 0;
  // Cancel was pressed (the run polls it once per race, before the race is read).
  virtual bool IsCancelled() const = 0;
  // Appends a row below the last one of the result grid.
  virtual void AddRow(TSimulationGridRow row) = 0;
  // Closes the progress box (the run does so before its closing messages).
  virtual void CloseProgress() = 0;
};

struct TSimulationOutcome {
  // 0 the run came to its end; -901 cancelled; -902 no race selected; other codes a run that ended early.
  int Result = 0;
  // Only for a run that came to its end; the rows written so far stay in every case.
  std::optional<TSimulationGridTotals> Totals;
};

// One simulation run over the conditions. Called on the GUI thread with the window locked.
class TSimulationRunner {
 public:
  virtual ~TSimulationRunner() = default;
  virtual TSimulationOutcome Run(const TSimulationInput& input, TSimulationGridProgress& progress) = 0;
};
