#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "JVGen.h"
#include "platform/DateTime.h"

// A JRA race day played out on a link folder for the tests of the automatic mode.
namespace twrt::test {

// Lays out a generated JRA race day (tools/jvgen, plain or varied races) in a link folder as the morning of the day
// finds it: the stored entries and card, the day's announcements (realtime/0B14) and the card (0B15, one
// file of each kind a race). What the day brings later is held back and served as the clock reaches it
// (Serve):
//   realtime/0B30/<yyyymmddjjrr>/<hhmm>.jvd  each odds file of a race once its time has come;
//   realtime/0B12/<yyyymmdd>/<jjrr>-*.jvd    a race's results (RA, SE of kind 5) and payouts (HR of kind 1)
//                                            once the clock has passed its post time (a cancelled race:
//                                            RA and SE of kind 9, no payouts); the same files take the
//                                            place of the race's card in 0B15.
class RaceDayDriver {
 public:
  // `folder` is made when missing; the held files live in `folder` + ".held". Throws std::invalid_argument
  // for a day without JRA races.
  RaceDayDriver(std::string folder, const Date& day, uint64_t seed, bool varied = false);

  // The first Saturday or Sunday on or after `from` whose JRA races are at exactly `courses` racecourses and
  // that `also` accepts (when given).
  static Date DayWithCourses(const Date& from, uint64_t seed, int courses, bool varied = false,
                             const std::function<bool(const jvgen::RaceDay&)>& also = nullptr);

  const std::string& folder() const { return folder_; }
  const jvgen::RaceDay& day() const { return day_; }
  const jvgen::Race& race(std::string_view jo, int raceNo) const;
  // The post time of a race on the day as it is run, and as the card announced it.
  static DateTime postTime(const jvgen::Race& r);
  static DateTime cardPostTime(const jvgen::Race& r);

  // Serves what `now` has reached; what was served stays.
  void Serve(const DateTime& now);
  // Races whose results are out, as racecourse code + race number "%.2d" ("0511").
  const std::set<std::string>& resultsOut() const { return results_; }
  // Odds files served so far.
  int oddsServed() const { return oddsServed_; }

  // What a JRA vote line (72 characters: mmdd, racecourse, race, method, bet type, three legs of 18 flags,
  // units) of the day pays in yen by the generated results: units × the payout of its ticket, 0 when it
  // missed. Only single tickets (method 0); others throw std::invalid_argument.
  int64_t Payout(std::string_view voteLine) const;
  // The payout per 100 yen of one ticket of bet type 1-8 (the program's numbering: 単勝 複勝 枠連 馬連 ワイド
  // 馬単 ３連複 ３連単) with horses or frames h1, h2, h3; 0 when it missed. A dead heat for third pays both
  // thirds; refunds are not reckoned.
  int64_t Haraimodoshi(const jvgen::Race& r, int kakeshiki, int h1, int h2, int h3) const;

 private:
  std::string folder_, held_;
  jvgen::RaceDay day_;
  std::set<std::string> results_;
  std::set<std::string> oddsOut_;  // held files already served, by their path under the held folder
  int oddsServed_ = 0;
};

}  // namespace twrt::test
