#pragma once
#include <cstdint>
#include <stdexcept>

// 64-bit integer arithmetic that throws std::overflow_error instead of wrapping.
namespace twrt {

// The text of every overflow of the checked arithmetic (it reaches event-log entries and the screen log).
inline constexpr char kOverflowText[] = "計算結果が数値の範囲を超えました（オーバーフロー）";

[[noreturn]] inline void throwOverflow() { throw std::overflow_error(kOverflowText); }

inline int64_t checkedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throwOverflow();
  return r;
}

inline int64_t checkedSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throwOverflow();
  return r;
}

inline int64_t checkedMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throwOverflow();
  return r;
}

}  // namespace twrt
