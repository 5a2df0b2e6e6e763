/*
 * Generates one race day, lays it out in a link folder with the odds and results held back, and
 * releases them as the clock passes. Serve can be called again and again: two sets remember which
 * odds files and which races are out, so each step adds just what is newly due. Payout takes a
 * vote line apart and lets Haraimodoshi price it from the races in memory, not from the served
 * files, so a ticket can be reckoned before its results are out.
 */
#include "support/RaceDayDriver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace twrt::test {

namespace fs = std::filesystem;

namespace {

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

// Records are written back to back with nothing between them, so each must bring its own line end.
// A failed open also shows in the check after the loop, because a stream keeps its failed state.
void writeRecords(const fs::path& path, const std::vector<std::string>& records) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& r : records) out << r;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The horse or frame of the first "1" of an 18-flag leg; 0 when none.
int flagged(std::string_view leg) {
  // The flag's position counts from 0 and horses from 1: "0010..." has its flag at 2 and gives 3.
  const std::size_t at = leg.find('1');
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Accepts digits alone, so a sign or blank throws; leading zeros are fine ("05" gives 5) and an
// empty text gives 0.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw std::invalid_argument("not a number: " + std::string(digits));
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// held_ is built from the member folder_, since the parameter has been moved from by then; folder_
// must stay declared before held_.
RaceDayDriver::RaceDayDriver(std::string folder, const Date& day, uint64_t seed, bool varied)
    : folder_(std::move(folder)), held_(folder_ + ".held") {
  day_ = jvgen::generateDay(day, seed, varied);
  if (day_.races.empty()) throw std::invalid_argument("no JRA races on " + fmt::ymd(day));
  // Takes the same day, seed and variation as generateDay above, so that the files agree with the
  // races in day_ by which tickets are priced.
  jvgen::writeRealtimeDay(folder_, day, seed, varied);
  const fs::path root(folder_);
  // The results come race by race, the odds by their times; until its results, 0B15 serves a race's card.
  fs::remove_all(root / "realtime" / "0B12");
  fs::remove_all(root / "realtime" / "0B15");
  const fs::path cards = root / "realtime" / "0B15" / fmt::ymd(day);
  for (const jvgen::Race& r : day_.races) {
    const std::string race = r.jo + twoDigits(r.raceNo);
    writeRecords(cards / (race + "-1RA.jvd"), {jvgen::raRecord(r, '2', day)});
    writeRecords(cards / (race + "-2SE.jvd"), jvgen::seRecords(r, '2', day));
  }
  // Leftovers of an earlier run go first: the rename would fail on a folder that still has files
  // in it.
  fs::remove_all(fs::path(held_));
  fs::create_directories(fs::path(held_));
  fs::rename(root / "realtime" / "0B30", fs::path(held_) / "0B30");
}

Date RaceDayDriver::DayWithCourses(const Date& from, uint64_t seed, int courses, bool varied,
                                   const std::function<bool(const jvgen::RaceDay&)>& also) {
  // The search gives up after 3650 days. The extra day in the step is needed because nextRaceDay
  // may return the very day it is given. The result holds for a driver built with the same seed
  // and variation.
  for (Date d = jvgen::nextRaceDay(from); d < from.addDays(3650); d = jvgen::nextRaceDay(d.addDays(1))) {
    const jvgen::RaceDay day = jvgen::generateDay(d, seed, varied);
    std::set<std::string> jo;
    for (const jvgen::Race& r : day.races) jo.insert(r.jo);
    if (static_cast<int>(jo.size()) == courses && (!also || also(day))) return d;
  }
  throw std::invalid_argument("no race day with that many racecourses");
}

// The reference points into day_, so it must not outlive the driver.
const jvgen::Race& RaceDayDriver::race(std::string_view jo, int raceNo) const {
  for (const jvgen::Race& r : day_.races)
    if (r.jo == jo && r.raceNo == raceNo) return r;
  throw std::out_of_range("no race " + std::string(jo) + twoDigits(raceNo));
}

DateTime RaceDayDriver::postTime(const jvgen::Race& r) { return DateTime{r.date, r.hour, r.minute, 0, 0}; }

// postDelay is in minutes: a race run at 15:40 with a delay of 5 was announced for 15:35.
DateTime RaceDayDriver::cardPostTime(const jvgen::Race& r) { return postTime(r).addSeconds(-60 * r.postDelay); }

void RaceDayDriver::Serve(const DateTime& now) {
  const std::string ymd = fmt::ymd(day_.date);
  const fs::path heldOdds = fs::path(held_) / "0B30";
  for (const jvgen::Race& r : day_.races) {
    const std::string key = ymd + r.jo + twoDigits(r.raceNo);
    const fs::path dir = heldOdds / key;
    if (fs::is_directory(dir)) {
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const std::string rel = key + "/" + name;
        // The length test must come before the name's first four characters are read as a time;
        // "1032.jvd" gives 1032, hence 10:32.
        if (oddsOut_.count(rel) || name.size() < 4) continue;
        const int hhmm = number(name.substr(0, 4));
        // Odds are due at their exact minute, while results below wait until the post time has
        // passed: at 15:40:00 the 1540 odds go out, but not the results of a 15:40 race.
        if (DateTime{day_.date, hhmm / 100, hhmm % 100, 0, 0} > now) continue;
        const fs::path to = fs::path(folder_) / "realtime" / "0B30" / key / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
        oddsOut_.insert(rel);
        ++oddsServed_;
      }
    }
    const std::string race = r.jo + twoDigits(r.raceNo);
    if (results_.count(race) || now <= postTime(r)) continue;
    // The results in 0B12, and in 0B15 in place of the card.
    const jvgen::RealtimeResults out = jvgen::realtimeResults(r);
    for (const char* spec : {"0B12", "0B15"}) {
      const fs::path dir = fs::path(folder_) / "realtime" / spec / ymd;
      writeRecords(dir / (race + "-1RA.jvd"), {out.ra});
      writeRecords(dir / (race + "-2SE.jvd"), out.se);
      if (!out.hr.empty()) writeRecords(dir / (race + "-3HR.jvd"), {out.hr});
    }
    // Marked only after all its files are written, so a race whose writing threw is written again
    // by the next call.
    results_.insert(race);
  }
}

// Odds are stored in tenths, so a value of 25 times 10 pays 250 yen per 100. Place and wide
// tickets pay by the lower end of their range.
int64_t RaceDayDriver::Haraimodoshi(const jvgen::Race& r, int kakeshiki, int h1, int h2, int h3) const {
  // Comes before the finishing order is read, and also before the bet type is checked.
  if (r.cancelled) return 0;
  const jvgen::RaceOdds& o = r.odds;
  const int a = r.order.at(0), b = r.order.at(1), c = r.order.at(2), d = r.deadHeat;
  // The test for 0 matters: without a dead heat d is 0, and an empty leg would otherwise count as
  // placed.
  const auto placed = [&](int h) { return h != 0 && (h == a || h == b || h == c || h == d); };
  const auto third = [&](int h) { return h == c || (d != 0 && h == d); };
  const auto sorted2 = [](int x, int y) { return std::pair{std::min(x, y), std::max(x, y)}; };
  switch (kakeshiki) {
    case 1:  // 単勝
      return h1 == a ? int64_t{o.tansho.at(a)} * 10 : 0;
    case 2:  // 複勝
      return placed(h1) ? int64_t{o.fukushoLo.at(h1)} * 10 : 0;
    case 3: {  // 枠連
      if (!o.wakurenSold) return 0;
      const auto [fa, fb] = sorted2(r.horse(a).waku, r.horse(b).waku);
      // The table is a grid nine wide with the lower frame first: frames 3 and 5 are at 3 * 9 + 5
      // = 32. Two horses of one frame work too, as 4-4 at 40.
      return sorted2(h1, h2) == std::pair{fa, fb} ? int64_t{o.wakuren.at(fa * 9 + fb)} * 10 : 0;
    }
    case 4: {  // 馬連
      const auto [x, y] = sorted2(a, b);
      return sorted2(h1, h2) == std::pair{x, y} ? int64_t{o.umaren.at(o.pair(x, y))} * 10 : 0;
    }
    case 5: {  // ワイド: a pair of the first three, not the two thirds of a dead heat
      const auto [x, y] = sorted2(h1, h2);
      // With 4 and 7 first and second and a dead heat of 2 and 9, the pairs 4-7, 4-2, 4-9, 7-2 and
      // 7-9 pay, but 2-9 does not.
      const bool pays = x != y && placed(x) && placed(y) && !(third(x) && third(y));
      return pays ? int64_t{o.wideLo.at(o.pair(x, y))} * 10 : 0;
    }
    case 6:  // 馬単
      return h1 == a && h2 == b ? int64_t{o.umatan.at(o.pair(a, b))} * 10 : 0;
    case 7: {  // ３連複
      std::array<int, 3> t{h1, h2, h3};
      std::sort(t.begin(), t.end());
      // Three different horses must be found in three places, so a ticket naming a horse twice
      // cannot pay. Sorting gives triple() the numbers in rising order.
      const bool pays = (t[0] == a || t[1] == a || t[2] == a) && (t[0] == b || t[1] == b || t[2] == b) &&
                        ((t[0] == c || t[1] == c || t[2] == c) || (d != 0 && (t[0] == d || t[1] == d || t[2] == d)));
      return pays ? int64_t{o.sanrenpuku.at(o.triple(t[0], t[1], t[2]))} * 10 : 0;
    }
    case 8:  // ３連単
      // Looks up h3 rather than c, as each horse of a dead heat has odds of its own.
      return h1 == a && h2 == b && third(h3) ? int64_t{o.sanrentan.at(o.triple(a, b, h3))} * 10 : 0;
    default:
      throw std::invalid_argument("bet type " + std::to_string(kakeshiki));
  }
}

int64_t RaceDayDriver::Payout(std::string_view line) const {
  if (line.size() != 72) throw std::invalid_argument("not a JRA vote line: " + std::string(line));
  if (line[9] != '0') throw std::invalid_argument("not a single ticket: " + std::string(line));
  const jvgen::Race& r = race(line.substr(5, 2), number(line.substr(7, 2)));
  const int kakeshiki = number(line.substr(10, 1));
  const int h1 = flagged(line.substr(11, 18)), h2 = flagged(line.substr(29, 18)), h3 = flagged(line.substr(47, 18));
  // The units are multiplied in 64 bits: "00003" on a ticket that pays 250 gives 750.
  return number(line.substr(65, 5)) * Haraimodoshi(r, kakeshiki, h1, h2, h3);
}

}  // namespace twrt::test
