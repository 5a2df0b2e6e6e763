/*
 * Converts calendar dates and times to and from day and millisecond counts, and to and from fixed
 * text forms. Arithmetic goes through the counts: a date becomes a day number, is shifted, and is
 * split into year, month and day again. The fmt functions write whatever numbers they are given,
 * while the parse functions check the fields against the calendar and report bad text as nullopt
 * instead of throwing. Fixed-point values travel as integers scaled by 10000, so their digits do
 * not pass through binary floating point.
 */
#include "platform/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace twrt {

bool Date::isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Date::daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 yields 0 days instead of an index outside the table.
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

bool Date::isValid(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

// Civil-from-days and days-from-civil after H. Hinnant's public-domain algorithms.
int64_t Date::toDays() const {
  int64_t y = year;
  const int64_t m = month;
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the counted year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to get the floor: year -1
  // gives -400 / 400, era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March, where (153 * mp + 2) / 5 is the number of days before
  // month mp: 1 March gives 0 and 1 April gives 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so
  // the latter gives 0.
  return era * 146097 + doe - 719468;
}

Date Date::fromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The leap days are taken out before the division by 365; otherwise the last day of a 4-year or
  // 400-year block would fall into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  // Undoes the March-based year of toDays: January and February belong to the next calendar year.
  return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

Date Date::addMonths(int n) const {
  // Months are counted on one line so that the division does the carry: 2023-11 plus 3 is 24276 +
  // 10 + 3 = 24289, which is year 2024, month 2.
  int64_t total = static_cast<int64_t>(year) * 12 + (month - 1) + n;
  int y = static_cast<int>(total / 12);
  int m = static_cast<int>(total % 12) + 1;
  int d = day;
  int dim = daysInMonth(y, m);
  // Clipping loses the original day: 31 January 2023 plus one month is 28 February, and minus one
  // month again is 28 January.
  if (d > dim) d = dim;
  return Date{y, m, d};
}

int Date::dayOfWeek() const {
  int64_t d = toDays();  // 1970-01-01 was a Thursday
  // The remainder is negative before 1970, hence the added 7: day 0 gives 4, and day -1 gives (-1
  // + 7 + 4) % 7 = 3, a Wednesday.
  return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

bool DateTime::valid() const {
  return date.valid() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

int64_t DateTime::toMsecs() const {
  return date.toDays() * 86400000LL + hour * 3600000LL + minute * 60000LL + second * 1000LL + msec;
}

DateTime DateTime::fromMsecs(int64_t ms) {
  // Rounds the day down before 1970 too, so the rest is not negative: -1 ms gives day -1 and rest
  // 86399999, which is 23:59:59.999.
  int64_t days = ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
  int64_t rest = ms - days * 86400000LL;
  DateTime t;
  t.date = Date::fromDays(days);
  t.hour = static_cast<int>(rest / 3600000LL);
  t.minute = static_cast<int>(rest / 60000LL % 60);
  t.second = static_cast<int>(rest / 1000LL % 60);
  t.msec = static_cast<int>(rest % 1000);
  return t;
}

namespace fmt {

std::string shortDate(const Date& d) {
  // Numbers that fit the fixed width are written straight into the template. Zeros fit as well, so
  // a default Date prints as 0000/00/00; wider or negative numbers go to snprintf, which widens
  // the field instead of cutting it.
  if (d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 && d.day >= 0 && d.day <= 99) {
    std::string s = "0000/00/00";
    for (int i = 3, y = d.year; i >= 0; --i, y /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
    s[5] = static_cast<char>('0' + d.month / 10);
    s[6] = static_cast<char>('0' + d.month % 10);
    s[8] = static_cast<char>('0' + d.day / 10);
    s[9] = static_cast<char>('0' + d.day % 10);
    return s;
  }
  char b[48];
  std::snprintf(b, sizeof b, "%04d/%02d/%02d", d.year, d.month, d.day);
  return b;
}

std::string longTime(const DateTime& t) {
  char b[32];
  std::snprintf(b, sizeof b, "%d:%02d:%02d", t.hour, t.minute, t.second);
  return b;
}

std::string dateTime(const DateTime& t) {
  // Milliseconds count for midnight, so 00:00:00.500 still prints its time, as 0:00:00.
  if (t.isMidnight()) return shortDate(t.date);
  return shortDate(t.date) + " " + longTime(t);
}

std::string ymd(const Date& d) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
  return b;
}

std::string ym(const Date& d) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d%02d", d.year, d.month);
  return b;
}

std::string ymdhns(const DateTime& t) {
  char b[40];
  std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d", t.date.year, t.date.month, t.date.day, t.hour, t.minute,
                t.second);
  return b;
}

std::string thousands(int64_t n) {
  // INT64_MIN has no positive counterpart, so the magnitude is built from n + 1 and corrected in
  // unsigned arithmetic.
  uint64_t a = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1ULL : static_cast<uint64_t>(n);
  // Written from the right: 20 digits, 6 separators and the sign at the most.
  char b[32];
  char* p = b + sizeof b;
  int count = 0;
  do {
    if (count && count % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + a % 10);
    a /= 10;
    ++count;
  } while (a != 0);
  if (n < 0) *--p = '-';
  return std::string(p, static_cast<std::size_t>(b + sizeof b - p));
}

std::string currency(int64_t yen) { return "\\" + thousands(yen); }

std::string fixed4(int64_t scaled) {
  bool neg = scaled < 0;
  uint64_t a = neg ? static_cast<uint64_t>(-(scaled + 1)) + 1ULL : static_cast<uint64_t>(scaled);
  std::string out = std::to_string(a / 10000);
  uint64_t frac = a % 10000;
  if (frac) {
    char b[8];
    // Padding keeps the zeros behind the point: 10500 splits into 1 and 500, which becomes 0500
    // and then 1.05.
    std::snprintf(b, sizeof b, "%04llu", static_cast<unsigned long long>(frac));
    std::string f = b;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return neg ? "-" + out : out;
}

}  // namespace fmt

namespace parse {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int num(std::string_view s) {
  int v = 0;
  // The error result is not looked at, because callers pass one to four characters already checked
  // to be digits.
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Splits "a<sep>b<sep>c" into digit parts of at most `maxLen` digits.
bool splitDigits(std::string_view s, char sep, int count, int* out, size_t maxLen) {
  for (int i = 0; i < count; ++i) {
    // The last part takes all that is left, so a surplus separator ends up in it and fails
    // allDigits: 2024/1/2/3 is refused at 2/3.
    size_t p = i + 1 < count ? s.find(sep) : s.size();
    if (p == std::string_view::npos) return false;
    std::string_view part = s.substr(0, p);
    if (!allDigits(part) || part.size() > maxLen) return false;
    out[i] = num(part);
    s.remove_prefix(i + 1 < count ? p + 1 : p);
  }
  return s.empty();
}

}  // namespace

std::optional<Date> shortDate(std::string_view s) {
  s = trim(s);
  int p[3];
  // The year is taken as written, without adding a century: 24/1/5 is the year 24.
  if (!splitDigits(s, '/', 3, p, 4)) return std::nullopt;
  if (!Date::isValid(p[0], p[1], p[2])) return std::nullopt;
  return Date{p[0], p[1], p[2]};
}

std::optional<DateTime> dateTime(std::string_view s) {
  s = trim(s);
  size_t blank = s.find(' ');
  auto d = shortDate(s.substr(0, blank));
  if (!d) return std::nullopt;
  DateTime t;
  t.date = *d;
  if (blank == std::string_view::npos) return t;
  std::string_view time = trim(s.substr(blank + 1));
  // Preset to zero so that a time without seconds, such as 9:05, gets second 0.
  int p[3] = {0, 0, 0};
  size_t colons = 0;
  for (char c : time) colons += c == ':';
  if (colons < 1 || colons > 2 || !splitDigits(time, ':', static_cast<int>(colons) + 1, p, 2)) return std::nullopt;
  t.hour = p[0];
  t.minute = p[1];
  t.second = p[2];
  if (!t.valid()) return std::nullopt;
  return t;
}

std::optional<Date> ymd(std::string_view s) {
  if (s.size() != 8 || !allDigits(s)) return std::nullopt;
  Date d{num(s.substr(0, 4)), num(s.substr(4, 2)), num(s.substr(6, 2))};
  if (!d.valid()) return std::nullopt;
  return d;
}

std::optional<DateTime> ymdhns(std::string_view s) {
  if (s.size() != 14 || !allDigits(s)) return std::nullopt;
  auto d = ymd(s.substr(0, 8));
  if (!d) return std::nullopt;
  DateTime t{*d, num(s.substr(8, 2)), num(s.substr(10, 2)), num(s.substr(12, 2)), 0};
  if (!t.valid()) return std::nullopt;
  return t;
}

std::optional<int64_t> integer(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  // from_chars reads a minus sign but not a plus sign.
  if (s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow sets ec, and trailing text leaves p short of the end, as in 12a; both give nullopt.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> decimal(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  // from_chars would also read words such as inf and nan; the character check stops them first.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> fixed4(std::string_view s) {
  s = trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // value = digits x 10^exp10
  std::string digits;
  int64_t exp10 = 0;
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) digits += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) {
      digits += s[i++];
      // Digits are collected without the point, so 1.25 is held as 125 with exp10 -2.
      --exp10;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == s.size() || !isDigit(s[i])) return std::nullopt;
    int64_t e = 0;
    while (i < s.size() && isDigit(s[i])) {
      // Growth stops here to keep a long exponent from overflowing, while the loop still consumes
      // its digits.
      if (e < 1000000) e = e * 10 + (s[i] - '0');
      ++i;
    }
    exp10 += eneg ? -e : e;
  }
  if (i != s.size()) return std::nullopt;
  const size_t nz = digits.find_first_not_of('0');
  // Zero is settled before the exponent is used, so 0e999 is 0. After this the first digit is not
  // zero, and the digit count bounds the size of the value.
  if (nz == std::string::npos) return 0;
  digits.erase(0, nz);

  using U = unsigned __int128;
  const U limit = static_cast<U>(INT64_MAX) + (neg ? 1 : 0);
  const int64_t shift = exp10 + 4;  // scaled value = digits x 10^shift
  const auto n = static_cast<int64_t>(digits.size());
  const int64_t intLen = n + shift;  // digits before the cut
  // A number of 21 or more digits is beyond 64 bits, while 20 digits still fit U with room for
  // rounding.
  if (intLen > 20) return std::nullopt;
  U v = 0;
  for (int64_t k = 0; k < intLen; ++k) v = v * 10 + (k < n ? static_cast<unsigned>(digits[k] - '0') : 0u);
  if (intLen < n) {
    // Digits after the cut decide the rounding; a cut before the first digit leaves a remainder below 0.1.
    const int64_t first = intLen < 0 ? -1 : intLen;
    if (first >= 0) {
      const char d = digits[first];
      bool up = d > '5';
      if (d == '5') {
        bool more = digits.find_first_not_of('0', first + 1) != std::string::npos;
        // An exact half goes to the even neighbour: 0.00015 has v = 1 and rises to 2, while
        // 0.00005 has v = 0 and stays 0.
        up = more || (v % 2 == 1);
      }
      if (up) ++v;
    }
  }
  if (v > limit) return std::nullopt;
  if (!neg) return static_cast<int64_t>(v);
  // The magnitude of INT64_MIN does not fit int64_t, so that value cannot be reached by negating.
  return v == static_cast<U>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v);
}

}  // namespace parse
}  // namespace twrt
