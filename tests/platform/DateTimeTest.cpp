/*
 * Pins down, with literal inputs and expected results, how dates are calculated, how dates, times
 * and numbers are turned into text and read back, and how UTF-8 text converts to CP932. The tests
 * share no state, so their order is free. Amounts with four decimals travel as integers counting
 * ten-thousandths, and one loop feeds the formatter's output to the parser to show that the two
 * are inverses.
 */
#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/DateTime.h"

using namespace twrt;

TEST(DateTime, CivilArithmetic) {
  EXPECT_EQ(Date({2024, 3, 1}).addDays(-1), (Date{2024, 2, 29}));
  EXPECT_EQ(Date({2023, 3, 1}).addDays(-1), (Date{2023, 2, 28}));
  // February has no 31st, so the day is cut to the month's last one, 29 in a leap year, instead of
  // spilling into March.
  EXPECT_EQ(Date({2024, 1, 31}).addMonths(1), (Date{2024, 2, 29}));
  EXPECT_EQ(Date({2024, 1, 15}).addMonths(-1), (Date{2023, 12, 15}));
  EXPECT_EQ(Date({1970, 1, 1}).toDays(), 0);
  EXPECT_EQ(Date::fromDays(Date({2026, 12, 15}).toDays()), (Date{2026, 12, 15}));
  EXPECT_EQ(Date({2026, 12, 19}).dayOfWeek(), 6);  // a Saturday
  EXPECT_FALSE(Date::isValid(2023, 2, 29));
  EXPECT_FALSE(Date::isValid(2024, 13, 1));
  EXPECT_FALSE(Date::isValid(2024, -1, 5));
}

TEST(DateTime, FixedFormats) {
  DateTime t{{2024, 1, 5}, 9, 3, 7, 0};
  EXPECT_EQ(fmt::shortDate(t.date), "2024/01/05");
  // Padding is a minimum width of four that includes the sign, so -1 gives "-001" and 12345 stays
  // whole. The formatter does not validate: day 100 is printed as it is.
  EXPECT_EQ(fmt::shortDate(Date{1, 2, 3}), "0001/02/03");
  EXPECT_EQ(fmt::shortDate(Date{9999, 12, 31}), "9999/12/31");
  EXPECT_EQ(fmt::shortDate(Date{12345, 1, 1}), "12345/01/01");
  EXPECT_EQ(fmt::shortDate(Date{-1, 1, 100}), "-001/01/100");
  EXPECT_EQ(fmt::longTime(t), "9:03:07");
  EXPECT_EQ(fmt::dateTime(t), "2024/01/05 9:03:07");
  // A time of exactly midnight is left out of the text, while one second later it appears in full.
  EXPECT_EQ(fmt::dateTime(DateTime{{2024, 1, 5}, 0, 0, 0, 0}), "2024/01/05");
  EXPECT_EQ(fmt::dateTime(DateTime{{2024, 1, 5}, 0, 0, 1, 0}), "2024/01/05 0:00:01");
  EXPECT_EQ(fmt::ymdhns(t), "20240105090307");
  EXPECT_EQ(fmt::currency(1234567), "\\1,234,567");
  EXPECT_EQ(fmt::currency(-100), "\\-100");
  EXPECT_EQ(fmt::thousands(0), "0");
  // INT64_MIN has no positive counterpart in int64_t, so negating it before grouping the digits
  // would overflow.
  EXPECT_EQ(fmt::thousands(INT64_MIN), "-9,223,372,036,854,775,808");
  EXPECT_EQ(fmt::thousands(INT64_MAX), "9,223,372,036,854,775,807");
  EXPECT_EQ(fmt::thousands(999), "999");
  EXPECT_EQ(fmt::thousands(1000), "1,000");
  // The sign does not count as a digit when grouping, so six digits get one comma and none
  // directly after the minus.
  EXPECT_EQ(fmt::thousands(-999999), "-999,999");
  EXPECT_EQ(fmt::thousands(-1000000), "-1,000,000");
  EXPECT_EQ(fmt::fixed4(10000), "1");
  EXPECT_EQ(fmt::fixed4(1000), "0.1");
  EXPECT_EQ(fmt::fixed4(1112), "0.1112");
  EXPECT_EQ(fmt::fixed4(-25000), "-2.5");
}

TEST(DateTime, Parsing) {
  EXPECT_EQ(parse::dateTime("2024/01/05 9:03:07"), (DateTime{{2024, 1, 5}, 9, 3, 7, 0}));
  EXPECT_EQ(parse::dateTime("2024/1/5"), (DateTime{{2024, 1, 5}, 0, 0, 0, 0}));
  EXPECT_FALSE(parse::dateTime("2024/02/30"));
  EXPECT_FALSE(parse::dateTime("2024/01/05 25:00:00"));
  EXPECT_EQ(parse::ymdhns("20241231235959"), (DateTime{{2024, 12, 31}, 23, 59, 59, 0}));
  // This text has 13 digits, one short of the 14 the format needs.
  EXPECT_FALSE(parse::ymdhns("2024123123595"));
  EXPECT_FALSE(parse::ymd("2024-1-5"));
  EXPECT_EQ(parse::integer(" -12 "), -12);
  EXPECT_FALSE(parse::integer("12a"));
  EXPECT_FALSE(parse::integer("99999999999999999999"));
  EXPECT_EQ(parse::decimal("0.11116"), 0.11116);
  EXPECT_FALSE(parse::decimal("1,5"));
}

TEST(DateTime, FixedPointParsing) {
  struct Case {
    const char* text;
    std::optional<int64_t> scaled;
  };
  // Ties go to the even neighbour: 0.00005 is half a unit and gives 0, 0.00015 is 1.5 units and
  // gives 2, while 0.000050001 lies just above the tie and gives 1. Too small a value becomes 0,
  // but one unit beyond the int64_t range gives no value.
  const Case cases[] = {
      {"1.25", 12500},
      {"-0.5", -5000},
      {"0.0001", 1},
      {" 1 ", 10000},
      {"+2", 20000},
      {".5", 5000},
      {"3.", 30000},
      {"0.11116", 1112},
      {"0.00005", 0},
      {"0.00015", 2},
      {"0.000050001", 1},
      {"-0.00005", 0},
      {"-0.00015", -2},
      {"1e-4", 1},
      {"1.5E2", 1500000},
      {"1e-400", 0},
      {"922337203685477.5807", INT64_MAX},
      {"-922337203685477.5808", INT64_MIN},
      {"922337203685477.5808", std::nullopt},
      {"1e20", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1,5", std::nullopt},
      {"1e", std::nullopt},
      {"1.2.3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse::fixed4(c.text), c.scaled);
  }
  for (int64_t v : {int64_t{0}, int64_t{12500}, int64_t{-5000}, int64_t{1}, INT64_MAX, INT64_MIN})
    EXPECT_EQ(parse::fixed4(fmt::fixed4(v)), v);
}

TEST(Cp932, RoundTripAndWidth) {
  std::string sjis = cp932::fromUtf8("アプリケーション起動～－\\");
  // The last five bytes are two double-byte characters and the single-byte backslash.
  EXPECT_EQ(sjis.substr(sjis.size() - 5), "\x81\x60\x81\x7c\\");  // CP932 forms of the wave dash and minus
  EXPECT_EQ(cp932::toUtf8(sjis), "アプリケーション起動～－\\");
  // Half-width kana and ASCII take one column each and the kanji two: 1 + 2 + 1.
  EXPECT_EQ(cp932::width("ｱ馬A"), 4u);
  bool ok = true;
  // A lead byte with no trail byte becomes U+FFFD, whose UTF-8 bytes are EF BF BD, and clears the
  // flag.
  EXPECT_EQ(cp932::toUtf8("A\x81", &ok), "A\xEF\xBF\xBD");
  EXPECT_FALSE(ok);
}
