#pragma once
#include <utility>

namespace twrt {

// Stable insertion sort for the few entries of one race (no allocation, unlike std::stable_sort).
template <class It, class Before>
void StableInsertionSort(It first, It last, Before before) {
  if (first == last) return;
  for (It i = first + 1; i != last; ++i) {
    auto v = std::move(*i);
    It j = i;
    for (; j != first && before(v, *(j - 1)); --j) *j = std::move(*(j - 1));
    *j = std::move(v);
  }
}

}  // namespace twrt
