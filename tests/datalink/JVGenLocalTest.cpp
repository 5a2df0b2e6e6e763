// The generator's local-racing folders: the local calendar and racecourses, the 枠単 pool, and a
// folder as consistent as the JRA one, taken by the local writer end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JVGen.h"
#include "TablesJVFixture.h"
#include "datalink/ClassTablesNV.h"
#include "datalink/UnitDataPath.h"
#include "datalink/UnitJVRecord.h"
#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/LinkFolderBuilder.h"

using namespace twrt;
namespace fs = std::filesystem;

namespace {

// A Monday, so day offsets from here line up with weekdays: offsets 0 to 4 are Monday to Friday,
// and d / 7 counts whole weeks.
const Date kMonday{2024, 3, 4};
constexpr uint64_t kSeed = 11;

using test::filesIn;
using test::recordsOf;

// Positions count from 1, unlike substr: number(hr, 103, 2) reads the bytes at offsets 102 and
// 103. std::stoi throws on a field of blanks, so ask only for fields the record fills.
int number(const std::string& rec, size_t pos, size_t len) { return std::stoi(rec.substr(pos - 1, len)); }

TEST(JVGenLocal, CalendarAndRacecourses) {
  const auto days = jvgen::generateLocalDays(kMonday, 14, kSeed);
  ASSERT_EQ(days.size(), 14u);  // racing every day of the week
  std::set<std::string> nankanByWeek[2];
  bool banei = false;
  std::set<size_t> courseCounts;
  for (size_t d = 0; d < days.size(); ++d) {
    const auto& day = days[d];
    std::vector<std::string> courses;
    for (const auto& r : day.races) {
      EXPECT_TRUE(r.local()) << r.jo;
      EXPECT_GE(r.jo, "30");
      EXPECT_EQ(GetJomei(r.jo).empty(), false) << r.jo;
      // Looks only at the last entry, so a racecourse whose races were split by another's would be
      // entered twice. The comparison with the distinct set below catches that.
      if (courses.empty() || courses.back() != r.jo) courses.push_back(r.jo);
      EXPECT_EQ(r.made, day.date.addDays(1));
      // Of all local courses only 83 carries a moisture. It is 0 everywhere else, so later tests
      // use a nonzero moisture to recognise these races.
      if (r.jo == "83") {
        banei = true;
        EXPECT_EQ(r.kyori, 200);
        EXPECT_GE(r.moisture, 5);
        EXPECT_LE(r.moisture, 99);
        EXPECT_LE(r.n(), 10);
      } else {
        EXPECT_EQ(r.moisture, 0);
        EXPECT_GE(r.n(), 6);
        EXPECT_LE(r.n(), 14);
      }
    }
    const std::set<std::string> distinct(courses.begin(), courses.end());
    EXPECT_EQ(distinct.size(), courses.size()) << "a racecourse twice on " << fmt::ymd(day.date);
    EXPECT_GE(courses.size(), 1u);
    EXPECT_LE(courses.size(), 3u);
    courseCounts.insert(courses.size());
    for (const auto& jo : courses) {
      int races = 0;
      for (const auto& r : day.races) races += r.jo == jo;
      EXPECT_GE(races, 10);
      EXPECT_LE(races, 12);
    }
    // Monday to Friday one course of the 南関東 group, the same all week.
    const int dow = day.date.dayOfWeek();
    if (dow >= 1 && dow <= 5) {
      const auto n =
          std::count_if(courses.begin(), courses.end(), [](const std::string& jo) { return jo >= "42" && jo <= "45"; });
      EXPECT_EQ(n, 1) << fmt::ymd(day.date);
      // The set folds repeats, so a size of 1 after the loop means the course held from Monday to
      // Friday. Offsets 0 to 6 fall in week 0 and 7 to 13 in week 1.
      for (const auto& jo : courses)
        if (jo >= "42" && jo <= "45") nankanByWeek[d / 7].insert(jo);
    }
  }
  EXPECT_TRUE(banei);
  EXPECT_EQ(nankanByWeek[0].size(), 1u);
  EXPECT_EQ(nankanByWeek[1].size(), 1u);
  EXPECT_NE(nankanByWeek[0], nankanByWeek[1]);
  EXPECT_GT(courseCounts.size(), 1u);  // one to three, not always the same
}

TEST(JVGenLocal, ResultsPayoutsAndOddsAgreeWakutanIncluded) {
  const auto days = jvgen::generateLocalDays(kMonday, 7, kSeed);
  int sold = 0;
  for (const auto& day : days) {
    const std::string wf = jvgen::wfRecord(day, '2', day.date.addDays(1));
    EXPECT_EQ(wf.size(), jv::kLengthWF);
    EXPECT_EQ(wf.substr(0, 3), "WF2");
    EXPECT_EQ(wf.substr(11, 8), fmt::ymd(day.date));
    for (const auto& r : day.races) {
      const auto& o = r.odds;
      const int a = r.order[0], b = r.order[1];
      const std::string hr = jvgen::hrRecord(r);
      EXPECT_EQ(number(hr, 103, 2), a);
      // Odds are held in tenths and payouts are for a 100 yen stake, hence the factor 10: odds of
      // 3.5 are stored as 35 and pay 350 yen.
      EXPECT_EQ(std::stoll(hr.substr(104, 9)), int64_t{o.tansho[a]} * 10);
      const auto odds = jvgen::oddsRecords(r);
      // The six kinds O1 to O6 that a JRA race has too, then OA as the last, which is why back()
      // finds it.
      ASSERT_EQ(odds.size(), 7u);
      const std::string& oa = odds.back();
      EXPECT_EQ(oa.substr(0, 3), "OA5");
      EXPECT_EQ(oa.size(), jv::kLengthOA);
      // These 16 bytes identify the race: the date comes first, the racecourse stands at offset 19
      // and the race number at offset 25.
      EXPECT_EQ(oa.substr(11, 16), odds[0].substr(11, 16));
      // With eight runners or fewer no frame holds two horses, so a bet on frames would be the
      // same as one on horses.
      EXPECT_EQ(o.wakutanSold, r.n() >= 9);
      EXPECT_EQ(oa[39], o.wakutanSold ? '7' : '0');
      const std::string ra = jvgen::raRecord(r);
      // The value is written in base 16, so a moisture of 21 stands in the record as 15.
      if (r.moisture) {
        // The moisture's tenths in hexadecimal as the two going codes.
        EXPECT_EQ(std::stoi(ra.substr(888, 2), nullptr, 16), r.moisture);
      }
      if (!o.wakutanSold) {
        // An unsold pool leaves its whole payout entry blank. The race must be left here, as
        // reading numbers from those blanks would throw.
        EXPECT_EQ(hr.substr(405, 16), std::string(16, ' '));
        continue;
      }
      ++sold;
      // 枠単 pays the frames of the first two at the final odds × 10, and OA holds those odds.
      const int fa = r.horse(a).waku, fb = r.horse(b).waku;
      EXPECT_EQ(number(hr, 406, 2), fa);
      EXPECT_EQ(number(hr, 408, 2), fb);
      const int64_t yen = std::stoll(hr.substr(409, 9));
      // The odds table is 9 by 9 with row and column 0 unused, and order matters: frame 3 before 5
      // is index 32, frame 5 before 3 is index 48.
      EXPECT_EQ(yen, int64_t{o.wakutan[fa * 9 + fb]} * 10);
      // OA has a fixed place of 10 bytes for each of the 64 ordered frame pairs, starting at
      // position 41. Frames 3 and 5 give 41 + (2 * 8 + 4) * 10 = 241. The last entry ends at
      // position 680, so the pool's vote total follows at offset 680.
      const size_t entry = 41 + size_t((fa - 1) * 8 + fb - 1) * 10;
      EXPECT_EQ(number(oa, entry, 1), fa);
      EXPECT_EQ(number(oa, entry + 1, 1), fb);
      EXPECT_EQ(int64_t{number(oa, entry + 2, 5)} * 10, yen);
      EXPECT_EQ(std::stoll(oa.substr(680, 11)), o.hyosuWakutan);
      // The pool's takeout.
      double inverse = 0;
      // The inverse odds of all pairs add up to 1 / (1 - takeout): a takeout of 0.25 gives about
      // 1.333, and 1 - 1 / 1.333 is 0.25 again. Pairs with odds of 0 are left out, which also
      // avoids dividing by zero. Odds in whole tenths cannot meet the rate exactly, hence the
      // tolerance.
      for (int x = 1; x <= 8; ++x)
        for (int y = 1; y <= 8; ++y)
          if (o.wakutan[x * 9 + y] > 0) inverse += 10.0 / o.wakutan[x * 9 + y];
      EXPECT_NEAR(1.0 - 1.0 / inverse, jvgen::kTakeoutWakutan, 0.04);
    }
  }
  // Keeps the 枠単 checks from passing merely because hardly any race sold the pool.
  EXPECT_GT(sold, 10);
}

TEST(JVGenLocal, SameSeedSameBytesAndItsVersion) {
  test::TempDir a, b;
  jvgen::GenOptions options;
  options.local = true;
  const auto sa = jvgen::writeLinkFolder(a.path(), kMonday, 2, kSeed, options);
  jvgen::writeLinkFolder(b.path(), kMonday, 2, kSeed, options);
  EXPECT_EQ(sa.raceDays, 2);
  // Eleven files a day: the nine kinds of a JRA day plus OA and WF.
  EXPECT_EQ(sa.files, 2 * 11);
  EXPECT_EQ(test::readFile(a.file("version")), "0203\r\n");
  for (const auto& name : filesIn(a.file("stored/RACE")))
    EXPECT_EQ(test::readFile(a.file("stored/RACE/" + name)), test::readFile(b.file("stored/RACE/" + name))) << name;
  // The results of Monday the morning after, OA and WF after the JRA kinds.
  const auto names = filesIn(a.file("stored/RACE"));
  // Each kind of a day is stamped one minute after the one before: RA at 09:00, the other eight
  // JRA kinds up to 09:08, then OA at 09:09 and WF at 09:10.
  EXPECT_EQ(names.front(), "20240305090000-RA20240304.jvd");
  EXPECT_TRUE(std::count(names.begin(), names.end(), "20240305090900-OA20240304.jvd"));
  EXPECT_TRUE(std::count(names.begin(), names.end(), "20240305091000-WF20240304.jvd"));
}

// ---------------------------------------------------------------------------------------------
// End to end through the local writer.

struct JVGenLocalImport : test::TablesNVFixture {
  test::TempDir linkDir;
  std::string db() const { return data.dbPath() + "/"; }
  int64_t rows(db::Connection& con, const char* table) {
    // A table name cannot be bound as a parameter, so it is put into the text in quotes. count(*)
    // gives a row even for an empty table, so next() needs no check.
    db::Query q(con, std::string("SELECT count(*) FROM \"") + table + "\"");
    q.next();
    return db::asInteger(q.value(0));
  }
};

TEST_F(JVGenLocalImport, StoredFolderImportedEndToEnd) {
  jvgen::GenOptions options;
  options.local = true;
  options.varied = true;
  const auto stats = jvgen::writeLinkFolder(linkDir.path(), kMonday, 4, kSeed, options);
  ASSERT_EQ(stats.raceDays, 4);

  FileDataLink link{LinkKind::NVLink, linkDir.path()};
  ASSERT_EQ(link.init("UNKNOWN"), 0);
  // The start time lies before every generated file, so the link delivers the whole folder.
  ASSERT_EQ(test::openLink(link, "RACE", "20000101000000", 3).rc, 0);
  TJVBatch batch(tables, 500);
  int64_t records = 0;
  for (;;) {
    // A positive code is a record, -1 the end of one file and 0 the end of all files. The writer's
    // file is closed on -1 and opened again only at the next record, because the kind it needs is
    // that record's first two bytes.
    const test::LinkRead r = test::readLink(link);
    if (r.rc == 0) break;
    if (r.rc == -1) {
      ASSERT_EQ(batch.EndFile(), 0);
      continue;
    }
    ASSERT_GT(r.rc, 0);
    if (!batch.FileOpen()) {
      ASSERT_EQ(batch.BeginFile(r.record.substr(0, 2)), 0) << r.fileName;
    }
    ASSERT_EQ(batch.Reflect(r.record), 0) << r.fileName;
    ++records;
  }
  link.close();
  EXPECT_EQ(records, stats.records);
  EXPECT_TRUE(processes().empty());

  // Every race in the tables with its results; every payout; the odds under NAR; one TU.DAT line a day.
  const auto days = [&] {
    std::vector<jvgen::RaceDay> out;
    // The expected days are generated afresh rather than read back. Seed and variation must equal
    // those given to writeLinkFolder, or the races compared would differ.
    for (int d = 0; d < 4; ++d) out.push_back(jvgen::generateLocalDay(kMonday.addDays(d), kSeed, true));
    return out;
  }();
  int64_t races = 0, run = 0, runners = 0;
  db::Query hr(
      data.dm().conRace,
      "SELECT \"単勝払戻馬番1\", \"単勝払戻払戻金1\", \"データ区分\" FROM \"払戻\" WHERE \"開催年月日\" = ? AND "
      "\"競馬場コード\" = ? AND \"レース番号\" = ?");
  db::Query ra(data.dm().conRace,
               "SELECT \"データ区分\", \"ダート馬場状態コード\" FROM \"レース詳細\" WHERE \"開催年月日\" = ? AND "
               "\"競馬場コード\" = ? AND \"レース番号\" = ?");
  for (const auto& day : days) {
    std::vector<std::string> arrival;
    for (const auto& r : day.races) {
      ++races;
      runners += r.n();
      const db::Value d = db::dateValue(r.date), jo = r.jo, no = int64_t{r.raceNo};
      ra.bind(1, d).bind(2, jo).bind(3, no);
      ASSERT_TRUE(ra.next());
      EXPECT_EQ(db::asText(ra.value(0)), r.cancelled ? "9" : "7");
      // Where there is a moisture, the going code columns hold its digits instead of a going, so
      // those races are not compared.
      if (!r.moisture) {
        EXPECT_EQ(db::asText(ra.value(1)), std::to_string(r.dirtBaba));
      }
      // Reset before the cancelled races are left, so that the query can be bound again for the
      // next race.
      ra.reset();
      if (r.cancelled) continue;
      ++run;
      // The race number is padded to two digits to match the record bytes: race 3 at course 42
      // becomes 4203.
      arrival.push_back(r.jo + (r.raceNo < 10 ? "0" : "") + std::to_string(r.raceNo));
      hr.bind(1, d).bind(2, jo).bind(3, no);
      ASSERT_TRUE(hr.next());
      EXPECT_EQ(std::stoi(db::asText(hr.value(0))), r.order[0]);
      EXPECT_EQ(db::asInteger(hr.value(1)), int64_t{r.odds.tansho[r.order[0]]} * 10);
      hr.reset();
    }
    // The 枠単 and ３連単 day files keep the races in the order they came.
    for (const char* kind : {"OA", "O6"}) {
      std::vector<std::string> got;
      for (const auto& rec : recordsOf(datapath::oddsFile(db(), datapath::Org::NAR, kind, day.date)))
        got.push_back(rec.substr(19, 2) + rec.substr(25, 2));
      // Every race that was run is expected in both files, so a race without a 枠単 sale still
      // leaves its OA record.
      EXPECT_EQ(got, arrival) << kind << " " << fmt::ymd(day.date);
    }
  }
  EXPECT_EQ(rows(data.dm().conRace, tables::RaceShosai), races);
  // A cancelled race keeps its race row and its runners but has no payout row, so this count is of
  // the races run.
  EXPECT_EQ(rows(data.dm().conRace, tables::Haraimodoshi), run);
  EXPECT_EQ(rows(data.dm().conRacese, tables::UmagotoRace), runners);
  const auto tu = recordsOf(tables.TUFile());
  ASSERT_EQ(tu.size(), 4u);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(tu[size_t(d)].substr(11, 8), fmt::ymd(kMonday.addDays(d)));
  EXPECT_FALSE(fs::exists(db() + "JRA"));
}

TEST_F(JVGenLocalImport, RealtimeDayTakenByTheLocalWriter) {
  const Date live{2024, 3, 6};
  const std::string ymd = fmt::ymd(live);
  jvgen::GenOptions options;
  options.local = true;
  options.varied = true;
  options.realtimeDay = live;
  jvgen::writeLinkFolder(linkDir.path(), kMonday, 3, kSeed, options);
  const auto rt = [&](const std::string& rel) { return linkDir.path() + "/realtime/" + rel; };

  // The day is begun before its tables are opened, and the tables are closed before the day is
  // flushed. The records must be reflected in between.
  ASSERT_EQ(tables.BeginSokuhoDay(live), 0);
  // An empty Pause keeps the test from waiting.
  tables.SokuhoDay().Pause = [](int) {};
  ASSERT_EQ(tables.OpenSokuhoTables(), 0);
  for (const char* spec : {"0B15", "0B14", "0B12"})
    for (const auto& f : filesIn(rt(std::string(spec) + "/" + ymd)))
      for (const auto& rec : recordsOf(rt(std::string(spec) + "/" + ymd + "/" + f)))
        ASSERT_EQ(tables.ReflectSokuhoRecord(rec), 0) << spec << " " << f;
  ASSERT_EQ(tables.CloseSokuhoTables(1), 0);
  EXPECT_EQ(tables.FlushSokuhoDay(live), 0);
  // The day's WF came with the results.
  const auto tu = recordsOf(tables.TUFile());
  // Three days were generated, but only the live day's real-time files are read, so there is one
  // line.
  ASSERT_EQ(tu.size(), 1u);
  EXPECT_EQ(tu[0].substr(0, 3), "WF1");
  EXPECT_EQ(tu[0].substr(11, 8), ymd);

  // Odds: each time of a race has its OA record alone in its file, which the real-time read skips.
  const auto keys = filesIn(rt("0B30"));
  ASSERT_FALSE(keys.empty());
  const std::string key = keys.front();
  // Clears what was collected before the files of one race are read; SaveOddsFile below writes the
  // result.
  tables.ResetOddsFile();
  for (const auto& f : filesIn(rt("0B30/" + key))) {
    const auto recs = recordsOf(rt("0B30/" + key + "/" + f));
    if (f.find("OA") != std::string::npos) {
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].substr(0, 2), "OA");
      // Skip is an answer of its own and not a failure: the reader goes on with the next file.
      EXPECT_EQ(tables.ReflectSokuhoRecord(recs[0]), rc::Skip);
    } else {
      ASSERT_EQ(recs.size(), 6u);
      for (const auto& rec : recs) EXPECT_EQ(tables.ReflectSokuhoRecord(rec), 0) << f;
    }
  }
  EXPECT_EQ(tables.SaveOddsFile(), 0);
  EXPECT_EQ(filesIn(rt("0B30/" + key)).size(), 6u);
  // The race's odds were delivered for several times, yet the day file holds a single O1 record
  // for it.
  EXPECT_EQ(recordsOf(datapath::oddsFile(db(), datapath::Org::NAR, "O1", live)).size(), 1u);
  EXPECT_TRUE(processes().empty());
}

}  // namespace
