#pragma once
// The fast routes of the hit rates and expected values (ClassRaceHitRate.cpp holds the formula): the
// same results, worked in vector registers. For the evaluation of one race only.
#include <array>
#include <cstdint>

#include "engine/ClassRace.h"
#include "engine/FixedPoint.h"
#include "platform/CheckedInt.h"

namespace twrt::hitrate {

inline void addTo(FixRate& cell, int64_t v) { cell.value = checkedAdd(cell.value, v); }

// The horses that take part in pairs and triples (running, win rate not 0), by position in horse
// order, with their pair values. Positions np .. np + 2 are spare lanes of zeros for the vector loops.
struct Field {
  static constexpr int kSpare = 3;
  static constexpr int kCap = TRace::kMaxUma + kSpare;
  int np = 0;
  bool inRange = true;   // every win rate above 0 and below 100 %
  bool framesOk = true;  // every participant has a frame
  std::array<int, kCap> horse{};
  std::array<double, kCap> p{};
  // q[x][y]: x first, y second, unrounded, where the triples of x first, y second count, else 0;
  // qt[x][y] = q[y][x]; d[x][y] = 1,000,000 - p(x) - p(y) where they count, else 1.
  std::array<std::array<double, kCap>, kCap> q, qt, d;
};

// The triples by the fast route, two (with AVX2 four) at a time: false, with only triple cells
// written, when a term falls outside 0 .. 2^52; the caller then clears them and takes the general
// route. Only for a field whose win rates all lie between 0 and 100 %.
bool tripleRatesFast(TRace& r, const Field& f, bool fuku3);

// Expected values, row by row (see ClassRaceHitRateVector.cpp); finish() completes the cells put aside.
class ExpectedValues {
 public:
  ExpectedValues();

  // Cells from..to of a row (rows are at most 24 cells long).
  template <int Lo, int Hi>
  void row(Indexed<RaceKumibanWork, Lo, Hi>& cells, int from, int to) {
    if (from <= to) rows(&cells.unchecked(from), to - from + 1, 1, 0);
  }
  // Cells from..to of rows first..last of a plane.
  template <int Lo, int Hi, int RowLo, int RowHi>
  void plane(Indexed<Indexed<RaceKumibanWork, Lo, Hi>, RowLo, RowHi>& rows, int first, int last, int from, int to) {
    if (from > to || first > last) return;
    static_assert(sizeof(rows.unchecked(RowLo)) == sizeof(RaceKumibanWork) * (Hi - Lo + 1));
    this->rows(&rows.unchecked(first).unchecked(from), to - from + 1, last - first + 1, Hi - Lo + 1);
  }
  // The 複勝 cells (a larger cell type): one at a time, by the formula.
  void row(Indexed<RaceFukushoWork, 1, TRace::kMaxUma>& cells, int from, int to) {
    for (int k = from; k <= to; ++k) {
      RaceKumibanWork& c = cells.unchecked(k);
      c.Kitaichi = ExpectedValue(c.Odds, c.TekichuRitsu);
    }
  }

  // The cells put aside take the formula.
  void finish();

  // The kernels: cells [0, count) of `rows` rows `stride` cells apart, in the integer form; a bit per
  // cell put aside in ties[row]; the bits that must stay clear ORed into `range`.
  using RowKernel = void (*)(RaceKumibanWork* first, int count, int rows, int stride, uint32_t* ties, uint64_t& range);

 private:
  void rows(RaceKumibanWork* first, int count, int rows, int stride);

  static constexpr int kCap = 256;
  RowKernel kernel_;
  std::array<RaceKumibanWork*, kCap> later_;
  int count_ = 0;
};

}  // namespace twrt::hitrate
