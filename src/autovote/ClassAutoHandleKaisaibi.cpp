/*
 * Offers the days from today to tomorrow for which the race table holds races, and turns them into
 * list entries. Load queries the table and replaces days_, and Entries formats whatever the last
 * Load left there, so Load has to run first.
 */
#include "autovote/ClassAutoHandleKaisaibi.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "frame/Schema.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/ErrorText.h"
#include "platform/ResultCodes.h"

namespace {

namespace c = twrt::cols;

// Grouping by date folds the many races of a day into one row, so each row read is one day.
std::string kaisaibiSql() {
  return std::string("SELECT ") + c::KaisaiNengappi + " FROM " + twrt::tables::RaceShosai + " WHERE " +
         c::KeibajoCode + " <= :JO AND " + c::RaceBango + " <= :RACE AND " + c::KaisaiNengappi + " >= :TODAY AND " +
         c::KaisaiNengappi + " <= :TOMORROW GROUP BY " + c::KaisaiNengappi + " ORDER BY " + c::KaisaiNengappi;
}

}  // namespace

int TAutoHandleKaisaibi::Load(twrt::db::Connection& con, std::string* error) {
  days_.clear();
  const twrt::Date today = twrt::today();
  // The days collect in a local list, so a database error or one day too many leaves days_ empty,
  // not half filled.
  std::vector<twrt::Date> found;
  try {
    twrt::db::Query q(con, kaisaibiSql());
    q.bind(":JO", std::string("84"));
    q.bind(":RACE", int64_t{12});
    q.bindDate(":TODAY", today);
    q.bindDate(":TOMORROW", today.addDays(1));
    while (q.next()) {
      const std::optional<twrt::Date> d = q.date(c::KaisaiNengappi);
      if (!d) continue;
      if (found.size() >= kMaxDays) throw std::out_of_range("開催日の数が上限を超えました");
      found.push_back(*d);
    }
  } catch (const twrt::db::DbError& e) {
    if (error) *error = twrt::errorText(e);
    return rc::NotFound;
  }
  days_ = std::move(found);
  return days_.empty() ? rc::NotFound : rc::Ok;
}

std::vector<std::string> TAutoHandleKaisaibi::Entries() const {
  std::vector<std::string> entries;
  for (const twrt::Date& d : days_) entries.push_back(EntryText(d));
  return entries;
}

std::string TAutoHandleKaisaibi::EntryText(const twrt::Date& day) {
  // Starts at Sunday, so dayOfWeek() has to count from 0 for Sunday.
  static const char* const kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};
  char b[32];
  std::snprintf(b, sizeof b, "%04d年 %02d 月 %02d日", day.year, day.month, day.day);
  return std::string(b) + "（" + kWeekdays[day.dayOfWeek()] + "）";
}
