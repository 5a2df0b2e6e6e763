// The ten-second tick of a live automatic run over a generated JRA race day (two or three racecourses, their
// cards reflected and their final odds written): a tick with nothing due, and a tick that hands a race to the
// per-race task (its real-time fetches answered at once, its purchase accepted without a betting service).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "BenchSupport.h"
#include "JVGen.h"
#include "autovote/ClassAutoHandleRun.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassRace.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/Clock.h"

using namespace twrt;

namespace {

// A clock that stands where the benchmark puts it.
struct StillClock : Clock {
  DateTime t;
  DateTime now() const override { return t; }
};

DateTime postOf(const jvgen::Race& r) { return DateTime{r.date, r.hour, r.minute, 0, 0}; }

// A race day in a program folder of its own, and a live run on it whose every race is linked to one condition
// (単勝 of every horse at 100 yen on account 1).
struct RaceDayRun {
  bench::ScratchDir dir;
  std::unique_ptr<bench::FreshDatabase> db;
  std::unique_ptr<TConfig> config;
  std::unique_ptr<TErrorLog> log;
  StillClock clock;
  jvgen::RaceDay day;
  std::unique_ptr<TAutoHandleRun> run;

  RaceDayRun() {
    ::setenv("TURFWRIGHT_HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
    db = std::make_unique<bench::FreshDatabase>(dir.path());
    dmdHL = &db->dm();
    config = std::make_unique<TConfig>();
    config->DBPath = db->dbPath();
    config->JVLinkInstalled = 1;
    Config = config.get();
    log = std::make_unique<TErrorLog>(false);
    log->SetShowDialog(false);
    ErrorLog = log.get();
    setAppClock(&clock);

    day = jvgen::generateDay(jvgen::nextRaceDay(Date{2024, 3, 1}), 7);
    TJVTables tables(db->dm(), db->dbPath());
    const auto reflect = [&](const char* kind, const std::vector<std::string>& records) {
      if (tables.OpenTables(kind) != 0) throw std::runtime_error("tables not opened");
      for (const auto& r : records) tables.ReflectRecord(r);
      if (tables.CloseTables(kind, 1) != 0) throw std::runtime_error("tables not closed");
    };
    std::vector<std::string> ra, se;
    std::array<std::string, 6> odds;
    for (const jvgen::Race& r : day.races) {
      ra.push_back(jvgen::raRecord(r, '2', day.date));
      for (auto& s : jvgen::seRecords(r, '2', day.date)) se.push_back(std::move(s));
      const auto o = jvgen::oddsRecords(r);
      for (std::size_t k = 0; k < 6; ++k) odds[k] += o[k];
    }
    reflect("RA", ra);
    reflect("SE", se);
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string path =
          datapath::oddsFile(db->dbPath(), datapath::Org::JRA, "O" + std::to_string(k + 1), day.date);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << odds[k];
    }

    run = std::make_unique<TAutoHandleRun>();
    clock.t = DateTime{day.date, 8, 0, 0, 0};
    run->RunDate = day.date;
    run->RunMode = AutoRunMode::Live;
    run->StartTime = 80000;
    run->SetDayFolder(day.date);
    run->Race = std::make_unique<TRace>(0, db->dm(), *log, TRaceSettings::FromConfig(*config));
    run->AutoConfig.ShoriTimeNN = 1;
    run->AutoConfig.TekichuHanteiStart = 10;
    run->AutoConfig.TekichuHanteiSpan = 3;
    run->LastTekichuHantei = clock.t;
    TAutoHandleJoken j;
    j.Enabled = true;
    j.JoList = "0";
    j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
    j.KakeshikiCode = Kakeshiki::Tansho;
    j.HaibunKingaku = "100";
    j.TanshoRitsuKeisanCode = 1;
    j.PatNo = 1;
    const int row = run->JokenList.Append(run->Joken, j.GetCommaText());
    for (const jvgen::Race& r : day.races) {
      _RaceKanriWork e;
      e.DataKubun = "2";
      e.JoCode = r.jo;
      e.RaceNo = static_cast<uint8_t>(r.raceNo);
      e.HassoHour = static_cast<uint16_t>(r.hour);
      e.HassoMinute = static_cast<uint16_t>(r.minute);
      e.TrackCode = static_cast<uint8_t>(r.track);
      e.Kyori = r.kyori;
      e.AddLink(row);
      run->RaceKanri.push_back(e);
    }
    // The order of the start: post time, then racecourse.
    std::stable_sort(run->RaceKanri.begin(), run->RaceKanri.end(), [](const _RaceKanriWork& a, const _RaceKanriWork& b) {
      return std::tie(a.HassoHour, a.HassoMinute, a.JoCode) < std::tie(b.HassoHour, b.HassoMinute, b.JoCode);
    });
    run->RaceCount = static_cast<uint16_t>(run->RaceKanri.size());
    run->LinkCount = run->RaceCount;
    run->Task.RequestSokuhoJV = [](const Date&) { return 0; };
    run->Task.GetOddsJV = [](const std::string&, int, const Date&) { return 0; };
    // The service takes every line: a unit each, as the condition buys them.
    run->Task.IpatTohyo = [this](_RaceTohyoWork& race, int account, int32_t, const std::vector<std::string>&,
                                 int32_t count) {
      run->InitTohyoKekka(54);
      _TohyoKekkaWork& answer = run->TohyoKekka.front();
      const std::u16string marks(static_cast<std::size_t>(count), u'0');
      answer = {0, twrt::kYen100 * count, 0, 0, twrt::Yen{}, marks, true};
      race.Ipat.at(static_cast<std::size_t>(account)).Kingaku += answer.Kingaku;
    };
  }
  ~RaceDayRun() {
    setAppClock(nullptr);
    if (dmdHL == &db->dm()) dmdHL = nullptr;
    Config = nullptr;
    ErrorLog = nullptr;
  }

  // The race of the list at `i` as the start left it.
  void reset(std::size_t i) {
    _RaceKanriWork& e = run->RaceKanri.at(i);
    e.Done = e.TekichuDone = e.RetryPending = false;
    e.RaceKingaku = twrt::Yen{};
    e.NextTry = DateTime{};
    for (std::size_t k = 0; k < e.LinkCount; ++k) e.Links[k].SeqNo = 0, e.Links[k].Kingaku = twrt::Yen{};
    for (auto& slot : e.Ipat) slot = {};
  }
};

// Nothing due: the morning before the first processing time, the last hit-check pass a minute ago.
void BM_AutoHandleTickNothingDue(benchmark::State& state) {
  RaceDayRun d;
  d.clock.t = DateTime{d.day.date, 8, 0, 0, 0};
  d.run->LastTekichuHantei = d.clock.t.addSeconds(-60);
  for (auto _ : state) {
    d.run->AutoHandleTick();
    if (d.run->StopFlag) state.SkipWithError("the run ended");
  }
  state.counters["races"] = static_cast<double>(d.run->RaceKanri.size());
}
BENCHMARK(BM_AutoHandleTickNothingDue)->Unit(benchmark::kMicrosecond);

// A tick that processes the first race of the day (one condition, one purchase).
void BM_AutoHandleTickProcessesARace(benchmark::State& state) {
  RaceDayRun d;
  const std::size_t i = 0;
  const _RaceKanriWork& e = d.run->RaceKanri[i];
  const jvgen::Race* first = nullptr;
  for (const jvgen::Race& r : d.day.races)
    if (r.jo == e.JoCode && r.raceNo == e.RaceNo) first = &r;
  d.clock.t = d.run->AutoConfig.ShoriTime(postOf(*first)).addSeconds(5);
  d.run->LastTekichuHantei = d.clock.t;
  for (auto _ : state) {
    state.PauseTiming();
    d.reset(i);
    state.ResumeTiming();
    d.run->AutoHandleTick();
    if (!d.run->RaceKanri[i].Done || d.run->RaceKanri[i].RaceKingaku == twrt::Yen{})
      state.SkipWithError("race not bought");
  }
  state.counters["runners"] = first->n();
}
BENCHMARK(BM_AutoHandleTickProcessesARace)->Unit(benchmark::kMillisecond);

}  // namespace
