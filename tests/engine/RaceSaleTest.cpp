// Sale rules, runner and frame counts, ticket validity.
#include "engine/ClassRace.h"
#include <cmath>
#include "RaceFixture.h"

using twrt::Date;

namespace {

using RaceSale = RaceFixture;

// With 8 horses, the turn of 2005 swaps Wakuren for Umaren. With 9 horses both are sold on either
// side of that date.
TEST_F(RaceSale, CalendarRuleWithoutOdds) {
  struct Case {
    Date date;
    int horses;
    bool wakuren, umaren;
  } cases[] = {
      {{2004, 12, 31}, 8, true, false}, {{2005, 1, 1}, 8, false, true}, {{2004, 12, 31}, 9, true, true},
      {{2005, 1, 1}, 9, true, true},    {{2010, 6, 1}, 5, false, true},
  };
  for (const Case& c : cases) {
    setField(c.horses, c.date);
    EXPECT_EQ(race->IsBetTypeOnSale(Kakeshiki::Wakuren), c.wakuren) << twrt::fmt::ymd(c.date) << " " << c.horses;
    EXPECT_EQ(race->IsBetTypeOnSale(Kakeshiki::Umaren), c.umaren) << twrt::fmt::ymd(c.date) << " " << c.horses;
    // The remaining six types are sold whatever the date or field size.
    for (int k : {1, 2, 5, 6, 7, 8}) EXPECT_TRUE(race->IsBetTypeOnSale(static_cast<Kakeshiki>(k)));
  }
}

TEST_F(RaceSale, StoredFlagsDecideOnceOddsWereRead) {
  setField(8, {2010, 6, 1});
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->Hatsubai[Kakeshiki::Wakuren] = 1;
  EXPECT_TRUE(race->IsBetTypeOnSale(Kakeshiki::Wakuren));
  EXPECT_FALSE(race->IsBetTypeOnSale(Kakeshiki::Umaren));
  EXPECT_FALSE(race->IsBetTypeOnSale(Kakeshiki::Sanrentan));
  // Clearing this flag brings back the calendar rule for 8 horses in 2010. Wakuren is refused
  // although its own flag is still 1, and Sanrentan is sold although its flag is 0.
  race->Hatsubai[Kakeshiki::Tansho] = 0;  // only the 単勝 flag tells that odds were read
  EXPECT_FALSE(race->IsBetTypeOnSale(Kakeshiki::Wakuren));
  EXPECT_TRUE(race->IsBetTypeOnSale(Kakeshiki::Sanrentan));
}

TEST_F(RaceSale, TicketValidity) {
  // 12 horses; frames 5-8 hold two horses each; horse 2 (frame 2) and horse 10 (frame 7) scratched.
  setField(12);
  race->Uma[2].Status = 1;
  race->Uma[10].Status = 2;
  // The frame counts checked below and used by the ticket test come from this call, so it must
  // follow the status changes. Status 1 and status 2 both take a horse out.
  race->CountStarters();
  ASSERT_EQ(race->Waku[3].JissoTosu, 1);
  ASSERT_EQ(race->Waku[5].JissoTosu, 2);
  ASSERT_EQ(race->Waku[7].JissoTosu, 1);
  // For type 3 the legs are frame numbers, otherwise horse numbers. Frame pair 5-5 is valid
  // because horses 5 and 6 both run; 7-7 is not, since only horse 9 is left there. Types 4, 5 and
  // 7 need ascending legs, while 6 and 8 accept any order. A leg the type does not use is still
  // range checked, so 1 with a second leg of 13 fails.
  struct Case {
    int k, h1, h2, h3;
    bool valid;
  } cases[] = {
      {1, 1, 0, 0, true},   {1, 2, 0, 0, false},  {1, 13, 0, 0, false}, {2, 12, 0, 0, true}, {1, 0, 0, 0, false},
      {2, 0, 0, 0, false},  {1, 1, 13, 0, false}, {3, 5, 5, 0, true},   {3, 7, 7, 0, false}, {3, 3, 3, 0, false},
      {3, 5, 2, 0, false},  {3, 2, 5, 0, false},  {3, 3, 5, 0, true},   {3, 0, 5, 0, false}, {3, 5, 0, 0, false},
      {4, 7, 3, 0, false},  {4, 3, 7, 0, true},   {4, 3, 3, 0, false},  {4, 0, 3, 0, false}, {4, 1, 2, 0, false},
      {5, 3, 7, 0, true},   {5, 7, 3, 0, false},  {6, 7, 3, 0, true},   {6, 5, 5, 0, false}, {6, 0, 5, 0, false},
      {6, 1, 10, 0, false}, {7, 1, 3, 4, true},   {7, 1, 4, 3, false},  {7, 1, 1, 4, false}, {7, 0, 3, 4, false},
      {8, 1, 2, 3, false},  {8, 3, 1, 4, true},   {8, 1, 3, 1, false},  {8, 3, 4, 0, false}, {8, 3, 4, 13, false},
      {9, 1, 1, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(race->IsValidTicket(static_cast<Kakeshiki>(c.k), c.h1, c.h2, c.h3), c.valid)
        << c.k << ": " << c.h1 << "," << c.h2 << "," << c.h3;
}

TEST_F(RaceSale, BetTypeOutsideOneToEight) {
  // Without odds the calendar sells it and no leg test applies; with odds it has no flag, so it is not sold.
  setField(12);
  // 256 would turn into 0 if the code were narrowed to a byte.
  for (int code : {0, 9, 99, -1, 256}) {
    SCOPED_TRACE(code);
    const auto k = static_cast<Kakeshiki>(code);
    race->Hatsubai.fill(0);
    EXPECT_TRUE(race->IsBetTypeOnSale(k));
    EXPECT_TRUE(race->IsValidTicket(k, 1, 0, 0));
    // The range check on horse numbers still applies to an unknown type: 13 exceeds the field of
    // 12.
    EXPECT_FALSE(race->IsValidTicket(k, 13, 0, 0));
    // This also sets the Tansho flag, which switches the decision from the calendar to the flags.
    race->Hatsubai.fill(1);
    EXPECT_FALSE(race->IsBetTypeOnSale(k));
    EXPECT_FALSE(race->IsValidTicket(k, 1, 2, 3));
  }
}

TEST_F(RaceSale, TicketOfABetTypeNotOnSaleIsInvalid) {
  setField(8, {2010, 6, 1});
  // Both tickets have the same legs, so only the sale rule for 8 horses separates them.
  EXPECT_FALSE(race->IsValidTicket(Kakeshiki::Wakuren, 1, 2, 0));
  EXPECT_TRUE(race->IsValidTicket(Kakeshiki::Umaren, 1, 2, 0));
}

TEST_F(RaceSale, RunnerAndFrameCountsWithAScratch) {
  setField(12);
  race->Uma[11].Status = 1;  // frame 8
  race->CountStarters();
  EXPECT_EQ(race->JissoTosu, 11);
  // Tosu and Umaban keep the scratched horse; only JissoTosu drops.
  EXPECT_EQ(race->Waku[8].Tosu, 2);
  EXPECT_EQ(race->Waku[8].JissoTosu, 1);
  EXPECT_EQ(race->Waku[8].Umaban[1], 11);
  EXPECT_EQ(race->Waku[8].Umaban[2], 12);
  EXPECT_EQ(race->Waku[1].Tosu, 1);
  EXPECT_EQ(race->Waku[1].Umaban[1], 1);
  EXPECT_EQ(race->Waku[1].Umaban[2], 0);
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Tansho], 100.0 / 11);
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Fukusho], 300.0 / 11);
  // The 28 is the number of pairs of different frames, 8 * 7 / 2. Frame 8 has one runner left and
  // adds no pair of its own.
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Wakuren], 100.0 / (28 + 3));  // frames 5-7 pair with themselves
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Umaren], 100.0 / 55);
  // Three pairs win here, hence 300 over the 11 * 10 / 2 = 55 pairs.
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Wide], 300.0 / 55);
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Umatan], 100.0 / 110);
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Sanrenpuku], 100.0 / 165);
  // Ordered triples number 11 * 10 * 9 = 990; dividing by the 6 orders gives the 165 above.
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Sanrentan], 100.0 / 990);
}

TEST_F(RaceSale, WakurenAverageCountsEveryFramePair) {
  setField(12);  // frames 5 to 8 hold two running horses each
  // No explicit count is needed, as setField already leaves the averages computed. All four double
  // frames count, giving 100 / 32 = 3.125.
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Wakuren], 100.0 / (28 + 4));
}

TEST_F(RaceSale, OneRunner) {
  setField(3);
  race->Uma[1].Status = 1;
  race->Uma[2].Status = 1;
  race->CountStarters();
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Tansho], 100);
  EXPECT_DOUBLE_EQ(race->HeikinTekichuRitsu[Kakeshiki::Fukusho], 300);
  // With a single runner there are no pairs or triples, so a plain division by their number would
  // give infinity.
  for (int k = 4; k <= 8; ++k) EXPECT_TRUE(std::isfinite(race->HeikinTekichuRitsu[k]));
}

TEST_F(RaceSale, PaidPlacesFromTheRegisteredCountWithoutOdds) {
  // The steps lie between 4 and 5 horses and between 7 and 8.
  const std::pair<int, int> cases[] = {{4, 0}, {5, 2}, {7, 2}, {8, 3}, {18, 3}};
  for (auto [horses, places] : cases) {
    setField(horses);
    EXPECT_EQ(race->FukushoChakubarai, places) << horses;
  }
  setField(4);
  // Once this flag is set, CountStarters must leave the paid places alone; by the count rule, 4
  // horses would reset them to 0.
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->FukushoChakubarai = 3;  // as the odds record gave it
  race->CountStarters();
  EXPECT_EQ(race->FukushoChakubarai, 3);
}

TEST_F(RaceSale, FrameOutsideOneToEightIsARangeError) {
  setField(9);
  // Frames run from 1 to 8, so counting must throw instead of writing past the frame table.
  race->Uma[9].Wakuban = 9;
  EXPECT_THROW(race->CountStarters(), std::out_of_range);
}

}  // namespace
