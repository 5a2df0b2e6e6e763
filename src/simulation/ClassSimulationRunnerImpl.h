#pragma once
#include "simulation/ClassSimulationRun.h"
#include "simulation/ClassSimulationRunner.h"

class TConfig;
class TErrorLog;
class TdmdHL;

// The simulation window's runner over the race search and TSimulationRun: the checked window conditions
// become the run's conditions, the run's progress calls and rows go to the window's side, and the run's
// totals become the texts of the total boxes.

// The run's conditions for the window's checked conditions.
TSimulationRunJoken RunJokenFromInput(const TSimulationInput& input);
// The texts of the total boxes for the run's totals.
TSimulationGridTotals GridTotalsFromRun(const TSimulationTotals& totals);

class TSimulationRunnerImpl : public TSimulationRunner {
 public:
  TSimulationRunnerImpl(TdmdHL& dm, TErrorLog& log, const TConfig& config);

  // Selects the races (none: the progress box closes and kKensakuNoRaceMessage is shown, -902), then runs.
  TSimulationOutcome Run(const TSimulationInput& input, TSimulationGridProgress& progress) override;

 private:
  TdmdHL& dm_;
  TErrorLog& log_;
  const TConfig& config_;
};
