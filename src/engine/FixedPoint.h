#pragma once
#include <compare>
#include <cstdint>
#include <stdexcept>

#include "frame/UnitGeneral.h"
#include "platform/CheckedInt.h"

// Fixed-point scales of the race evaluation, each its own type so that they cannot be mixed:
// rates where 1,000,000 is 100 %, coefficients where 10,000 is 1.0, odds in tenths.
namespace twrt {

// To the nearest integer, halves to even (as RoundToInt64), without touching the floating-point
// environment: for |x| < 2^52 adding and taking away 2^52 rounds in the default mode. Everything
// else (large values, NaN, infinities) goes through RoundToInt64, which throws std::range_error.
inline int64_t RoundHalfEven(double x) {
  constexpr double k2p52 = 4503599627370496.0;
  if (x >= 0 && x < k2p52) return static_cast<int64_t>((x + k2p52) - k2p52);
  if (x < 0 && x > -k2p52) return static_cast<int64_t>((x - k2p52) + k2p52);
  return RoundToInt64(x);
}

// Hit rates, expected values and adjusted win rates: 1,000,000 is 100 %, one unit 0.0001 %.
struct FixRate {
  int64_t value = 0;

  constexpr FixRate() = default;
  constexpr explicit FixRate(int64_t v) : value(v) {}
  // round(percent x 10,000), halves to even; std::range_error for NaN, infinities and overlarge values.
  static FixRate FromPercent(double percent) { return FixRate(RoundHalfEven(percent * 10000.0)); }
  double Percent() const { return static_cast<double>(value) / 10000.0; }

  friend constexpr auto operator<=>(FixRate, FixRate) = default;
  FixRate& operator+=(FixRate o) {
    value = checkedAdd(value, o.value);
    return *this;
  }
  FixRate& operator-=(FixRate o) {
    value = checkedSub(value, o.value);
    return *this;
  }
  friend FixRate operator+(FixRate a, FixRate b) { return a += b; }
  friend FixRate operator-(FixRate a, FixRate b) { return a -= b; }
};

// 100 % on the rate scale.
inline constexpr FixRate kFixRate100{1000000};

// Coefficients and the settings kept as decimals x 10,000 (1.0 is 10,000).
struct FixCoef {
  int64_t value = 0;

  constexpr FixCoef() = default;
  constexpr explicit FixCoef(int64_t v) : value(v) {}
  double Factor() const { return static_cast<double>(value) / 10000.0; }
  friend constexpr auto operator<=>(FixCoef, FixCoef) = default;
};

// Odds in tenths as the data links deliver them (123 is 12.3 times the stake); 0 means no odds.
struct Odds10 {
  int32_t value = 0;

  constexpr Odds10() = default;
  constexpr explicit Odds10(int32_t v) : value(v) {}
  double Real() const { return static_cast<double>(value) / 10.0; }
  friend constexpr auto operator<=>(Odds10, Odds10) = default;
};

// The expected value of a combination on the rate scale: round(CalcKitaichi(odds / 10, rate / 10,000)
// x 10,000), the odds times the hit rate in percent; 0 without odds or without a hit rate.
// The exact value is odds x rate / 10, a multiple of 0.1, so the floating-point result can round
// otherwise only where that value ends in exactly .5; there the floating-point formula itself decides.
inline FixRate ExpectedValue(Odds10 odds, FixRate rate) {
  // Odds above 0 and a rate in 1 .. 2^32 - 1: below 2^31 x 2^32 the product cannot overflow; below
  // 10^14 a double holds the value to far better than 0.1.
  if (odds.value > 0 && static_cast<uint64_t>(rate.value) - 1 < (uint64_t{1} << 32) - 1) {
    const uint64_t n = static_cast<uint64_t>(odds.value) * static_cast<uint64_t>(rate.value);
    if (n < 100000000000000) {
      const uint64_t q = n / 10, r = n - q * 10;
      if (r != 5) return FixRate(static_cast<int64_t>(q + (r > 5)));
    }
  }
  if (odds.value == 0 || rate.value == 0) return FixRate{};
  return FixRate(RoundHalfEven(CalcKitaichi(odds.Real(), rate.Percent()) * 10000));
}

}  // namespace twrt
