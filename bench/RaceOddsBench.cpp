// Reading the odds of every race of a generated race day of 36 races, with the day files indexed
// afresh (cold) or already indexed (warm), beside the bare cost of reading the six day files once;
// and loading and evaluating one race of 18 runners.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include <fstream>
#include <sstream>

#include "BenchRace.h"
#include "BenchSupport.h"
#include "datalink/UnitDataPath.h"

namespace {

using twrt::Date;
using twrt::FixCoef;
using twrt::datapath::Org;

const char* const kKinds[] = {"O1", "O2", "O3", "O4", "O5", "O6"};

// A race day with three racecourses, its odds files written under the benchmark's database folder.
struct OddsDay {
  twrt::bench::BenchHome home;
  std::string dbPath = home.path() + "/db";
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

OddsDay& oddsDay() { return twrt::bench::shared<OddsDay>(); }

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

// Where the entries of one bet type lie in its line (1-based positions, as the record layout gives them).
struct FloorLayout {
  int file;  // 0 for O1 .. 5 for O6
  std::size_t first, count, width, oddsPos, oddsLen;
  int legs;
  std::size_t legWidth;
};
constexpr FloorLayout kFloorLayouts[] = {
    {0, 44, 28, 8, 3, 4, 1, 2},    {0, 268, 28, 12, 3, 4, 1, 2},  {0, 604, 36, 9, 3, 5, 2, 1},
    {1, 41, 153, 13, 5, 6, 2, 2},  {2, 41, 153, 17, 5, 5, 2, 2},  {3, 41, 306, 13, 5, 6, 2, 2},
    {4, 41, 816, 15, 7, 6, 3, 2},  {5, 41, 4896, 17, 7, 7, 3, 2},
};

// Sum and count of the odds that were read; a race key per line from characters 20-21 and 26-27.
struct OddsSum {
  int64_t sum = 0, entries = 0;
  bool operator==(const OddsSum&) const = default;
};
int raceKeyOf(std::string_view line) {
  return static_cast<int>(twrt::bench::digitsAt(line, 19, 2) * 100 + twrt::bench::digitsAt(line, 25, 2));
}

// The floor's work on one file: every entry of every line parsed, summed by race.
void parseFloorFile(int file, const std::string& bytes, std::map<int, OddsSum>& byRace) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::size_t len = end - at;
    if (len > 0 && bytes[at + len - 1] == '\r') --len;
    const std::string_view line(bytes.data() + at, len);
    if (len >= 27) {
      // O1 carries three bet types, each only while it is on sale (characters 40-42 are 7).
      OddsSum& sum = byRace[raceKeyOf(line)];
      for (std::size_t k = 0; k < std::size(kFloorLayouts); ++k) {
        const FloorLayout& l = kFloorLayouts[k];
        if (l.file != file || (file == 0 && (len < 43 || line[39 + k] != '7'))) continue;
        for (std::size_t i = 0; i < l.count; ++i) {
          const std::size_t from = l.first - 1 + i * l.width;
          if (from + l.width > len) break;
          const std::string_view e = line.substr(from, l.width);
          if (e[0] < '0' || e[0] > '9') continue;
          const int64_t odds = twrt::bench::digitsAt(e, l.oddsPos - 1, l.oddsLen);
          if (odds < 0) continue;
          bool legs = true;
          int h[3] = {0, 0, 0};
          for (int g = 0; g < l.legs; ++g) {
            const int64_t v = twrt::bench::digitsAt(e, static_cast<std::size_t>(g) * l.legWidth, l.legWidth);
            legs = legs && v >= 0;
            h[g] = static_cast<int>(v);
          }
          if (!legs || (l.legs == 3 && (h[0] == 0 || h[1] == 0 || h[2] == 0))) continue;
          sum.sum += odds;
          ++sum.entries;
        }
      }
    }
    at = end + 1;
  }
}

std::map<int, OddsSum> floorRead(const OddsDay& d) {
  std::map<int, OddsSum> byRace;
  for (int k = 0; k < 6; ++k)
    parseFloorFile(k, twrt::bench::readWhole(twrt::datapath::oddsFile(d.dbPath, Org::JRA, kKinds[k], d.day.date)), byRace);
  return byRace;
}

// What the program read, race by race: the odds of every cell summed.
std::map<int, OddsSum> programRead(const OddsDay& d) {
  auto b = raceOn(d);
  TRace& race = *b->race;
  std::map<int, OddsSum> byRace;
  for (const auto& r : d.day.races) {
    d.load(race, r);
    if (race.ReadOddsJRA() != 0) return {};
    OddsSum& s = byRace[std::stoi(r.jo) * 100 + r.raceNo];
    auto add = [&s](const RaceKumibanWork& c) {
      if (c.Odds.value <= 0) return;
      s.sum += c.Odds.value;
      ++s.entries;
    };
    for (const auto& c : race.Tansho) add(c);
    for (const auto& c : race.Fukusho) add(c);
    for (const auto& row : race.Wakuren)
      for (const auto& c : row) add(c);
    for (const auto* pool : {&race.Umaren, &race.Wide})
      for (const auto& row : *pool)
        for (const auto& c : row) add(c);
    for (const auto& row : race.Umatan)
      for (const auto& c : row) add(c);
    for (const auto& p : race.Sanrenpuku)
      for (const auto& row : p)
        for (const auto& c : row) add(c);
    for (const auto& p : race.Sanrentan)
      for (const auto& row : p)
        for (const auto& c : row) add(c);
  }
  return byRace;
}

// The floor of a day's odds: the six day files read once each with read(2) and every entry parsed, with the
// same odds, race by race, as the program reads.
void BM_ReadOddsDayFloor(benchmark::State& state) {
  const OddsDay& d = oddsDay();
  const auto want = programRead(d);
  std::map<int, OddsSum> got;
  for (auto _ : state) {
    got = floorRead(d);
    benchmark::DoNotOptimize(got);
  }
  if (want.empty() || got != want) {
    state.SkipWithError("the floor's odds differ from the program's");
    return;
  }
  int64_t entries = 0;
  for (const auto& [key, s] : got) entries += s.entries;
  state.counters["entries"] = static_cast<double>(entries);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.bytes);
}
BENCHMARK(BM_ReadOddsDayFloor)->Unit(benchmark::kMillisecond);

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
