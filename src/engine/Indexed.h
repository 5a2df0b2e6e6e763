#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace twrt {

[[noreturn]] inline void ThrowIndexError(long index, long lo, long hi) {
  throw std::out_of_range("番号 " + std::to_string(index) + " が範囲外です（" + std::to_string(lo) + "～" +
                          std::to_string(hi) + "）");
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

// An Indexed array of rows that notes which rows were handed out for writing since it last forgot them:
// the checked non-const accesses mark their row, begin(), end() and fill() mark every row. The unchecked
// access marks nothing; it serves the evaluation loops, which leave the tracked fields alone.
template <class T, int Lo, int Hi>
class RowTracked : public Indexed<T, Lo, Hi> {
  using Base = Indexed<T, Lo, Hi>;
  static_assert(Base::kSize <= 32);
  static constexpr uint32_t kAll = Base::kSize == 32 ? ~uint32_t{0} : (uint32_t{1} << Base::kSize) - 1;

 public:
  T& operator[](long i) {
    T& row = Base::operator[](i);
    marked_ |= uint32_t{1} << (i - Lo);
    return row;
  }
  const T& operator[](long i) const { return Base::operator[](i); }
  void fill(const T& v) {
    Base::fill(v);
    marked_ = kAll;
  }
  T* begin() {
    marked_ = kAll;
    return Base::begin();
  }
  T* end() {
    marked_ = kAll;
    return Base::end();
  }
  const T* begin() const { return Base::begin(); }
  const T* end() const { return Base::end(); }

  // True when a row was handed out for writing since the marks were last forgotten.
  bool marked() const { return marked_ != 0; }

  // Calls f on every marked row in order and forgets the marks.
  template <class F>
  void forEachMarked(F&& f) {
    for (uint32_t m = marked_; m != 0; m &= m - 1) f(Base::unchecked(Lo + std::countr_zero(m)));
    marked_ = 0;
  }

 private:
  uint32_t marked_ = kAll;  // nothing is known of a new array's rows
};

// The same array addressed also by the codes of an enumeration (the bet types of a numbering).
template <class E, class T, int Lo, int Hi>
class EnumIndexed : public Indexed<T, Lo, Hi> {
  static_assert(std::is_enum_v<E>);

 public:
  using Indexed<T, Lo, Hi>::operator[];
  T& operator[](E e) { return (*this)[static_cast<long>(e)]; }
  const T& operator[](E e) const { return (*this)[static_cast<long>(e)]; }
};

}  // namespace twrt
