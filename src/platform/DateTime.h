#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The program's one civil-date type and the fixed text formats, independent of the system locale.
namespace twrt {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;

  static bool isValid(int y, int m, int d);
  static int daysInMonth(int y, int m);
  static bool isLeapYear(int y);
  bool valid() const { return isValid(year, month, day); }

  // Days since 1970-01-01 (proleptic Gregorian).
  int64_t toDays() const;
  static Date fromDays(int64_t days);
  Date addDays(int64_t n) const { return fromDays(toDays() + n); }
  // Same day n months later, clipped to the last day of the month.
  Date addMonths(int n) const;
  // 0 Sunday .. 6 Saturday.
  int dayOfWeek() const;

  auto operator<=>(const Date&) const = default;
};

struct DateTime {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;

  bool valid() const;
  bool isMidnight() const { return hour == 0 && minute == 0 && second == 0 && msec == 0; }
  // Milliseconds since 1970-01-01 00:00:00.
  int64_t toMsecs() const;
  static DateTime fromMsecs(int64_t ms);
  DateTime addDays(int64_t n) const {
    DateTime r = *this;
    r.date = date.addDays(n);
    return r;
  }
  DateTime addSeconds(int64_t n) const { return fromMsecs(toMsecs() + n * 1000); }
  DateTime addMonths(int n) const {
    DateTime r = *this;
    r.date = date.addMonths(n);
    return r;
  }

  auto operator<=>(const DateTime&) const = default;
};

namespace fmt {
std::string shortDate(const Date& d);     // yyyy/MM/dd
std::string longTime(const DateTime& t);  // h:mm:ss
std::string dateTime(const DateTime& t);  // short date, blank, long time; short date alone at midnight
std::string ymd(const Date& d);           // yyyymmdd
std::string ym(const Date& d);            // yyyymm
std::string ymdhns(const DateTime& t);    // yyyymmddhhnnss
std::string currency(int64_t yen);        // \1,234 and \-1,234
std::string thousands(int64_t n);         // 1,234 and -1,234
// Fixed-point value with four decimals (value x 10000) in its shortest decimal form: 10000 -> "1", 1000 -> "0.1".
std::string fixed4(int64_t scaled);
}  // namespace fmt

namespace parse {
std::optional<Date> shortDate(std::string_view s);     // yyyy/M/d
std::optional<DateTime> dateTime(std::string_view s);  // short date, optionally a blank and h:mm[:ss]
std::optional<Date> ymd(std::string_view s);           // exactly 8 digits, valid date
std::optional<DateTime> ymdhns(std::string_view s);    // exactly 14 digits, valid date and time
// Whole decimal integer with optional sign and surrounding blanks.
std::optional<int64_t> integer(std::string_view s);
// Decimal number with "." as separator, optional sign and exponent, surrounding blanks allowed.
std::optional<double> decimal(std::string_view s);
// Decimal text (as decimal() reads it) to a fixed-point value with four decimals (value x 10000), exact for
// every digit, rounded to the nearest with halves to even: "1.25" -> 12500, "-0.00005" -> 0. nullopt for no
// number or a value beyond 64 bits.
std::optional<int64_t> fixed4(std::string_view s);
}  // namespace parse

}  // namespace twrt
