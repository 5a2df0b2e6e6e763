// The race-day driver of the end-to-end tests: what the link folder serves as the clock moves on, and the
// payouts it reckons from the generated results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/UnitGeneral.h"
#include "support/LinkFolderBuilder.h"
#include "support/RaceDayDriver.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

struct RaceDayDriverTest : ::testing::Test {
  TempDir dir;
  const Date day = RaceDayDriver::DayWithCourses(Date{2024, 3, 1}, 7, 2);
  RaceDayDriver driver{dir.file("link"), day, 7};
  const jvgen::Race& first = driver.day().races.front();
  std::string ymd = fmt::ymd(day);
  std::string oddsDir = driver.folder() + "/realtime/0B30/" + ymd + first.jo + two(first.raceNo);
  std::string resultsDir = driver.folder() + "/realtime/0B12/" + ymd;
  std::string latestDir = driver.folder() + "/realtime/0B15/" + ymd;
  std::string key = first.jo + two(first.raceNo);
  // The data kind of the race's RA record in 0B15.
  std::string latestKind() const {
    const auto ra = recordsOf(latestDir + "/" + key + "-1RA.jvd");
    return ra.size() == 1 ? ra[0].substr(2, 1) : "";
  }
};

}  // namespace

TEST_F(RaceDayDriverTest, MorningHoldsTheCardButNeitherOddsNorResults) {
  EXPECT_EQ(driver.day().races.size(), 24u);
  EXPECT_FALSE(filesIn(driver.folder() + "/stored/RACE").empty());
  EXPECT_FALSE(filesIn(driver.folder() + "/realtime/0B14/" + ymd).empty());
  driver.Serve(DateTime{day, 8, 0, 0, 0});
  EXPECT_TRUE(filesIn(oddsDir).empty());
  EXPECT_TRUE(filesIn(resultsDir).empty());
  EXPECT_EQ(driver.oddsServed(), 0);
  // 0B15 serves the card of every race.
  EXPECT_EQ(latestKind(), "2");
  EXPECT_EQ(filesIn(latestDir).size(), 2 * driver.day().races.size());
}

TEST_F(RaceDayDriverTest, OddsByTheirTimeAndResultsAfterThePost) {
  const DateTime post = RaceDayDriver::postTime(first);
  driver.Serve(post.addSeconds(-31 * 60));
  EXPECT_EQ(filesIn(oddsDir).size(), 1u);  // 60 minutes before
  driver.Serve(post.addSeconds(-180));
  EXPECT_EQ(filesIn(oddsDir).size(), 2u);  // and 30 minutes before
  driver.Serve(post);
  EXPECT_EQ(filesIn(oddsDir).size(), 3u);  // and the final odds
  EXPECT_TRUE(driver.resultsOut().empty());
  EXPECT_EQ(latestKind(), "2");
  driver.Serve(post.addSeconds(10));
  EXPECT_EQ(driver.resultsOut().count(key), 1u);
  // 0B15 now serves the race's results and payouts.
  EXPECT_EQ(latestKind(), first.cancelled ? "9" : "5");
  EXPECT_EQ(test::readFile(latestDir + "/" + key + "-2SE.jvd"), test::readFile(resultsDir + "/" + key + "-2SE.jvd"));
  EXPECT_EQ(fs::exists(latestDir + "/" + key + "-3HR.jvd"), !first.cancelled);
  // The results of the races run by then (the other course may start at the same time), this one among them.
  for (const char* file : {"-1RA.jvd", "-2SE.jvd", "-3HR.jvd"})
    EXPECT_TRUE(fs::exists(resultsDir + "/" + key + file)) << file;
  EXPECT_EQ(filesIn(resultsDir).size(), 3 * driver.resultsOut().size());
  for (const std::string& out : driver.resultsOut())
    EXPECT_LE(RaceDayDriver::postTime(driver.race(out.substr(0, 2), std::stoi(out.substr(2)))), post);
  // The payout record names the winner that the generated order does.
  const auto hr = recordsOf(resultsDir + "/" + key + "-3HR.jvd");
  ASSERT_EQ(hr.size(), 1u);
  EXPECT_EQ(hr[0].substr(0, 3), "HR1");
  // Later serving keeps what was served and adds nothing twice.
  const int served = driver.oddsServed();
  driver.Serve(post.addSeconds(20));
  EXPECT_EQ(driver.oddsServed(), served);
}

TEST_F(RaceDayDriverTest, PayoutOfAVoteLine) {
  const int a = first.order[0], b = first.order[1], c = first.order[2];
  int loser = 1;
  while (loser == a || loser == b || loser == c) ++loser;
  const std::string race = two(day.month) + two(day.day) + first.jo + two(first.raceNo);
  const auto line = [&](Kakeshiki k, std::vector<int> l1, std::vector<int> l2, std::vector<int> l3, int units) {
    return jraVoteLine(race, '0', k, l1, l2, l3, units);
  };
  const jvgen::RaceOdds& o = first.odds;
  EXPECT_EQ(driver.Payout(line(Kakeshiki::Tansho, {a}, {}, {}, 3)), 3 * o.tansho[a] * 10);
  EXPECT_EQ(driver.Payout(line(Kakeshiki::Tansho, {loser}, {}, {}, 3)), 0);
  EXPECT_EQ(driver.Payout(line(Kakeshiki::Fukusho, {c}, {}, {}, 2)), 2 * o.fukushoLo[c] * 10);
  EXPECT_EQ(driver.Payout(line(Kakeshiki::Umatan, {a}, {b}, {}, 1)), o.umatan[o.pair(a, b)] * 10);
  EXPECT_EQ(driver.Payout(line(Kakeshiki::Umatan, {b}, {a}, {}, 1)), 0);
  EXPECT_EQ(driver.Payout(line(Kakeshiki::Sanrentan, {a}, {b}, {c}, 1)), o.sanrentan[o.triple(a, b, c)] * 10);
  EXPECT_THROW(driver.Payout(jraVoteLine(race, '3', Kakeshiki::Umaren, {a}, {}, {b, c}, 1)), std::invalid_argument);
}
