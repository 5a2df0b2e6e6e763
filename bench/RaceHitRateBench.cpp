// Hit rates and expected values of every combination of one race, all eight bet types, by field size.
#include <benchmark/benchmark.h>


#include "BenchRace.h"

namespace {

using twrt::FixCoef;
using twrt::bench::BenchRace;

// CalcTekichuRitsu(99) with CalcKumibanKitaichi(99): the work of one race and condition.
void BM_HitRatesAndExpectedValues(benchmark::State& state) {
  BenchRace e(static_cast<int>(state.range(0)));
  TRace& race = *e.race;
  benchmark::DoNotOptimize(&race);
  for (auto _ : state) {
    race.CalcTekichuRitsu(kKakeshikiAll, 0, FixCoef(0), FixCoef(0));
    race.CalcKumibanKitaichi(kKakeshikiAll);
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = static_cast<double>(e.checksum());
  state.counters["races/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HitRatesAndExpectedValues)->Arg(8)->Arg(12)->Arg(16)->Arg(18)->Arg(24)->Unit(benchmark::kMicrosecond);

// The same with the subtraction correction over all eight bet types.
void BM_HitRatesWithCorrection(benchmark::State& state) {
  BenchRace e(static_cast<int>(state.range(0)));
  TRace& race = *e.race;
  benchmark::DoNotOptimize(&race);
  for (auto _ : state) {
    race.CalcTekichuRitsu(kKakeshikiAll, 1, FixCoef(5000), FixCoef(0));
    race.CalcKumibanKitaichi(kKakeshikiAll);
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = static_cast<double>(e.checksum());
}
BENCHMARK(BM_HitRatesWithCorrection)->Arg(18)->Unit(benchmark::kMicrosecond);

}  // namespace
