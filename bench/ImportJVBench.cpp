// A generated year of stored JRA data imported through the run logic of the import window (link
// folder, read loop, table writer, odds files), beside the floor that reads every link file once and
// writes the same race-table rows through raw sqlite3 prepared inserts and the same odds files once each.
//
//   TWRT_BENCH_IMPORT_DAYS   length of the generated range in days (default 365)
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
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
#include "platform/TextLines.h"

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

const Year& year() { return bench::shared<Year>(); }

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

// Every regular file below a folder, in name order.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The floor's writer: the rows of tables of one database file inserted through the raw sqlite3
// interface, one prepared INSERT per table, in one transaction, with the program's journal settings.
void insertRaw(const std::string& file, const std::vector<std::pair<const char*, const bench::TableRows*>>& tables) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + file);
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  };
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("BEGIN IMMEDIATE");
  for (const auto& [table, t] : tables) {
    std::string sql = std::string("INSERT INTO \"") + table + "\" (", marks;
    for (std::size_t i = 0; i < t->columns.size(); ++i) {
      sql += (i ? ", \"" : "\"") + t->columns[i] + "\"";
      marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    for (const auto& row : t->rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        if (const auto* v = std::get_if<int64_t>(&row[i]))
          sqlite3_bind_int64(st, n, *v);
        else if (const auto* d = std::get_if<double>(&row[i]))
          sqlite3_bind_double(st, n, *d);
        else if (const auto* text = std::get_if<std::string>(&row[i]))
          sqlite3_bind_text(st, n, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
        else
          sqlite3_bind_null(st, n);
      }
      if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  exec("COMMIT");
  sqlite3_close(db);
}

using OddsFiles = std::vector<std::pair<std::string, std::string>>;  // path below db/JRA, bytes

// The floor's work into the database folder `db`; the records read.
int64_t importFloor(const std::vector<std::string>& linkFiles, const bench::RaceRows& rows, const OddsFiles& oddsFiles,
                    const std::filesystem::path& db) {
  int64_t records = 0;
  std::string bytes;
  for (const std::string& path : linkFiles) {
    if (!readFileBytes(path, bytes)) throw std::runtime_error("cannot read " + path);
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p)));
         ++p)
      ++records;
  }
  insertRaw((db / "race.db").string(), {{tables::RaceShosai, &rows.ra}, {tables::Haraimodoshi, &rows.hr}});
  insertRaw((db / "racese.db").string(), {{tables::UmagotoRace, &rows.se}});
  for (const auto& [rel, odds] : oddsFiles) {
    const std::filesystem::path path = db / "JRA" / rel;
    std::filesystem::create_directories(path.parent_path());
    writeFileAtomically(path.string(), odds, 0644);
  }
  return records;
}

// The floor: every link file of the year read once (one read each), the race-table rows that the
// import stored inserted through the raw sqlite3 interface, and the odds day files it wrote written
// once each with the same atomic write. It checks that it read the same records and left the same
// rows and the same files.
void BM_ImportYearFloor(benchmark::State& state) {
  namespace fs = std::filesystem;
  ImportRun source;
  source.run();
  const bench::RaceRows rows(source.db->dm());
  OddsFiles oddsFiles;
  const fs::path jra = fs::path(source.db->dbPath()) / "JRA";
  for (const std::string& path : filesBelow(jra.string())) {
    std::string bytes;
    if (!readFileBytes(path, bytes)) throw std::runtime_error("cannot read " + path);
    oddsFiles.push_back({fs::relative(path, jra).string(), std::move(bytes)});
  }
  const std::vector<std::string> linkFiles = filesBelow(year().link() + "/stored");
  int64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::ScratchDir dir;
    const fs::path db = fs::path(dir.path()) / "db";
    fs::create_directories(db);
    for (const char* name : {"race.db", "racese.db", "code.db"})
      fs::copy_file(fs::path(TWRT_SHIPPED_DB_DIR) / name, db / name);
    state.ResumeTiming();
    records = importFloor(linkFiles, rows, oddsFiles, db);
    state.PauseTiming();
    bench::FreshDatabase check(dir.path(), false);
    if (bench::RaceRows(check.dm()).differsFrom(rows)) state.SkipWithError("the floor stored other rows");
    for (const auto& [rel, odds] : oddsFiles) {
      std::string written;
      if (!readFileBytes((db / "JRA" / rel).string(), written) || written != odds)
        state.SkipWithError("the floor wrote other odds files");
    }
    state.ResumeTiming();
  }
  if (records != year().stats.records) state.SkipWithError("the floor read other records");
  yearCounters(state);
  state.counters["table_rows"] = static_cast<double>(rows.count());
}
BENCHMARK(BM_ImportYearFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
