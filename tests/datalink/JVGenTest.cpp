// The generator of link folders: the same seed gives the same bytes, and the data is consistent
// the way real data is.
#include "JVGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "datalink/UnitJVRecord.h"
#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"
#include "support/TempHome.h"

using namespace twrt;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> folderFiles(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test::readFile(e.path().string());
  return out;
}

TEST(JVGen, SameSeedSameBytes) {
  test::TempDir a, b, c;
  const auto sa = jvgen::writeLinkFolder(a.path(), Date{2024, 3, 1}, 10, 7);
  jvgen::writeLinkFolder(b.path(), Date{2024, 3, 1}, 10, 7);
  jvgen::writeLinkFolder(c.path(), Date{2024, 3, 1}, 10, 8);
  const auto fa = folderFiles(a.path());
  EXPECT_EQ(fa, folderFiles(b.path()));
  EXPECT_NE(fa, folderFiles(c.path()));
  // Three weekend days (Sat 2, Sun 3, Sat 9, Sun 10 of March, from the 1st for ten days: 2, 3, 9, 10).
  EXPECT_EQ(sa.raceDays, 4);
  EXPECT_EQ(sa.files, 4 * 9);
  EXPECT_EQ(fa.count("version"), 1u);
  EXPECT_TRUE(fs::is_directory(a.file("save/data")));
  // A range that starts later holds the same days.
  test::TempDir d;
  jvgen::writeLinkFolder(d.path(), Date{2024, 3, 9}, 2, 7);
  for (const auto& [name, bytes] : folderFiles(d.path())) EXPECT_EQ(fa.at(name), bytes) << name;
}

TEST(JVGen, StoredFilesOneKindEach) {
  test::TempDir dir;
  const auto stats = jvgen::writeLinkFolder(dir.path(), Date{2024, 1, 6}, 2, 1);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.file("stored/RACE"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 18u);
  // Saturday's files on Monday from 09:00, Sunday's from 09:30.
  EXPECT_EQ(names.front(), "20240108090000-RA20240106.jvd");
  EXPECT_EQ(names.back(), "20240108093800-O620240107.jvd");
  EXPECT_EQ(stats.lastTimestamp, "20240108093800");
  for (const auto& n : names) {
    const std::string kind = n.substr(15, 2);
    const std::string bytes = test::readFile(dir.file("stored/RACE/" + n));
    const size_t len = jv::recordLength(kind);
    ASSERT_GT(len, 0u) << n;
    ASSERT_EQ(bytes.size() % len, 0u) << n;
    for (size_t at = 0; at < bytes.size(); at += len) {
      EXPECT_EQ(bytes.substr(at, 2), kind) << n;
      EXPECT_EQ(bytes.substr(at + len - 2, 2), "\r\n") << n;
    }
  }
}

TEST(JVGen, RaceDaysAndFields) {
  const auto days = jvgen::generateDays(Date{2024, 4, 1}, 28, 11);
  ASSERT_EQ(days.size(), 8u);
  for (const auto& day : days) {
    EXPECT_TRUE(day.date.dayOfWeek() == 6 || day.date.dayOfWeek() == 0);
    std::map<std::string, int> perCourse;
    for (const auto& r : day.races) ++perCourse[r.jo];
    EXPECT_GE(perCourse.size(), 2u);
    EXPECT_LE(perCourse.size(), 3u);
    for (const auto& [jo, n] : perCourse) {
      EXPECT_EQ(n, 12);
      EXPECT_TRUE(IsJraJo(jo)) << jo;
    }
    for (const auto& r : day.races) {
      EXPECT_GE(r.n(), 8);
      EXPECT_LE(r.n(), 18);
      EXPECT_EQ(r.made.dayOfWeek(), 1);  // the Monday after
      EXPECT_GT(r.made, r.date);
      std::set<std::string> names;
      for (const auto& h : r.runners) {
        bool ok = true;
        const std::string sjis = cp932::fromUtf8(h.name, &ok);
        EXPECT_TRUE(ok) << h.name;
        EXPECT_GE(sjis.size(), 4u);
        EXPECT_LE(sjis.size(), 18u);
        EXPECT_TRUE(static_cast<unsigned char>(sjis[0]) >= 0x81) << h.name;  // Japanese, not ASCII
        names.insert(h.name);
      }
      EXPECT_EQ(names.size(), r.runners.size());  // no two runners of a race alike
    }
  }
}

TEST(JVGen, FramesFollowTheRule) {
  // Eight frames; the last frames take the extra horses.
  std::vector<int> f18, f9, f8;
  for (int u = 1; u <= 18; ++u) f18.push_back(jvgen::wakuOf(u, 18));
  for (int u = 1; u <= 9; ++u) f9.push_back(jvgen::wakuOf(u, 9));
  for (int u = 1; u <= 8; ++u) f8.push_back(jvgen::wakuOf(u, 8));
  EXPECT_EQ(f18, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8}));
  EXPECT_EQ(f9, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 8}));
  EXPECT_EQ(f8, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Results, payouts and odds agree with one model per race.
TEST(JVGen, ResultsPayoutsAndOddsAgree) {
  const auto days = jvgen::generateDays(Date{2023, 10, 1}, 35, 5);
  int races = 0, favouriteWins = 0;
  for (const auto& day : days)
    for (const auto& r : day.races) {
      ++races;
      const auto& o = r.odds;
      const int a = r.order[0], b = r.order[1], c = r.order[2];
      ASSERT_EQ(r.order.size(), r.runners.size());
      for (size_t place = 0; place < r.order.size(); ++place)
        EXPECT_EQ(r.horse(r.order[place]).chakujun, int(place + 1));
      // The 単勝 odds imply a takeout of roughly 20-25 %.
      double inverse = 0;
      for (int h = 1; h <= r.n(); ++h) inverse += 10.0 / o.tansho[h];
      const double takeout = 1.0 - 1.0 / inverse;
      EXPECT_GE(takeout, 0.19) << takeout;
      EXPECT_LE(takeout, 0.26) << takeout;
      // Lower odds for the likelier horse.
      for (int h = 1; h <= r.n(); ++h)
        for (int k = 1; k <= r.n(); ++k)
          if (r.horse(h).p > r.horse(k).p) {
            EXPECT_LE(o.tansho[h], o.tansho[k]);
          }
      if (o.tansho[a] == *std::min_element(o.tansho.begin() + 1, o.tansho.end())) ++favouriteWins;

      // The payout record pays the finishing order at o x 10 yen.
      const std::string hr = jvgen::hrRecord(r);
      EXPECT_EQ(hr.size(), jv::kLengthHR);
      EXPECT_EQ(hr.substr(2, 1), "2");
      EXPECT_EQ(std::stoi(hr.substr(102, 2)), a);
      EXPECT_EQ(std::stoll(hr.substr(104, 9)), int64_t{o.tansho[a]} * 10);
      char first3[7];
      std::snprintf(first3, sizeof first3, "%02d%02d%02d", a, b, c);
      EXPECT_EQ(hr.substr(603, 6), first3);
      EXPECT_EQ(std::stoll(hr.substr(609, 9)), int64_t{o.sanrentan[o.triple(a, b, c)]} * 10);
      const int lo = std::min(a, b), hi = std::max(a, b);
      EXPECT_EQ(std::stoi(hr.substr(245, 2)), lo);
      EXPECT_EQ(std::stoi(hr.substr(247, 2)), hi);
      EXPECT_EQ(std::stoll(hr.substr(249, 9)), int64_t{o.umaren[o.pair(lo, hi)]} * 10);
      // 複勝 pays the first three within their ranges.
      for (int k = 0; k < 3; ++k) {
        const int h = std::stoi(hr.substr(141 + 13 * k, 2));
        EXPECT_EQ(h, r.order[k]);
        const int64_t yen = std::stoll(hr.substr(143 + 13 * k, 9));
        EXPECT_GE(yen, int64_t{o.fukushoLo[h]} * 10);
        EXPECT_LE(yen, int64_t{o.fukushoHi[h]} * 10);
      }
      // The records of the race carry the race id and the data kinds of finished races.
      const std::string ra = jvgen::raRecord(r);
      EXPECT_EQ(ra.substr(0, 3), "RA7");
      EXPECT_EQ(ra.substr(3, 8), fmt::ymd(r.made));
      EXPECT_EQ(ra.substr(11, 8), fmt::ymd(r.date));
      for (const auto& rec : jvgen::seRecords(r)) EXPECT_EQ(rec.substr(0, 3), "SE7");
      const auto odds = jvgen::oddsRecords(r);
      ASSERT_EQ(odds.size(), 6u);
      for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(odds[k].substr(0, 2), "O" + std::to_string(k + 1));
        EXPECT_EQ(odds[k][2], '5');
        EXPECT_EQ(odds[k].size(), jv::recordLength(odds[k].substr(0, 2)));
        EXPECT_EQ(odds[k].substr(11, 16), ra.substr(11, 16));
      }
      // The winner's 単勝 entry in O1: its odds and popularity.
      const std::string entry = odds[0].substr(43 + 8 * (a - 1), 8);
      EXPECT_EQ(std::stoi(entry.substr(0, 2)), a);
      EXPECT_EQ(std::stoi(entry.substr(2, 4)), o.tansho[a]);
      EXPECT_EQ(std::stoi(entry.substr(6, 2)), jvgen::popularity(o.tansho, o.tansho[a]));
      // 枠連 is sold with nine runners or more.
      EXPECT_EQ(odds[0][41], r.n() >= 9 ? '7' : '0');
    }
  // The favourite wins about a third of the races, as in real racing.
  EXPECT_GT(favouriteWins, races / 6);
  EXPECT_LT(favouriteWins, races * 2 / 3);
}

}  // namespace
