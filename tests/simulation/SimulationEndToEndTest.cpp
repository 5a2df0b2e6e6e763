// End to end: a generated link folder imported as the user would, then simulated; the totals must be what the
// folder's own records give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JVGen.h"
#include "SimulationRunFixture.h"
#include "datalink/ClassJVImport.h"
#include "platform/FileDataLink.h"
#include "support/FakeWaiter.h"

using namespace twrt;

namespace {

struct SimulationEndToEnd : test::SimulationRunFixture {
  test::TempDir linkDir;
  FileDataLink link{LinkKind::JVLink, linkDir.path()};
  TJVImportView view;
  test::FakeWaiter waiter{&clock};
  TJVImport import{&link, tables, data.dm(), config, view};

  SimulationEndToEnd() { config.LoadFromFile(); }
};

}  // namespace

TEST_F(SimulationEndToEnd, TanshoOfEveryRunnerPaysWhatTheFolderPaid) {
  const Date from{2024, 1, 1};
  const auto stats = jvgen::writeLinkFolder(linkDir.path(), from, 14, 3);
  ASSERT_GE(stats.raceDays, 2);
  TJVImportInput in;
  in.Mode = 2;
  in.SetupYear = "2023";
  in.SetupMonth = "12";
  ASSERT_EQ(import.SetParam(in).Result, 0);
  ASSERT_EQ(import.Run(2), 0);

  // What the records say: 100 yen on every runner, the winner's 単勝 payout per 100 yen.
  TSimulationCounts want;
  for (const auto& day : jvgen::generateDays(from, 14, 3))
    for (const auto& r : day.races) {
      want.Races += 1;
      want.Tickets += r.n();
      want.Purchase += kYen100 * r.n();
      want.Hits += 1;
      want.RaceHits += 1;
      want.Payout += Yen(int64_t{r.odds.tansho.at(static_cast<std::size_t>(r.order.at(0)))} * 10);
    }
  ASSERT_GT(want.Races, 0);

  TSimulationRunJoken j = joken();
  j.ShukeiTanni = TShukeiTanni::Month;
  const TSimulationResult& r = simulate(j);
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(r.SimulatedRaces, want.Races);
  const TSimulationCounts& got = r.Totals.Counts;
  EXPECT_EQ(got.Races, want.Races);
  EXPECT_EQ(got.Tickets, want.Tickets);
  EXPECT_EQ(got.Purchase, want.Purchase);
  EXPECT_EQ(got.Hits, want.Hits);
  EXPECT_EQ(got.RaceHits, want.RaceHits);
  EXPECT_EQ(got.Payout, want.Payout);
  EXPECT_EQ(r.Totals.TotalKonyuKingaku, fmt::thousands(want.Purchase.value));
  EXPECT_EQ(r.Totals.TotalHaraimodoshiKingaku, fmt::thousands(want.Payout.value));
  EXPECT_EQ(r.Totals.TotalShushi, fmt::thousands((want.Payout - want.Purchase).value));
  EXPECT_EQ(r.Totals.RaceCount, std::to_string(want.Races));
  EXPECT_EQ(r.Totals.TotalKaishuRitsu,
            FormatFloatTrunc(1, static_cast<double>(want.Payout.value) / static_cast<double>(want.Purchase.value) * 100) + "%");
  // January 2024 only: one month row holding everything.
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Cells[0], "2024/01");
  EXPECT_EQ(r.Rows[0].Purchase, want.Purchase);
  EXPECT_EQ(r.Rows[0].Payout, want.Payout);
  EXPECT_TRUE(dialogs.texts().empty());
}
