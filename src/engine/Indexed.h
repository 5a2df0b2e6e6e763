#pragma once
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace twrt {

[[noreturn]] inline void ThrowIndexError(long index, long lo, long hi) {
  throw std::out_of_range("index " + std::to_string(index) + " outside " + std::to_string(lo) + ".." +
                          std::to_string(hi));
}

// A fixed array addressed by the numbers of the domain, Lo..Hi inclusive (horse numbers from 1,
// frame pairs, ticket slots from 0). An index outside the range throws std::out_of_range; the
// unchecked form is for loops whose bounds were checked before.
template <class T, int Lo, int Hi>
class Indexed {
  static_assert(Hi >= Lo);

 public:
  static constexpr int kLo = Lo;
  static constexpr int kHi = Hi;
  static constexpr std::size_t kSize = static_cast<std::size_t>(Hi - Lo + 1);

  static constexpr bool InRange(long i) { return i >= Lo && i <= Hi; }

  T& operator[](long i) {
    if (!InRange(i)) ThrowIndexError(i, Lo, Hi);
    return cells_[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator[](long i) const {
    if (!InRange(i)) ThrowIndexError(i, Lo, Hi);
    return cells_[static_cast<std::size_t>(i - Lo)];
  }
  T& unchecked(long i) { return cells_[static_cast<std::size_t>(i - Lo)]; }
  const T& unchecked(long i) const { return cells_[static_cast<std::size_t>(i - Lo)]; }

  void fill(const T& v) { cells_.fill(v); }
  T* begin() { return cells_.data(); }
  T* end() { return cells_.data() + kSize; }
  const T* begin() const { return cells_.data(); }
  const T* end() const { return cells_.data() + kSize; }

 private:
  std::array<T, kSize> cells_{};
};

}  // namespace twrt
