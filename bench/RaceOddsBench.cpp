// Reading the odds of every race of a generated race day of 36 races, with the day files indexed
// afresh (cold) or already indexed (warm), beside the bare cost of reading the six day files once;
// and loading and evaluating one race of 18 runners.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "BenchRace.h"
#include "datalink/UnitDataPath.h"

namespace {

using twrt::Date;
using twrt::FixCoef;
using twrt::datapath::Org;

const char* const kKinds[] = {"O1", "O2", "O3", "O4", "O5", "O6"};

// A race day with three racecourses, its odds files written under the benchmark's database folder.
struct OddsDay {
  twrt::bench::BenchHome home;
  std::string dbPath = std::filesystem::temp_directory_path() / "twrt-bench-odds" / "db";
  twrt::jvgen::RaceDay day;
  int64_t bytes = 0;

  OddsDay() {
    for (Date d{2020, 1, 4};; d = d.addDays(1)) {
      day = twrt::jvgen::generateDay(d, 2020);
      if (day.races.size() == 36) break;
    }
    std::array<std::string, 6> files;
    for (const auto& r : day.races) {
      const auto records = twrt::jvgen::oddsRecords(r);
      for (size_t k = 0; k < 6; ++k) files[k] += records.at(k);
    }
    for (size_t k = 0; k < 6; ++k) {
      const std::string path = twrt::datapath::oddsFile(dbPath, Org::JRA, kKinds[k], day.date);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary | std::ios::trunc) << files[k];
      bytes += static_cast<int64_t>(files[k].size());
    }
  }

  // A new modification time on every day file: the next read indexes them again.
  void touch() const {
    for (const char* kind : kKinds) {
      const std::string path = twrt::datapath::oddsFile(dbPath, Org::JRA, kind, day.date);
      const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      utimensat(AT_FDCWD, path.c_str(), now, 0);
    }
  }

  // The race's key and card, as a caller sets them before reading the odds.
  void load(TRace& race, const twrt::jvgen::Race& r) const {
    race.SetRaceKey(r.jo, static_cast<uint8_t>(r.raceNo), r.date);
    race.SetTosu(static_cast<uint8_t>(r.n()), static_cast<uint8_t>(r.n()));
    for (const auto& h : r.runners) race.Uma[h.umaban].Wakuban = static_cast<uint8_t>(h.waku);
    race.CountStarters();
  }
};

OddsDay& oddsDay() {
  static OddsDay d;
  return d;
}

std::unique_ptr<twrt::bench::BenchRace> raceOn(const OddsDay& d) {
  auto b = std::make_unique<twrt::bench::BenchRace>(8);
  b->race->Settings.DBPath = d.dbPath + "/";
  return b;
}

// Arg 0: warm (the day files indexed before); 1: cold (every pass indexes them again).
void BM_ReadOddsOfEveryRaceOfADay(benchmark::State& state) {
  const OddsDay& d = oddsDay();
  auto b = raceOn(d);
  TRace& race = *b->race;
  const bool cold = state.range(0) == 1;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      d.touch();
      state.ResumeTiming();
    }
    for (const auto& r : d.day.races) {
      d.load(race, r);
      if (race.ReadOddsJRA() != 0) state.SkipWithError("odds not read");
    }
    benchmark::DoNotOptimize(race.HyosuGokei);
  }
  state.counters["races"] = static_cast<double>(d.day.races.size());
  state.counters["us/race"] = benchmark::Counter(static_cast<double>(state.iterations() * d.day.races.size()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.bytes);
}
BENCHMARK(BM_ReadOddsOfEveryRaceOfADay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the six day files read once, whole.
void BM_ReadDayFilesOnce(benchmark::State& state) {
  const OddsDay& d = oddsDay();
  for (auto _ : state) {
    int64_t n = 0;
    for (const char* kind : kKinds) {
      std::ifstream in(twrt::datapath::oddsFile(d.dbPath, Org::JRA, kind, d.day.date), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      n += static_cast<int64_t>(ss.str().size());
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.bytes);
}
BENCHMARK(BM_ReadDayFilesOnce)->Unit(benchmark::kMillisecond);

// One race of 18 runners from its odds to every expected value: the work of one race and condition.
void BM_LoadAndEvaluateARace(benchmark::State& state) {
  const OddsDay& d = oddsDay();
  auto b = raceOn(d);
  TRace& race = *b->race;
  const twrt::jvgen::Race* big = &d.day.races.front();
  for (const auto& r : d.day.races)
    if (r.n() > big->n()) big = &r;
  for (auto _ : state) {
    d.load(race, *big);
    race.ReadOddsJRA();
    race.CalcTanshoRitsu(1);
    race.CopyTanshoRitsu();
    race.CalcTekichuRitsu(KakeshikiSelection::All(), 0, FixCoef(0), FixCoef(0));
    race.CalcKumibanKitaichi(KakeshikiSelection::All());
    benchmark::DoNotOptimize(race.Sanrentan[1][2][3].Kitaichi);
  }
  state.counters["runners"] = big->n();
}
BENCHMARK(BM_LoadAndEvaluateARace)->Unit(benchmark::kMicrosecond);

}  // namespace
