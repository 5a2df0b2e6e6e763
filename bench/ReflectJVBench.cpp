// Reflection of a generated season of RA, SE and HR records into a fresh database, beside the
// floor of the same rows written by plain prepared inserts in one transaction.
//
//   TWRT_BENCH_DAYS   length of the generated range in days (default 91, a season)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "JVGen.h"
#include "datalink/ClassTablesJV.h"

using namespace twrt;

namespace {

struct File {
  std::string kind;
  std::vector<std::string> records;
};

int benchDays() {
  const char* v = std::getenv("TWRT_BENCH_DAYS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 91;
}

// The stored files of the season: per race day one file of each kind.
const std::vector<File>& season() {
  static const std::vector<File> files = [] {
    std::vector<File> out;
    for (const auto& day : jvgen::generateDays(Date{2023, 9, 1}, benchDays(), 1)) {
      File ra{"RA", {}}, se{"SE", {}}, hr{"HR", {}};
      for (const auto& race : day.races) {
        ra.records.push_back(jvgen::raRecord(race));
        for (auto& s : jvgen::seRecords(race)) se.records.push_back(std::move(s));
        hr.records.push_back(jvgen::hrRecord(race));
      }
      out.push_back(std::move(ra));
      out.push_back(std::move(se));
      out.push_back(std::move(hr));
    }
    return out;
  }();
  return files;
}

size_t recordCount() {
  size_t n = 0;
  for (const auto& f : season()) n += f.records.size();
  return n;
}

void reflectSeason(TJVTables& tables) {
  TJVBatch batch(tables, 500);
  for (const auto& f : season()) {
    if (batch.BeginFile(f.kind) != 0) throw std::runtime_error("open failed");
    for (const auto& r : f.records)
      if (batch.Reflect(r) != 0) throw std::runtime_error("record failed");
    if (batch.EndFile() != 0) throw std::runtime_error("commit failed");
  }
}

void BM_ReflectSeason(benchmark::State& state) {
  const size_t records = recordCount();
  for (auto _ : state) {
    state.PauseTiming();
    bench::ScratchDir dir;
    bench::FreshDatabase db(dir.path());
    TJVTables tables(db.dm(), db.dbPath());
    state.ResumeTiming();
    reflectSeason(tables);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReflectSeason)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows, read back once from a reflected database, inserted by plain prepared statements.
void BM_PlainInsertFloor(benchmark::State& state) {
  bench::ScratchDir source;
  bench::FreshDatabase db(source.path());
  {
    TJVTables tables(db.dm(), db.dbPath());
    reflectSeason(tables);
  }
  const bench::RaceRows rows(db.dm());
  const size_t records = rows.count();
  for (auto _ : state) {
    state.PauseTiming();
    bench::ScratchDir dir;
    bench::FreshDatabase fresh(dir.path());
    state.ResumeTiming();
    rows.insertInto(fresh.dm());
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainInsertFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
