// Ticket construction: enumeration orders, target horses, candidate checks, decision with substitutes.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KaimeKoseiFixture.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassKaimeKosei.h"
#include "engine/ClassRace.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

using twrt::FixRate;
using twrt::Odds10;
using K = Kakeshiki;
using H = TKaimeHoshiki;

namespace {

// Ties the shared race to an engine under test. The usual order in a test is field, which fills
// the race, then make, which reads it, then legs, which sets the target flags by hand, then the
// build. A test that also wants the flags chosen by rule calls SetTaishoUma in place of legs.
struct KaimeKosei : KaimeKoseiFixture {
  std::unique_ptr<TKaimeKosei> make(K k, H style = H::TsuJo,
                                    TKaimeKoseiPolicy policy = TKaimeKoseiPolicy::Simulation(false, 2)) {
    // Bet type, style and a stake of 100 yen are given; the other condition fields keep their
    // defaults. The tests change them later through kosei->Joken, which the build reads when it
    // runs.
    TKaimeJoken j;
    j.Kakeshiki = k;
    j.Hoshiki = style;
    j.HaibunKingaku = twrt::Yen(100);
    auto kosei = std::make_unique<TKaimeKosei>(*race, j, TChushutsuJoken{}, std::move(policy));
    // Fills the usable-horse table from the race as it stands now. A horse scratched before make
    // is seen here; one scratched afterwards leaves the table as it was. Tests that want to clear
    // an entry of the table must do so after make.
    kosei->CheckYukoUmaban();
    return kosei;
  }

  static std::vector<std::string> candidates(const TKaimeKosei& kosei) {
    // The name hides the base function, so the call is qualified. The condition's bet type goes
    // along because a substitute entry carries the bet type of its cover, while its horses are
    // still those of the ticket it replaces.
    return KaimeKoseiFixture::candidates(kosei.TempKaime(), kosei.Joken.Kakeshiki);
  }
  static std::vector<std::string> purchases(const TKaimeKosei& kosei) {
    return KaimeKoseiFixture::purchases(kosei.TohyoKaime());
  }
};

}  // namespace

// Compares whole vectors, so both the set of tickets and their order are fixed. The legs are
// written directly, without SetTaishoUma, to keep the choice of horses out of this test.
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
  // Rows with overlapping legs show what is dropped or merged. 馬連 流し with axis 3 and partners 1,
  // 3, 5 skips 3-3 and writes 3-1 as 01-03. ３連複 フォーメーション {1,2},{1,2},{3} meets horses 1, 2, 3 by
  // two paths and lists them once. Rows with empty legs show that 通常 runs over the whole field: 4
  // horses give 6 pairs, 3 horses give 6 ordered pairs.
  const Case cases[] = {
      {"単勝 通常: leg 1 only", K::Tansho, H::TsuJo, 8, false, {{2, 4}}, {"02", "04"}},
      {"複勝 whatever the style", K::Fukusho, H::Box, 8, false, {{5}}, {"05"}},
      {"馬連 通常: every pair",
       K::Umaren,
       H::TsuJo,
       4,
       false,
       {},
       {"01-02", "01-03", "01-04", "02-03", "02-04", "03-04"}},
      {"馬連 流し", K::Umaren, H::Nagashi, 8, false, {{3}, {1, 3, 5}}, {"01-03", "03-05"}},
      {"ワイド フォーメーション as 流し",
       K::Wide,
       H::Formation,
       8,
       false,
       {{4, 1}, {1, 2}},
       {"01-02", "01-04", "02-04"}},
      {"馬連 BOX", K::Umaren, H::Box, 8, false, {{2, 4, 5}}, {"02-04", "02-05", "04-05"}},
      {"馬単 通常", K::Umatan, H::TsuJo, 3, false, {}, {"01>02", "01>03", "02>01", "02>03", "03>01", "03>02"}},
      {"馬単 流し", K::Umatan, H::Nagashi, 8, false, {{2}, {5, 7}}, {"02>05", "02>07"}},
      {"馬単 流し マルチ, sorted", K::Umatan, H::Nagashi, 8, true, {{2}, {5, 7}}, {"02>05", "02>07", "05>02", "07>02"}},
      {"馬単 BOX", K::Umatan, H::Box, 8, false, {{1, 3}}, {"01>03", "03>01"}},
      {"馬単 フォーメーション", K::Umatan, H::Formation, 8, false, {{1, 2}, {1, 2}}, {"01>02", "02>01"}},
      {"３連複 通常", K::Sanrenpuku, H::TsuJo, 4, false, {}, {"01-02-03", "01-02-04", "01-03-04", "02-03-04"}},
      {"３連複 BOX", K::Sanrenpuku, H::Box, 8, false, {{1, 3, 4}}, {"01-03-04"}},
      {"３連複 フォーメーション once", K::Sanrenpuku, H::Formation, 8, false, {{1, 2}, {1, 2}, {3}}, {"01-02-03"}},
      {"３連単 BOX",
       K::Sanrentan,
       H::Box,
       8,
       false,
       {{1, 2, 3}},
       {"01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01"}},
      {"３連単 流し", K::Sanrentan, H::Nagashi, 8, false, {{1}, {2, 3}}, {"01>02>03", "01>03>02"}},
      {"３連単 流し マルチ, sorted",
       K::Sanrentan,
       H::Nagashi,
       8,
       true,
       {{1}, {2, 3}},
       {"01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01"}},
      {"３連単 フォーメーション",
       K::Sanrentan,
       H::Formation,
       8,
       false,
       {{1}, {2, 3}, {2, 3}},
       {"01>02>03", "01>03>02"}},
  };
  for (const auto& c : cases) {
    field(c.n);
    auto kosei = make(c.k, c.style);
    // Set after construction, which works because the build reads the flag from the engine's own
    // condition. With it, axis 2 and partners 5, 7 also give the orders 05>02 and 07>02.
    kosei->Joken.TaishoUma.NagashiMulti = c.multi;
    legs(*kosei, c.legs);
    EXPECT_EQ(kosei->KaimeKosei(c.k), 0) << c.what;
    EXPECT_EQ(candidates(*kosei), c.tickets) << c.what;
  }
}

// A style that does not exist for the bet type, an unknown style number and no bet type each end
// with -900 and leave the purchase list empty.
TEST_F(KaimeKosei, StylesThatCannotBeBuilt) {
  field(6);
  auto kosei = make(K::Sanrenpuku, H::Nagashi);
  EXPECT_EQ(kosei->KaimeKosei(K::Sanrenpuku), -900);
  // The same engine is used again. The bet type to build comes from the argument, not from
  // Joken.Kakeshiki, which is still ３連複 here, so 馬連 fails on its style.
  kosei->Joken.Hoshiki = static_cast<H>(4);
  EXPECT_EQ(kosei->KaimeKosei(K::Umaren), -900);
  EXPECT_EQ(kosei->KaimeKosei(K::None), -900);
  EXPECT_EQ(kosei->TohyoKaime().Count, 0);
}

// A pair of one frame with itself needs two running horses in that frame. Frames 1, 2, 3, 4, 4
// allow 04-04; scratching horse 5 leaves one runner in frame 4 and the pair goes; with horse 5 in
// frame 5 it was not there to begin with.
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
      // The starters must be counted again after a status change, and both steps come before make
      // so that the usable-horse table is built from the reduced field.
      race->CountStarters();
    }
    auto kosei = make(K::Wakuren);
    ASSERT_EQ(kosei->KaimeKosei(K::Wakuren), 0);
    const auto v = candidates(*kosei);
    EXPECT_EQ(std::find(v.begin(), v.end(), "04-04") != v.end(), c.fourFour) << c.scratched;
    EXPECT_EQ(v.front(), "01-02");
  }
}

// Rank windows include both ends, while rate and expected-value windows include the lower end and
// exclude the upper: ranks 2 to 3 choose horses 2 and 3, but a 単勝率 of 15 to 25 chooses the horses
// at 20 and 15 and leaves out the one at 25.
TEST_F(KaimeKosei, TargetHorseBounds) {
  // Horses 1-6 by rank 1-6 with descending rates; horse 6 does not run (rank 0).
  field(6);
  race->Uma[6].Status = 1;
  race->CountStarters();
  const double tansho[] = {30, 25, 20, 15, 10, 0};
  const double rensho[] = {50, 40, 30, 20, 10, 0};
  // Raw FixRate values with 10000 to the percent: 1200000 is 120 %, 800100 is 80.01 % and 800000
  // is exactly 80 %. Horses 3 and 4 lie that close together so that a bound just above 80 can tell
  // them apart.
  const int kitaichi[] = {1200000, 1000000, 800100, 800000, 700000, 0};
  for (int h = 1; h <= 6; ++h) {
    // Rank 0 is what keeps horse 6 out of the rules, not its status: the default window leaves
    // rank 0 out, but a lower bound given as 0 lets the horse in.
    race->Uma[h].RuleRank = static_cast<uint8_t>(h == 6 ? 0 : h);
    race->Uma[h].TanshoRitsu = tansho[h - 1];
    race->Uma[h].RenshoRitsu = rensho[h - 1];
    // 複勝率 is put 10 points above 連勝率, giving 60, 50, 40, 30, 20. The same bound then picks
    // different horses by rate kind, so reading the wrong rate would show.
    race->Uma[h].FukushoRitsu = rensho[h - 1] + 10;
    race->Tansho[h].Kitaichi = FixRate(kitaichi[h - 1]);
  }
  // Entry 1 is the average for 単勝. With 10 as the average, factors 1.5 and 2.5 make the window 15
  // to 25, which holds horses 3 and 4 at 20 and 15.
  race->HeikinTekichuRitsu[1] = 10;
  // Starts from a default rule and lets the row change just the fields it is about, so the
  // remaining bounds stay at their defaults.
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
      {"rank 2 to 3",
       rule([](auto& r) {
         r.RuleNumOrder1 = "2";
         r.RuleNumOrder2 = "3";
       }),
       false,
       {2, 3}},
      {"rank from 0 takes the scratched horse",
       rule([](auto& r) { r.RuleNumOrder1 = "0"; }),
       false,
       {1, 2, 3, 4, 5, 6}},
      {"単勝率 [15, 25)",
       rule([](auto& r) {
         r.Ritsu1 = "15";
         r.Ritsu2 = "25";
       }),
       false,
       {3, 4}},
      {"連勝率 [20, 40)",
       rule([](auto& r) {
         r.RitsuKubun = 1;
         r.Ritsu1 = "20";
         r.Ritsu2 = "40";
       }),
       false,
       {3, 4}},
      {"複勝率 from 40",
       rule([](auto& r) {
         r.RitsuKubun = 2;
         r.Ritsu1 = "40";
       }),
       false,
       {1, 2, 3}},
      {"average x 1.5 to x 2.5",
       rule([](auto& r) {
         r.HeikinTekichuRitsu = true;
         r.HeikinTekichuRitsuKeisu1 = "1.5";
         r.HeikinTekichuRitsuKeisu2 = "2.5";
       }),
       false,
       {3, 4}},
      {"a text that is no number is its default",
       rule([](auto& r) {
         // Neither text can be read as a number. Both bounds fall back to their defaults and the
         // result equals that of the empty rule, with no error.
         r.RuleNumOrder2 = "x";
         r.Ritsu2 = "?";
       }),
       false,
       {1, 2, 3, 4, 5}},
      {"単勝 expected value [80, 120)",
       rule([](auto& r) {
         r.TanshoKitaichi1 = "80";
         r.TanshoKitaichi2 = "120";
       }),
       false,
       {2, 3, 4}},
      {"from 80.00005 rounds to 80", rule([](auto& r) { r.TanshoKitaichi1 = "80.00005"; }), false, {1, 2, 3, 4}},
      {"unrounded in the automatic mode", rule([](auto& r) { r.TanshoKitaichi1 = "80.00005"; }), true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // The policy decides the rounding of the expected-value bound. For 80.00005 the simulation
    // compares with 80 and keeps horse 4 at exactly 80 %; the automatic mode compares with the
    // bound as written and drops it, while horse 3 at 80.01 % stays in both.
    auto kosei = make(K::Umaren, H::Nagashi,
                      c.automatic ? TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, twrt::Yen(0), 0, nullptr)
                                  : TKaimeKoseiPolicy::Simulation(false, 2));
    // 流し takes leg 1 from the axis rule and leg 2 from the partner rule. Giving both the same rule
    // lets one expected set check both legs.
    kosei->Joken.TaishoUma.NagashiJiku = c.r;
    kosei->Joken.TaishoUma.NagashiAite = c.r;
    ASSERT_EQ(kosei->SetTaishoUma(), 0) << c.what;
    std::set<int> axis, partners;
    // Scanning to 24, well past the six registered horses, also catches a flag set for a number
    // that has no horse.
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
  // Ranks equal horse numbers in this race, and the rank window includes both ends, so a window
  // from h to h selects horse h alone. The horse found in a leg then tells which rule filled it.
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
  // The race's 単勝 expected values are 10 %, so an upper bound of -1 would shut out every horse if
  // it were read. The 通常 row still expects horse 1.
  j.TaishoUma.TsuJo.TanshoKitaichi2 = "-1";  // the 通常 group has no expected-value window
  // Two rows need a second look. For 馬単 フォーメーション the simulation fills leg 3 from its rule although
  // the ticket has two horses, while the automatic mode leaves it empty. An unknown style is no
  // error at this stage: the call returns 0 with all three legs empty.
  struct Case {
    H style;
    K k;
    bool automatic;
    std::vector<int> legs;  // the horse of each leg, 0 for none
  } cases[] = {{H::TsuJo, K::Tansho, false, {1, 0, 0}},       {H::Box, K::Umaren, false, {2, 0, 0}},
               {H::Formation, K::Umatan, false, {1, 2, 3}},   {H::Formation, K::Umatan, true, {1, 2, 0}},
               {H::Formation, K::Sanrentan, true, {1, 2, 3}}, {static_cast<H>(7), K::Umaren, false, {0, 0, 0}}};
  for (const auto& c : cases) {
    j.Kakeshiki = c.k;
    j.Hoshiki = c.style;
    // Built directly instead of through make, because the rules in j must be part of the condition
    // handed over. Choosing target horses does not need the usable-horse table filled first.
    TKaimeKosei kosei(*race, j, {},
                      c.automatic ? TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, twrt::Yen(0), 0, nullptr)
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

// One pair, 1-2, is put through the candidate check, and each row changes one thing that decides
// its fate. The first row shows that the pair passes untouched, so a refusal in another row comes
// from what that row changed.
TEST_F(KaimeKosei, EachStageOfTheCheckCanRefuse) {
  struct Case {
    const char* what;
    // Runs after make and legs, so it can change the race beneath an engine that is already
    // prepared. In the scratched-horse row the usable-horse table still lists horse 2, and the
    // refusal has to come from the check of the race itself.
    std::function<void(TRace&, TKaimeKosei&)> set;
    bool added;
  };
  const Case cases[] = {
      {"every stage passes", [](TRace&, TKaimeKosei&) {}, true},
      {"a horse not usable", [](TRace&, TKaimeKosei& k) { k.YukoUmaban[2] = false; }, false},
      {"a horse that does not run",
       [](TRace& r, TKaimeKosei&) {
         r.Uma[2].Status = 1;
         r.CountStarters();
       },
       false},
      {"the bet type not on sale", [](TRace& r, TKaimeKosei&) { r.Hatsubai[4] = 0; }, false},
      {"hit rate below its window", [](TRace&, TKaimeKosei& k) { k.Thresholds.TekichuRitsu.Lower = 1.5; }, false},
      {"hit rate at the upper bound",
       [](TRace&, TKaimeKosei& k) {
         // Lower bound, upper bound, and whether the upper one applies. The hit rate is exactly
         // 1.0 and is refused, so this upper bound is exclusive; the odds window further down
         // accepts 10.0 at an upper bound of 10.
         k.Thresholds.TekichuRitsu = {0, 1.0, true};
       },
       false},
      {"below 1.5 x the average",
       [](TRace& r, TKaimeKosei& k) {
         r.HeikinTekichuRitsu[4] = 1.0;
         k.Thresholds.HeikinTekichuRitsuMode = true;
         // The bound is factor times average: 1.5 x 1.0 = 1.5, above the pair's hit rate of 1.
         k.Thresholds.HeikinTekichuRitsu.Lower = 1.5;
       },
       false},
      {"above 0.5 x the average (the plain window is not used)",
       [](TRace& r, TKaimeKosei& k) {
         r.HeikinTekichuRitsu[4] = 1.0;
         k.Thresholds.HeikinTekichuRitsuMode = true;
         k.Thresholds.HeikinTekichuRitsu.Lower = 0.5;
         // A plain lower bound of 50 would refuse the 1 % pair. It is added because of the average
         // form's 0.5 x 1.0 = 0.5, which shows that the average replaces the plain window and is
         // not asked in addition to it.
         k.Thresholds.TekichuRitsu.Lower = 50;
       },
       true},
      {"expected value below its window", [](TRace&, TKaimeKosei& k) { k.Thresholds.Kitaichi.Lower = 10.5; }, false},
      {"odds above their window",
       [](TRace&, TKaimeKosei& k) {
         k.Thresholds.Odds = {0, 9.9, true};
       },
       false},
      {"odds at the inclusive upper bound",
       [](TRace&, TKaimeKosei& k) {
         k.Thresholds.Odds = {0, 10, true};
       },
       true},
      {"no odds", [](TRace& r, TKaimeKosei&) { r.Umaren[1][2] = cell(0, 1.0); }, false},
  };
  for (const auto& c : cases) {
    field(6);  // every cell odds 10.0, hit rate 1 %, expected value 10 %
    auto kosei = make(K::Umaren, H::Box);
    legs(*kosei, {{1, 2}});
    c.set(*race, *kosei);
    // Calls the 馬連 builder itself and not KaimeKosei, so the decision step does not run. A refused
    // candidate is a normal outcome here and the return value stays 0.
    EXPECT_EQ(kosei->KaimeKoseiUmaren(), 0) << c.what;
    EXPECT_EQ(candidates(*kosei), c.added ? std::vector<std::string>{"01-02"} : std::vector<std::string>{}) << c.what;
  }
}

// The check functions can be called with horses in any order. For 馬連, ワイド and ３連複 the horses are
// stored in ascending order, so 6, 1, 3 becomes 01-03-06; for 馬単 and ３連単 the order is the bet and
// stays 06>01>03. All five go into the same candidate list, whatever the bet type of the
// condition.
TEST_F(KaimeKosei, ChecksPutTheHorsesInTheirOrder) {
  field(6);
  auto kosei = make(K::Umaren, H::Box);
  EXPECT_EQ(kosei->KaimeKenshoUmaren(5, 2), 0);
  EXPECT_EQ(kosei->KaimeKenshoWide(4, 3), 0);
  EXPECT_EQ(kosei->KaimeKenshoSanrenpuku(6, 1, 3), 0);
  EXPECT_EQ(kosei->KaimeKenshoUmatan(5, 2), 0);
  EXPECT_EQ(kosei->KaimeKenshoSanrentan(6, 1, 3), 0);
  std::vector<std::string> v;
  for (int i = 0; i < kosei->TempKaime().Count; ++i) {
    const _TempKaimeWork& e = kosei->TempKaime().Item(i);
    v.push_back(FormatKaime(e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3));
  }
  EXPECT_EQ(v, (std::vector<std::string>{"02-05", "03-04", "01-03-06", "05>02", "06>01>03"}));
}

// Stakes come in units of 100 yen. By hit rate, 10000 yen at 2.5 % is 250, which mode 0 raises to
// 300 and mode 1 lowers to 200; 1000 yen gives 25, which mode 2 still enters as 100. With equal
// payout the candidate has stake 0, since its amount depends on the other tickets and is set at
// the decision.
TEST_F(KaimeKosei, StakesOfTheCandidates) {
  struct Case {
    THaibunKubun kubun;
    int64_t amount;
    int rounding;
    double rate;
    int64_t stake;
  } cases[] = {
      {THaibunKubun::Kinto, 150, 0, 1.0, 200},          {THaibunKubun::Kinto, 150, 1, 1.0, 100},
      {THaibunKubun::TekichuRitsu, 10000, 0, 2.5, 300}, {THaibunKubun::TekichuRitsu, 10000, 1, 2.5, 200},
      {THaibunKubun::TekichuRitsu, 1000, 2, 2.5, 100},  {THaibunKubun::KintoHaraimodoshi, 1000, 2, 2.5, 0},
  };
  for (const auto& c : cases) {
    // The hit rate is part of the stake under THaibunKubun::TekichuRitsu, so the race is filled
    // anew with the row's rate.
    field(4, 100, c.rate);
    auto kosei = make(K::Tansho, H::TsuJo, TKaimeKoseiPolicy::Simulation(false, c.rounding));
    kosei->Joken.HaibunKubun = c.kubun;
    kosei->Joken.HaibunKingaku = twrt::Yen(c.amount);
    legs(*kosei, {{2}});
    ASSERT_EQ(kosei->KaimeKoseiTansho(), 0);
    ASSERT_EQ(kosei->TempKaime().Count, 1);
    EXPECT_EQ(kosei->TempKaime().Item(0).Kingaku.value, c.stake) << static_cast<int>(c.kubun) << " " << c.amount;
  }
}

TEST_F(KaimeKosei, MoreThan5000CandidatesSkipTheRace) {
  // 19 x 18 x 17 ordered triples make 5,814, more than the candidate list takes. The list stops at
  // 5000 and the build returns -906 without deciding a purchase, so a cut-off list does not lead
  // to tickets.
  field(19);  // 5,814 ３連単 tickets
  auto kosei = make(K::Sanrentan);
  EXPECT_EQ(kosei->KaimeKosei(K::Sanrentan), -906);
  EXPECT_EQ(kosei->TempKaime().Count, 5000);
  EXPECT_EQ(kosei->TohyoKaime().Count, 0);
}

TEST_F(KaimeKosei, DecisionWeighsTheExpectedValueByAmount) {
  field(4);
  race->Tansho[1] = cell(20, 40.0);  // expected value 80 %
  race->Tansho[2] = cell(50, 30.0);  // 150 %
  auto kosei = make(K::Tansho);
  kosei->Joken.HaibunKubun = THaibunKubun::TekichuRitsu;
  // The stake is the amount times the hit rate: 40 % of 1000 yen is 400 and 30 % is 300.
  kosei->Joken.HaibunKingaku = twrt::Yen(1000);  // 400 and 300 yen
  legs(*kosei, {{1, 2}});
  ASSERT_EQ(kosei->KaimeKosei(K::Tansho), 0);
  EXPECT_EQ(purchases(*kosei), (std::vector<std::string>{"01 400", "02 300"}));
  // Weighted by stake: (32000 + 45000) / 700 = 110, where the plain mean of 80 and 150 would be
  // 115.
  EXPECT_DOUBLE_EQ(kosei->Kitaichi, (400 * 80.0 + 300 * 150.0) / 700);
  EXPECT_DOUBLE_EQ(kosei->TohyoKaime().TekichuRitsuGokei, 70);
  EXPECT_TRUE(kosei->DaiyoPairs.empty());

  // Clears the target flags and builds again on the same engine. With no candidate the result is
  // -902, and the expected value of the build before must not remain.
  legs(*kosei, {});
  EXPECT_EQ(kosei->KaimeKosei(K::Tansho), -902);
  EXPECT_EQ(kosei->Kitaichi, 0);
}

// Follows one 単勝 ticket through replacement by the nine 馬単 tickets that have horse 3 first. The
// candidate list holds a single entry marked with bet type 6, and the purchase list holds the nine
// tickets. 1000 yen over nine tickets is 100 each, and the 100 left over goes to the first, 03>01.
TEST_F(KaimeKosei, SubstitutesEnterAndExpand) {
  // 10 horses; 単勝 of horse 3 at 8.0 and 10 % (80 %), its 馬単 cover 3>x at 100.0 and 1 % each (100 %).
  const std::vector<std::string> cover = {"03>01 200", "03>02 100", "03>04 100", "03>05 100", "03>06 100",
                                          "03>07 100", "03>08 100", "03>09 100", "03>10 100"};
  struct Case {
    const char* what;
    THaibunKubun kubun;
    bool daiyo;
    // At 90 the window admits the 単勝 ticket's own 80 % but not the cover's 100 %. The cover is
    // then passed over and the original ticket is bought with the full amount.
    double kitaichiUpper;  // 0: no window
    std::string candidate;
    std::vector<std::string> purchases;
  } cases[] = {
      {"unit stakes: the substitute enters as the candidate", THaibunKubun::Kinto, true, 0, "*6:03", cover},
      {"equal payout: substituted at the decision", THaibunKubun::KintoHaraimodoshi, true, 0, "*6:03", cover},
      {"substitutes off", THaibunKubun::Kinto, false, 0, "03", {"03 1000"}},
      {"the cover's expected value outside the window", THaibunKubun::Kinto, true, 90, "03", {"03 1000"}},
  };
  for (const auto& c : cases) {
    field(10);
    race->Tansho[3] = cell(80, 10.0);
    for (int x = 1; x <= 10; ++x)
      if (x != 3) race->Umatan[3][x] = cell(1000, 1.0);
    auto kosei = make(K::Tansho, H::TsuJo, TKaimeKoseiPolicy::Simulation(c.daiyo, 2));
    kosei->Joken.HaibunKubun = c.kubun;
    kosei->Joken.HaibunKingaku = twrt::Yen(1000);
    if (c.kitaichiUpper > 0) kosei->Thresholds.Kitaichi = {0, c.kitaichiUpper, true};
    legs(*kosei, {{3}});
    ASSERT_EQ(kosei->KaimeKosei(K::Tansho), 0) << c.what;
    EXPECT_EQ(candidates(*kosei), std::vector<std::string>{c.candidate}) << c.what;
    EXPECT_EQ(purchases(*kosei), c.purchases) << c.what;
    // Whether the stake stays on one ticket or is spread over a cover, the total must equal the
    // amount of the condition.
    EXPECT_EQ(kosei->TohyoKaime().GokeiKingaku, twrt::Yen(1000)) << c.what;
    const bool substituted = c.candidate[0] == '*';
    EXPECT_EQ(kosei->DaiyoPairs.size(), substituted ? 1u : 0u) << c.what;
    if (substituted) {
      // The pair names the bet type replaced first and the one that covers it second.
      EXPECT_EQ(kosei->DaiyoPairs[0], std::make_pair(K::Tansho, K::Umatan));
      EXPECT_NEAR(kosei->Kitaichi, 100, 1e-9) << c.what;  // every cover ticket at 100 %
    }
  }
}

// Every row fails with -999 on horse 5 and buys nothing; the rows differ in where the failure is
// reported. A failing check names the date, the course, the race and the horses, a failing
// automatic builder names the bet type, and the simulation's 単勝 builder writes no entry at all.
TEST_F(KaimeKosei, FailuresAndTheirEntries) {
  struct Case {
    const char* what;
    bool automatic;
    K k;
    H style;
    std::string process;  // empty: no entry
  } cases[] = {
      {"simulation check", false, K::Umaren, H::Box,
       "馬券シミュレーション - 馬連買い目検証\r\n15/05/31\r\n東京\r\n11R\r\n1-5"},
      {"automatic check", true, K::Umaren, H::Box, "自動運転 - 馬連買い目検証\r\n15/05/31\r\n東京\r\n11R\r\n1-5"},
      {"automatic 通常 builder", true, K::Umaren, H::TsuJo, "自動運転 - 買い目構成（馬連）"},
      {"automatic 単勝 builder", true, K::Tansho, H::TsuJo, "自動運転 - 買い目構成（単勝）"},
      {"simulation 単勝 builder", false, K::Tansho, H::TsuJo, ""},
  };
  for (const auto& c : cases) {
    field(6);
    TKaimeKoseiPolicy policy = c.automatic
                                   ? TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, twrt::Yen(0), 0, nullptr)
                                   : TKaimeKoseiPolicy::Simulation(false, 2);
    // Must be set before make, which hands the policy over to the engine and fills the
    // usable-horse table right away.
    policy.YukoUmabanMax = 4;  // horse 5 is outside the usable-horse table
    auto kosei = make(c.k, c.style, policy);
    legs(*kosei, {{1, 5}});
    // Log and dialogs live as long as the test and collect the entries of earlier rows. The sizes
    // taken here limit the checks below to what this build adds.
    const std::size_t prompts = dialogs.prompts.size();
    const std::size_t lines = log.lines().size();
    EXPECT_EQ(kosei->KaimeKosei(c.k), -999) << c.what;
    EXPECT_EQ(kosei->TohyoKaime().Count, 0);
    bool found = false;
    for (std::size_t i = lines; i < log.lines().size(); ++i)
      found |= log.lines()[i].find("処理 : " + c.process) != std::string::npos;
    EXPECT_EQ(found, !c.process.empty()) << c.what;
    EXPECT_EQ(log.lines().size() > lines, !c.process.empty()) << c.what;
    // A simulation failure that is logged also raises one prompt. The automatic mode logs without
    // a prompt.
    EXPECT_EQ(dialogs.prompts.size() - prompts, !c.process.empty() && !c.automatic ? 1u : 0u) << c.what;
  }
}

namespace {

// Keeps the rows in memory. AppendDetail extends the last row, so a WriteDetail has to come first;
// the blank it puts in between is the one in front of ○ in the expected rows.
struct DetailLog : TKaimeDetailLog {
  std::vector<std::string> lines;
  void WriteDetail(const std::string& line) override { lines.push_back(line); }
  void AppendDetail(const std::string& text) override { lines.back() += " " + text; }
};

}  // namespace

// Horse 3 is registered but not usable, which separates the two ways of printing: BOX still lists
// 01-03 and 02-03, without a mark, while 通常 leaves them out.
TEST_F(KaimeKosei, DetailRows) {
  const std::string header = "  買い目   的中率      期待値    オッズ", rule(42, '-');
  const std::string r12 = "   01-02   1.0000     10.0000      10.0", r13 = "   01-03   1.0000     10.0000      10.0",
                    r23 = "   02-03   1.0000     10.0000      10.0";
  struct Case {
    H style;
    std::vector<int> leg1;
    std::vector<std::string> lines;
  } cases[] = {
      // BOX: every pair of registered horses after the build, marked where a candidate was added.
      {H::Box, {1, 2}, {header, rule, r12 + " ○", r13, r23, rule}},
      // 通常: the pairs that pass the usable-horse and validity tests, as they are checked.
      {H::TsuJo, {}, {header, rule, r12 + " ○", rule}},
  };
  for (const auto& c : cases) {
    field(3);
    // The policy holds a pointer to this log, so it is declared before the engine and outlives it.
    // A new one for each row starts with no lines.
    DetailLog detail;
    auto kosei = make(K::Umaren, c.style, TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, twrt::Yen(0), 0, &detail));
    // Comes after make, which would otherwise set the entry again from the race.
    kosei->YukoUmaban[3] = false;
    legs(*kosei, {c.leg1});
    ASSERT_EQ(kosei->KaimeKosei(K::Umaren), 0);
    EXPECT_EQ(detail.lines, c.lines) << static_cast<int>(c.style);
  }
}

// Checks which rates CalcTekichuRitsu fills for a condition, by looking at one sample of each
// group: ３連複 stands for the whole set of bet types, 馬連 for the pairs, and horse 1 for the rates
// and rank of the horses. Rates that are not needed must stay 0.
TEST_F(KaimeKosei, RatesForTheTargetHorses) {
  struct Case {
    K k;
    H style;
    bool daiyo;
    // The expected outcome of the row. The flags for pair rates and 複勝 rates narrow the per-horse
    // result: with a 単勝 rule of kind 1, horse 1 gets a rank and a 連勝率 but no 複勝率.
    bool everyBetType, perHorse;
    bool automatic = false;
    uint8_t ritsuKubun = 0;  // the 通常 rule's rate kind
    bool pairRates = true, fukushoRates = true;
  } cases[] = {{K::Umaren, H::TsuJo, false, false, false, false, 0, true, false},
               // The simulation's 馬連 with substitutes: the pair bet types of its covers only.
               {K::Umaren, H::TsuJo, true, false, false, false, 0, true, false},
               {K::Umaren, H::TsuJo, true, true, false, true},
               {K::Wakuren, H::TsuJo, true, false, false, false, 0, true, false},
               {K::Wide, H::TsuJo, true, true, false, false, 0, true, false},
               {K::Umaren, H::Nagashi, true, true, true},
               {K::Umaren, H::Nagashi, false, true, true},
               // The simulation's 単勝 通常: its own rates and what its rule reads (win rates, 馬連 or 複勝 rates).
               {K::Tansho, H::TsuJo, false, false, true, false, 0, false, false},
               {K::Tansho, H::TsuJo, false, false, true, false, 1, true, false},
               {K::Tansho, H::TsuJo, false, true, true, false, 2},
               {K::Tansho, H::TsuJo, false, true, true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(CodeOf(c.k)) + " rule " + std::to_string(c.ritsuKubun) +
                 (c.automatic ? " automatic" : ""));
    // The helper field would write hit rates into all cells itself. Here the race gets odds and
    // win rates alone, so a hit rate above 0 must come from the calculation.
    setField(4);
    for (int k = 1; k <= 8; ++k) race->Hatsubai[k] = 1;
    // 25 % for each of the four horses, adding up to 100 %.
    for (int h = 1; h <= 4; ++h) race->Uma[h].KeisanTanshoRitsu = FixRate(250000);
    for (int h = 1; h <= 4; ++h) race->Tansho[h].Odds = Odds10(40);
    for (int a = 1; a <= 4; ++a)
      for (int b = 1; b <= 4; ++b) {
        race->Umatan[a][b].Odds = Odds10(100);
        // The 枠連 table is used with the lower frame first, so pairs that would fall in the other
        // half are skipped.
        if (race->Uma[a].Wakuban <= race->Uma[b].Wakuban) race->Wakuren[race->Uma[a].Wakuban][race->Uma[b].Wakuban].Odds = Odds10(100);
      }
    auto kosei = make(c.k, c.style,
                      c.automatic ? TKaimeKoseiPolicy::AutoHandle({true, true, true, true, true, true, true, true}, false,
                                                                  false, 2, twrt::Yen(0), 0, nullptr)
                                  : TKaimeKoseiPolicy::Simulation(c.daiyo, 2));
    kosei->Joken.TaishoUma.TsuJo.RitsuKubun = c.ritsuKubun;
    kosei->CalcTekichuRitsu(0, twrt::FixCoef(0), twrt::FixCoef(0));
    EXPECT_EQ(race->Sanrenpuku[1][2][3].TekichuRitsu.value > 0, c.everyBetType);
    EXPECT_EQ(race->Uma[1].FukushoRitsu > 0, c.perHorse && c.fukushoRates);
    EXPECT_EQ(race->Uma[1].RenshoRitsu > 0, c.perHorse && c.pairRates);
    EXPECT_EQ(race->Uma[1].RuleRank > 0, c.perHorse);
    EXPECT_EQ(race->Umaren[1][2].TekichuRitsu.value > 0, c.pairRates);
    EXPECT_GT(race->Tansho[1].TekichuRitsu.value, 0);
    if (c.k == K::Tansho) EXPECT_GT(race->Tansho[1].Kitaichi.value, 0);
    if (c.daiyo) {
      // What the covers of 馬連 and 枠連 read: 枠連 and 馬単 rates and expected values.
      const int f1 = race->Uma[1].Wakuban, f2 = race->Uma[2].Wakuban;
      // Frames are put in ascending order to match the half of the table that was given odds.
      EXPECT_GT(race->Wakuren[std::min(f1, f2)][std::max(f1, f2)].Kitaichi.value, 0);
      // Looks at 2>1 and not 1>2, because a cover of 馬連 1-2 needs the reverse order as well.
      EXPECT_GT(race->Umatan[2][1].Kitaichi.value, 0);
    }
  }
}

// Calculating fewer rates is a shortcut that must not change the result. Each combination of rule
// and correction is built from the same race twice and compared in full.
TEST_F(KaimeKosei, TanshoRatesBuyWhatAllEightBuy) {
  // 単勝 通常 under a rule of each rate kind, built once with the rates its tickets and rule read and once with
  // all eight: the same candidates and purchases, whatever the correction.
  for (uint8_t ritsu : {0, 1, 2})
    for (int option : {0, 1, 2}) {
      std::vector<std::string> built[2];
      double kitaichi[2] = {0, 0};
      for (int pass = 0; pass < 2; ++pass) {
        field(10, 100, 1.0);
        race->Uma[4].Status = 1;  // a scratched horse
        for (int h = 1; h <= 10; ++h) {
          // Since 7 and 10 share no factor, the ten horses get ten different rates from 4 % to
          // 14.8 %; horse 1 has 4 + 1.2 x 7 = 12.4 %. Without ties the ranking is clear.
          race->Uma[h].KeisanTanshoRitsu = FixRate(40000 + 12000 * ((h * 7) % 10));
          race->Uma[h].TanshoRitsu = race->Uma[h].KeisanTanshoRitsu.Percent();
          race->Tansho[h].Odds = Odds10(30 + 41 * ((h * 3) % 11));
        }
        TKaimeKoseiPolicy policy = TKaimeKoseiPolicy::Simulation(false, 2);
        // The first pass calculates the rates in use, the second all eight bet types. The rest of
        // the setup is the same for both.
        policy.UsedRatesOnly = pass == 0;
        auto kosei = make(K::Tansho, H::TsuJo, policy);
        TTaishoUmaRule& rule = kosei->Joken.TaishoUma.TsuJo;
        rule.RitsuKubun = ritsu;
        rule.RuleNumOrder1 = "2";
        rule.RuleNumOrder2 = "8";
        // The bounds move up with the rate kind, as a horse's chance of being placed is larger
        // than its chance of winning. Each window has to cut the field somewhere in the middle for
        // the comparison to mean something.
        rule.Ritsu1 = ritsu == 0 ? "5" : ritsu == 1 ? "8" : "12";
        rule.Ritsu2 = ritsu == 0 ? "14" : ritsu == 1 ? "16" : "20";
        kosei->CalcTekichuRitsu(option, twrt::FixCoef(1000), twrt::FixCoef(11000));
        ASSERT_EQ(kosei->SetTaishoUma(), 0);
        int chosen = 0;
        for (int h = 1; h <= 10; ++h) chosen += kosei->TaishoUma[1][h] ? 1 : 0;
        const int code = kosei->KaimeKosei(K::Tansho);
        // A rule may choose horses and still end without a ticket. That is accepted, since both
        // passes are then compared on the same empty result.
        ASSERT_TRUE(code == 0 || code == rc::NotFound) << code;
        built[pass] = candidates(*kosei);
        for (const std::string& p : purchases(*kosei)) built[pass].push_back(p);
        // Added last, so that back() finds it in the checks after the loop.
        built[pass].push_back("chosen " + std::to_string(chosen));
        kitaichi[pass] = kosei->Kitaichi;
      }
      SCOPED_TRACE("rule " + std::to_string(ritsu) + " option " + std::to_string(option));
      EXPECT_EQ(built[0], built[1]);
      // Compared without tolerance: the shortcut has to arrive at the very same number, not just a
      // close one.
      EXPECT_EQ(kitaichi[0], kitaichi[1]);
      // The rule chose some horses and left others out.
      EXPECT_NE(built[0].back(), "chosen 0");
      // Nine of the ten horses run, so 9 would mean that the rule left none of them out.
      EXPECT_NE(built[0].back(), "chosen 9");
    }
}

TEST_F(KaimeKosei, PairCoverRatesBuyWhatAllEightBuy) {
  // 馬連 and 枠連 with substitutes, built once with the rates of the pair bet types and once with all eight:
  // the same candidates, substitutes and purchases, whatever the correction.
  for (K k : {K::Umaren, K::Wakuren})
    for (int option : {0, 1, 2}) {
      std::vector<std::string> built[2];
      std::vector<std::pair<K, K>> pairs[2];
      double kitaichi[2] = {0, 0};
      for (int pass = 0; pass < 2; ++pass) {
        // Frames 1 and 8 hold two horses each, so 枠連 pairs of a frame with itself occur. Horse 4,
        // scratched next, is the sole horse of frame 3, which leaves that frame without a runner.
        field(10, 100, 1.0, {1, 1, 2, 3, 4, 5, 6, 7, 8, 8});
        race->Uma[4].Status = 1;  // a scratched horse
        for (int h = 1; h <= 10; ++h) race->Uma[h].KeisanTanshoRitsu = FixRate(40000 + 12000 * ((h * 7) % 10));
        for (int a = 1; a <= 10; ++a)
          for (int b = 1; b <= 10; ++b) {
            if (a < b) race->Umaren[a][b].Odds = Odds10(50 + 37 * ((a * 3 + b * 5) % 17));
            // The factors 5 and 3 make the two orders of a pair differ: 1>2 gets 90 + 53 x 11 =
            // 673, or 67.3, and 2>1 gets 90 + 53 x 13 = 779, or 77.9. Varied odds let a cover win
            // for some pairs and lose for others.
            race->Umatan[a][b].Odds = Odds10(90 + 53 * ((a * 5 + b * 3) % 19));
            if (a <= 8 && b <= 8 && a <= b) race->Wakuren[a][b].Odds = Odds10(60 + 41 * ((a + 2 * b) % 13));
          }
        TKaimeKoseiPolicy policy = TKaimeKoseiPolicy::Simulation(true, 2);
        policy.UsedRatesOnly = pass == 0;
        auto kosei = make(k, H::TsuJo, policy);
        // The 100 yen set by make is a single unit; 300 yen can be shared among the several
        // tickets of a cover.
        kosei->Joken.HaibunKingaku = twrt::Yen(300);
        kosei->CalcTekichuRitsu(option, twrt::FixCoef(20000), twrt::FixCoef(1100000));
        ASSERT_EQ(kosei->KaimeKosei(k), 0) << CodeOf(k);
        built[pass] = candidates(*kosei);
        for (const std::string& p : purchases(*kosei)) built[pass].push_back(p);
        pairs[pass] = kosei->DaiyoPairs;
        kitaichi[pass] = kosei->Kitaichi;
      }
      EXPECT_EQ(built[0], built[1]) << CodeOf(k) << " option " << option;
      EXPECT_EQ(pairs[0], pairs[1]) << CodeOf(k) << " option " << option;
      EXPECT_EQ(kitaichi[0], kitaichi[1]) << CodeOf(k) << " option " << option;
      // Guards against an empty success: if no candidate were replaced, both passes would agree
      // without a cover rate having been read.
      EXPECT_TRUE(std::any_of(built[0].begin(), built[0].end(), [](const std::string& t) { return t[0] == '*'; }))
          << CodeOf(k) << " option " << option << ": no substitute to compare";
    }
}

// The windows here come from the texts of a TAutoHandleJoken reached through the policy, and the
// rows repeat the bounds of EachStageOfTheCheckCanRefuse. The hit rate's upper bound is exclusive
// and that of the odds inclusive, as there.
TEST_F(KaimeKosei, ThresholdsOfTheConditionRecord) {
  struct Case {
    const char* what;
    std::function<void(TRace&, TAutoHandleJoken&)> set;
    bool added;
  };
  const Case cases[] = {
      {"nothing given", [](TRace&, TAutoHandleJoken&) {}, true},
      {"expected value below its window", [](TRace&, TAutoHandleJoken& j) { j.Kitaichi1 = "10.5"; }, false},
      {"hit rate at the exclusive upper bound",
       [](TRace&, TAutoHandleJoken& j) {
         j.TekichuRitsuRange = true;
         j.TekichuRitsu2 = "1";
       },
       false},
      {"below 1.5 x the average",
       [](TRace& r, TAutoHandleJoken& j) {
         r.HeikinTekichuRitsu[4] = 1.0;
         j.HeikinTekichuRitsuEnabled = true;
         j.HeikinTekichuRitsuKeisu1 = "1.5";
       },
       false},
      {"the average form in place of the plain window",
       [](TRace& r, TAutoHandleJoken& j) {
         r.HeikinTekichuRitsu[4] = 1.0;
         j.HeikinTekichuRitsuEnabled = true;
         j.HeikinTekichuRitsuKeisu1 = "0.5";
         // The pair's 1 % is far below 50 but above 0.5 x 1.0, so it is added because the average
         // form takes the place of this bound.
         j.TekichuRitsu1 = "50";
       },
       true},
      {"odds above their window",
       [](TRace&, TAutoHandleJoken& j) {
         j.OddsRange = true;
         j.Odds2 = "9.9";
       },
       false},
      {"odds at the inclusive upper bound",
       [](TRace&, TAutoHandleJoken& j) {
         j.OddsRange = true;
         j.Odds2 = "10";
       },
       true},
  };
  for (const auto& c : cases) {
    field(6);  // every cell odds 10.0, hit rate 1 %, expected value 10 %
    TAutoHandleJoken joken;
    c.set(*race, joken);
    TKaimeKoseiPolicy policy = TKaimeKoseiPolicy::AutoHandle({}, false, false, 2, twrt::Yen(0), 0, nullptr);
    // The policy keeps the address of the record, which therefore has to live until the build is
    // done.
    policy.MatchJoken = &joken;
    auto kosei = make(K::Umaren, H::Box, policy);
    // The pair's expected value is 10 %, so this bound would refuse it in all rows, including
    // those that expect a candidate.
    kosei->Thresholds.Kitaichi.Lower = 50;  // the selection conditions are not asked
    legs(*kosei, {{1, 2}});
    EXPECT_EQ(kosei->KaimeKoseiUmaren(), 0) << c.what;
    EXPECT_EQ(candidates(*kosei), c.added ? std::vector<std::string>{"01-02"} : std::vector<std::string>{}) << c.what;
  }
}
