#pragma once
#include <string>
#include <vector>

#include "RaceFixture.h"
#include "engine/ClassKaimeKosei.h"
#include "engine/ClassRace.h"
#include "engine/ClassTempKaime.h"
#include "engine/ClassTohyoKaime.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"

// A race for the ticket construction: running horses with every cell of every bet type set, and the lists it
// fills as ticket texts. The race's event log is the shared one while the fixture lives.
struct KaimeKoseiFixture : RaceFixture {
  KaimeKoseiFixture() { ErrorLog = &log; }
  ~KaimeKoseiFixture() override { ErrorLog = nullptr; }

  static RaceKumibanWork cell(int oddsTenths, double ratePercent) {
    RaceKumibanWork c;
    c.Odds = twrt::Odds10(oddsTenths);
    c.TekichuRitsu = twrt::FixRate::FromPercent(ratePercent);
    c.Kitaichi = twrt::ExpectedValue(c.Odds, c.TekichuRitsu);
    return c;
  }

  // n running horses in standard frames (or the given ones), every bet type on sale, every cell of every
  // bet type with the same odds and hit rate.
  void field(int n, int oddsTenths = 100, double rate = 1.0, std::vector<int> frames = {}) {
    setField(n);
    for (int h = 1; h <= n; ++h)
      if (!frames.empty()) race->Uma[h].Wakuban = static_cast<uint8_t>(frames[static_cast<std::size_t>(h - 1)]);
    for (int k = 1; k <= 8; ++k) race->Hatsubai[k] = 1;
    race->CountStarters();
    const RaceKumibanWork c = cell(oddsTenths, rate);
    for (int a = 1; a <= n; ++a) {
      race->Tansho[a] = c;
      static_cast<RaceKumibanWork&>(race->Fukusho[a]) = c;
      for (int b = 1; b <= n; ++b) {
        if (a <= 8 && b <= 8 && a <= b) race->Wakuren[a][b] = c;
        if (a < b) race->Umaren[a][b] = race->Wide[a][b] = c;
        race->Umatan[a][b] = c;
        for (int x = 1; x <= n; ++x) {
          if (a < b && b < x) race->Sanrenpuku[a][b][x] = c;
          race->Sanrentan[a][b][x] = c;
        }
      }
    }
  }

  // Target flags: the horses of legs 1, 2, 3; the other flags clear.
  static void legs(TKaimeKosei& kosei, const std::vector<std::vector<int>>& horses) {
    for (int l = 1; l <= 3; ++l) kosei.TaishoUma[l].fill(false);
    for (std::size_t l = 0; l < horses.size(); ++l)
      for (int h : horses[l]) kosei.TaishoUma[static_cast<int>(l) + 1][h] = true;
  }

  // The candidates as ticket texts, "*" and the bet type's number in front of a substitute entry (its horses
  // written as a ticket of `kakeshiki`, the condition's bet type).
  static std::vector<std::string> candidates(const TTempKaime& t, Kakeshiki kakeshiki) {
    std::vector<std::string> v;
    for (int i = 0; i < t.Count; ++i) {
      const _TempKaimeWork& e = t.Item(i);
      const std::string text = FormatKaime(e.Daiyo ? kakeshiki : e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3);
      v.push_back(e.Daiyo ? "*" + std::to_string(CodeOf(e.Kakeshiki)) + ":" + text : text);
    }
    return v;
  }

  // The decided tickets as ticket text, a blank and the stake.
  static std::vector<std::string> purchases(const TTohyoKaime& t) {
    std::vector<std::string> v;
    for (int i = 0; i < t.Count; ++i) {
      const _TohyoKaimeWork& e = t.Kaime[static_cast<std::size_t>(i)];
      v.push_back(FormatKaime(e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3) + " " + std::to_string(e.Kingaku.value));
    }
    return v;
  }
};
