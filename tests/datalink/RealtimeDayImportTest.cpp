// A generated real-time day taken in through the imports and fetches of the JRA and the local link, in
// many orders: once the results were fetched, every race of the day keeps the generator's finishing
// order, scratches and payouts, whatever comes after.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JVGen.h"
#include "datalink/ClassJVImport.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/ClassTablesNV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;

namespace {

constexpr uint64_t kSeed = 11;

enum class Step { Setup, Normal, Chain, ChainSecondFails };

const char* stepName(Step s) {
  switch (s) {
    case Step::Setup: return "Setup";
    case Step::Normal: return "Normal";
    case Step::Chain: return "Chain";
    case Step::ChainSecondFails: return "ChainSecondFails";
  }
  return "";
}

struct Order {
  bool local;
  std::vector<Step> steps;
};

std::string orderName(const Order& o) {
  std::string name = o.local ? "Local" : "JRA";
  for (Step s : o.steps) name += std::string("_") + stepName(s);
  return name;
}

void PrintTo(const Order& o, std::ostream* os) { *os << orderName(o); }

bool hasScratch(const jvgen::RaceDay& day) {
  for (const jvgen::Race& r : day.races)
    for (const jvgen::Runner& h : r.runners)
      if (h.ijo && !r.cancelled) return true;
  return false;
}

// The first day from `from` whose varied races include a scratched horse, so that the day tests them
// (a JRA day of two racecourses, to keep the test short).
jvgen::RaceDay dayWithScratches(bool local, Date from) {
  for (int i = 0; i < 400; ++i, from = from.addDays(1)) {
    if (!local) from = jvgen::nextRaceDay(from);
    jvgen::RaceDay day = local ? jvgen::generateLocalDay(from, kSeed, true) : jvgen::generateDay(from, kSeed, true);
    if (!day.races.empty() && (local || day.races.size() == 24) && hasScratch(day)) return day;
  }
  throw std::runtime_error("no day with scratches");
}

struct RealtimeDayImport : ::testing::TestWithParam<Order> {
  test::TempHome home;
  test::FakeClock clock{test::at(2024, 1, 8, 12, 0, 0)};
  test::ScriptedDialogs dialogs;
  TErrorLog log{false};
  test::TempDataModule data{home.app()};
  const bool local = GetParam().local;
  const jvgen::RaceDay day = dayWithScratches(local, Date{2024, 3, 4});
  std::unique_ptr<TJVTables> tables = local ? std::make_unique<TNVTables>(data.dm(), data.dbPath() + "/")
                                            : std::make_unique<TJVTables>(data.dm(), data.dbPath() + "/");
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  TConfig config;
  FileDataLink link{local ? LinkKind::NVLink : LinkKind::JVLink, linkDir.path()};
  TJVImportView view;
  test::FakeWaiter waiter{&clock};
  TJVImport import{&link, *tables, data.dm(), config, view, local ? kNVImportPolicy : kJVImportPolicy};

  RealtimeDayImport() {
    ErrorLog = &log;
    config.LoadFromFile();
    tables->SokuhoDay().Pause = [](int) {};
    // The real-time day and, for the local link, the day before it with its results (and its WF).
    jvgen::GenOptions options;
    options.varied = true;
    options.local = local;
    options.realtimeDay = day.date;
    jvgen::writeLinkFolder(linkDir.path(), day.date.addDays(local ? -1 : 0), local ? 2 : 1, kSeed, options);
    // The evening of the day: its races are over.
    clock.set(DateTime{day.date, 20, 0, 0, 0});
  }
  ~RealtimeDayImport() override { ErrorLog = nullptr; }

  int rtOpens() const {
    int n = 0;
    for (const auto& c : folder.journalCalls()) n += c.rfind("rtopen(", 0) == 0;
    return n;
  }

  void run(Step step) {
    switch (step) {
      case Step::Setup: {
        TJVImportInput in;
        in.Mode = 2;
        in.SetupYear = std::to_string(day.date.year);
        in.SetupMonth = std::to_string(day.date.addDays(-7).month);
        ASSERT_EQ(import.SetParam(in).Result, rc::Ok);
        ASSERT_EQ(import.Run(2), rc::Ok);
        break;
      }
      case Step::Normal:
        ASSERT_EQ(import.SetSabunParam().Result, rc::Ok);
        ASSERT_EQ(import.Run(0), rc::Ok);
        break;
      case Step::Chain:
        ASSERT_EQ(import.RequestSokuhoInfo(day.date), rc::Ok);
        break;
      case Step::ChainSecondFails: {
        const int before = rtOpens();
        folder.script("rtopen", "After", std::to_string(before + 1)).script("rtopen", "Times", "1");
        folder.script("rtopen", "Result", "-401");
        EXPECT_EQ(import.RequestSokuhoInfo(day.date), rc::Invalid);
        folder.clearScript();
        ASSERT_EQ(rtOpens(), before + 2);  // the first fetch, then the failed one
        break;
      }
    }
  }

  // Every race of the day as the generator ran it: the race row's data kind, each horse's place and
  // scratch, the 単勝, 複勝 and 馬単 payouts and the 単勝 refund flag.
  void expectResults() {
    db::Query ra(data.dm().conRace,
                 "SELECT \"データ区分\" FROM \"レース詳細\" WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND "
                 "\"レース番号\" = ?");
    db::Query se(data.dm().conRacese,
                 "SELECT \"異常区分コード\", \"確定着順\" FROM \"馬毎レース情報\" WHERE \"開催年月日\" = ? AND "
                 "\"競馬場コード\" = ? AND \"レース番号\" = ? ORDER BY \"馬番\"");
    std::string hrColumns = "count(*) OVER () AS n, \"返還フラグ　単勝\" AS henkan, CAST(\"単勝払戻馬番1\" AS INTEGER) AS "
                            "tan, \"単勝払戻払戻金1\" AS tanYen, CAST(\"馬単払戻組番1\" AS INTEGER) AS umatan, "
                            "\"馬単払戻払戻金1\" AS umatanYen";
    for (int k = 1; k <= 4; ++k) {
      const std::string n = std::to_string(k);
      hrColumns += ", CAST(\"複勝払戻馬番" + n + "\" AS INTEGER) AS fuku" + n + ", \"複勝払戻払戻金" + n +
                   "\" AS fukuYen" + n;
    }
    db::Query hr(data.dm().conRace, "SELECT " + hrColumns +
                                        " FROM \"払戻\" WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND "
                                        "\"レース番号\" = ?");
    for (const jvgen::Race& r : day.races) {
      const std::string race = r.jo + "R" + std::to_string(r.raceNo);
      for (db::Query* q : {&ra, &se, &hr}) {
        q->reset();
        q->bind(1, db::dateValue(r.date)).bind(2, r.jo).bind(3, int64_t{r.raceNo});
      }
      ASSERT_TRUE(ra.next()) << race;
      EXPECT_EQ(ra.text("データ区分"), r.cancelled ? "9" : "5") << race;

      std::vector<std::pair<int64_t, int64_t>> horses, expected;
      while (se.next()) horses.push_back({se.integer("異常区分コード"), se.integer("確定着順")});
      for (const jvgen::Runner& h : r.runners)
        expected.push_back(r.cancelled ? std::pair<int64_t, int64_t>{0, 0} : std::pair<int64_t, int64_t>{h.ijo, h.chakujun});
      EXPECT_EQ(horses, expected) << race;

      if (r.cancelled) {
        EXPECT_FALSE(hr.next()) << race;
        continue;
      }
      ASSERT_TRUE(hr.next()) << race;
      EXPECT_EQ(hr.integer("n"), 1) << race;
      const jvgen::RaceOdds& o = r.odds;
      const int a = r.order[0], b = r.order[1];
      EXPECT_EQ(hr.integer("henkan"), r.shusso() < r.n() ? 1 : 0) << race;
      EXPECT_EQ(hr.integer("tan"), a) << race;
      EXPECT_EQ(hr.integer("tanYen"), o.tansho[a] * 10) << race;
      EXPECT_EQ(hr.integer("umatan"), a * 100 + b) << race;
      EXPECT_EQ(hr.integer("umatanYen"), int64_t{o.umatan[o.pair(a, b)]} * 10) << race;
      std::vector<int> placed{a, b, r.order[2]};
      if (r.deadHeat) placed.push_back(r.deadHeat);
      for (size_t k = 0; k < placed.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        EXPECT_EQ(hr.integer("fuku" + n), placed[k]) << race << " 複勝 " << n;
        EXPECT_EQ(hr.integer("fukuYen" + n), o.fukushoLo[placed[k]] * 10) << race << " 複勝 " << n;
      }
    }
  }

  // True when TU.DAT holds the WF line of the day.
  bool tuHoldsTheDay() const {
    const std::string tu = datapath::narTUFile(data.dbPath() + "/");
    if (!std::filesystem::exists(tu)) return false;
    for (const auto& rec : test::recordsOf(tu))
      if (rec.substr(11, 8) == fmt::ymd(day.date)) return true;
    return false;
  }
};

TEST_P(RealtimeDayImport, ResultsStayOnceFetched) {
  bool fetched = false, wf = false;
  for (Step step : GetParam().steps) {
    SCOPED_TRACE(stepName(step));
    ASSERT_NO_FATAL_FAILURE(run(step));
    // Setup brings only the card; each fetch brings the results, the first fetch of a failed chain included.
    fetched |= step != Step::Setup;
    // The WF record comes with the results of 0B12: the local chain's second fetch.
    wf |= step == Step::Chain;
    if (fetched) {
      ASSERT_NO_FATAL_FAILURE(expectResults());
    }
    if (local) {
      EXPECT_EQ(tuHoldsTheDay(), wf);
    }
  }
  EXPECT_TRUE(test::errorProcesses(log).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RealtimeDayImport,
    ::testing::ValuesIn([] {
      using S = Step;
      const std::vector<std::vector<Step>> orders{
          {S::Setup, S::Normal, S::Chain, S::Normal},
          {S::Setup, S::Chain, S::Normal, S::ChainSecondFails, S::Normal},
          {S::Setup, S::ChainSecondFails, S::Normal, S::Chain},
          {S::ChainSecondFails, S::Setup, S::Chain, S::Normal, S::Setup},
      };
      std::vector<Order> out;
      for (bool local : {false, true})
        for (const auto& steps : orders) out.push_back({local, steps});
      return out;
    }()),
    [](const auto& info) { return orderName(info.param); });

}  // namespace
