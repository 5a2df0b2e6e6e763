// Substitute tickets: covering sets, comparisons, totals with a given hit rate, odds label.
#include <string>
#include <vector>

#include "RaceFixture.h"
#include "engine/ClassRace.h"
#include "frame/UnitGeneral.h"

using twrt::FixRate;
using twrt::Odds10;

namespace {

// Builds races in memory and checks which tickets can stand in for a candidate ticket and how
// their combined odds, hit rate and expected value compare with it. A test lays out a field, fills
// the odds grids with cells of known odds and rates, then asks the race to expand a covering set
// into its ticket list Kaime or to compare the covers within a stake. Comparison results land in
// DaiyoKekka slots 1 and 2, which the next comparison overwrites, so a test reads them before
// calling again. The field must come first, because fillCovers takes its bounds from the
// registered count.
struct RaceDaiyo : RaceFixture {
  // Horses 1..n with the given frames, every bet type on sale (odds read).
  void field(const std::vector<int>& frames) {
    const int n = static_cast<int>(frames.size());
    race->SetRaceKey("05", 11, {2015, 5, 31});
    race->SetTosu(static_cast<uint8_t>(n), static_cast<uint8_t>(n));
    for (int h = 1; h <= n; ++h) race->Uma[h].Wakuban = static_cast<uint8_t>(frames[h - 1]);
    for (int k = 1; k <= 8; ++k) race->Hatsubai[k] = 1;
    race->CountStarters();
  }
  void field(int n) {
    std::vector<int> frames;
    for (int h = 1; h <= n; ++h) frames.push_back(twrt::test::standardWakuban(n, h));
    field(frames);
  }
  void scratch(int h) {
    race->Uma[h].Status = 1;
    race->CountStarters();
  }

  // The ticket list as "<bet type>:<ticket text>" items.
  std::vector<std::string> list() const {
    std::vector<std::string> v;
    for (int i = 0; i < race->KaimeCount; ++i) {
      const RaceKaimeWork& k = race->Kaime[i];
      v.push_back(std::to_string(CodeOf(k.Kakeshiki)) + ":" + FormatKaime(k.Kakeshiki, k.Uma1, k.Uma2, k.Uma3));
    }
    return v;
  }

  // The expected value is derived from the other two so that they agree: cell(80, 10.0) is odds
  // 8.0 at 10 %, expected value 80 %.
  static RaceKumibanWork cell(int oddsTenths, double ratePercent) {
    RaceKumibanWork c;
    c.Odds = Odds10(oddsTenths);
    c.TekichuRitsu = FixRate::FromPercent(ratePercent);
    c.Kitaichi = FixRate::FromPercent(oddsTenths / 10.0 * ratePercent);
    return c;
  }

  // Every 馬単 cell odds 100.0 and hit rate 1 %, every ３連単 cell the given odds and 0.2 %.
  void fillCovers(int sanrentanTenths) {
    // With 5000 as the argument a ticket of either cover is worth 100 %: 100.0 x 1 % and 500.0 x
    // 0.2 %. Cells that name a horse twice are filled too, but no expanded ticket points at them.
    // 単勝 cells keep their values.
    for (int a = 1; a <= race->TorokuTosu; ++a)
      for (int b = 1; b <= race->TorokuTosu; ++b) {
        race->Umatan[a][b] = cell(1000, 1.0);
        for (int c = 1; c <= race->TorokuTosu; ++c) race->Sanrentan[a][b][c] = cell(sanrentanTenths, 0.2);
      }
  }

  // 10 horses with the covers above and a 単勝 candidate on horse 3 at 80 %.
  void tanshoOnThree() {
    field(10);
    fillCovers(5000);
    race->Tansho[3] = cell(80, 10.0);
  }

  const DaiyoKekkaWork& slot(int i) const { return race->DaiyoKekka[i]; }
  // Bet type, ticket count and better flag of a result slot.
  std::vector<int> slotSummary(int i) const { return {CodeOf(slot(i).Kakeshiki), slot(i).Kensu, slot(i).Yuri}; }
  // Yuri 0 alone does not make a slot empty, because a cover that fits the stake without being
  // better is stored with its type, count and figures.
  bool cleared(int i) const {
    const DaiyoKekkaWork& d = slot(i);
    return d.Yuri == 0 && d.Kakeshiki == Kakeshiki::None && d.GoseiOdds == 0 && d.TekichuRitsu == 0 &&
           d.Kitaichi == 0 && d.Kensu == 0;
  }
};

}  // namespace

// Bet types go by code: 1 単勝, 2 複勝, 3 枠連, 4 馬連, 5 ワイド, 6 馬単, 7 ３連複, 8 ３連単. The legs of 枠連 are
// frames, those of the others horses. Frames 3 and 4 become the 馬連 tickets 3-5 and 4-5, since 6 is
// out; the 馬連 3-4 becomes 枠連 3-3, because both horses share a frame.
TEST_F(RaceDaiyo, CoverTable) {
  // Frames 1:{1} 2:{2} 3:{3,4} 4:{5,6}; horse 6 does not run.
  field({1, 2, 3, 3, 4, 4});
  scratch(6);
  struct Case {
    int candidate, cover, h1, h2, h3;
    std::vector<std::string> tickets;
  };
  const Case cases[] = {
      {1, 6, 1, 0, 0, {"6:01>02", "6:01>03", "6:01>04", "6:01>05"}},
      {1,
       8,
       1,
       0,
       0,
       {"8:01>02>03", "8:01>02>04", "8:01>02>05", "8:01>03>02", "8:01>03>04", "8:01>03>05", "8:01>04>02", "8:01>04>03",
        "8:01>04>05", "8:01>05>02", "8:01>05>03", "8:01>05>04"}},
      {2, 5, 3, 0, 0, {"5:01-03", "5:02-03", "5:03-04", "5:03-05"}},
      {3, 4, 3, 3, 0, {"4:03-04"}},
      {3, 6, 3, 3, 0, {"6:03>04", "6:04>03"}},
      {3, 4, 3, 4, 0, {"4:03-05", "4:04-05"}},
      {3, 6, 3, 4, 0, {"6:03>05", "6:05>03", "6:04>05", "6:05>04"}},
      {3, 4, 2, 3, 0, {"4:02-03", "4:02-04"}},
      {4, 3, 1, 3, 0, {"3:01-03"}},
      {4, 3, 3, 4, 0, {"3:03-03"}},
      {4, 6, 1, 3, 0, {"6:01>03", "6:03>01"}},
      {5, 7, 2, 4, 0, {"7:01-02-04", "7:02-03-04", "7:02-04-05"}},
      {6, 8, 2, 1, 0, {"8:02>01>03", "8:02>01>04", "8:02>01>05"}},
      {7, 8, 1, 2, 3, {"8:01>02>03", "8:01>03>02", "8:02>01>03", "8:02>03>01", "8:03>01>02", "8:03>02>01"}},
      {8, 8, 1, 2, 3, {}},  // ３連単 has no cover
      {1, 5, 1, 0, 0, {}},  // not a cover of 単勝
  };
  // The cases run on one race, so an expansion has to replace the list before it: the empty ３連単
  // case follows one with six tickets. An empty set is a normal answer and logs no error.
  for (const auto& c : cases) {
    race->ExpandCoverTickets(static_cast<Kakeshiki>(c.candidate), static_cast<Kakeshiki>(c.cover), c.h1, c.h2, c.h3);
    EXPECT_EQ(list(), c.tickets) << c.candidate << "→" << c.cover << " " << c.h1 << "," << c.h2 << "," << c.h3;
  }
  EXPECT_EQ(errorCount(), 0);
}

TEST_F(RaceDaiyo, CoverOfASaleThatIsClosedIsEmpty) {
  field(8);
  race->Hatsubai[Kakeshiki::Umatan] = 0;
  race->ExpandCoverTickets(Kakeshiki::Tansho, Kakeshiki::Umatan, 3, 0, 0);
  EXPECT_EQ(race->KaimeCount, 0);
}

// An expansion that rewrote just its own tickets would leave old stakes further down the list.
// Horse 3 of 10 needs nine 馬単 tickets, so entries 9 to 699 show whether the rest was wiped.
TEST_F(RaceDaiyo, ExpandingLeavesNoStakeBehind) {
  field(10);
  race->ClearKaimeList(TRace::kKaimeLast);
  for (int i = 0; i < 700; ++i) {
    race->Kaime[i].Kingaku = twrt::Yen(500);
    race->Kaime[i].Kakeshiki = Kakeshiki::Sanrentan;
  }
  race->KaimeCount = 700;
  race->ExpandCoverTickets(Kakeshiki::Tansho, Kakeshiki::Umatan, 3, 0, 0);
  ASSERT_EQ(race->KaimeCount, 9);
  for (int i = 0; i < 700; ++i) {
    EXPECT_EQ(race->Kaime[i].Kingaku, twrt::Yen(0)) << i;
    if (i >= 9) {
      EXPECT_EQ(race->Kaime[i].Kakeshiki, Kakeshiki::None) << i;
    }
  }
}

// Entries filled before a short clear of the list still lose their stakes when a set is expanded.
TEST_F(RaceDaiyo, ExpandingAfterAShortClearLeavesNoStakeBehind) {
  field(10);
  for (int a = 1; a <= 10; ++a)
    for (int b = 1; b <= 10; ++b)
      if (a != b) {
        ASSERT_EQ(race->AddKaime(Kakeshiki::Umatan, a, b, 0), 1);
      }
  int32_t count = 0;
  twrt::Yen total;
  // Puts stakes on all 10 x 9 馬単 tickets. The expansion later overwrites the first nine, so
  // entries 9 to 89 are the ones a short clear could miss.
  race->KingakuHaibun(0, twrt::Yen(500), count, total);
  ASSERT_EQ(count, 90);
  race->ClearKaimeList(0);
  race->ExpandCoverTickets(Kakeshiki::Tansho, Kakeshiki::Umatan, 3, 0, 0);
  ASSERT_EQ(race->KaimeCount, 9);
  for (int i = 0; i < 90; ++i) {
    EXPECT_EQ(race->Kaime[i].Kingaku, twrt::Yen(0)) << i;
  }
}

// A cover fits when the stake buys its tickets at 100 yen each. 馬単 needs 900 for 9 tickets, so
// 1000 is enough and 800 is not; ３連単 needs exactly 7200 for 9 x 8 = 72. A zero or negative stake
// leaves both slots empty.
TEST_F(RaceDaiyo, TheStakeDecidesWhichCoversFit) {
  tanshoOnThree();
  struct Case {
    int64_t stake;
    bool slot1, slot2;
  };
  const Case cases[] = {
      {1000, true, false}, {800, false, false}, {0, false, false}, {7200, true, true}, {-100, false, false}};
  for (const auto& c : cases) {
    race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(c.stake), false);
    EXPECT_EQ(!cleared(1), c.slot1) << c.stake;
    EXPECT_EQ(!cleared(2), c.slot2) << c.stake;
  }
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  // Nine tickets at 1 % hit with 9 %, and combined odds of 11.11 times 9 % give 100 %, above the
  // candidate's 80 %.
  EXPECT_EQ(slot(1).Yuri, 1);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(slot(1).Kensu, 9);
  EXPECT_NEAR(slot(1).GoseiOdds, 100.0 / 9, 1e-9);  // 1 / (9 x 10 / 1000)
  EXPECT_NEAR(slot(1).TekichuRitsu, 9.0, 1e-9);
  EXPECT_NEAR(slot(1).Kitaichi, 100.0, 1e-9);
}

TEST_F(RaceDaiyo, TheBetterOddsComeFirst) {
  field(10);
  fillCovers(5000);  // ３連単 cover: 72 tickets, combined odds 1 / (72 x 10 / 5000) = 6.94
  race->Tansho[3] = cell(80, 10.0);
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(7200), false);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(slot(2).Kakeshiki, Kakeshiki::Sanrentan);
  EXPECT_EQ(slot(2).Yuri, 1);
  EXPECT_EQ(slot(2).Kensu, 72);

  fillCovers(10000);  // combined odds 13.9 beat the 馬単 cover's 11.1
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(7200), false);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Sanrentan);
  EXPECT_EQ(slot(1).Kensu, 72);
  EXPECT_EQ(slot(2).Kakeshiki, Kakeshiki::Umatan);
}

// A better cover must exceed the candidate's expected value. The two candidates lie on either side
// of 100 %: 2.0 x 50.5 % = 101 % and 2.0 x 49.5 % = 99 %. The losing cover still occupies its
// slot.
TEST_F(RaceDaiyo, ACoverThatDoesNotBeatTheCandidateIsNotBetter) {
  field(10);
  fillCovers(5000);
  race->Tansho[3] = cell(20, 50.5);  // expected value 101 %: the 馬単 cover's 100 % is not above it
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  EXPECT_EQ(slot(1).Yuri, 0);
  EXPECT_EQ(slot(1).Kensu, 9);
  race->Tansho[3] = cell(20, 49.5);
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  EXPECT_EQ(slot(1).Yuri, 1);
}

// Horse 5 is scratched after its cells are filled, so the cover must be built from the starters,
// not from cells with odds. The stake of 5600 pays for exactly the 56 ３連単 tickets that remain.
TEST_F(RaceDaiyo, AScratchedHorseLeavesEveryCover) {
  field(10);
  fillCovers(5000);
  scratch(5);
  race->Tansho[3] = cell(80, 10.0);
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(5600), false);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(slot(1).Kensu, 8);
  EXPECT_EQ(slot(2).Kensu, 56);  // 8 x 7
}

// With the last argument true a 単勝 candidate gets its 馬単 cover and no ３連単 one, though 7200 yen
// would buy either set. For a 馬連 candidate the 馬単 cover starts in slot 2 and moves to slot 1 when
// it is better.
TEST_F(RaceDaiyo, UmatanOnlyFlag) {
  tanshoOnThree();
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(7200), true);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_TRUE(cleared(2));

  for (int f1 = 1; f1 <= 8; ++f1)
    for (int f2 = 1; f2 <= 8; ++f2) race->Wakuren[f1][f2] = cell(30, 1.0);
  // A 馬連 candidate fills slot 2 only; its 馬単 cover (100 % against 6000 %) is not better here.
  race->Umaren[3][7] = cell(600, 100.0);
  race->CompareSubstituteBets(Kakeshiki::Umaren, 3, 7, 0, twrt::Yen(200), true);
  EXPECT_TRUE(cleared(1));
  EXPECT_EQ(slotSummary(2), (std::vector<int>{6, 2, 0}));
  // A better 馬単 cover (100 % against 6 %) changes places with the empty slot 1.
  race->Umaren[3][7] = cell(60, 1.0);
  race->CompareSubstituteBets(Kakeshiki::Umaren, 3, 7, 0, twrt::Yen(200), true);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(slot(1).Yuri, 1);
  EXPECT_TRUE(cleared(2));
  // Without the flag the 枠連 cover takes slot 1 (3.0 is not above 6.0); the better 馬単 cover with its
  // higher combined odds then changes places with it.
  race->CompareSubstituteBets(Kakeshiki::Umaren, 3, 7, 0, twrt::Yen(200), false);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(slotSummary(2), (std::vector<int>{3, 1, 0}));
}

// The pair of one frame with itself has one 馬連 ticket and two 馬単 tickets as covers. All sides hit
// at 5 % in total (2.5 % + 2.5 % for 馬単), so the odds alone decide which is better.
TEST_F(RaceDaiyo, WakurenOfOneFrameByCombinedOdds) {
  // Frame 3 holds horses 5 and 6.
  field({1, 1, 2, 2, 3, 3, 4, 4});
  race->Wakuren[3][3] = cell(150, 5.0);  // 15.0
  race->Umaren[5][6] = cell(160, 5.0);
  race->Umatan[5][6] = cell(300, 2.5);
  race->Umatan[6][5] = cell(400, 2.5);
  race->CompareSubstituteBets(Kakeshiki::Wakuren, 3, 3, 0, twrt::Yen(200), false);
  // Both covers beat 15.0; the 馬単 cover (5→6, 6→5: 17.1) has the higher combined odds and comes first.
  EXPECT_EQ(slotSummary(1), (std::vector<int>{6, 2, 1}));
  EXPECT_NEAR(slot(1).GoseiOdds, 1 / (10.0 / 300 + 10.0 / 400), 1e-12);
  EXPECT_EQ(slotSummary(2), (std::vector<int>{4, 1, 1}));
  EXPECT_DOUBLE_EQ(slot(2).GoseiOdds, 16.0);
  race->Umatan[6][5] = cell(100, 2.5);  // now 1 / (10 / 300 + 10 / 100) = 7.5: not better, no exchange
  race->CompareSubstituteBets(Kakeshiki::Wakuren, 3, 3, 0, twrt::Yen(200), false);
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Umaren);
  EXPECT_EQ(slot(1).Yuri, 1);
  EXPECT_EQ(slot(2).Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(slot(2).Yuri, 0);
}

// A horse in the first three places is in two winning ワイド pairs, so the set is valued with twice
// the candidate's rate: 1.0 x 60 %. A 馬単 cover has one winning ticket, so there the rate counts
// once.
TEST_F(RaceDaiyo, TargetRateValuesTheCoverWithTheCandidatesRate) {
  field(6);
  for (int x = 1; x <= 6; ++x)
    for (int y = x + 1; y <= 6; ++y) race->Wide[x][y] = cell(50, 20.0);
  // The cast assigns the shared base part of the 複勝 cell and leaves its additional members as they
  // were.
  static_cast<RaceKumibanWork&>(race->Fukusho[2]) = cell(15, 30.0);  // expected value 45 %
  race->CompareSubstituteBetsByTargetRate(Kakeshiki::Fukusho, 2, 0, 0, twrt::Yen(500), false);
  const double odds = 1 / (5 * 10.0 / 50);  // five ワイド tickets of 5.0
  EXPECT_EQ(slot(1).Kakeshiki, Kakeshiki::Wide);
  EXPECT_EQ(slot(1).Kensu, 5);
  EXPECT_NEAR(slot(1).GoseiOdds, odds, 1e-12);
  EXPECT_NEAR(slot(1).TekichuRitsu, 30.0, 1e-12);    // the candidate's own rate, once
  EXPECT_NEAR(slot(1).Kitaichi, odds * 60.0, 1e-9);  // valued with twice that rate
  EXPECT_EQ(slot(1).Yuri, 1);                        // 60 % above 45 %

  race->CompareSubstituteBets(Kakeshiki::Fukusho, 2, 0, 0, twrt::Yen(500), false);
  EXPECT_NEAR(slot(1).TekichuRitsu, 100.0, 1e-9);  // the plain comparison sums the set's rates
  EXPECT_NEAR(slot(1).Kitaichi, odds * 100.0, 1e-9);

  // The 20 ３連単 tickets of this six-horse field cost more than 500 yen, so the five 馬単 tickets are
  // the cover that fits.
  fillCovers(5000);
  race->Tansho[4] = cell(80, 12.5);
  race->CompareSubstituteBetsByTargetRate(Kakeshiki::Tansho, 4, 0, 0, twrt::Yen(500), false);
  EXPECT_EQ(slot(1).Kensu, 5);
  EXPECT_NEAR(slot(1).TekichuRitsu, 12.5, 1e-12);
  EXPECT_NEAR(slot(1).Kitaichi, 20.0 * 12.5, 1e-9);  // five 馬単 of 100.0: combined odds 20.0
}

// Slot 1 is filled before each comparison that must yield nothing, first because the cover is off
// sale and then because 800 yen cannot pay for 9 tickets. A comparison that returned early without
// clearing would leave the old winner standing.
TEST_F(RaceDaiyo, AComparisonAfterAnotherNeverKeepsAStaleSlot) {
  tanshoOnThree();
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  ASSERT_EQ(slot(1).Yuri, 1);
  race->Hatsubai[Kakeshiki::Umatan] = 0;  // the 馬単 cover is not on sale now
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  EXPECT_TRUE(cleared(1));
  EXPECT_TRUE(cleared(2));
  race->Hatsubai[Kakeshiki::Umatan] = 1;
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  ASSERT_EQ(slot(1).Yuri, 1);
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(800), false);  // does not fit any more
  EXPECT_TRUE(cleared(1));
}

// These types have at most one cover, so slot 2 stays empty. 600 yen pays for six tickets. For ワイド
// 2-5 they combine to 20.0 / 6 = 3.33 at 6 %, worth 20 % and below the candidate's 30 %.
TEST_F(RaceDaiyo, OtherCandidatesCompareByExpectedValue) {
  field(8);
  fillCovers(5000);
  for (int a = 1; a <= 8; ++a)
    for (int b = a + 1; b <= 8; ++b)
      for (int c = b + 1; c <= 8; ++c) race->Sanrenpuku[a][b][c] = cell(200, 1.0);
  race->Wide[2][5] = cell(30, 10.0);           // 30 %; ３連複 cover: 6 tickets of 20.0 at 1 % each: 20 %
  race->Umatan[2][5] = cell(50, 1.0);          // 5 %; ３連単 cover: 6 tickets of 500.0 at 0.2 %: 100 %
  race->Sanrenpuku[1][2][3] = cell(100, 1.0);  // 10 %; six ３連単: 100 %
  struct Case {
    int k, h1, h2, h3, cover, kensu, yuri;
  } cases[] = {{5, 2, 5, 0, 7, 6, 0}, {6, 2, 5, 0, 8, 6, 1}, {7, 1, 2, 3, 8, 6, 1}, {8, 1, 2, 3, 0, 0, 0}};
  for (const Case& c : cases) {
    race->CompareSubstituteBets(static_cast<Kakeshiki>(c.k), c.h1, c.h2, c.h3, twrt::Yen(600), false);
    EXPECT_EQ(CodeOf(slot(1).Kakeshiki), c.cover) << c.k;
    EXPECT_EQ(slot(1).Kensu, c.kensu) << c.k;
    EXPECT_EQ(slot(1).Yuri, c.yuri) << c.k;
    EXPECT_TRUE(cleared(2)) << c.k;
  }
}

// The given rate replaces the tickets' own hit rates in the expected value alone;
// KaimeTekichuRitsu still sums the tickets' own rates. An empty list returns before writing, so
// the 7 put there by hand survives.
TEST_F(RaceDaiyo, TotalsWithAGivenHitRate) {
  field(8);
  race->ClearKaimeList(10);
  race->KaimeGoseiOdds = 7;
  race->CalcKaimeGokeiByRate(50);  // an empty list changes nothing
  EXPECT_EQ(race->KaimeGoseiOdds, 7);

  race->Tansho[1] = cell(35, 20.0);
  race->AddKaime(Kakeshiki::Tansho, 1, 0, 0);
  race->CalcKaimeGokeiByRate(50);
  EXPECT_DOUBLE_EQ(race->KaimeGoseiOdds, 3.5);
  EXPECT_DOUBLE_EQ(race->KaimeTekichuRitsu, 20.0);
  EXPECT_DOUBLE_EQ(race->KaimeKitaichi, 3.5 * 50);

  race->ClearKaimeList(10);
  race->Tansho[1] = cell(20, 40.0);
  race->Tansho[2] = cell(40, 20.0);
  race->Tansho[3] = cell(0, 5.0);
  race->AddKaime(Kakeshiki::Tansho, 1, 0, 0);
  race->AddKaime(Kakeshiki::Tansho, 2, 0, 0);
  race->AddKaime(Kakeshiki::Tansho, 3, 0, 0);
  // A ticket without odds adds nothing to the combined odds, 1 / (1/2.0 + 1/4.0) = 1.33, yet its 5
  // % counts in the summed rate: 40 + 20 + 5 = 65.
  race->CalcKaimeGokeiByRate(50);
  EXPECT_NEAR(race->KaimeGoseiOdds, 1 / 0.75, 1e-12);
  EXPECT_NEAR(race->KaimeTekichuRitsu, 65.0, 1e-12);
  EXPECT_NEAR(race->KaimeKitaichi, 50 / 0.75, 1e-9);
  race->CalcKaimeGokeiByRate(0);
  EXPECT_EQ(race->KaimeKitaichi, 0);
}

// Codes 4 and 5 share a label, and codes outside the known ones fall back to that of odds not
// read. The time in OddsJikoku appears for code 1 alone.
TEST_F(RaceDaiyo, OddsKindName) {
  race->OddsJikoku = "10:30";
  const std::pair<const char*, const char*> cases[] = {
      {"", "オッズ未取得"},  {"1", "中間オッズ(10:30)"}, {"2", "前日オッズ"}, {"3", "最終オッズ"},
      {"4", "確定オッズ"},   {"5", "確定オッズ"},        {"8", "専門紙確率"}, {"6", "オッズ未取得"},
      {"x", "オッズ未取得"}, {"0", "オッズ未取得"},
  };
  for (const auto& [kubun, name] : cases) {
    race->OddsKubun = kubun;
    EXPECT_EQ(race->GetOddsKindName(), name) << kubun;
  }
}

// A valid comparison fills slot 1 first, so that the cleared slots prove the bad legs were handled
// and not just ignored. Each of the two bad calls writes one error entry and returns without
// throwing.
TEST_F(RaceDaiyo, LegsOutsideTheCardAreAnErrorEntry) {
  field(8);
  race->Tansho[3] = cell(80, 10.0);
  fillCovers(5000);
  race->CompareSubstituteBets(Kakeshiki::Tansho, 3, 0, 0, twrt::Yen(1000), false);
  ASSERT_EQ(slot(1).Yuri, 1);
  race->CompareSubstituteBets(Kakeshiki::Wakuren, 9, 9, 0, twrt::Yen(1000), false);  // no frame 9
  EXPECT_TRUE(cleared(1));
  EXPECT_TRUE(cleared(2));
  EXPECT_TRUE(logHas("処理 : RaceClass - 代用馬券比較"));
  race->ExpandCoverTickets(Kakeshiki::Wakuren, Kakeshiki::Umaren, 0, 2, 0);  // no frame 0
  EXPECT_EQ(race->KaimeCount, 0);
  EXPECT_TRUE(logHas("処理 : RaceClass - 代用馬券展開"));
  EXPECT_EQ(errorCount(), 2);
}

// The comparison that leaves the ticket list alone gives every valid candidate the slots of the one that
// builds the covers in the list, bit for bit: a field with a scratched horse, frames of one and of two horses,
// varied odds (some 0) and hit rates, every bet type, stakes that fit no cover, some and all.
TEST_F(RaceDaiyo, KeepingTheListGivesTheSameSlots) {
  field({1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 8});
  scratch(9);
  const int n = race->TorokuTosu;
  uint32_t seed = 7;
  // A fixed generator gives the same race on each run. The unsigned product wraps by definition
  // and the mask keeps 31 bits, so the int is not negative and the remainders below stay in range.
  auto next = [&] {
    seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
    return static_cast<int>(seed);
  };
  auto vary = [&](RaceKumibanWork& c) {
    const int odds = next() % 9 == 0 ? 0 : 11 + next() % 3000;
    c = cell(odds, (next() % 20000) / 1000.0);
  };
  for (int a = 1; a <= n; ++a) {
    vary(race->Tansho[a]);
    vary(race->Fukusho[a]);
    for (int b = 1; b <= n; ++b) {
      if (a < b) vary(race->Umaren[a][b]);
      if (a < b) vary(race->Wide[a][b]);
      if (a != b) vary(race->Umatan[a][b]);
      for (int c = 1; c <= n; ++c) {
        if (a < b && b < c) vary(race->Sanrenpuku[a][b][c]);
        if (a != b && a != c && b != c) vary(race->Sanrentan[a][b][c]);
      }
    }
  }
  for (int f1 = 1; f1 <= 8; ++f1)
    for (int f2 = f1; f2 <= 8; ++f2) vary(race->Wakuren[f1][f2]);
  race->Hatsubai[Kakeshiki::Wide] = 0;  // a cover not on sale

  struct Slots {
    DaiyoKekkaWork d[2];
  };
  auto slots = [&] { return Slots{{slot(1), slot(2)}}; };
  auto same = [](const DaiyoKekkaWork& x, const DaiyoKekkaWork& y) {
    return x.Yuri == y.Yuri && x.Kakeshiki == y.Kakeshiki && x.GoseiOdds == y.GoseiOdds &&
           x.TekichuRitsu == y.TekichuRitsu && x.Kitaichi == y.Kitaichi && x.Kensu == y.Kensu;
  };
  int compared = 0, better = 0;
  for (int k = 1; k <= 8; ++k) {
    const auto t = static_cast<Kakeshiki>(k);
    // 枠連 legs are frames 1 to 8. Legs b and c start at 0 because tickets with fewer legs pass 0
    // there; IsValidTicket drops the combinations that are no ticket.
    const int top = t == Kakeshiki::Wakuren ? 8 : n;
    for (int a = 1; a <= top; ++a)
      for (int b = 0; b <= top; ++b)
        for (int c = 0; c <= top; ++c) {
          if (!race->IsValidTicket(t, a, b, c)) continue;
          // With 11 starters the 10 馬単 tickets on one horse fit 1100 yen, while its 90 ３連単 tickets
          // need the largest stake.
          for (const int64_t stake : {100, 200, 1100, 100000})
            for (const bool umatanOnly : {false, true})
              for (const bool byRate : {false, true}) {
                if (byRate)
                  race->CompareSubstituteBetsByTargetRate(t, a, b, c, twrt::Yen(stake), umatanOnly);
                else
                  race->CompareSubstituteBets(t, a, b, c, twrt::Yen(stake), umatanOnly);
                const Slots want = slots();
                // The list is replaced by a single marker ticket at this point, since the
                // comparison before it built its covers there. The marker must survive the second
                // comparison unchanged.
                race->ClearKaimeList(0);
                ASSERT_EQ(race->AddKaime(Kakeshiki::Tansho, 1, 0, 0), 1);
                race->CompareSubstituteBetsKeepingList(t, a, b, c, twrt::Yen(stake), umatanOnly, byRate);
                const Slots got = slots();
                ASSERT_TRUE(same(got.d[0], want.d[0]) && same(got.d[1], want.d[1]))
                    << k << " " << a << "," << b << "," << c << " " << stake << " " << umatanOnly << byRate;
                ASSERT_EQ(list(), (std::vector<std::string>{"1:01"}));
                ++compared;
                if (want.d[0].Yuri == 1) ++better;
              }
        }
  }
  EXPECT_GT(better, 0);
  EXPECT_GT(compared, better);
  EXPECT_EQ(errorCount(), 0);
}
