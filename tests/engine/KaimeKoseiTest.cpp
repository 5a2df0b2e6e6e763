// Ticket construction: enumeration orders, target horses, candidate checks, decision with substitutes.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RaceFixture.h"
#include "engine/ClassKaimeKosei.h"
#include "engine/ClassRace.h"
#include "frame/UnitGeneral.h"

using twrt::FixRate;
using twrt::Odds10;
using K = Kakeshiki;
using H = TKaimeHoshiki;

namespace {

RaceKumibanWork cell(int oddsTenths, double ratePercent) {
  RaceKumibanWork c;
  c.Odds = Odds10(oddsTenths);
  c.TekichuRitsu = FixRate::FromPercent(ratePercent);
  c.Kitaichi = twrt::ExpectedValue(c.Odds, c.TekichuRitsu);
  return c;
}

struct KaimeKosei : RaceFixture {
  KaimeKosei() { ErrorLog = &log; }
  ~KaimeKosei() override { ErrorLog = nullptr; }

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

  std::unique_ptr<TKaimeKosei> make(K k, H style = H::TsuJo,
                                    TKaimeKoseiPolicy policy = TKaimeKoseiPolicy::Simulation(false, 2)) {
    TKaimeJoken j;
    j.Kakeshiki = k;
    j.Hoshiki = style;
    j.HaibunKingaku = 100;
    auto kosei = std::make_unique<TKaimeKosei>(*race, j, TChushutsuJoken{}, std::move(policy));
    kosei->CheckYukoUmaban();
    return kosei;
  }

  static void legs(TKaimeKosei& kosei, const std::vector<std::vector<int>>& horses) {
    for (int l = 1; l <= 3; ++l) kosei.TaishoUma[l].fill(false);
    for (std::size_t l = 0; l < horses.size(); ++l)
      for (int h : horses[l]) kosei.TaishoUma[static_cast<int>(l) + 1][h] = true;
  }

  // The candidates as ticket texts, "*" and the bet type's number in front of a substitute entry.
  static std::vector<std::string> candidates(const TKaimeKosei& kosei) {
    std::vector<std::string> v;
    const TTempKaime& t = kosei.TempKaime();
    for (int i = 0; i < t.Count; ++i) {
      const _TempKaimeWork& e = t.Item(i);
      const std::string text = FormatKaime(e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3);
      v.push_back(e.Daiyo ? "*" + std::to_string(CodeOf(e.Kakeshiki)) + ":" + text : text);
    }
    return v;
  }

  static std::vector<std::string> purchases(const TKaimeKosei& kosei) {
    std::vector<std::string> v;
    const TTohyoKaime& t = kosei.TohyoKaime();
    for (int i = 0; i < t.Count; ++i) {
      const _TohyoKaimeWork& e = t.Kaime[static_cast<std::size_t>(i)];
      v.push_back(FormatKaime(e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3) + " " + std::to_string(e.Kingaku));
    }
    return v;
  }
};

}  // namespace

TEST_F(KaimeKosei, EnumerationOrders) {
  struct Case {
    const char* what;
    K k;
    H style;
    int n;
    bool multi;
    std::vector<std::vector<int>> legs;
    std::vector<std::string> tickets;
  };
  const Case cases[] = {
      {"単勝 通常: leg 1 only", K::Tansho, H::TsuJo, 8, false, {{2, 4}}, {"02", "04"}},
      {"複勝 whatever the style", K::Fukusho, H::Box, 8, false, {{5}}, {"05"}},
      {"馬連 通常: every pair", K::Umaren, H::TsuJo, 4, false, {}, {"01-02", "01-03", "01-04", "02-03", "02-04", "03-04"}},
      {"馬連 流し", K::Umaren, H::Nagashi, 8, false, {{3}, {1, 3, 5}}, {"01-03", "03-05"}},
      {"ワイド フォーメーション as 流し", K::Wide, H::Formation, 8, false, {{4, 1}, {1, 2}}, {"01-02", "01-04", "02-04"}},
      {"馬連 BOX", K::Umaren, H::Box, 8, false, {{2, 4, 5}}, {"02-04", "02-05", "04-05"}},
      {"馬単 通常", K::Umatan, H::TsuJo, 3, false, {}, {"01>02", "01>03", "02>01", "02>03", "03>01", "03>02"}},
      {"馬単 流し", K::Umatan, H::Nagashi, 8, false, {{2}, {5, 7}}, {"02>05", "02>07"}},
      {"馬単 流し マルチ, sorted", K::Umatan, H::Nagashi, 8, true, {{2}, {5, 7}}, {"02>05", "02>07", "05>02", "07>02"}},
      {"馬単 BOX", K::Umatan, H::Box, 8, false, {{1, 3}}, {"01>03", "03>01"}},
      {"馬単 フォーメーション", K::Umatan, H::Formation, 8, false, {{1, 2}, {1, 2}}, {"01>02", "02>01"}},
      {"３連複 通常", K::Sanrenpuku, H::TsuJo, 4, false, {}, {"01-02-03", "01-02-04", "01-03-04", "02-03-04"}},
      {"３連複 BOX", K::Sanrenpuku, H::Box, 8, false, {{1, 3, 4}}, {"01-03-04"}},
      {"３連複 フォーメーション once", K::Sanrenpuku, H::Formation, 8, false, {{1, 2}, {1, 2}, {3}}, {"01-02-03"}},
      {"３連単 BOX", K::Sanrentan, H::Box, 8, false, {{1, 2, 3}},
       {"01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01"}},
      {"３連単 流し", K::Sanrentan, H::Nagashi, 8, false, {{1}, {2, 3}}, {"01>02>03", "01>03>02"}},
      {"３連単 流し マルチ, sorted", K::Sanrentan, H::Nagashi, 8, true, {{1}, {2, 3}},
       {"01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01"}},
      {"３連単 フォーメーション", K::Sanrentan, H::Formation, 8, false, {{1}, {2, 3}, {2, 3}}, {"01>02>03", "01>03>02"}},
  };
  for (const auto& c : cases) {
    field(c.n);
    auto kosei = make(c.k, c.style);
    kosei->Joken.TaishoUma.NagashiMulti = c.multi;
    legs(*kosei, c.legs);
    EXPECT_EQ(kosei->KaimeKosei(c.k), 0) << c.what;
    EXPECT_EQ(candidates(*kosei), c.tickets) << c.what;
  }
}

TEST_F(KaimeKosei, StylesThatCannotBeBuilt) {
  field(6);
  auto kosei = make(K::Sanrenpuku, H::Nagashi);
  EXPECT_EQ(kosei->KaimeKosei(K::Sanrenpuku), -900);
  kosei->Joken.Hoshiki = static_cast<H>(4);
  EXPECT_EQ(kosei->KaimeKosei(K::Umaren), -900);
  EXPECT_EQ(kosei->KaimeKosei(K::None), -900);
  EXPECT_EQ(kosei->TohyoKaime().Count, 0);
}

TEST_F(KaimeKosei, WakurenPairsNeedRunningHorsesInTheirFrames) {
  struct Case {
    std::vector<int> frames;
    int scratched;
    bool fourFour;
  } cases[] = {{{1, 2, 3, 4, 4}, 0, true}, {{1, 2, 3, 4, 4}, 5, false}, {{1, 2, 3, 4, 5}, 0, false}};
  for (const auto& c : cases) {
    field(5, 100, 1.0, c.frames);
    if (c.scratched) {
      race->Uma[c.scratched].Status = 1;
      race->CountStarters();
    }
    auto kosei = make(K::Wakuren);
    ASSERT_EQ(kosei->KaimeKosei(K::Wakuren), 0);
    const auto v = candidates(*kosei);
    EXPECT_EQ(std::find(v.begin(), v.end(), "04-04") != v.end(), c.fourFour) << c.scratched;
    EXPECT_EQ(v.front(), "01-02");
  }
}

TEST_F(KaimeKosei, TargetHorseBounds) {
  // Horses 1-6 by rank 1-6 with descending rates; horse 6 does not run (rank 0).
  field(6);
  race->Uma[6].Status = 1;
  race->CountStarters();
  const double tansho[] = {30, 25, 20, 15, 10, 0};
  const double rensho[] = {50, 40, 30, 20, 10, 0};
  const int kitaichi[] = {1200000, 1000000, 800100, 800000, 700000, 0};
  for (int h = 1; h <= 6; ++h) {
    race->Uma[h].RuleRank = static_cast<uint8_t>(h == 6 ? 0 : h);
    race->Uma[h].TanshoRitsu = tansho[h - 1];
    race->Uma[h].RenshoRitsu = rensho[h - 1];
    race->Uma[h].FukushoRitsu = rensho[h - 1] + 10;
    race->Tansho[h].Kitaichi = FixRate(kitaichi[h - 1]);
  }
  race->HeikinTekichuRitsu[1] = 10;
  auto rule = [](auto set) {
    TTaishoUmaRule r;
    set(r);
    return r;
  };
  struct Case {
    const char* what;
    TTaishoUmaRule r;
    bool automatic;
    std::set<int> horses;
  } cases[] = {
      {"nothing given: every running horse", TTaishoUmaRule{}, false, {1, 2, 3, 4, 5}},
      {"rank 2 to 3", rule([](auto& r) { r.RuleNumOrder1 = "2"; r.RuleNumOrder2 = "3"; }), false, {2, 3}},
      {"rank from 0 takes the scratched horse", rule([](auto& r) { r.RuleNumOrder1 = "0"; }), false, {1, 2, 3, 4, 5, 6}},
      {"単勝率 [15, 25)", rule([](auto& r) { r.Ritsu1 = "15"; r.Ritsu2 = "25"; }), false, {3, 4}},
      {"連勝率 [20, 40)", rule([](auto& r) { r.RitsuKubun = 1; r.Ritsu1 = "20"; r.Ritsu2 = "40"; }), false, {3, 4}},
      {"複勝率 from 40", rule([](auto& r) { r.RitsuKubun = 2; r.Ritsu1 = "40"; }), false, {1, 2, 3}},
      {"average x 1.5 to x 2.5", rule([](auto& r) {
         r.HeikinTekichuRitsu = true;
         r.HeikinTekichuRitsuKeisu1 = "1.5";
         r.HeikinTekichuRitsuKeisu2 = "2.5";
       }), false, {3, 4}},
      {"a text that is no number is its default", rule([](auto& r) { r.RuleNumOrder2 = "x"; r.Ritsu2 = "?"; }), false,
       {1, 2, 3, 4, 5}},
      {"単勝 expected value [80, 120)", rule([](auto& r) { r.TanshoKitaichi1 = "80"; r.TanshoKitaichi2 = "120"; }), false,
       {2, 3, 4}},
      {"from 80.00005 rounds to 80", rule([](auto& r) { r.TanshoKitaichi1 = "80.00005"; }), false, {1, 2, 3, 4}},
      {"unrounded in the automatic mode", rule([](auto& r) { r.TanshoKitaichi1 = "80.00005"; }), true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto kosei = make(K::Umaren, H::Nagashi,
                             c.automatic ? TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, 0, 0, nullptr)
                                         : TKaimeKoseiPolicy::Simulation(false, 2));
    kosei->Joken.TaishoUma.NagashiJiku = c.r;
    kosei->Joken.TaishoUma.NagashiAite = c.r;
    ASSERT_EQ(kosei->SetTaishoUma(), 0) << c.what;
    std::set<int> axis, partners;
    for (int h = 1; h <= 24; ++h) {
      if (kosei->TaishoUma[1][h]) axis.insert(h);
      if (kosei->TaishoUma[2][h]) partners.insert(h);
    }
    EXPECT_EQ(axis, c.horses) << c.what;
    EXPECT_EQ(partners, c.horses) << c.what;
  }
}

TEST_F(KaimeKosei, TargetLegsByStyle) {
  field(4);
  for (int h = 1; h <= 4; ++h) race->Uma[h].RuleRank = static_cast<uint8_t>(h);
  auto only = [](int h) {
    TTaishoUmaRule r;
    r.RuleNumOrder1 = r.RuleNumOrder2 = std::to_string(h);
    r.TanshoKitaichi1 = "0";
    return r;
  };
  TKaimeJoken j;
  j.TaishoUma.TsuJo = only(1);
  j.TaishoUma.Box = only(2);
  j.TaishoUma.Frm = {only(1), only(2), only(3)};
  j.TaishoUma.TsuJo.TanshoKitaichi2 = "-1";  // the 通常 group has no expected-value window
  struct Case {
    H style;
    K k;
    bool automatic;
    std::vector<int> legs;  // the horse of each leg, 0 for none
  } cases[] = {{H::TsuJo, K::Tansho, false, {1, 0, 0}},     {H::Box, K::Umaren, false, {2, 0, 0}},
               {H::Formation, K::Umatan, false, {1, 2, 3}}, {H::Formation, K::Umatan, true, {1, 2, 0}},
               {H::Formation, K::Sanrentan, true, {1, 2, 3}}, {static_cast<H>(7), K::Umaren, false, {0, 0, 0}}};
  for (const auto& c : cases) {
    j.Kakeshiki = c.k;
    j.Hoshiki = c.style;
    TKaimeKosei kosei(*race, j, {},
                      c.automatic ? TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, 0, 0, nullptr)
                                  : TKaimeKoseiPolicy::Simulation(false, 2));
    ASSERT_EQ(kosei.SetTaishoUma(), 0);
    for (int l = 1; l <= 3; ++l) {
      std::vector<int> set;
      for (int h = 1; h <= 24; ++h)
        if (kosei.TaishoUma[l][h]) set.push_back(h);
      EXPECT_EQ(set, c.legs[l - 1] ? std::vector<int>{c.legs[l - 1]} : std::vector<int>{})
          << static_cast<int>(c.style) << " " << CodeOf(c.k) << " leg " << l;
    }
  }
}
