// The race's ticket list with every ３連単 ticket of 18 horses: filling, totals, the hit-rate sort and
// the equal-payout split, per race.
#include <benchmark/benchmark.h>

#include "BenchRace.h"

namespace {

using twrt::FixCoef;
using twrt::FixRate;
using twrt::bench::BenchRace;

// Hit rates computed for the field, or every ３連単 cell at the same rate.
std::unique_ptr<BenchRace> field(bool equalRates) {
  auto b = std::make_unique<BenchRace>(18);
  b->race->CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
  if (equalRates)
    for (auto& p : b->race->Sanrentan)
      for (auto& r : p)
        for (auto& c : r) c.TekichuRitsu = FixRate(2000);
  return b;
}

void fill(TRace& race) {
  race.ClearKaimeList(TRace::kKaimeLast);
  for (int i = 1; i <= 18; ++i)
    for (int j = 1; j <= 18; ++j)
      for (int k = 1; k <= 18; ++k)
        if (i != j && j != k && i != k) race.AddKaime(Kakeshiki::Sanrentan, i, j, k);
}

void BM_RaceKaimeFill(benchmark::State& state) {
  auto b = field(false);
  for (auto _ : state) {
    fill(*b->race);
    benchmark::DoNotOptimize(b->race->KaimeCount);
  }
}
BENCHMARK(BM_RaceKaimeFill)->Unit(benchmark::kMicrosecond);

void BM_RaceKaimeTotals(benchmark::State& state) {
  auto b = field(false);
  fill(*b->race);
  for (auto _ : state) {
    b->race->CalcKaimeGokei();
    benchmark::DoNotOptimize(b->race->KaimeGoseiOdds);
  }
}
BENCHMARK(BM_RaceKaimeTotals)->Unit(benchmark::kMicrosecond);

// Arg 0: the computed hit rates; 1: all equal.
void BM_RaceKaimeSort(benchmark::State& state) {
  auto b = field(state.range(0) == 1);
  for (auto _ : state) {
    state.PauseTiming();
    fill(*b->race);
    state.ResumeTiming();
    b->race->SortKaimeByTekichuRitsu();
    benchmark::DoNotOptimize(b->race->Kaime[0].Uma1);
  }
}
BENCHMARK(BM_RaceKaimeSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RaceKaimeEqualPayoutSplit(benchmark::State& state) {
  auto b = field(false);
  fill(*b->race);
  int32_t count = 0;
  twrt::Yen total;
  for (auto _ : state) {
    b->race->KingakuHaibun(2, twrt::Yen(1000000), count, total);
    benchmark::DoNotOptimize(total);
  }
  state.counters["staked"] = static_cast<double>(total.value);
}
BENCHMARK(BM_RaceKaimeEqualPayoutSplit)->Unit(benchmark::kMicrosecond);

}  // namespace
