#pragma once
// A race object for the benchmarks: a full field with win rates, frames, odds on every combination and
// every bet type on sale, in a program folder of its own.
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "JVGen.h"
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"

namespace twrt::bench {

using twrt::FixRate;
using twrt::Odds10;

// The program folder of a benchmark: a scratch folder of its own, removed with it, so nothing is ever
// written elsewhere or left behind. The folder before it is the program folder again afterwards.
struct BenchHome {
  ScratchDir dir;
  std::optional<std::string> before;

  BenchHome() {
    if (const char* old = std::getenv("TURFWRIGHT_HOME")) before = old;
    setenv("TURFWRIGHT_HOME", dir.path().c_str(), 1);
  }
  ~BenchHome() {
    if (before)
      setenv("TURFWRIGHT_HOME", before->c_str(), 1);
    else
      unsetenv("TURFWRIGHT_HOME");
  }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;
  const std::string& path() const { return dir.path(); }
};

struct BenchRace {
  BenchHome home;
  TdmdHL dm;
  TErrorLog log{false};
  std::unique_ptr<TRace> race = std::make_unique<TRace>(0, dm, log, TRaceSettings{});

  // n running horses in standard frames, win rates of a realistic spread summing to about 100 %,
  // odds on every combination, every bet type on sale.
  explicit BenchRace(int n) {
    log.SetShowDialog(false);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::gamma_distribution<double> strength(1.5, 1.0);
    std::vector<double> w(static_cast<size_t>(n) + 1);
    double total = 0;
    for (int h = 1; h <= n; ++h) total += w[static_cast<size_t>(h)] = strength(rng);
    race->SetRaceKey("05", 11, twrt::Date{2020, 5, 31});
    race->SetTosu(static_cast<uint8_t>(n), static_cast<uint8_t>(n));
    for (int h = 1; h <= n; ++h) {
      race->Uma[h].Wakuban = static_cast<uint8_t>(twrt::jvgen::wakuOf(h, n));
      race->Uma[h].KeisanTanshoRitsu = FixRate(static_cast<int64_t>(w[static_cast<size_t>(h)] / total * 1e6));
    }
    race->Hatsubai.fill(1);
    race->CountStarters();
    std::uniform_int_distribution<int32_t> odds(11, 999999);
    auto put = [&](RaceKumibanWork& c) { c.Odds = Odds10(odds(rng)); };
    for (int i = 1; i <= n; ++i) {
      put(race->Tansho[i]);
      put(race->Fukusho[i]);
      for (int j = 1; j <= n; ++j) {
        if (i == j) continue;
        put(race->Umatan[i][j]);
        if (i < j) {
          put(race->Umaren[i][j]);
          put(race->Wide[i][j]);
        }
        for (int k = 1; k <= n; ++k) {
          if (k == i || k == j) continue;
          put(race->Sanrentan[i][j][k]);
          if (i < j && j < k) put(race->Sanrenpuku[i][j][k]);
        }
      }
    }
    for (int f1 = 1; f1 <= 8; ++f1)
      for (int f2 = f1; f2 <= 8; ++f2) put(race->Wakuren[f1][f2]);
  }

  // Sum of every hit rate and expected value the race holds.
  int64_t checksum() const {
    int64_t s = 0;
    auto add = [&s](const RaceKumibanWork& c) { s += c.TekichuRitsu.value + c.Kitaichi.value; };
    for (const auto& c : race->Tansho) add(c);
    for (const auto& c : race->Fukusho) {
      add(c);
      s += c.SanchakunaiRitsu.value;
    }
    for (const auto& r : race->Wakuren)
      for (const auto& c : r) add(c);
    for (const auto& r : race->Umaren)
      for (const auto& c : r) add(c);
    for (const auto& r : race->Wide)
      for (const auto& c : r) add(c);
    for (const auto& r : race->Umatan)
      for (const auto& c : r) add(c);
    for (const auto& p : race->Sanrenpuku)
      for (const auto& r : p)
        for (const auto& c : r) add(c);
    for (const auto& p : race->Sanrentan)
      for (const auto& r : p)
        for (const auto& c : r) add(c);
    return s;
  }
};

}  // namespace twrt::bench
