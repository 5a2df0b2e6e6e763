// A generated year of stored JRA data imported through the run logic of the import window (link
// folder, read loop, table writer, odds files), beside the floor of the same race-table rows
// written by plain prepared inserts in one transaction and the same odds files written once each.
//
//   TWRT_BENCH_IMPORT_DAYS   length of the generated range in days (default 365)
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "JVGen.h"
#include "datalink/ClassJVImport.h"
#include "datalink/ClassTablesJV.h"
#include "frame/ClassConfig.h"
#include "platform/FileDataLink.h"
#include "platform/IniFile.h"

using namespace twrt;

namespace {

int importDays() { return bench::envCount("TWRT_BENCH_IMPORT_DAYS", 365); }

// The generated link folder, made once for the whole program.
struct Year {
  bench::ScratchDir dir;
  jvgen::FolderStats stats;
  Year() { stats = jvgen::writeLinkFolder(dir.path() + "/link", Date{2023, 1, 1}, importDays(), 1); }
  std::string link() const { return dir.path() + "/link"; }
};

const Year& year() {
  static const Year y;
  return y;
}

// Records and megabytes of the generated year per second.
void yearCounters(benchmark::State& state) {
  const auto& y = year();
  state.counters["records"] = static_cast<double>(y.stats.records);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(y.stats.records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(y.stats.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One setup-mode import of the whole folder into a fresh program folder.
struct ImportRun {
  bench::ScratchDir program;
  std::unique_ptr<bench::FreshDatabase> db;
  std::unique_ptr<TConfig> config;
  std::unique_ptr<FileDataLink> link;
  std::unique_ptr<TJVTables> tables;
  TJVImportView view;
  std::unique_ptr<TJVImport> import;

  ImportRun() {
    ::setenv("TURFWRIGHT_HOME", program.path().c_str(), 1);
    db = std::make_unique<bench::FreshDatabase>(program.path());
    config = std::make_unique<TConfig>();
    config->LoadFromFile();
    link = std::make_unique<FileDataLink>(LinkKind::JVLink, year().link());
    tables = std::make_unique<TJVTables>(db->dm(), db->dbPath());
    import = std::make_unique<TJVImport>(link.get(), *tables, db->dm(), *config, view);
    TJVImportInput in;
    in.Mode = 2;
    in.SetupYear = "2022";
    in.SetupMonth = "1";
    if (import->SetParam(in).Result != 0) throw std::runtime_error("parameters refused");
  }
  void run() {
    if (import->Run(2) != 0) throw std::runtime_error("import failed");
  }
};

void BM_ImportYear(benchmark::State& state) {
  year();  // generated before the timing starts
  for (auto _ : state) {
    state.PauseTiming();
    ImportRun run;
    state.ResumeTiming();
    run.run();
  }
  yearCounters(state);
}
BENCHMARK(BM_ImportYear)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the race-table rows of the imported year inserted by plain prepared statements in
// one transaction, and the odds day files it wrote written once each, with the same atomic write.
void BM_ImportYearFloor(benchmark::State& state) {
  namespace fs = std::filesystem;
  ImportRun source;
  source.run();
  const bench::RaceRows rows(source.db->dm());
  std::vector<std::pair<std::string, std::string>> oddsFiles;  // path below db/, bytes
  const fs::path jra = fs::path(source.db->dbPath()) / "JRA";
  for (const auto& e : fs::recursive_directory_iterator(jra))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      oddsFiles.push_back({fs::relative(e.path(), jra).string(),
                           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
  for (auto _ : state) {
    state.PauseTiming();
    bench::ScratchDir dir;
    bench::FreshDatabase fresh(dir.path());
    state.ResumeTiming();
    rows.insertInto(fresh.dm());
    for (const auto& [rel, bytes] : oddsFiles) {
      const fs::path path = fs::path(fresh.dbPath()) / "JRA" / rel;
      fs::create_directories(path.parent_path());
      writeFileAtomically(path.string(), bytes, 0644);
    }
  }
  yearCounters(state);
  state.counters["table_rows"] = static_cast<double>(rows.count());
}
BENCHMARK(BM_ImportYearFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
