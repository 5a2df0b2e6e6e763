// Voting-history search over a generated year of JRA day files with their payout rows: the first read settles
// every line and rewrites its day file, the second reads the settled lines as they stand; beside it the
// floor that reads the same settled lines once and sums them.
//
//   TWRT_BENCH_LINES_PER_RACE   history lines of each race (default 29: about 100,000 lines in a year)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "JVGen.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassErrorLog.h"
#include "history/ClassTohyoRireki.h"
#include "platform/CommaText.h"
#include "platform/TextLines.h"

using namespace twrt;
namespace fs = std::filesystem;

namespace {

std::string leg(std::initializer_list<int> horses) {
  std::string l(18, '0');
  for (int h : horses) l[static_cast<std::size_t>(h - 1)] = '1';
  return l;
}

// One history line as the vote logs write it (15 fields, unsettled).
std::string historyLine(const jvgen::Race& race, int kakeshiki, const char* hoshiki, const std::string& legs,
                        int units) {
  char ymd[9], jo[3], no[3], kosu[6];
  std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", race.date.year, race.date.month, race.date.day);
  std::snprintf(jo, sizeof jo, "%s", race.jo.c_str());
  std::snprintf(no, sizeof no, "%02d", race.raceNo);
  std::snprintf(kosu, sizeof kosu, "%05d", units);
  return commatext::join({"KPBETLOG001_101500_001", ymd, "0000", "10:15", "00", ymd, jo, no,
                          std::to_string(kakeshiki), hoshiki, legs, "0", kosu, "abc*****", "1"});
}

// Lines of a race: single tickets of every bet type on the first finishers and on other horses, and merged
// 馬連 lines (axis and partners), `perRace` in all.
std::vector<std::string> raceLines(const jvgen::Race& race, int perRace) {
  std::vector<std::string> out;
  const int n = race.n();
  const std::string none(18, '0');
  for (int i = 0; out.size() < static_cast<std::size_t>(perRace); ++i) {
    const int a = 1 + i % n, b = 1 + (i + 1) % n, c = 1 + (i + 2) % n;
    switch (i % 6) {
      case 0: out.push_back(historyLine(race, 1, "0", leg({a}) + none + none, 1 + i % 5)); break;
      case 1: out.push_back(historyLine(race, 4, "0", leg({a}) + leg({b}) + none, 2)); break;
      case 2: out.push_back(historyLine(race, 4, "3", leg({a}) + none + leg({b, c}), 3)); break;
      case 3: out.push_back(historyLine(race, 5, "0", leg({a}) + leg({b}) + none, 1)); break;
      case 4: out.push_back(historyLine(race, 7, "0", leg({a}) + leg({b}) + leg({c}), 1)); break;
      default: out.push_back(historyLine(race, 8, "0", leg({a}) + leg({b}) + leg({c}), 1)); break;
    }
  }
  return out;
}

// A program folder with the year's payout rows and pristine day files kept beside it.
struct HistoryYear {
  bench::ScratchDir dir;
  bench::FreshDatabase db{dir.path()};
  TErrorLog log{false};
  std::string pristine = dir.path() + "/pristine";
  std::string tohyoLog;
  std::size_t lines = 0;

  HistoryYear() {
    ErrorLog = &log;
    const int perRace = bench::envCount("TWRT_BENCH_LINES_PER_RACE", 29);
    TJVTables tables(db.dm(), db.dbPath());
    if (tables.OpenTables("HR") != 0) throw std::runtime_error("HR not opened");
    for (const auto& day : jvgen::generateDays(Date{2023, 1, 1}, 365, 1)) {
      std::string bytes;
      for (const auto& race : day.races) {
        if (tables.ReflectRecord(jvgen::hrRecord(race)) != 0) throw std::runtime_error("HR not stored");
        for (const auto& l : raceLines(race, perRace)) {
          bytes += l + "\r\n";
          ++lines;
        }
      }
      char ymd[9];
      std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", day.date.year, day.date.month, day.date.day);
      const std::string path = datapath::tohyoDayFile(dir.path(), "skjra", ymd);
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
    }
    if (tables.CloseTables("HR", 1) != 0) throw std::runtime_error("HR not committed");
    tohyoLog = datapath::tohyoLogFolder(dir.path());
    fs::copy(tohyoLog, pristine, fs::copy_options::recursive);
  }
  ~HistoryYear() { ErrorLog = nullptr; }

  void restore() {
    fs::remove_all(tohyoLog);
    fs::copy(pristine, tohyoLog, fs::copy_options::recursive);
  }
  // The search of the whole year: every month folder read.
  std::size_t search(std::size_t* settledHits = nullptr, std::vector<std::string>* collected = nullptr) {
    TTohyoRireki rireki(db.dm(), log, dir.path());
    rireki.ResetHaitoCache();
    for (int m = 1; m <= 12; ++m) rireki.LoadTsukiData(2023, m, TTohyoRireki::kJra, "20230101", "20231231");
    if (collected) *collected = rireki.Lines;
    if (settledHits) {
      *settledHits = 0;
      for (const auto& l : rireki.Lines) {
        const auto f = commatext::split(l);
        if (f.size() > TTohyoRireki::fTekichu && f[TTohyoRireki::fSettled] == "1" && f[TTohyoRireki::fTekichu] != "0")
          ++*settledHits;
      }
    }
    return rireki.Lines.size();
  }
};

HistoryYear& year() { return bench::shared<HistoryYear>(); }

void BM_TohyoRirekiFirstRead(benchmark::State& state) {
  HistoryYear& y = year();
  std::size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    y.restore();
    state.ResumeTiming();
    read = y.search();
  }
  if (read != y.lines) state.SkipWithError("not every line was read");
  std::size_t hits = 0;
  y.search(&hits);
  if (hits == 0) state.SkipWithError("no line was settled as a hit");
  state.counters["lines"] = static_cast<double>(read);
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_TohyoRirekiFirstRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TohyoRirekiSettledRead(benchmark::State& state) {
  HistoryYear& y = year();
  y.restore();
  y.search();  // settles and rewrites once
  std::size_t read = 0;
  for (auto _ : state) read = y.search();
  if (read != y.lines) state.SkipWithError("not every line was read");
  state.counters["lines"] = static_cast<double>(read);
}
BENCHMARK(BM_TohyoRirekiSettledRead)->Unit(benchmark::kMillisecond);

// Purchases (field 16) and payouts (field 19) of collected lines.
struct Totals {
  int64_t konyu = 0, haraimodoshi = 0;
  std::size_t bytes = 0;
  bool operator==(const Totals&) const = default;
};

int64_t fieldNumber(std::string_view v) {
  int64_t n = 0;
  std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

Totals totalsOf(const std::vector<std::string>& lines) {
  Totals t;
  for (const auto& l : lines) {
    const auto f = commatext::split(l);
    t.konyu += fieldNumber(f.at(TTohyoRireki::fKonyu));
    t.haraimodoshi += fieldNumber(f.at(TTohyoRireki::fHaraimodoshi));
    t.bytes += l.size();
  }
  return t;
}

// The floor of the settled read: the day files of the year listed and read once each, every line
// passed on with its race key (fields 5, 6 and 7) in field 0, purchases and payouts summed on the way.
Totals settledFloor(const std::string& app, std::vector<std::string>& out) {
  Totals t;
  out.clear();
  std::string bytes;
  for (int m = 1; m <= 12; ++m) {
    char mm[3];
    std::snprintf(mm, sizeof mm, "%02d", m);
    const std::string folder = datapath::tohyoMonthFolder(app, "2023", mm);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("skjra", 0) == 0) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (!readFileBytes(file, bytes)) throw std::runtime_error("cannot read " + file);
      for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t end = bytes.find('\n', pos);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        if (end > pos && bytes[end - 1] == '\r') --end;
        const std::string_view line(bytes.data() + pos, end - pos);
        std::string_view f[TTohyoRireki::kFieldCount];
        std::size_t n = 0, start = 0;
        for (std::size_t c; n < TTohyoRireki::kFieldCount && (c = line.find(',', start)) != std::string_view::npos;
             start = c + 1)
          f[n++] = line.substr(start, c - start);
        if (n < TTohyoRireki::kFieldCount) f[n++] = line.substr(start);
        std::string key;
        key.reserve(line.size() + 12);
        key.append(f[TTohyoRireki::fKaisaiDate]).append(f[TTohyoRireki::fKeibajo]).append(f[TTohyoRireki::fRaceNo]);
        key.append(line.substr(f[0].size()));
        t.konyu += fieldNumber(f[TTohyoRireki::fKonyu]);
        t.haraimodoshi += fieldNumber(f[TTohyoRireki::fHaraimodoshi]);
        t.bytes += key.size();
        out.push_back(std::move(key));
        pos = next;
      }
    }
  }
  return t;
}

void BM_TohyoRirekiSettledReadFloor(benchmark::State& state) {
  HistoryYear& y = year();
  y.restore();
  y.search();  // settles and rewrites once
  std::vector<std::string> program, floor;
  y.search(nullptr, &program);
  const Totals want = totalsOf(program);
  Totals got;
  for (auto _ : state) got = settledFloor(y.dir.path(), floor);
  if (floor != program) state.SkipWithError("the floor collected other lines");
  if (!(got == want) || want.haraimodoshi == 0) state.SkipWithError("the floor summed other totals");
  state.counters["lines"] = static_cast<double>(floor.size());
  state.counters["payout_yen"] = static_cast<double>(got.haraimodoshi);
}
BENCHMARK(BM_TohyoRirekiSettledReadFloor)->Unit(benchmark::kMillisecond);

}  // namespace
