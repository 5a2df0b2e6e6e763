// Screen log of a long automatic-mode day: 100,000 lines with detailed selection lines, saved every 50 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "autovote/ClassAutoLog.h"

namespace {

constexpr int kLines = 100000;
constexpr int kSaveEvery = 50;

void BM_AutoLogDay(benchmark::State& state) {
  twrt::bench::ScratchDir dir;
  const std::string file = dir.path() + "/AutoLog240107_93015.log";
  const bool appends = state.range(0) != 0;
  for (auto _ : state) {
    TAutoLog log([&] { return file; });
    for (int i = 1; i <= kLines; ++i) {
      log.WriteAutoLog("３連単 01>02>03  的中率 = 1.2345%  期待値 = 123.4%  オッズ = 812.3  No." + std::to_string(i), 0,
                       i % 10 == 0, i % 10 != 0);
      if (i % kSaveEvery == 0) {
        if (appends)
          log.AppendAutoLog("……正常");  // saves, rewriting the last line
        else
          log.SaveAutoLog();
      }
    }
    benchmark::DoNotOptimize(log.Lines().size());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AutoLogDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
