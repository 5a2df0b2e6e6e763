// The benchmarks' program: the shared fixtures go before the program ends, so no scratch folder stays
// behind and the application object is destroyed while Qt still stands.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  twrt::bench::releaseShared();
  return 0;
}
