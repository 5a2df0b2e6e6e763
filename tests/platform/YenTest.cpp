/*
 * Checks an amount type that keeps money apart from plain integers, from its arithmetic to its two
 * text forms. Sums, differences and products that leave the int64_t range throw and never wrap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "platform/Yen.h"

using twrt::Yen;

// Yen is no integer: neither side converts to the other by itself.
static_assert(!std::is_convertible_v<int64_t, Yen>);
static_assert(!std::is_convertible_v<Yen, int64_t>);

TEST(Yen, ArithmeticAndOrder) {
  EXPECT_EQ(Yen(1200) + Yen(300), Yen(1500));
  EXPECT_EQ(Yen(1200) - Yen(1500), Yen(-300));
  EXPECT_EQ(twrt::kYen100 * 36, Yen(3600));
  EXPECT_EQ(3 * Yen(250), Yen(750));
  Yen sum;
  sum += Yen(100);
  sum -= Yen(40);
  EXPECT_EQ(sum, Yen(60));
  EXPECT_LT(Yen(99), twrt::kYen100);
  EXPECT_EQ(Yen{}, Yen(0));
}

TEST(Yen, OverflowThrowsInsteadOfWrapping) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_THROW(Yen(kMax) + Yen(1), std::overflow_error);
  EXPECT_THROW(Yen(kMin) - Yen(1), std::overflow_error);
  // kMax / 2 + 1 is 2 to the power 62, so doubling it gives 2 to the power 63, just one past the
  // largest value.
  EXPECT_THROW(Yen(kMax / 2 + 1) * 2, std::overflow_error);
  EXPECT_THROW(twrt::kYen100 * (kMax / 100 + 1), std::overflow_error);
  Yen y(kMax);
  EXPECT_THROW(y += Yen(1), std::overflow_error);
  EXPECT_EQ(y, Yen(kMax));  // a failed step leaves the amount as it was
  // The largest amount itself is still reachable, so the check must not refuse one step too early.
  EXPECT_EQ(Yen(kMax - 1) + Yen(1), Yen(kMax));
}

TEST(Yen, CurrencyFormat) {
  EXPECT_EQ(twrt::FormatCurrency(Yen(1234)), "\\1,234");
  // The minus sign comes after the currency mark and before the grouped digits.
  EXPECT_EQ(twrt::FormatCurrency(Yen(-1234567)), "\\-1,234,567");
  EXPECT_EQ(twrt::FormatCurrency(Yen(0)), "\\0");
}

TEST(Yen, PlainTextWithTheYenSign) {
  EXPECT_EQ(twrt::YenText(Yen(1500)), "1500円");
  EXPECT_EQ(twrt::YenText(Yen(-200)), "-200円");
  // This amount does not fit in 32 bits, so a narrower conversion on the way to text would show.
  EXPECT_EQ(twrt::YenText(Yen(12345678901)), "12345678901円");
}
