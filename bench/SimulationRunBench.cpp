// A simulated year of generated JRA races (about 3,500 races of 8 to 18 runners with full odds and payouts)
// through the run class, for five conditions and, on the same year with raised 枠連 odds, 馬連 bought as 枠連
// substitutes: wall time, time per race (median, 95th percentile, maximum) and the peak memory of the process,
// with the totals checked. BM_SimulationYearFloor does each case's necessary work (each day's payout and card
// rows read by one query, each day file read once) and checks that its totals equal the program's.
// BM_SimulationWindowYear runs the year's 単勝 通常 through the simulation window offscreen, one grid row a race,
// with the same totals checked; BM_SimulationWindowYearAgainstRun alternates it with the headless run of the same
// condition and gives the ratio of their least times (on the platform of QT_QPA_PLATFORM when it is set).
//
//   TWRT_BENCH_SIM_DAYS   length of the generated range in days (default 365)
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "JVGen.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/FormProgress.h"
#include "platform/Dialogs.h"
#include "platform/DateTime.h"
#include "simulation/ClassSimulationRunnerImpl.h"
#include "simulation/FormBakenSimulation.h"
#include "simulation/ClassSimulationKensaku.h"
#include "engine/ClassHaibun.h"
#include "engine/ClassRace.h"
#include "frame/Schema.h"
#include "simulation/ClassSimulationRun.h"

using namespace twrt;
using K = Kakeshiki;

namespace {

int simDays() { return bench::envCount("TWRT_BENCH_SIM_DAYS", 365); }

// The generated year in a program folder of its own: race tables reflected, odds day files written.
struct Year {
  bench::ScratchDir dir;
  std::unique_ptr<bench::FreshDatabase> db;
  std::unique_ptr<TConfig> config;
  std::unique_ptr<TErrorLog> log;
  std::vector<jvgen::RaceDay> days;
  std::vector<TSimulationRace> races;
  int64_t runners = 0, tanshoPayout = 0;

  // With `raisedWakuren` a quarter of the 枠連 odds of every race that sells 枠連 are doubled (their
  // payouts with them), so that 枠連 pays more than some 馬連 pairs of its frames.
  explicit Year(bool raisedWakuren = false) {
    ::setenv("TURFWRIGHT_HOME", dir.path().c_str(), 1);
    db = std::make_unique<bench::FreshDatabase>(dir.path());
    config = std::make_unique<TConfig>();
    log = std::make_unique<TErrorLog>(false);
    log->SetShowDialog(false);
    ErrorLog = log.get();
    days = jvgen::generateDays(Date{2023, 1, 1}, simDays(), 1);
    if (raisedWakuren)
      for (auto& day : days)
        for (auto& r : day.races)
          for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b) {
              int& odds = r.odds.wakuren[static_cast<std::size_t>(a * 9 + b)];
              if (r.odds.wakurenSold && odds > 0 && (a + b + r.raceNo) % 4 == 0) odds = std::min(99999, odds * 2);
            }
    TJVTables tables(db->dm(), db->dbPath());
    auto reflect = [&](const char* kind, const std::vector<std::string>& records) {
      if (tables.OpenTables(kind) != 0) throw std::runtime_error("tables not opened");
      for (const auto& r : records) tables.ReflectRecord(r);
      if (tables.CloseTables(kind, 1) != 0) throw std::runtime_error("tables not closed");
    };
    std::vector<std::string> ra, se, hr;
    for (const auto& day : days) {
      std::array<std::string, 6> odds;
      for (const auto& r : day.races) {
        ra.push_back(jvgen::raRecord(r));
        for (auto& s : jvgen::seRecords(r)) se.push_back(std::move(s));
        hr.push_back(jvgen::hrRecord(r));
        const auto o = jvgen::oddsRecords(r);
        for (std::size_t k = 0; k < 6; ++k) odds[k] += o[k];
        runners += r.n();
        tanshoPayout += int64_t{r.odds.tansho.at(static_cast<std::size_t>(r.order.at(0)))} * 10;
      }
      for (std::size_t k = 0; k < 6; ++k) {
        const std::string path =
            datapath::oddsFile(db->dbPath(), datapath::Org::JRA, "O" + std::to_string(k + 1), day.date);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << odds[k];
      }
    }
    reflect("RA", ra);
    reflect("SE", se);
    reflect("HR", hr);
    TKensakuJoken all;
    all.Kikan1 = {1986, 1, 1};
    all.Kikan2 = {2099, 12, 31};
    if (ExecKensaku(db->dm(), all, races) != 0) throw std::runtime_error("no race selected");
  }
  ~Year() {
    if (ErrorLog == log.get()) ErrorLog = nullptr;
  }
};

Year& year() { return bench::shared<Year>(); }

// The same races with raised 枠連 odds: 馬連 tickets are bought as 枠連 substitutes.
struct SubstituteYear : Year {
  SubstituteYear() : Year(true) {}
};

// The cases of the run benchmarks: 0 to 4 the conditions on the default year, 5 condition 1 on the year of
// raised 枠連 odds.
constexpr int kSubstituteCase = 5;
Year& yearOf(int which) { return which == kSubstituteCase ? bench::shared<SubstituteYear>() : year(); }
int conditionOf(int which) { return which == kSubstituteCase ? 1 : which; }
void simulationCases(benchmark::internal::Benchmark* b) {
  for (int which = 0; which <= kSubstituteCase; ++which) b->Arg(which);
  b->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Times each race: from one Step to the next (the last up to Finished).
struct TimingProgress : TSimulationProgress {
  using Clock = std::chrono::steady_clock;
  std::vector<double> perRace;  // microseconds
  Clock::time_point last;
  bool started = false;

  void lap() {
    const auto now = Clock::now();
    if (started) perRace.push_back(std::chrono::duration<double, std::micro>(now - last).count());
    last = now;
    started = true;
  }
  void Step(int, int) override { lap(); }
  bool Cancelled() override { return false; }
  bool Row(TSimulationRow&) override { return false; }
  void Finished() override { lap(); }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

TSimulationRunJoken baseJoken() {
  TSimulationRunJoken j;
  j.Kensaku.Kikan1 = {1986, 1, 1};
  j.Kensaku.Kikan2 = {2099, 12, 31};
  j.Kaime.Hoshiki = TKaimeHoshiki::TsuJo;
  j.Kaime.HaibunKubun = THaibunKubun::Kinto;
  j.Kaime.HaibunKingaku = twrt::Yen(100);
  j.TanshoRitsuKeisanCode = TanshoRitsuKeisan::TanshoShare;
  return j;
}

TSimulationRunJoken condition(int which) {
  TSimulationRunJoken j = baseJoken();
  switch (which) {
    case 0: j.Kaime.Kakeshiki = K::Tansho; break;
    case 1:
      j.Kaime.Kakeshiki = K::Umaren;
      j.DaiyoEnabled = true;
      break;
    case 2:
      // The favourite as axis, every other horse as partner, in every order.
      j.Kaime.Kakeshiki = K::Sanrentan;
      j.Kaime.Hoshiki = TKaimeHoshiki::Nagashi;
      j.Kaime.TaishoUma.NagashiJiku.RuleNumOrder1 = "1";
      j.Kaime.TaishoUma.NagashiJiku.RuleNumOrder2 = "1";
      j.Kaime.TaishoUma.NagashiMulti = true;
      // The equal payout needs 100 yen for every ticket: 816 of them with 18 runners.
      j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
      j.Kaime.HaibunKingaku = twrt::Yen(100000);
      break;
    case 3:
      // 4,896 tickets with 18 runners.
      j.Kaime.Kakeshiki = K::Sanrentan;
      j.Kaime.Hoshiki = TKaimeHoshiki::Box;
      j.Kaime.HaibunKubun = THaibunKubun::KintoHaraimodoshi;
      j.Kaime.HaibunKingaku = twrt::Yen(500000);
      break;
    default: j.Kaime.Kakeshiki = K::Umaren; break;
  }
  return j;
}

// Arg: 0 単勝 通常, 1 馬連 通常 with substitutes, 2 ３連単 流し マルチ of the favourite, 3 ３連単 BOX of all horses
// (the last two with the equal payout), 4 馬連 通常 without substitutes; 5 (kSubstituteCase) is 1 on the year
// of raised 枠連 odds, where substitutes are bought.
// The totals of each condition as the program gave them, for the floors to compare with.
std::map<int, TSimulationCounts>& programTotals() {
  static std::map<int, TSimulationCounts> totals;
  return totals;
}

void BM_SimulationYear(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Year& y = yearOf(which);
  TSimulationResult result;
  std::vector<double> perRace;
  for (auto _ : state) {
    TSimulationRun run(y.db->dm(), *y.log, *y.config, condition(conditionOf(which)));
    TimingProgress progress;
    result = run.Run(y.races, progress);
    perRace = std::move(progress.perRace);
  }
  if (result.Code != 0 || !result.HasTotals) {
    state.SkipWithError("the run did not complete");
    return;
  }
  const TSimulationCounts& c = result.Totals.Counts;
  programTotals()[which] = c;
  // Every race is tallied for these conditions; 単勝 of every runner is fully known from the records.
  if (which == 0 &&
      (c.Races != static_cast<int64_t>(y.races.size()) || c.Tickets != y.runners ||
       c.Purchase != twrt::kYen100 * y.runners || c.Payout != twrt::Yen(y.tanshoPayout) || c.Hits != c.Races)) {
    state.SkipWithError("単勝 totals differ from the records");
    return;
  }
  // The totals of the default year (365 days from 2023-01-01, seed 1; case 5 on it with raised 枠連 odds), so a
  // change that alters a result fails here.
  struct Totals {
    int64_t races, tickets, purchase, payout;
  };
  static constexpr Totals kYear[] = {{3228, 41752, 4175200, 3258230},
                                     {3228, 265682, 26568200, 20724710},
                                     {3228, 1362948, 322800000, 238922870},
                                     {3228, 6635532, 1614000000, 1192335270},
                                     {3228, 265682, 26568200, 20724710},
                                     {3228, 265682, 26568200, 22117330}};
  const Totals& want = kYear[which];
  if (simDays() == 365 && (c.Races != want.races || c.Tickets != want.tickets ||
                           c.Purchase != twrt::Yen(want.purchase) || c.Payout != twrt::Yen(want.payout))) {
    state.SkipWithError("the totals differ from those of the default year");
    return;
  }
  if (c.Races == 0 || c.Purchase <= twrt::Yen{}) {
    state.SkipWithError("nothing tallied");
    return;
  }
  state.counters["races"] = static_cast<double>(y.races.size());
  state.counters["tallied"] = static_cast<double>(c.Races);
  state.counters["tickets"] = static_cast<double>(c.Tickets);
  state.counters["purchase"] = static_cast<double>(c.Purchase.value);
  state.counters["payout"] = static_cast<double>(c.Payout.value);
  state.counters["race_us_median"] = percentile(perRace, 0.5);
  state.counters["race_us_p95"] = percentile(perRace, 0.95);
  state.counters["race_us_max"] = percentile(perRace, 1.0);
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SimulationYear)->Apply(simulationCases);

// ---------------------------------------------------------------------------------------------
// The floor: the same tickets, stakes and payouts straight from the race rows and the odds lines each
// condition needs, in plain code over SQLite prepared statements and day files read whole.

// A prepared statement of the floor.
class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("floor statement: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Binds the first and the last race date (their texts) and resets.
  void range(const std::string& from, const std::string& to) {
    sqlite3_reset(st_);
    sqlite3_bind_text(st_, 1, from.c_str(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st_, 2, to.c_str(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
  }
  bool step() { return sqlite3_step(st_) == SQLITE_ROW; }
  int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }
  std::string_view text(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, i))) : std::string_view();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("floor database not opened");
  }
  ~Sqlite() { sqlite3_close(db); }
};

// The lines of one day file by race (course * 100 + race number), the file read whole with read(2).
struct DayFile {
  std::string bytes;
  std::map<int, std::string_view> lines;
  void read(const std::string& path) {
    bytes = bench::readWhole(path);
    lines.clear();
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      std::string_view line(bytes.data() + at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const int64_t jo = bench::digitsAt(line, 19, 2), no = bench::digitsAt(line, 25, 2);
      if (jo >= 0 && no >= 0) lines.emplace(static_cast<int>(jo * 100 + no), line);
      at = end + 1;
    }
  }
  std::string_view line(int key) const {
    const auto it = lines.find(key);
    return it == lines.end() ? std::string_view() : it->second;
  }
};

// Odds in tenths of the entries of one bet type: `first`, `width`, the odds field, the legs (1-based positions).
template <class Put>
void entries(std::string_view line, std::size_t first, int count, std::size_t width, std::size_t oddsPos,
             std::size_t oddsLen, int legs, std::size_t legWidth, Put&& put) {
  for (int i = 0; i < count; ++i) {
    const std::size_t at = first - 1 + static_cast<std::size_t>(i) * width;
    if (at + width > line.size()) return;
    const std::string_view e = line.substr(at, width);
    if (e[0] < '0' || e[0] > '9') continue;
    const int64_t odds = bench::digitsAt(e, oddsPos - 1, oddsLen);
    if (odds < 0) continue;
    int h[3] = {0, 0, 0};
    for (int g = 0; g < legs; ++g) h[g] = static_cast<int>(bench::digitsAt(e, static_cast<std::size_t>(g) * legWidth, legWidth));
    put(h[0], h[1], h[2], static_cast<int32_t>(odds));
  }
}

// The paid slots of one bet type from the payout row: legs and yen per 100-yen ticket.
struct Paid {
  int uma[3];
  int64_t yen;
};
struct PaidList {
  std::array<Paid, 7> slot;
  int count = 0;
  int64_t of(int a, int b, int c) const {
    for (int i = 0; i < count; ++i) {
      const Paid& p = slot[static_cast<std::size_t>(i)];
      if (p.uma[0] == a && p.uma[1] == b && p.uma[2] == c) return p.yen;
    }
    return 0;
  }
};
PaidList paidSlots(const Stmt& q, int firstColumn, int slotCount, int legs, std::size_t width) {
  PaidList paid;
  for (int s = 0; s < slotCount; ++s) {
    const int64_t yen = q.integer(firstColumn + 2 * s);
    if (yen == 0) break;
    const std::string_view combo = q.text(firstColumn + 2 * s + 1);
    Paid& p = paid.slot[static_cast<std::size_t>(paid.count++)];
    p = {{0, 0, 0}, yen};
    for (int g = 0; g < legs; ++g) p.uma[g] = static_cast<int>(width == 0 ? bench::digitsAt(combo, 0, combo.size())
                                                                           : bench::digitsAt(combo, g * width, width));
  }
  return paid;
}

// Columns of the paid slots of a bet type, pairs of amount and combination.
std::string payoutColumns(int kind) {
  const auto& names = cols::kPayouts[static_cast<std::size_t>(kind - 1)];
  std::string s;
  for (int k = 1; k <= names.Slots; ++k)
    s += ", \"" + cols::PayoutAmount(names, k) + "\", \"" + cols::PayoutCombo(names, k) + "\"";
  return s;
}

// One race of a day as the floor reads it: the paid slots it needs and the card (running horses, frames).
struct FloorRace {
  PaidList paid, paidWakuren;
  std::array<bool, TRace::kMaxUma + 1> runs{};
  std::array<int, TRace::kMaxUma + 1> waku{};
  int n = 0;
};

// A race key of the floor: course code * 100 + race number; with the date, yyyymmdd * 10000 + that.
int floorKey(std::string_view jo, int64_t raceNo) {
  return static_cast<int>(bench::digitsAt(jo, 0, jo.size()) * 100 + raceNo);
}
int64_t floorKey(std::string_view date, std::string_view jo, int64_t raceNo) {
  const int64_t ymd = bench::digitsAt(date, 0, 4) * 10000 + bench::digitsAt(date, 5, 2) * 100 + bench::digitsAt(date, 8, 2);
  return ymd * 10000 + floorKey(jo, raceNo);
}
int64_t floorKey(const TSimulationRace& r) {
  const int64_t ymd = int64_t{r.KaisaiDate.year} * 10000 + r.KaisaiDate.month * 100 + r.KaisaiDate.day;
  return ymd * 10000 + floorKey(r.JoCode, r.RaceNo);
}

// The floor's counts and the number of tickets it bought as 枠連 substitutes of 馬連.
struct FloorCounts {
  TSimulationCounts counts;
  int64_t substitutes = 0;
};

// The floor of the condition `which` (of condition()): the payout and card rows of the run's days read in one
// pass over each table, each day's odds lines by reading each day file needed once.
FloorCounts floorRun(Year& y, int which) {
  const bool wakuren = which == 1, sanrentan = which == 2 || which == 3;
  const int kind = which == 0 ? 1 : sanrentan ? 8 : 4;
  const int mainSlots = cols::kPayouts[static_cast<std::size_t>(kind - 1)].Slots;
  Sqlite race(y.db->file("race.db")), racese(y.db->file("racese.db"));
  // Read in the tables' order: the rows of a year are most of the table.
  const std::string ofRange = std::string("\" NOT INDEXED WHERE \"") + cols::KaisaiNengappi + "\" BETWEEN ?1 AND ?2";
  const std::string raceKey = std::string("SELECT \"") + cols::KaisaiNengappi + "\", \"" + cols::KeibajoCode +
                              "\", \"" + cols::RaceBango + "\"";
  Stmt hr(race.db, raceKey + payoutColumns(kind) + (wakuren ? payoutColumns(3) : std::string()) + " FROM \"" +
                       tables::Haraimodoshi + ofRange);
  Stmt se(racese.db, raceKey + ", \"" + cols::Umaban + "\", \"" + cols::IjoKubunCode + "\", \"" + cols::Wakuban +
                         "\" FROM \"" + tables::UmagotoRace + ofRange);
  const TSimulationRunJoken joken = condition(which);
  const int64_t amount = joken.Kaime.HaibunKingaku.value;
  FloorCounts result;
  if (y.races.empty()) return result;
  constexpr int kMax = TRace::kMaxUma;
  // The races with payout rows, by date and race.
  std::unordered_map<int64_t, FloorRace> races;
  races.reserve(y.races.size());
  const std::string first = db::asText(db::dateValue(y.races.front().KaisaiDate)),
                    last = db::asText(db::dateValue(y.races.back().KaisaiDate));
  hr.range(first, last);
  while (hr.step()) {
    FloorRace& f = races[floorKey(hr.text(0), hr.text(1), hr.integer(2))];
    f.paid = paidSlots(hr, 3, mainSlots, kind == 1 ? 1 : kind == 4 ? 2 : 3, kind == 1 ? 0 : 2);
    if (wakuren) f.paidWakuren = paidSlots(hr, 3 + 2 * mainSlots, 3, 2, 1);
  }
  se.range(first, last);
  while (se.step()) {
    const auto it = races.find(floorKey(se.text(0), se.text(1), se.integer(2)));
    const int h = static_cast<int>(se.integer(3));
    if (it == races.end() || h < 1 || h > kMax) continue;
    FloorRace& f = it->second;
    const int64_t ijo = se.integer(4);
    f.runs[static_cast<std::size_t>(h)] = !(ijo >= 1 && ijo <= 3);
    f.waku[static_cast<std::size_t>(h)] = static_cast<int>(se.integer(5));
    f.n = std::max(f.n, h);
  }
  DayFile o1, pool;
  Date day{};
  TRace rates(0, y.db->dm(), *y.log, TRaceSettings{});  // the payout rates of a course and date
  TSimulationCounts& total = result.counts;
  std::vector<int32_t> odds(static_cast<std::size_t>((kMax + 1) * (kMax + 1) * (kMax + 1)));
  for (const TSimulationRace& r : y.races) {
    if (r.KaisaiDate != day) {
      day = r.KaisaiDate;
      o1.read(datapath::oddsFile(y.db->dbPath(), datapath::Org::JRA, "O1", day));
      if (which != 0) pool.read(datapath::oddsFile(y.db->dbPath(), datapath::Org::JRA, sanrentan ? "O6" : "O2", day));
    }
    const auto found = races.find(floorKey(r));
    if (found == races.end()) continue;  // no payouts: not simulated
    const FloorRace& f = found->second;
    const auto& runs = f.runs;
    const auto& waku = f.waku;
    const int n = f.n;
    const PaidList& paid = f.paid;
    const PaidList& paidWakuren = f.paidWakuren;
    const int raceKey = floorKey(r.JoCode, r.RaceNo);
    const std::string_view l1 = o1.line(raceKey);
    if (l1.size() < 43 || l1[39] != '7') continue;  // 単勝 not sold: no odds
    std::array<int32_t, kMax + 1> tansho{};
    entries(l1, 44, 28, 8, 3, 4, 1, 2, [&](int h, int, int, int32_t o) {
      if (h >= 1 && h <= kMax) tansho[static_cast<std::size_t>(h)] = o;
    });
    TSimulationCounts c;
    auto ticket = [&](int64_t stake, int64_t pay) {
      ++c.Tickets;
      c.Purchase += Yen(stake);
      if (pay > 0) {
        c.Payout += Yen(pay * (stake / 100));
        ++c.Hits;
      }
    };
    if (which == 0) {
      for (int h = 1; h <= n; ++h)
        if (runs[static_cast<std::size_t>(h)]) ticket(100, paid.of(h, 0, 0));
    } else if (!sanrentan) {
      const std::string_view l2 = pool.line(raceKey);
      if (l2.empty()) continue;  // 馬連 not sold
      std::array<std::array<int32_t, kMax + 1>, kMax + 1> umaren{};
      entries(l2, 41, 153, 13, 5, 6, 2, 2, [&](int a, int b, int, int32_t o) {
        if (a >= 1 && b <= kMax && a < b) umaren[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = o;
      });
      std::array<std::array<int32_t, 9>, 9> wk{};
      const bool wakurenSold = wakuren && l1[41] == '7';
      if (wakurenSold)
        entries(l1, 604, 36, 9, 3, 5, 2, 1, [&](int f1, int f2, int, int32_t o) {
          if (f1 >= 1 && f2 <= 8 && f1 <= f2) wk[static_cast<std::size_t>(f1)][static_cast<std::size_t>(f2)] = o;
        });
      for (int a = 1; a < n; ++a)
        for (int b = a + 1; b <= n; ++b) {
          if (!runs[static_cast<std::size_t>(a)] || !runs[static_cast<std::size_t>(b)]) continue;
          // The 枠連 of the two frames replaces the pair when its odds are higher.
          const int f1 = std::min(waku[static_cast<std::size_t>(a)], waku[static_cast<std::size_t>(b)]);
          const int f2 = std::max(waku[static_cast<std::size_t>(a)], waku[static_cast<std::size_t>(b)]);
          if (wakurenSold && f1 >= 1 && f2 <= 8 &&
              wk[static_cast<std::size_t>(f1)][static_cast<std::size_t>(f2)] >
                  umaren[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]) {
            ticket(100, paidWakuren.of(f1, f2, 0));
            ++result.substitutes;
          } else
            ticket(100, paid.of(a, b, 0));
        }
    } else {
      const std::string_view l6 = pool.line(raceKey);
      if (l6.empty()) continue;  // ３連単 not sold
      std::fill(odds.begin(), odds.end(), 0);
      auto at = [](int a, int b, int c) { return static_cast<std::size_t>((a * (kMax + 1) + b) * (kMax + 1) + c); };
      entries(l6, 41, 4896, 17, 7, 7, 3, 2, [&](int a, int b, int c, int32_t o) {
        if (a >= 1 && b >= 1 && c >= 1 && a <= kMax && b <= kMax && c <= kMax) odds[at(a, b, c)] = o;
      });
      // The tickets in the program's order: ascending triples in the six orders for BOX; every order of
      // the favourite's triples, by horse numbers, for the 流し.
      std::vector<std::array<int, 3>> list;
      auto running = [&](int h) { return runs[static_cast<std::size_t>(h)]; };
      if (which == 3) {
        for (int i = 1; i <= n - 2; ++i)
          for (int j = i + 1; j <= n - 1; ++j)
            for (int k = j + 1; k <= n; ++k)
              if (running(i) && running(j) && running(k))
                for (const auto& o : {std::array<int, 3>{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j}, {k, j, i}})
                  list.push_back(o);
      } else {
        // The favourite: the highest 単勝 win rate (its share, one decimal), the lower number on a tie.
        rates.JoCode = r.JoCode;
        rates.KaisaiDate = r.KaisaiDate;
        rates.RaceNo = static_cast<uint8_t>(r.RaceNo);
        rates.SetHaraimodoshiRitsu();
        const double rate = rates.HaraimodoshiRitsu[HaraiKakeshiki::Tansho];
        int fav = 0;
        double best = -1;
        for (int h = 1; h <= n; ++h) {
          const int32_t o = tansho[static_cast<std::size_t>(h)];
          if (!running(h)) continue;
          const double share = o > 0 ? RoundTo(rate / (static_cast<double>(o) / 10), 1) : 0;
          if (share > best) {
            best = share;
            fav = h;
          }
        }
        for (int a = 1; a <= n; ++a)
          for (int b = 1; b <= n; ++b)
            for (int c3 = 1; c3 <= n; ++c3)
              if (a != b && a != c3 && b != c3 && (a == fav || b == fav || c3 == fav) && running(a) && running(b) &&
                  running(c3))
                list.push_back({a, b, c3});
      }
      if (list.empty() || amount / 100 < static_cast<int64_t>(list.size())) continue;
      THaibun split;
      split.SetCount(static_cast<int>(list.size()));
      for (std::size_t i = 0; i < list.size(); ++i)
        split.SetItem(static_cast<int>(i), true, static_cast<double>(odds[at(list[i][0], list[i][1], list[i][2])]));
      const bool exact = amount == 100 * static_cast<int64_t>(list.size());
      if (!exact && split.HaibunHaraimodoshi(Yen(amount)) != 0) continue;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const int64_t stake = exact ? 100 : split.GetKingaku(static_cast<int>(i)).value;
        if (stake > 0) ticket(stake, paid.of(list[i][0], list[i][1], list[i][2]));
      }
    }
    if (c.Tickets == 0) continue;
    c.Races = 1;
    c.RaceHits = c.Hits > 0 ? 1 : 0;
    total.Add(c);
  }
  return result;
}

void BM_SimulationYearFloor(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Year& y = yearOf(which);
  if (!programTotals().count(which)) {
    // The program's totals of the same year and condition, when its benchmark has not run before.
    TSimulationRun run(y.db->dm(), *y.log, *y.config, condition(conditionOf(which)));
    TimingProgress progress;
    const TSimulationResult& result = run.Run(y.races, progress);
    if (result.Code == 0 && result.HasTotals) programTotals()[which] = result.Totals.Counts;
  }
  FloorCounts floor;
  for (auto _ : state) {
    floor = floorRun(y, conditionOf(which));
    benchmark::DoNotOptimize(floor);
  }
  const TSimulationCounts& c = floor.counts;
  if (which == kSubstituteCase && floor.substitutes == 0) {
    state.SkipWithError("no 枠連 substitute was bought");
    return;
  }
  const auto it = programTotals().find(which);
  if (it == programTotals().end()) {
    state.SkipWithError("the program's run did not complete");
    return;
  }
  const TSimulationCounts& want = it->second;
  if (c.Races != want.Races || c.Tickets != want.Tickets || c.Purchase != want.Purchase || c.Payout != want.Payout ||
      c.Hits != want.Hits) {
    state.SkipWithError("the floor's totals differ from the program's");
    return;
  }
  state.counters["tallied"] = static_cast<double>(c.Races);
  state.counters["tickets"] = static_cast<double>(c.Tickets);
  state.counters["substitutes"] = static_cast<double>(floor.substitutes);
  state.counters["purchase"] = static_cast<double>(c.Purchase.value);
  state.counters["payout"] = static_cast<double>(c.Payout.value);
}
BENCHMARK(BM_SimulationYearFloor)->Apply(simulationCases);

// Prompts of the window answered at once (none is expected; a prompt is a failed run).
struct SilentDialogs : twrt::Dialogs {
  int prompts = 0;
  std::string last;
  twrt::MsgResult message(twrt::MsgType, const std::string& text, twrt::MsgButtons, const std::string&) override {
    ++prompts;
    last = text;
    return twrt::MsgResult::Ok;
  }
  std::size_t choose(twrt::MsgType, const std::string& text, const std::vector<std::string>&, std::size_t fallback,
                     const std::string&) override {
    ++prompts;
    last = text;
    return fallback;
  }
  std::vector<std::size_t> chooseEach(twrt::MsgType, const twrt::ChoiceList& list) override {
    ++prompts;
    last = list.text;
    return std::vector<std::size_t>(list.items.size(), list.fallback);
  }
  std::optional<std::string> openFileName(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> folderName(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<twrt::LoginInput> loginForm(const std::string&, const std::string& text) override {
    ++prompts;
    last = text;
    return std::nullopt;
  }
  void beep() override {}
};

// The application object of the window benchmarks, offscreen.
struct OffscreenApplication {
  bool offscreen = ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
  int argc = 1;
  char name[11] = "twrt_bench";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
};

QApplication& offscreenApplication() { return bench::shared<OffscreenApplication>().app; }

// The generated year's 単勝 通常 with ﾚｰｽ毎 in a window of its own, shown, with its conditions set; Click is the
// Simulate button to the totals, Finish closes the window and says what differs from the records (empty: nothing).
struct WindowYearRun {
  Year& y = year();
  SilentDialogs dialogs;
  std::unique_ptr<TfrmProgress> progress;
  std::unique_ptr<TfrmBakenSimulation> win;
  int rows = 0;

  WindowYearRun() {
    offscreenApplication();
    twrt::setDialogs(&dialogs);
    Config = y.config.get();
    dmdHL = &y.db->dm();
    progress = std::make_unique<TfrmProgress>();
    frmProgress = progress.get();
    win = std::make_unique<TfrmBakenSimulation>();
    win->SetRunner(std::make_unique<TSimulationRunnerImpl>(y.db->dm(), *y.log, *y.config));
    win->show();
    QApplication::processEvents();
    win->cboKakeshiki->setCurrentIndex(0);  // 単勝
    win->cboTanshoRitsuKeisan->setCurrentIndex(0);
    win->edtHaibunKingaku->setText("100");
    for (QCheckBox* going : win->chkBabaJotai) going->setChecked(true);
    win->findChild<QRadioButton*>("rgrShukeiTanni1")->setChecked(true);  // ﾚｰｽ毎
  }
  void Click() { win->btnSimulateClick(); }
  std::string Finish() {
    auto* grid = win->findChild<QTableView*>("grdSimulation");
    auto text = [&](const char* name) { return win->findChild<QLineEdit*>(name)->text().toStdString(); };
    rows = grid->model()->rowCount();
    const std::string races = text("txtRaceCount"), purchase = text("txtTotalKonyuKingaku"),
                      payout = text("txtTotalHaraimodoshiKingaku");
    win->SetRunner(nullptr);
    win->close();
    win.reset();
    frmProgress = nullptr;
    progress.reset();
    twrt::setDialogs(nullptr);
    Config = nullptr;
    dmdHL = nullptr;
    if (dialogs.prompts != 0) return "the run showed a message: " + dialogs.last;
    // The totals of the run class, and one row a race.
    const int64_t n = static_cast<int64_t>(y.races.size());
    if (races != std::to_string(n) || rows != n || purchase != twrt::fmt::thousands(100 * y.runners) ||
        payout != twrt::fmt::thousands(y.tanshoPayout))
      return "the window's totals differ from the records";
    return {};
  }
};

// The generated year's 単勝 通常 with ﾚｰｽ毎 through the window: the Simulate button to the totals.
void BM_SimulationWindowYear(benchmark::State& state) {
  WindowYearRun w;
  for (auto _ : state) w.Click();
  if (const std::string why = w.Finish(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  state.counters["races"] = static_cast<double>(w.y.races.size());
  state.counters["rows"] = w.rows;
}
BENCHMARK(BM_SimulationWindowYear)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same window run against the headless run of BM_SimulationYear/0, the two alternated in one process so that
// both meet the machine in the same state: the least time of each over the rounds and their ratio. Beside them
// the headless run of the window's own work (the race search, and a row a race), and the window's ratio to it.
void BM_SimulationWindowYearAgainstRun(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int rounds = static_cast<int>(state.range(0));
  Year& y = year();
  double run = 1e300, window = 1e300, same = 1e300;
  auto msecs = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  for (auto _ : state) {
    for (int i = 0; i < rounds; ++i) {
      const auto t0 = Clock::now();
      TSimulationRun headless(y.db->dm(), *y.log, *y.config, condition(0));
      TimingProgress timing;
      const TSimulationResult& result = headless.Run(y.races, timing);
      const auto t1 = Clock::now();
      if (result.Code != 0 || !result.HasTotals || result.Totals.Counts.Races != static_cast<int64_t>(y.races.size())) {
        state.SkipWithError("the headless run did not complete");
        return;
      }
      const auto s0 = Clock::now();
      {
        TKensakuJoken all;
        all.Kikan1 = {1986, 1, 1};
        all.Kikan2 = {2099, 12, 31};
        std::vector<TSimulationRace> races;
        TSimulationRunJoken rows = condition(0);
        rows.ShukeiTanni = TShukeiTanni::Race;
        TSimulationRun twin(y.db->dm(), *y.log, *y.config, rows);
        TimingProgress rowTiming;
        if (ExecKensaku(y.db->dm(), all, races) != 0 || races.size() != y.races.size() ||
            twin.Run(races, rowTiming).Rows.size() != races.size()) {
          state.SkipWithError("the headless run with rows did not complete");
          return;
        }
      }
      same = std::min(same, msecs(s0, Clock::now()));
      WindowYearRun w;
      const auto t2 = Clock::now();
      w.Click();
      const auto t3 = Clock::now();
      if (const std::string why = w.Finish(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
      }
      run = std::min(run, msecs(t0, t1));
      window = std::min(window, msecs(t2, t3));
    }
  }
  state.counters["run_ms"] = run;
  state.counters["window_ms"] = window;
  state.counters["window_per_run"] = window / run;
  state.counters["same_ms"] = same;
  state.counters["window_per_same"] = window / same;
}
BENCHMARK(BM_SimulationWindowYearAgainstRun)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
