#pragma once
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/CheckedInt.h"
#include "platform/DateTime.h"

namespace twrt {

// Money: whole yen in 64 bits (stakes, totals, payouts, balances). Sums, differences and multiples
// that leave the 64-bit range throw std::overflow_error instead of wrapping.
struct Yen {
  int64_t value = 0;

  constexpr Yen() = default;
  constexpr explicit Yen(int64_t yen) : value(yen) {}

  friend constexpr auto operator<=>(Yen, Yen) = default;
  Yen& operator+=(Yen o) {
    value = checkedAdd(value, o.value);
    return *this;
  }
  Yen& operator-=(Yen o) {
    value = checkedSub(value, o.value);
    return *this;
  }
  friend Yen operator+(Yen a, Yen b) { return a += b; }
  friend Yen operator-(Yen a, Yen b) { return a -= b; }
  // `count` times the amount (tickets, 100-yen units).
  friend Yen operator*(Yen a, int64_t count) { return Yen(checkedMul(a.value, count)); }
  friend Yen operator*(int64_t count, Yen a) { return a * count; }

  friend std::ostream& operator<<(std::ostream& os, Yen y) { return os << y.value << " yen"; }
};

// The unit of every stake.
inline constexpr Yen kYen100{100};

// The currency format of the program: "\1,234", "\-1,234".
inline std::string FormatCurrency(Yen y) { return fmt::currency(y.value); }

// The plain amount and "円", as the screen log, the ticket lists and the mails write it: "1500円", "-200円".
inline std::string YenText(Yen y) { return std::to_string(y.value) + "円"; }

}  // namespace twrt
