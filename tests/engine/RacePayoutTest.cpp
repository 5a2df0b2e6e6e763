// Payout rates by course and date.
#include "engine/ClassRace.h"
#include "RaceFixture.h"

using twrt::Date;
using twrt::test::RaceRow;

namespace {

using RacePayout = RaceFixture;

using Rates = std::array<double, 9>;
// Expected wherever a course has no rate of its own, either for a whole period or for a single
// kind.
constexpr double D = 73.8;

TEST_F(RacePayout, RatesByCourseAndDate) {
  const Rates jraOld{78.8, 78.8, D, D, D, D, D, D, D};
  const Rates jraNew{80, 80, 77.5, D, 77.5, 77.5, 75, 75, 72.5};
  const Rates all{D, D, D, D, D, D, D, D, D};
  const Rates nankan{80, 80, 75, 75, 75, 75, 75, 72.5, 72.5};
  const Rates urawa{75, 75, 75, 75, 75, 75, 75, 75, 75};
  // Most courses appear on both sides of a change date, so an off-by-one day shows. Course 44 has
  // three periods: 73.8 throughout up to 31 March 2014, a flat 75 from 1 to 19 April, then the
  // same table as 42.
  struct Case {
    std::string jo;
    Date date;
    Rates rates;
  } cases[] = {
      {"05", {2014, 6, 6}, jraOld},
      {"05", {2014, 6, 7}, jraNew},
      {"10", {2000, 1, 1}, jraOld},
      {"42", {2014, 3, 31}, all},
      {"42", {2014, 4, 1}, nankan},
      {"45", {2020, 1, 1}, nankan},
      {"44", {2014, 3, 31}, all},
      {"44", {2014, 4, 1}, urawa},
      {"44", {2014, 4, 19}, urawa},
      {"44", {2014, 4, 20}, nankan},
      {"46", {2014, 4, 1}, nankan},
      {"33", {2014, 4, 1}, {80, 80, D, D, 75, D, 75, 72.5, 72.5}},
      {"83", {2014, 3, 31}, all},
      {"30", {2014, 4, 1}, {80, 80, 75, D, 75, 80, 75, 70, 70}},
      {"36", {2014, 4, 1}, {80, 80, 75, D, 75, 75, 75, 72.5, 72.5}},
      {"48", {2014, 4, 1}, {80, 80, 75, D, 75, 75, 75, 72.5, 72.5}},
      {"50", {2015, 3, 31}, {80, 80, 77.5, D, 77.5, 77.5, 75, 75, 72.5}},
      {"50", {2015, 4, 1}, {80, 80, 75, D, 77.5, 75, 75, 72.5, 72.5}},
      {"55", {2014, 4, 1}, {80, 80, 75, D, 75, 75, 75, 75, 72.5}},
      {"51", {2014, 4, 1}, all},
      {"51", {2030, 1, 1}, all},
      {"A0", {2020, 1, 1}, jraNew},  // no number: read as 0, a JRA code
  };
  // One race object serves all cases, so each call must overwrite all nine rates. Course 51,
  // expected at 73.8 throughout, comes right after 55 and would expose leftovers such as 80.
  for (const Case& c : cases) {
    race->SetRaceKey(c.jo, 1, c.date);
    race->SetHaraimodoshiRitsu();
    // The race counts kinds from 1 and the expected arrays from 0, so kind 9 is compared with
    // rates[8].
    for (int k = 1; k <= 9; ++k)
      EXPECT_DOUBLE_EQ(race->HaraimodoshiRitsu[k], c.rates[k - 1])
          << c.jo << " " << twrt::fmt::ymd(c.date) << " kind " << k;
  }
}

TEST_F(RacePayout, KochiLastRace) {
  // Both days get races 1 to 10, which makes race 10 the last one stored. The rows must exist
  // before the rates are set, because the rate of kind 9 depends on them.
  for (Date d : {Date{2014, 6, 6}, Date{2014, 6, 7}}) {
    for (int r = 1; r <= 10; ++r) {
      RaceRow row;
      row.jo = "54";
      row.date = d;
      row.raceNo = r;
      insertRace(db.dm(), row);
    }
  }
  // Only race 10 on 7 June gets 77. The day before has the same rows but is too early, race 9 is
  // not the last, and 8 June has no rows at all.
  struct Case {
    Date date;
    int raceNo;
    double sanrentan;
  } cases[] = {{{2014, 6, 6}, 10, 72.5}, {{2014, 6, 7}, 10, 77}, {{2014, 6, 7}, 9, 72.5}, {{2014, 6, 8}, 10, 72.5}};
  for (const Case& c : cases) {
    race->SetRaceKey("54", static_cast<uint8_t>(c.raceNo), c.date);
    race->SetHaraimodoshiRitsu();
    EXPECT_DOUBLE_EQ(race->HaraimodoshiRitsu[9], c.sanrentan) << twrt::fmt::ymd(c.date) << " R" << c.raceNo;
    // The raised rate applies to kind 9 alone; kind 8 stays at 72.5 in every case.
    EXPECT_DOUBLE_EQ(race->HaraimodoshiRitsu[8], 72.5);
  }
  // Same race number and date as the positive case, so only the course code can make this false.
  EXPECT_FALSE(race->IsKochiLastRace("55", 10, Date{2014, 6, 7}));
  EXPECT_EQ(errorCount(), 0);
}

TEST_F(RacePayout, KochiLookupFailureIsLoggedAndAnswersFalse) {
  log.SetShowDialog(false);
  // Closing the connection makes the lookup fail. The failure must end in a log entry and a false
  // answer, not in an exception reaching the caller.
  db.dm().conRace.close();
  EXPECT_FALSE(race->IsKochiLastRace("54", 10, Date{2014, 6, 7}));
  EXPECT_TRUE(logHas("RaceClass - 高知最終レース判断"));
  EXPECT_TRUE(logHas("開催日 = 2014/06/07\r\nレース番号 = 10"));
}

TEST_F(RacePayout, RateOfASourceCode) {
  race->SetRaceKey("05", 1, Date{2020, 1, 1});
  race->SetHaraimodoshiRitsu();
  // Codes 4 to 8 match the rate one index higher: code 8 gives 72.5, which is rate 9 of this
  // course. Codes 0, 3, 41 and 48 all give 80.
  const std::pair<int, double> cases[] = {{1, 80}, {2, 80},   {3, 80},  {4, 77.5}, {5, 77.5}, {6, 75},
                                          {7, 75}, {8, 72.5}, {41, 80}, {48, 80},  {0, 80}};
  for (auto [code, rate] : cases)
    EXPECT_DOUBLE_EQ(race->GetHaraimodoshiRitsu(static_cast<TanshoRitsuKeisan>(code)), rate) << code;
}

TEST_F(RacePayout, CombinedOddsOfAHorseByCode) {
  setField(8);
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->Hatsubai[Kakeshiki::Umaren] = 1;
  race->Hatsubai[Kakeshiki::Sanrentan] = 1;
  // Each slot gets a distinct value, so the result tells which slot was read: 6.0 can only come
  // from slot 4.
  for (int key = 1; key <= 8; ++key) race->Uma[2].GoseiOdds[key] = key * 1.5;
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(1)), 1.5);
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(4)), 6.0);
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(8)), 12.0);
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(6)), 0);  // not on sale
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(3)), 0);
  // Codes 41 and 48 both read slot 2, hence 2 * 1.5 = 3.0, while 49 lies past that range and gives
  // 0.
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(41)), 3.0);
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(48)), 3.0);
  EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(49)), 0);
  // A nonzero status overrides the stored odds, so even the codes that are on sale now give 0.
  race->Uma[2].Status = 1;
  for (int code : {1, 2, 4, 5, 6, 7, 8, 41})
    EXPECT_DOUBLE_EQ(race->GetUmabetsuGoseiOdds(2, static_cast<TanshoRitsuKeisan>(code)), 0);
  EXPECT_THROW(race->GetUmabetsuGoseiOdds(25, static_cast<TanshoRitsuKeisan>(1)), std::out_of_range);
}

}  // namespace
