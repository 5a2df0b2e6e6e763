// The generator's varied races, the data kinds of a race week's life and the real-time day.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JVGen.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitJVRecord.h"
#include "platform/Db.h"
#include "support/LinkFolderBuilder.h"
#include "TablesJVFixture.h"

using namespace twrt;
namespace fs = std::filesystem;

namespace {

const Date kFrom{2024, 3, 1};
constexpr uint64_t kSeed = 5;

using test::filesIn;
using test::recordsOf;

std::string raceKey(const std::string& rec) { return rec.substr(11, 10) + rec.substr(25, 2); }

TEST(JVGenVaried, RacesAsVariedAsRealOnes) {
  int cancelled = 0, scratched = 0, excluded = 0, deadHeats = 0, jockeys = 0, delays = 0, courses = 0;
  for (int d = 0; d < 84; ++d) {
    const Date date = kFrom.addDays(d);
    const auto plain = jvgen::generateDay(date, kSeed);
    const auto day = jvgen::generateDay(date, kSeed, true);
    ASSERT_EQ(day.races.size(), plain.races.size());
    for (size_t i = 0; i < day.races.size(); ++i) {
      const jvgen::Race& r = day.races[i];
      EXPECT_EQ(r.n(), plain.races[i].n());
      EXPECT_EQ(r.runners.front().name, plain.races[i].runners.front().name);
      delays += r.postDelay != 0;
      courses += r.cardTrack != 0;
      if (r.cancelled) {
        ++cancelled;
        EXPECT_EQ(jvgen::raRecord(r, '9', r.made).substr(2, 1), "9");
        continue;
      }
      EXPECT_GE(r.shusso(), 8);
      EXPECT_EQ(static_cast<int>(r.order.size()), r.shusso());
      const std::string hr = jvgen::hrRecord(r);
      const auto se = jvgen::seRecords(r);
      for (const jvgen::Runner& h : r.runners) {
        jockeys += h.cardKishu != 0;
        const std::string& rec = se.at(static_cast<size_t>(h.umaban - 1));
        EXPECT_EQ(rec.substr(331, 1), std::to_string(h.ijo));
        // A horse that did not run has no place and is refunded.
        EXPECT_EQ(hr.substr(57 + static_cast<size_t>(h.umaban), 1), h.ijo ? "1" : "0");
        if (h.ijo) {
          EXPECT_EQ(rec.substr(334, 2), "00");
        }
        scratched += h.ijo == 1;
        excluded += h.ijo == 2;
      }
      EXPECT_EQ(hr.substr(49, 1), r.shusso() < r.n() ? "1" : "0");  // 単勝 refunds
      EXPECT_EQ(hr.substr(29, 2), std::to_string(100 + r.shusso()).substr(1));
      // The winner is the horse 単勝 pays.
      EXPECT_EQ(std::stoi(hr.substr(102, 2)), r.order[0]);
      EXPECT_EQ(r.horse(r.order[0]).chakujun, 1);
      // A dead heat for third pays two ３連単 and four 複勝.
      const bool second = hr.substr(603 + 19, 6) != "      ";
      EXPECT_EQ(second, r.deadHeat != 0);
      if (r.deadHeat) {
        ++deadHeats;
        EXPECT_EQ(r.horse(r.deadHeat).chakujun, 3);
        EXPECT_NE(hr.substr(141 + 3 * 13, 2), "  ");
        EXPECT_EQ(std::stoi(hr.substr(603 + 19 + 4, 2)), std::max(r.order[2], r.deadHeat));
      }
      // A scratched horse's odds are not decided.
      const auto odds = jvgen::oddsRecords(r);
      for (const jvgen::Runner& h : r.runners)
        if (h.ijo) {
          EXPECT_EQ(odds[0].substr(43 + static_cast<size_t>(h.umaban - 1) * 8, 6),
                    h.umaban < 10 ? "0" + std::to_string(h.umaban) + "****" : std::to_string(h.umaban) + "****");
        }
    }
  }
  EXPECT_GE(cancelled, 1);
  EXPECT_GE(scratched, 1);
  EXPECT_GE(excluded, 1);
  EXPECT_GE(deadHeats, 1);
  EXPECT_GE(jockeys, 1);
  EXPECT_GE(delays, 1);
  EXPECT_GE(courses, 1);
}

struct JVGenLife : test::TablesJVFixture {};

// Each week is delivered in the data kinds of its life; read in delivery order, the results are
// what the tables keep.
TEST_F(JVGenLife, LaterKindsUpdateEarlierRows) {
  test::TempDir dir;
  jvgen::GenOptions options;
  options.varied = true;
  const auto stats = jvgen::writeLinkFolder(dir.path(), Date{2024, 3, 7}, 4, kSeed, options);
  ASSERT_EQ(stats.raceDays, 2);
  const auto names = filesIn(fs::path(dir.path()) / "stored/RACE");
  // Entries Thursday, the card Friday, the results Monday.
  EXPECT_EQ(names.front(), "20240307190000-RA20240309.jvd");
  EXPECT_EQ(names[4], "20240308110000-RA20240309.jvd");
  TJVBatch batch(tables, 500);
  std::map<std::string, std::set<std::string>> kinds;  // race -> RA data kinds delivered
  for (const auto& name : names) {
    const auto records = recordsOf(dir.path() + "/stored/RACE/" + name);
    ASSERT_FALSE(records.empty()) << name;
    ASSERT_EQ(batch.BeginFile(records[0].substr(0, 2)), 0) << name;
    for (const auto& rec : records) {
      ASSERT_EQ(batch.Reflect(rec), 0) << name;
      if (rec.substr(0, 2) == "RA") kinds[raceKey(rec)].insert(rec.substr(2, 1));
    }
    ASSERT_EQ(batch.EndFile(), 0);
  }
  for (const auto& [race, k] : kinds) {
    EXPECT_TRUE(k.count("1") && k.count("2")) << race;
    EXPECT_TRUE(k.count("7") != k.count("9")) << race;
  }
  db::Connection con("check");
  con.open(data.dbPath() + "/race.db");
  db::Query q(con, "SELECT \"データ区分\", COUNT(*) FROM \"レース詳細\" GROUP BY 1 ORDER BY 1");
  int64_t rows = 0;
  while (q.next()) {
    const std::string kind = db::asText(q.value(0));
    EXPECT_TRUE(kind == "7" || kind == "9") << kind;
    rows += db::asInteger(q.value(1));
  }
  EXPECT_EQ(rows, static_cast<int64_t>(kinds.size()));
}

struct JVGenRealtime : test::TablesJVFixture {
  test::TempDir dir;
  const Date live{2024, 3, 9};
  std::string rt(const std::string& rel) const { return dir.path() + "/realtime/" + rel; }
  JVGenRealtime() {
    jvgen::GenOptions options;
    options.varied = true;
    options.realtimeDay = live;
    jvgen::writeLinkFolder(dir.path(), Date{2024, 3, 1}, 10, kSeed, options);
  }
};

TEST_F(JVGenRealtime, ConsistentWithTheStoredDay) {
  const std::string ymd = "20240309";
  // The stored data of the day holds the entries and the card, no results.
  for (const auto& name : filesIn(fs::path(dir.path()) / "stored/RACE"))
    if (name.substr(17, 8) == ymd) {
      EXPECT_TRUE(name.substr(15, 2) == "RA" || name.substr(15, 2) == "SE") << name;
    }
  const auto day = jvgen::generateDay(live, kSeed, true);
  // 0B15 serves each race's latest records: at the end of the day the results and payouts of 0B12,
  // made on the day.
  for (const std::string kind : {"RA", "SE", "HR"}) {
    const std::string name = "/" + ymd + "/" + kind + ymd + ".jvd";
    EXPECT_FALSE(recordsOf(rt("0B15" + name)).empty()) << kind;
    EXPECT_EQ(test::readFile(rt("0B15" + name)), test::readFile(rt("0B12" + name))) << kind;
  }
  std::set<std::string> card;
  std::map<std::string, std::string> latest;  // race -> its RA record
  for (const auto& rec : recordsOf(rt("0B15/" + ymd + "/RA" + ymd + ".jvd"))) {
    EXPECT_TRUE(rec.substr(2, 1) == "5" || rec.substr(2, 1) == "9") << rec.substr(2, 1);
    EXPECT_EQ(rec.substr(3, 8), ymd);
    EXPECT_EQ(rec.size(), jv::kLengthRA);
    card.insert(raceKey(rec));
    latest[raceKey(rec)] = rec;
  }
  EXPECT_EQ(card.size(), day.races.size());
  // The post times and tracks that the day's changes (0B14) announced.
  for (const auto& rec : recordsOf(rt("0B14/" + ymd + "/TC.jvd")))
    EXPECT_EQ(latest.at(raceKey(rec)).substr(873, 4), rec.substr(35, 4));
  for (const auto& rec : recordsOf(rt("0B14/" + ymd + "/CC.jvd")))
    EXPECT_EQ(latest.at(raceKey(rec)).substr(705, 2), rec.substr(39, 2));
  // Results and payouts agree, and every race of them is in the card.
  std::map<std::string, std::string> winners;
  for (const auto& rec : recordsOf(rt("0B12/" + ymd + "/SE" + ymd + ".jvd"))) {
    EXPECT_TRUE(card.count(raceKey(rec)));
    if (rec.substr(334, 2) == "01") winners[raceKey(rec)] = rec.substr(28, 2);
  }
  const auto payouts = recordsOf(rt("0B12/" + ymd + "/HR" + ymd + ".jvd"));
  ASSERT_FALSE(payouts.empty());
  for (const auto& rec : payouts) {
    EXPECT_EQ(rec.substr(2, 1), "1");
    EXPECT_EQ(winners.at(raceKey(rec)), rec.substr(102, 2));
  }
  // Odds of each race with rising announcement times, the last the final ones.
  const auto keys = filesIn(rt("0B30"));
  EXPECT_EQ(keys.size(), payouts.size());
  for (const auto& key : keys) {
    EXPECT_TRUE(card.count(key.substr(0, 10) + key.substr(10, 2))) << key;
    std::string last;
    const auto files = filesIn(rt("0B30/" + key));
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
      const auto odds = recordsOf(rt("0B30/" + key + "/" + f));
      ASSERT_EQ(odds.size(), 6u);
      EXPECT_GT(odds[0].substr(27, 8), last);
      last = odds[0].substr(27, 8);
      EXPECT_EQ(odds[0].substr(2, 1), f == files.back() ? "3" : "1");
    }
  }
  // Weather and going of every racecourse of the day.
  std::set<std::string> courses, announced;
  for (const auto& r : day.races) courses.insert(r.jo);
  for (const auto& rec : recordsOf(rt("0B14/" + ymd + "/WE.jvd"))) announced.insert(rec.substr(19, 2));
  EXPECT_EQ(announced, courses);
}

TEST_F(JVGenRealtime, TheWritersTakeTheDay) {
  const std::string ymd = "20240309";
  ASSERT_EQ(tables.BeginSokuhoDay(live), 0);
  tables.SokuhoDay().Pause = [](int) {};
  ASSERT_EQ(tables.OpenSokuhoTables(), 0);
  for (const char* spec : {"0B15", "0B14", "0B12"})
    for (const auto& f : filesIn(rt(std::string(spec) + "/" + ymd)))
      for (const auto& rec : recordsOf(rt(std::string(spec) + "/" + ymd + "/" + f)))
        ASSERT_EQ(tables.ReflectSokuhoRecord(rec), 0) << spec << " " << f;
  ASSERT_EQ(tables.CloseSokuhoTables(1), 0);
  EXPECT_EQ(tables.FlushSokuhoDay(live), 0);
  const auto files = filesIn(home.appFile("Sokuho/" + ymd));
  const auto day = jvgen::generateDay(live, kSeed, true);
  for (const auto& r : day.races) EXPECT_TRUE(std::count(files.begin(), files.end(), "WE" + r.jo + ".dat")) << r.jo;
  EXPECT_TRUE(processes().empty());
}

}  // namespace
