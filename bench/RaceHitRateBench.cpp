// Hit rates and expected values of every combination of one race, all eight bet types, by field size.
#include <benchmark/benchmark.h>

#include "BenchRace.h"
#include "engine/VectorLevel.h"

namespace {

using twrt::FixCoef;
using twrt::bench::BenchRace;

// The steps one iteration runs.
struct Steps {
  bool hitRates = true;
  bool expectedValues = true;
  int option = 0;  // correction of the hit rates
  FixCoef subtract{0};
};

// One race evaluated again and again; the checksum covers every cell, so no work can be left out.
void runRace(benchmark::State& state, Steps steps) {
  BenchRace e(static_cast<int>(state.range(0)));
  TRace& race = *e.race;
  race.CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  benchmark::DoNotOptimize(&race);
  for (auto _ : state) {
    if (steps.hitRates) race.CalcTekichuRitsu(KakeshikiSelection::All(), steps.option, steps.subtract, FixCoef(0));
    if (steps.expectedValues) race.CalcKumibanKitaichi(KakeshikiSelection::All());
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = static_cast<double>(e.checksum());
  state.counters["races/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// CalcTekichuRitsu(99) with CalcKumibanKitaichi(99): the work of one race and condition.
void BM_HitRatesAndExpectedValues(benchmark::State& state) { runRace(state, {}); }
BENCHMARK(BM_HitRatesAndExpectedValues)->Arg(8)->Arg(12)->Arg(16)->Arg(18)->Arg(24)->Unit(benchmark::kMicrosecond);

// The same on the baseline vector instructions (where the processor offers more).
void BM_HitRatesAndExpectedValuesBaseline(benchmark::State& state) {
  twrt::SetVectorLevel(twrt::VectorLevel::Baseline);
  runRace(state, {});
  twrt::SetVectorLevel(twrt::BestVectorLevel());
}
BENCHMARK(BM_HitRatesAndExpectedValuesBaseline)->Arg(18)->Unit(benchmark::kMicrosecond);

// The two steps apart: hit rates alone, expected values alone (on the hit rates of one run).
void BM_HitRatesOnly(benchmark::State& state) { runRace(state, {.expectedValues = false}); }
BENCHMARK(BM_HitRatesOnly)->Arg(18)->Unit(benchmark::kMicrosecond);

void BM_ExpectedValuesOnly(benchmark::State& state) { runRace(state, {.hitRates = false}); }
BENCHMARK(BM_ExpectedValuesOnly)->Arg(18)->Unit(benchmark::kMicrosecond);

// With the subtraction correction over all eight bet types.
void BM_HitRatesWithCorrection(benchmark::State& state) { runRace(state, {.option = 1, .subtract = FixCoef(5000)}); }
BENCHMARK(BM_HitRatesWithCorrection)->Arg(18)->Unit(benchmark::kMicrosecond);

}  // namespace
