// The automatic mode's tickets of a race and condition: target horses, builders by bet type and style, substitutes,
// the decision under the upper amount, the substitute pairs and the detail rows in the screen log.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoKaime.h"
#include "autovote/ClassAutoLog.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassKaimeKosei.h"
#include "engine/KaimeKoseiFixture.h"

using twrt::FixRate;
using K = Kakeshiki;
using H = TKaimeHoshiki;

namespace {

// Nine spaces, as wide as a time such as "15:38:00 " at the start of a screen-log line, so detail
// rows line up under the text.
const std::string kIndent(9, ' ');

// Fixture with one builder bound to one race, condition and settings. The tests change joken and
// config after Bind and expect the next build to see it, so these objects are altered in place and
// never replaced. kaime is declared after autoLog and tohyo because its constructor takes both.
struct AutoKaime : KaimeKoseiFixture {
  TAutoHandleJoken joken;
  TAutoHandleConfig config;
  TTohyoKaime tohyo;
  TAutoLog autoLog{[this] { return home.appFile("AutoLog.log"); }};
  TAutoKaime kaime{autoLog, tohyo};

  AutoKaime() {
    config.HaibunTekichuRitsuKubun = 2;
    joken.HaibunKingaku = "100";
    kaime.Bind(*race, joken, config);
  }

  // Sets the bet type, style and マルチ together, so a call without the last argument also switches
  // off a マルチ left by an earlier case.
  void condition(K k, H style, bool multi = false) {
    joken.KakeshikiCode = k;
    joken.Hoshiki = static_cast<uint8_t>(style);
    joken.TaishoUma.NagashiMulti = multi;
  }

  static std::set<int> flags(TKaimeKosei& kosei, int leg) {
    std::set<int> s;
    // Horse numbers count from 1, so index 0 is not read.
    for (int h = 1; h <= TKaimeKosei::kMaxUma; ++h)
      if (kosei.TaishoUma[leg][h]) s.insert(h);
    return s;
  }

  // The screen-log lines from `from` on.
  std::vector<std::string> logFrom(std::size_t from) const {
    const auto& l = autoLog.Lines();
    // The iterator pair copies the tail of the log, so the result stays valid when later builds
    // add lines.
    return {l.begin() + static_cast<std::ptrdiff_t>(from), l.end()};
  }
};

}  // namespace

// Runs the same legs through the simulation's builder and the automatic one; the candidates must
// match the listed tickets and the purchases must match each other. In the first case axis 3
// against 1, 3, 5 drops 3-3 and sorts the rest to 01-03 and 03-05. マルチ adds the reversed order in
// the second. In the third, 1-2-3 and 2-1-3 are the same ３連複 and count once.
TEST_F(AutoKaime, BothModesBuildTheSameCandidates) {
  struct Case {
    const char* what;
    K k;
    H style;
    bool multi;
    std::vector<std::vector<int>> legs;
    std::vector<std::string> tickets;
  } cases[] = {
      {"馬連 流し", K::Umaren, H::Nagashi, false, {{3}, {1, 3, 5}}, {"01-03", "03-05"}},
      {"馬単 流し マルチ", K::Umatan, H::Nagashi, true, {{2}, {5, 7}}, {"02>05", "02>07", "05>02", "07>02"}},
      {"３連複 フォーメーション", K::Sanrenpuku, H::Formation, false, {{1, 2}, {1, 2}, {3}}, {"01-02-03"}},
  };
  for (const auto& c : cases) {
    field(8);
    TKaimeJoken j;
    j.Kakeshiki = c.k;
    j.Hoshiki = c.style;
    j.HaibunKingaku = twrt::Yen(100);
    j.TaishoUma.NagashiMulti = c.multi;
    TKaimeKosei simulation(*race, j, {}, TKaimeKoseiPolicy::Simulation(false, 2));
    simulation.CheckYukoUmaban();
    legs(simulation, c.legs);
    ASSERT_EQ(simulation.KaimeKosei(c.k), 0) << c.what;

    condition(c.k, c.style, c.multi);
    legs(kaime.Kosei(), c.legs);
    ASSERT_EQ(kaime.KaimeKosei(c.k), 0) << c.what;

    EXPECT_EQ(candidates(simulation.TempKaime(), c.k), c.tickets) << c.what;
    EXPECT_EQ(candidates(kaime.TempKaime(), c.k), c.tickets) << c.what;
    EXPECT_EQ(purchases(tohyo), purchases(simulation.TohyoKaime())) << c.what;
  }
}

TEST_F(AutoKaime, TargetHorsesOfTheCondition) {
  field(4);
  // Expected values in units of 1/10000 %: horse 1 is at exactly 80.0000 and horse 2 one unit
  // above. Only horse 1 can tell whether the limit of 800000.5 was rounded.
  const int64_t kitaichi[] = {800000, 800001, 1200000, 700000};
  for (int h = 1; h <= 4; ++h) {
    race->Uma[h].RuleRank = static_cast<uint8_t>(h);
    race->Tansho[h].Kitaichi = FixRate(kitaichi[h - 1]);
  }
  TTaishoUmaRule from80;
  from80.TanshoKitaichi1 = "80.00005";

  // 80.00005 x 10000 = 800000.5: used as it is here, rounded to 800000 by the simulation.
  condition(K::Umaren, H::Nagashi);
  // Axis and partners get the same rule, so legs 1 and 2 must hold the same horses. Horse 1 has
  // 800000, below 800000.5, and drops out; in the simulation the limit becomes 800000 and it
  // stays.
  joken.TaishoUma.NagashiJiku = joken.TaishoUma.NagashiAite = from80;
  kaime.SetTaishoUma();
  EXPECT_EQ(flags(kaime.Kosei(), 1), (std::set<int>{2, 3}));
  EXPECT_EQ(flags(kaime.Kosei(), 2), (std::set<int>{2, 3}));
  TKaimeJoken j;
  j.Kakeshiki = K::Umaren;
  j.Hoshiki = H::Nagashi;
  j.TaishoUma = joken.TaishoUma;
  TKaimeKosei simulation(*race, j, {}, TKaimeKoseiPolicy::Simulation(false, 2));
  ASSERT_EQ(simulation.SetTaishoUma(), 0);
  EXPECT_EQ(flags(simulation, 1), (std::set<int>{1, 2, 3}));

  struct Case {
    K k;
    int style;
    std::vector<std::set<int>> legs;
  } cases[] = {
      {K::Umatan, 3, {{1, 2, 3, 4}, {1, 2, 3, 4}, {}}},  // フォーメーション 馬単: no third column
      {K::Sanrentan, 3, {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}},
      {K::Umaren, 0, {{1, 2, 3, 4}, {}, {}}},  // 通常 group into leg 1 whatever the bet type
      {K::Umaren, 5, {{}, {}, {}}},            // a style outside 0..3
  };
  // Without rules every horse passes, so the flags show just which legs a bet type and style fill.
  // The legs keep nothing between calls: leg 3 is full after the ３連単 case and must be empty in the
  // next one.
  joken.ClearTaishoUma();
  for (const auto& c : cases) {
    condition(c.k, static_cast<H>(c.style));
    kaime.SetTaishoUma();
    for (int l = 1; l <= 3; ++l)
      EXPECT_EQ(flags(kaime.Kosei(), l), c.legs[static_cast<std::size_t>(l - 1)])
          << CodeOf(c.k) << " style " << c.style << " leg " << l;
  }
}

TEST_F(AutoKaime, ThresholdsOfTheCondition) {
  // 単勝 1 at 10.0 and 1 % (10 %), 2 at 10.0 and 20 % (200 %); the race's 単勝 average 5 %.
  struct Case {
    const char* what;
    void (*set)(TAutoHandleJoken&);
    std::vector<std::string> tickets;
  } cases[] = {
      {"nothing given", [](TAutoHandleJoken&) {}, {"01", "02"}},
      {"expected value from 100", [](TAutoHandleJoken& j) { j.Kitaichi1 = "100"; }, {"02"}},
      {"hit rate below 20",
       [](TAutoHandleJoken& j) {
         j.TekichuRitsuRange = true;
         j.TekichuRitsu2 = "20";
       },
       {"01"}},
      {"from 3 x the average",
       [](TAutoHandleJoken& j) {
         j.HeikinTekichuRitsuEnabled = true;
         j.HeikinTekichuRitsuKeisu1 = "3";
       },
       {"02"}},
      {"odds from 10.1", [](TAutoHandleJoken& j) { j.Odds1 = "10.1"; }, {}},
  };
  for (const auto& c : cases) {
    field(4);
    race->Tansho[2] = cell(100, 20.0);
    race->HeikinTekichuRitsu[1] = 5;
    // A fresh condition keeps the limits of the previous case out. It also wipes the amount, type
    // and style, so these are set again after it.
    joken = TAutoHandleJoken{};
    joken.HaibunKingaku = "100";
    c.set(joken);
    condition(K::Tansho, H::TsuJo);
    legs(kaime.Kosei(), {{1, 2}});
    EXPECT_EQ(kaime.KaimeKosei(K::Tansho), c.tickets.empty() ? -902 : 0) << c.what;
    EXPECT_EQ(candidates(kaime.TempKaime(), K::Tansho), c.tickets) << c.what;
  }
}

// The counts tell the builders apart. 通常 pairs all five runners whatever the legs hold: 10 for 馬連.
// 馬単 フォーメーション takes 3 x 3 orders less 2-2 and 3-3, so 7, and ignores マルチ. ３連複 フォーメーション finds 3
// sets with horse 4 last and 6 with horse 5, so 9. 単勝, 複勝 and 枠連 give the same count for every
// style, even 4.
TEST_F(AutoKaime, BuilderOfEachBetTypeAndStyle) {
  // Legs {1, 2, 3}, {2, 3, 4}, {4, 5} with マルチ: each builder gives its own count of candidates.
  constexpr int kNone = -900;
  struct Row {
    K k;
    int counts[5];  // styles 通常, 流し, BOX, フォーメーション, 4: candidates, or kNone for -900
  } rows[] = {
      {K::Tansho, {3, 3, 3, 3, 3}},
      {K::Fukusho, {3, 3, 3, 3, 3}},
      {K::Wakuren, {10, 10, 10, 10, 10}},
      {K::Umaren, {10, 6, 3, 6, kNone}},
      {K::Wide, {10, 6, 3, 6, kNone}},
      {K::Umatan, {20, 12, 6, 7, kNone}},
      {K::Sanrenpuku, {10, kNone, 1, 9, kNone}},
      {K::Sanrentan, {60, 24, 6, 11, kNone}},
      {K::None, {kNone, kNone, kNone, kNone, kNone}},
      {static_cast<K>(9), {kNone, kNone, kNone, kNone, kNone}},
  };
  field(5);
  for (const auto& row : rows)
    for (int style = 0; style <= 4; ++style) {
      condition(row.k, static_cast<H>(style), true);
      legs(kaime.Kosei(), {{1, 2, 3}, {2, 3, 4}, {4, 5}});
      const int r = kaime.KaimeKosei(row.k);
      const int expected = row.counts[style];
      const std::string what = std::to_string(CodeOf(row.k)) + " style " + std::to_string(style);
      if (expected == kNone) {
        EXPECT_EQ(r, -900) << what;
        // A combination without a builder must also empty the list: ３連複 流し runs right after 通常
        // left ten candidates.
        EXPECT_EQ(kaime.TempKaime().Count, 0) << what;
      } else {
        EXPECT_EQ(r, 0) << what;
        EXPECT_EQ(kaime.TempKaime().Count, expected) << what;
      }
    }
}

// The cover wins over 単勝 3 because 100 % beats 80 %, while 単勝 4 at 200 % stays as it is. Both ways
// of splitting the amount must end in the same purchases, though the search happens at different
// stages.
TEST_F(AutoKaime, SubstituteOfA単勝EntersAsItsCover) {
  // 単勝 3 at 8.0 and 10 % (80 %), its 馬単 cover 3>x at 100.0 and 1 % (100 %); 単勝 4 at 10.0 and 20 % (200 %).
  for (const bool equalPayout : {false, true}) {
    field(10);
    race->Tansho[3] = cell(80, 10.0);
    race->Tansho[4] = cell(100, 20.0);
    for (int x = 1; x <= 10; ++x)
      if (x != 3) race->Umatan[3][x] = cell(1000, 1.0);
    config.DaiyoEnabled1 = true;
    config.LogDetailOutput = true;
    condition(K::Tansho, H::TsuJo);
    joken.KingakuHaibun = equalPayout ? 2 : 0;
    joken.HaibunKingaku = "3000";  // split, still 100 yen for each of the nine cover tickets
    legs(kaime.Kosei(), {{3, 4}});
    // The log keeps growing over both passes, so only the lines added by this build are looked at.
    const std::size_t from = autoLog.Lines().size();
    ASSERT_EQ(kaime.KaimeKosei(K::Tansho), 0) << equalPayout;

    // With the equal payout the builder makes no search (3 is a plain candidate, marked); the decision does,
    // on the split stakes.
    const TTempKaime& t = kaime.TempKaime();
    ASSERT_EQ(t.Count, 2);
    EXPECT_EQ(t.Item(0).Daiyo, 1);
    EXPECT_EQ(t.Item(0).Kakeshiki, K::Umatan);
    if (!equalPayout) {
      EXPECT_EQ(t.Item(0).Odds.raw, 0);
    }
    EXPECT_EQ(t.Item(1).Daiyo, 0);
    const auto lines = logFrom(from);
    // Finds the detail row of a single horse by its start. A missing row gives "(none)", which has
    // no mark, so the checks can print it on failure.
    auto row = [&](const std::string& ticket) {
      for (const std::string& l : lines)
        if (l.rfind(kIndent + "      " + ticket + "  ", 0) == 0) return l;
      return std::string("(none)");
    };
    EXPECT_EQ(row("03").ends_with(" ○"), equalPayout) << row("03");
    EXPECT_TRUE(row("04").ends_with(" ○")) << row("04");
    EXPECT_FALSE(row("05").ends_with(" ○")) << row("05");

    const auto p = purchases(tohyo);
    // The candidate list holds one entry for the whole cover; the purchase list spreads it into
    // nine tickets 3>x, and 単勝 4 makes ten.
    ASSERT_EQ(p.size(), 10u) << equalPayout;
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(p[i].substr(0, 3), "03>") << p[i];
    EXPECT_EQ(p[9].substr(0, 3), "04 ");
    EXPECT_EQ(kaime.DaiyoPairsText(), "単勝→馬単 代用馬券適用買い目有り\r\n");
    kaime.ClearDaiyoPairs();
  }
}

// Each bet type obeys its own switch: the one for 馬連 does nothing for ワイド, and with both off the
// equal payout does not bring the substitute in either. In the texts a star marks a substitute and
// the number before the colon is its bet type, so "*7:01-02" is ワイド 1-2 bought as ３連複.
TEST_F(AutoKaime, SubstituteSwitchOfTheBetType) {
  // ワイド 1-2 at 2.0 and 10 % (20 %), its ３連複 cover 1-2-x at 100.0 and 1 % (100 %).
  struct Case {
    bool umaren, wide, equalPayoutAndWideOff;
    std::string candidate;
  } cases[] = {{false, true, false, "*7:01-02"}, {true, false, false, "01-02"}, {false, false, true, "01-02"}};
  for (const auto& c : cases) {
    field(6);
    race->Wide[1][2] = cell(20, 10.0);
    for (int x = 3; x <= 6; ++x) race->Sanrenpuku[1][2][x] = cell(1000, 1.0);
    config.DaiyoEnabled4 = c.umaren;
    config.DaiyoEnabled5 = c.wide;
    condition(K::Wide, H::Box);
    joken.KingakuHaibun = c.equalPayoutAndWideOff ? 2 : 0;
    joken.HaibunKingaku = "1000";
    legs(kaime.Kosei(), {{1, 2}});
    ASSERT_EQ(kaime.KaimeKosei(K::Wide), 0);
    EXPECT_EQ(candidates(kaime.TempKaime(), K::Wide), std::vector<std::string>{c.candidate});
    // The cover is 1-2-3 to 1-2-6, four tickets; otherwise the single ワイド is bought.
    EXPECT_EQ(purchases(tohyo).size(), c.candidate[0] == '*' ? 4u : 1u);
    EXPECT_EQ(kaime.DaiyoPairsText().empty(), c.candidate[0] != '*');
    // A build does not clear the pairs, so the pair of the first case would otherwise show up in
    // the cases that expect none.
    kaime.ClearDaiyoPairs();
  }
}

// Restricted to 馬単, the search finds only a cover of 10 % and keeps 単勝 3 at 80 %. Without the
// restriction ３連単 at odds of 1000.0 and 1 % takes its place.
TEST_F(AutoKaime, UmatanOnlySwitchOf単勝) {
  // 単勝 3 at 8.0 and 10 % (80 %): its 馬単 cover is worse (10 %), its ３連単 cover better (1000 %).
  for (const bool umatanOnly : {false, true}) {
    field(5);
    race->Tansho[3] = cell(80, 10.0);
    for (int x = 1; x <= 5; ++x)
      for (int y = 1; y <= 5; ++y)
        if (x != 3 && y != 3 && x != y) race->Sanrentan[3][x][y] = cell(10000, 1.0);
    config.DaiyoEnabled1 = true;
    config.Daiyo1_UmaTanOnly = umatanOnly;
    condition(K::Tansho, H::TsuJo);
    // The ３連単 cover has 4 x 3 = 12 tickets, so 2000 yen leaves more than 100 yen for each.
    joken.HaibunKingaku = "2000";
    legs(kaime.Kosei(), {{3}});
    ASSERT_EQ(kaime.KaimeKosei(K::Tansho), 0);
    EXPECT_EQ(candidates(kaime.TempKaime(), K::Tansho), std::vector<std::string>{umatanOnly ? "03" : "*8:03"});
  }
}

// An upper amount equal to the total still passes. With 3000, rule 0 rejects the whole purchase,
// while rule 1 takes horse 2 first for its higher hit rate (2100) and leaves out horse 1, since
// 3100 would exceed the limit.
TEST_F(AutoKaime, UpperAmountOfTheDecision) {
  // Stakes by hit rate: 10000 yen x 10 % and x 21 %, 3,100 yen in all.
  struct Case {
    std::string jogen;
    uint8_t rule;
    int result;
    std::vector<std::string> purchases;
  } cases[] = {
      {"50", 0, 0, {"01 1000", "02 2100"}},    // below 100: no limit
      {"3000", 0, -902, {}},                   // all or nothing
      {"3100", 0, 0, {"01 1000", "02 2100"}},  //
      {"3000", 1, 0, {"02 2100"}},             // by hit rate while they fit
      {"abc", 0, 0, {"01 1000", "02 2100"}},   // no number: no limit
      {"", 0, 0, {"01 1000", "02 2100"}},
  };
  for (const auto& c : cases) {
    field(4);
    race->Tansho[1] = cell(100, 10.0);
    race->Tansho[2] = cell(100, 21.0);
    condition(K::Tansho, H::TsuJo);
    joken.KingakuHaibun = 1;
    joken.HaibunKingaku = "10000";
    joken.JogenKingaku = c.jogen;
    joken.JogenKingakuKubun = c.rule;
    legs(kaime.Kosei(), {{1, 2}});
    EXPECT_EQ(kaime.KaimeKosei(K::Tansho), c.result) << c.jogen << " " << int{c.rule};
    // The upper amount cuts only the purchases; the candidates stay at two even when nothing is
    // bought. The case after a full purchase also shows that the old purchases are cleared.
    EXPECT_EQ(kaime.TempKaime().Count, 2);
    EXPECT_EQ(purchases(tohyo), c.purchases) << c.jogen << " " << int{c.rule};
  }
}

TEST_F(AutoKaime, CoverOfFiveRunnersAndTheSubstitutePairsOfTheRace) {
  field(5);
  race->Tansho[3] = cell(80, 10.0);
  for (int x = 1; x <= 5; ++x)
    if (x != 3) race->Umatan[3][x] = cell(1000, 1.0);
  config.DaiyoEnabled1 = true;
  condition(K::Tansho, H::TsuJo);
  joken.HaibunKingaku = "1000";
  kaime.ClearDaiyoPairs();
  // Two conditions of the race give the same pair.
  for (int n = 0; n < 2; ++n) {
    legs(kaime.Kosei(), {{3}});
    ASSERT_EQ(kaime.KaimeKosei(K::Tansho), 0);
    // Four and not eight in the second round: each build starts the purchase list anew, while the
    // substitute pairs carry over from one condition to the next.
    ASSERT_EQ(tohyo.Count, 4);
    std::set<int> seconds;
    for (int i = 0; i < 4; ++i) {
      const _TohyoKaimeWork& e = tohyo.Kaime[static_cast<std::size_t>(i)];
      EXPECT_EQ(e.Kakeshiki, K::Umatan);
      EXPECT_EQ(e.Uma1, 3);
      EXPECT_GE(e.Kingaku.value, 200);  // about the same payout: 1000 yen over four equal odds
      EXPECT_LE(e.Kingaku.value, 300);
      seconds.insert(e.Uma2);
    }
    EXPECT_EQ(seconds, (std::set<int>{1, 2, 4, 5}));
  }
  EXPECT_EQ(kaime.DaiyoPairs[0], std::make_pair(K::Tansho, K::Umatan));
  // The second condition found the same pair, which is stored once, so the next slot is still
  // empty.
  EXPECT_EQ(kaime.DaiyoPairs[1], std::make_pair(K::None, K::None));
  EXPECT_EQ(kaime.DaiyoPairsText(), "単勝→馬単 代用馬券適用買い目有り\r\n");

  std::vector<std::string> list{"head"};
  // Unlike the text above, each pair here gets a leading space and no line end; it is appended to
  // the list, behind what is there, and written to the screen log as well.
  kaime.OutputDaiyoPairs(list);
  EXPECT_EQ(list, (std::vector<std::string>{"head", " 単勝→馬単 代用馬券適用買い目有り"}));
  EXPECT_EQ(autoLog.Lines().back(), kIndent + " 単勝→馬単 代用馬券適用買い目有り");

  kaime.ClearDaiyoPairs();
  EXPECT_EQ(kaime.DaiyoPairsText(), "");
}

// The loop makes eleven different pairs: bet types 1 to 8 with 馬単, then 1 to 3 with ３連単. The table
// is full after ten, so the last one kept is 複勝→３連単 from k = 10, and the eleventh is dropped
// without an error.
TEST_F(AutoKaime, TenSubstitutePairsAtMost) {
  kaime.ClearDaiyoPairs();
  for (int k = 1; k <= 11; ++k)
    kaime.AddDaiyoPair(static_cast<K>(k <= 8 ? k : k - 8), k <= 8 ? K::Umatan : K::Sanrentan);
  // A pair already stored changes nothing, even with the table full.
  kaime.AddDaiyoPair(K::Tansho, K::Umatan);
  std::vector<std::string> list;
  kaime.OutputDaiyoPairs(list);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), " 単勝→馬単 代用馬券適用買い目有り");
  EXPECT_EQ(list.back(), " 複勝→３連単 代用馬券適用買い目有り");
}

// A stake of 0 is no failure: both tickets stay in the purchase list with 0 yen, and the expected
// value is given as 0 although there is no total stake to divide by.
TEST_F(AutoKaime, StakesOfNothingLeaveAnExpectedValueOf0) {
  field(4);
  condition(K::Tansho, H::TsuJo);
  joken.HaibunKingaku = "0";
  legs(kaime.Kosei(), {{1, 2}});
  ASSERT_EQ(kaime.KaimeKosei(K::Tansho), 0);
  EXPECT_EQ(purchases(tohyo), (std::vector<std::string>{"01 0", "02 0"}));
  EXPECT_EQ(kaime.Kitaichi(), 0);
}

TEST_F(AutoKaime, DetailRowsInTheScreenLog) {
  const std::string header = kIndent + "  買い目   的中率      期待値    オッズ", rule = kIndent + std::string(42, '-');
  auto row = [](const char* ticket) { return kIndent + "   " + ticket + "   1.0000     10.0000      10.0"; };
  struct Case {
    H style;
    std::vector<std::string> lines;
  } cases[] = {
      // 通常: the pairs of allowed horses that can be bought, as they are checked.
      {H::TsuJo, {header, rule, row("01-02") + " ○", row("01-05") + " ○", row("02-05") + " ○", rule}},
      // BOX: every pair of registered horses after the build, marked where a plain candidate was added.
      {H::Box,
       {header, rule, row("01-02") + " ○", row("01-03"), row("01-04"), row("01-05"), row("02-03"), row("02-04"),
        row("02-05"), row("03-04"), row("03-05"), row("04-05"), rule}},
  };
  for (const auto& c : cases) {
    field(5);
    race->Uma[4].Status = 1;  // does not run
    // The number of starters is derived from the status of the horses, so it is counted again
    // after the change.
    race->CountStarters();
    config.LogDetailOutput = true;
    kaime.KyokaUmaban[3] = false;  // its jockey changed
    // With horse 4 out and horse 3 not allowed, 通常 checks the pairs of 1, 2 and 5 and ignores the
    // legs. BOX lists all ten pairs of the five registered horses, including those of 3 and 4, but
    // marks only 01-02, the one its leg allows.
    condition(K::Umaren, c.style);
    legs(kaime.Kosei(), {{1, 2}});
    const std::size_t from = autoLog.Lines().size();
    ASSERT_EQ(kaime.KaimeKosei(K::Umaren), 0);
    EXPECT_EQ(logFrom(from), c.lines) << static_cast<int>(c.style);
  }
}

// "1,000" has a comma and does not count as a number. Depending on bet type, style and allocation
// this ends in a logged -999, a purchase of 0 yen or a plain -900, and never in a dialog.
TEST_F(AutoKaime, AllocationAmountThatIsNoNumber) {
  struct Case {
    K k;
    H style;
    uint8_t kubun;
    int result;
    std::string process;  // empty: no entry
  } cases[] = {
      {K::Tansho, H::TsuJo, 0, -999, "自動運転 - 買い目構成（単勝）"},
      {K::Umaren, H::TsuJo, 1, -999, "自動運転 - 買い目構成（馬連）"},
      {K::Umaren, H::Box, 0, 0, ""},       // the checks count it as 0
      {K::Tansho, H::TsuJo, 2, -900, ""},  // nothing to spread
  };
  for (const auto& c : cases) {
    field(4);
    condition(c.k, c.style);
    joken.KingakuHaibun = c.kubun;
    joken.HaibunKingaku = "1,000";
    legs(kaime.Kosei(), {{1, 2}});
    // Entries add up over the cases, so the difference is compared and not the total.
    const int errors = errorCount();
    EXPECT_EQ(kaime.KaimeKosei(c.k), c.result) << CodeOf(c.k);
    EXPECT_EQ(errorCount() - errors, c.process.empty() ? 0 : 1) << CodeOf(c.k);
    if (!c.process.empty()) {
      EXPECT_TRUE(logHas("処理 : " + c.process));
    }
    if (c.result == 0) {
      EXPECT_EQ(purchases(tohyo), std::vector<std::string>{"01-02 0"});
    }
  }
  EXPECT_TRUE(dialogs.prompts.empty());
}

// The limit concerns the registered horses and not the chosen ones: the legs hold only 1 and 2,
// yet the build fails. It leaves no candidates or purchases, and the one error entry names the bet
// type and the race.
TEST_F(AutoKaime, MoreThan18RegisteredHorses) {
  field(19);
  condition(K::Umaren, H::Box);
  legs(kaime.Kosei(), {{1, 2}});
  EXPECT_EQ(kaime.KaimeKosei(K::Umaren), -999);
  EXPECT_EQ(kaime.TempKaime().Count, 0);
  EXPECT_EQ(tohyo.Count, 0);
  EXPECT_EQ(errorCount(), 1);
  EXPECT_TRUE(logHas("処理 : 自動運転 - 買い目構成（馬連）"));
  EXPECT_TRUE(logHas("レース番号 = 11"));
  EXPECT_TRUE(dialogs.prompts.empty());
}

// Without Bind the calls that return a code answer -900 and SetTaishoUma does nothing. Kosei() has
// no code to return and throws, so check IsBound() before using it.
TEST_F(AutoKaime, NothingBound) {
  TAutoKaime unbound(autoLog, tohyo);
  EXPECT_FALSE(unbound.IsBound());
  unbound.SetTaishoUma();
  EXPECT_EQ(unbound.KaimeKosei(K::Tansho), -900);
  EXPECT_EQ(unbound.KaimeKettei(K::Tansho), -900);
  EXPECT_THROW(unbound.Kosei(), std::logic_error);
}

TEST(AutoHandleRunKaime, TheSubstitutePairsGoToTheTestModeList) {
  auto run = std::make_unique<TAutoHandleRun>();
  run->Kaime.AddDaiyoPair(K::Umaren, K::Umatan);
  run->TestModeList = {"x"};
  // The run connects this callback itself on construction; the test only calls it. The pair has to
  // land behind the existing "x", so the list is extended and not replaced.
  ASSERT_TRUE(run->OnOutputDaiyoPairs);
  run->OnOutputDaiyoPairs();
  EXPECT_EQ(run->TestModeList, (std::vector<std::string>{"x", " 馬連→馬単 代用馬券適用買い目有り"}));
}
