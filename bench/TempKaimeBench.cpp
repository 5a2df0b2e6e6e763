// Candidate list of one race and condition: all 4,896 ３連単 tickets of 18 horses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "engine/ClassHaibun.h"
#include "engine/ClassTempKaime.h"

namespace {

// Fills the list with every ３連単 ticket; hit rates random, or all equal.
void fill(TTempKaime& t, bool equalRates) {
  // The seed is fixed, so every call repeats the same sequence and passes stay comparable. With
  // equalRates no rate is drawn, so the tenths differ from those of the random case too.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> rate(0.001, 2.0);
  std::uniform_int_distribution<int> tenths(20, 300000);
  t.Clear();
  for (int a = 1; a <= 18; ++a)
    for (int b = 1; b <= 18; ++b)
      for (int c = 1; c <= 18; ++c)
        if (a != b && b != c && a != c)
          t.AddKaime(0, Kakeshiki::Sanrentan, a, b, c, equalRates ? 0.02 : rate(rng), tenths(rng), twrt::Yen{});
}

// The time covers Clear and the random draws as well as the 18 × 17 × 16 AddKaime calls.
void BM_FillSanrentan(benchmark::State& state) {
  auto t = std::make_unique<TTempKaime>();
  for (auto _ : state) {
    fill(*t, false);
    benchmark::DoNotOptimize(t->Count);
  }
}
BENCHMARK(BM_FillSanrentan);

void BM_EqualPayoutSplit(benchmark::State& state) {
  auto t = std::make_unique<TTempKaime>();
  // Filled once, outside the timing: each later pass splits a list that was already split.
  fill(*t, false);
  for (auto _ : state) benchmark::DoNotOptimize(t->KingakuHaibun(2, twrt::Yen(1000000)));
}
BENCHMARK(BM_EqualPayoutSplit);

void BM_ChoiceByHitRate(benchmark::State& state) {
  auto t = std::make_unique<TTempKaime>();
  const bool equal = state.range(0) != 0;
  for (auto _ : state) {
    // The refill and the split stay untimed, and no pass starts from the list the previous choice
    // left.
    state.PauseTiming();
    fill(*t, equal);
    t->KingakuHaibun(0, twrt::Yen(100));
    state.ResumeTiming();
    benchmark::DoNotOptimize(t->ChushutsuKaime(true, 1, twrt::Yen(300000)));
  }
}
// Arg 0 draws random hit rates; Arg 1 gives every ticket 0.02, so the choice meets nothing but
// ties.
BENCHMARK(BM_ChoiceByHitRate)->Arg(0)->Arg(1);

void BM_SortByUmaban(benchmark::State& state) {
  auto t = std::make_unique<TTempKaime>();
  fill(*t, false);
  std::mt19937 rng(3);
  for (auto _ : state) {
    state.PauseTiming();
    // Without a new shuffle, later passes would sort a list already in order. Only the first Count
    // entries are filled, so the shuffle ends there.
    std::shuffle(t->Kaime.begin(), t->Kaime.begin() + t->Count, rng);
    state.ResumeTiming();
    t->SortByUmaban();
  }
}
BENCHMARK(BM_SortByUmaban);

}  // namespace
