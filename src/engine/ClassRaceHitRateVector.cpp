// The fast routes of the hit rates and expected values; ClassRaceHitRate.cpp holds the formula, and
// both routes give the same results.
//
// The fast route of the triples serves every race whose win rates all lie between 0 and 100 %: then
// 1,000,000 - p(i) - p(j) is exact and the same for both orders of i and j, so the six orders of a
// triple need three divisions, and two (with AVX2 four) triples are worked at once in vector
// registers. Its terms are rounded by adding 2^52, which is exact below 2^52; such win rates keep
// every term below 10^12, and a term outside that range would send the race back to the general
// route before anything but the triple cells was written.
#include "engine/ClassRaceHitRateVector.h"

#include <cstddef>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>

#include "engine/VectorLevel.h"

// The four-lane kernels run only inside AVX2 functions, where their vectors pass in registers; the
// note on how such vectors would pass elsewhere does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace twrt::hitrate {

namespace {

// The fast route, W triples at a time: false, with only triple cells
// written, when a term falls outside 0 .. 2^52. Below that no sum can overflow: a horse is in
// 3 x 23 x 22 ordered triples.
template <int W>
struct Lanes;
template <>
struct Lanes<2> {
  typedef double D __attribute__((vector_size(16)));
  typedef uint64_t U __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
  typedef double D __attribute__((vector_size(32)));
  typedef uint64_t U __attribute__((vector_size(32)));
};

template <class V, class T>
inline V loadLanes(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
bool tripleRatesLanes(TRace& r, const Field& f, bool fuku3) {
  using D = typename Lanes<W>::D;
  using U = typename Lanes<W>::U;
  using Cell = RaceKumibanWork;
  static_assert(W <= Field::kSpare + 1);
  constexpr size_t kCap = Field::kCap;
  static_assert(sizeof(r.Sanrentan.unchecked(1)) == sizeof(Cell) * TRace::kMaxUma * TRace::kMaxUma &&
                    sizeof(r.Sanrenpuku.unchecked(1).unchecked(2)) == sizeof(Cell) * (TRace::kMaxUma - 2),
                "the cell arrays are dense");
  const int np = f.np;
  // A 3連単 cell's address is its origin plus the offsets of its horses as first, second and third.
  const uintptr_t origin = reinterpret_cast<uintptr_t>(&r.Sanrentan.unchecked(1).unchecked(1).unchecked(1));
  std::array<uintptr_t, kCap> first{}, second{}, third{};
  for (int z = 0; z < np; ++z) {
    const uintptr_t h = static_cast<uintptr_t>(f.horse[static_cast<size_t>(z)] - 1);
    first[static_cast<size_t>(z)] = h * sizeof(r.Sanrentan.unchecked(1));
    second[static_cast<size_t>(z)] = h * sizeof(r.Sanrentan.unchecked(1).unchecked(1));
    third[static_cast<size_t>(z)] = h * sizeof(Cell);
  }
  std::array<std::array<uint64_t, kCap>, kCap> wide{};  // by position, first < second
  std::array<uint64_t, kCap> place{};
  // Lanes rounded to the nearest integer, halves to even: below 2^52, adding 2^52 leaves the integer
  // in the low bits. A lane outside 0 <= x < 2^52 (or NaN) comes out with a bit at 52 or above.
  constexpr double k2p52 = 4503599627370496.0;
  auto round = [](const D& x) { return reinterpret_cast<U>(x + k2p52) - uint64_t{0x4330000000000000}; };
  // Hit rate and a cleared expected value in one 16-byte store (the two fields follow each other).
  static_assert(offsetof(Cell, Kitaichi) == offsetof(Cell, TekichuRitsu) + sizeof(FixRate));
  auto put = [](uintptr_t cell, uint64_t v) {
    const typename Lanes<2>::U rateAndZero = {v, 0};
    std::memcpy(reinterpret_cast<char*>(cell) + offsetof(Cell, TekichuRitsu), &rateAndZero, sizeof rateAndZero);
  };
  U bad{};
  for (int x = 0; x < np; ++x) {
    const size_t ux = static_cast<size_t>(x);
    const double pa = f.p[ux];
    for (int y = x + 1; y < np; ++y) {
      const size_t uy = static_cast<size_t>(y);
      const double pb = f.p[uy], dab = f.d[ux][uy], qab = f.q[ux][uy], qba = f.q[uy][ux];
      // Rows of (a, b, c) and (b, a, c) by c's third offset; (a, c, b) and (b, c, a) by its second;
      // (c, a, b) and (c, b, a) by its first.
      const uintptr_t abX = origin + first[ux] + second[uy], baX = origin + first[uy] + second[ux];
      const uintptr_t aXb = origin + first[ux] + third[uy], bXa = origin + first[uy] + third[ux];
      const uintptr_t Xab = origin + second[ux] + third[uy], Xba = origin + second[uy] + third[ux];
      // 3連複 (a, b, c): its row begins at c = 3.
      const uintptr_t abP =
          reinterpret_cast<uintptr_t>(r.Sanrenpuku.unchecked(f.horse[ux]).unchecked(f.horse[uy]).begin()) -
          2 * sizeof(Cell);
      U acc{};
      for (int z = y + 1; z < np; z += W) {
        const size_t uz = static_cast<size_t>(z);
        const D r1 = loadLanes<D>(&f.p[uz]) / dab;     // p(c) / d(a, b)
        const D r2 = pb / loadLanes<D>(&f.d[ux][uz]);  // p(b) / d(a, c)
        const D r3 = pa / loadLanes<D>(&f.d[uy][uz]);  // p(a) / d(b, c)
        const U abc = round(qab * r1), bac = round(qba * r1);
        const U acb = round(loadLanes<D>(&f.q[ux][uz]) * r2), cab = round(loadLanes<D>(&f.qt[ux][uz]) * r2);
        const U bca = round(loadLanes<D>(&f.q[uy][uz]) * r3), cba = round(loadLanes<D>(&f.qt[uy][uz]) * r3);
        const U sum = ((abc + bac) + (acb + cab)) + (bca + cba);
        bad |= ((abc | bac) | (acb | cab)) | (bca | cba);
        acc += sum;
        auto add = [sum](uint64_t* to) {
          U v;
          std::memcpy(&v, to, sizeof v);
          v += sum;
          std::memcpy(to, &v, sizeof v);
        };
        add(&wide[ux][uz]);
        add(&wide[uy][uz]);
        add(&place[uz]);
        // Lane by lane with constant lane numbers, so that each value comes straight from its register.
        auto lane = [&](auto number) {
          constexpr int l = decltype(number)::value;
          const size_t c = uz + l;
          put(abX + third[c], abc[l]);
          put(baX + third[c], bac[l]);
          put(aXb + second[c], acb[l]);
          put(bXa + second[c], bca[l]);
          put(Xab + first[c], cab[l]);
          put(Xba + first[c], cba[l]);
          put(abP + third[c], sum[l]);
        };
        lane(std::integral_constant<int, 0>{});
        if (z + 1 < np) lane(std::integral_constant<int, 1>{});
        if constexpr (W == 4) {
          if (z + 2 < np) lane(std::integral_constant<int, 2>{});
          if (z + 3 < np) lane(std::integral_constant<int, 3>{});
        }
      }
      uint64_t s = 0;
      for (int l = 0; l < W; ++l) s += acc[l];
      wide[ux][uy] += s;
      place[ux] += s;
      place[uy] += s;
    }
  }
  uint64_t over = 0;
  for (int l = 0; l < W; ++l) over |= bad[l];
  if (over >> 52) return false;
  for (int x = 0; x < np; ++x) {
    const size_t ux = static_cast<size_t>(x);
    const int a = f.horse[ux];
    for (int z = x + 1; z < np; ++z)
      addTo(r.Wide.unchecked(a).unchecked(f.horse[static_cast<size_t>(z)]).TekichuRitsu,
            static_cast<int64_t>(wide[ux][static_cast<size_t>(z)]));
    RaceFukushoWork& fu = r.Fukusho.unchecked(a);
    addTo(fu.SanchakunaiRitsu, static_cast<int64_t>(place[ux]));
    if (fuku3) addTo(fu.TekichuRitsu, static_cast<int64_t>(place[ux]));
  }
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four lanes where the processor has AVX2; everything called from here is compiled into it.
__attribute__((target("avx2"), flatten)) bool tripleRatesFastAvx2(TRace& r, const Field& f, bool fuku3) {
  return tripleRatesLanes<4>(r, f, fuku3);
}
#endif

}  // namespace

bool tripleRatesFast(TRace& r, const Field& f, bool fuku3) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (twrt::ActiveVectorLevel() == twrt::VectorLevel::Avx2) return tripleRatesFastAvx2(r, f, fuku3);
#endif
  return tripleRatesLanes<2>(r, f, fuku3);
}

namespace {

// Expected values, row by row. A cell takes the exact rounding of odds x rate / 10 in integers; a
// product ending in exactly 5 (about one cell in ten) is put aside and takes the formula itself
// afterwards, so that no branch in the loops depends on the data. A row with a negative odds or
// rate, a rate of 2^32 or more or a product of 2^46 or more (where the formula decides) is done
// again as written.
static_assert(offsetof(RaceKumibanWork, Odds) == 0 && offsetof(RaceKumibanWork, TekichuRitsu) == 8 &&
                  offsetof(RaceKumibanWork, Kitaichi) == 16,
              "the expected-value loops read odds and rate of a cell as one 16-byte load");

using ExpectedRowKernel = ExpectedValues::RowKernel;

inline uint32_t expectedScalar(RaceKumibanWork* cells, int from, int count, uint64_t& range) {
  uint32_t ties = 0;
  for (int k = from; k < count; ++k) {
    RaceKumibanWork& c = cells[k];
    const uint64_t odds = static_cast<uint32_t>(c.Odds.value);
    const uint64_t rate = static_cast<uint64_t>(c.TekichuRitsu.value);
    const uint64_t n = odds * rate, q = n / 10, rest = n - q * 10;
    range |= (odds >> 31) | (rate >> 32) | (n >> 46);
    c.Kitaichi = FixRate(static_cast<int64_t>(q + (rest > 5)));
    ties |= static_cast<uint32_t>(rest == 5) << k;
  }
  return ties;
}

#if defined(__SSE2__)
// Both lanes to the nearest integer, halves to even, for 0 <= x < 2^52.
inline __m128i roundLanes(__m128d x) {
  return _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(x, _mm_set1_pd(4503599627370496.0))),
                       _mm_set1_epi64x(0x4330000000000000));
}

// Bits of the two lanes' odds, rates and products, for the range test.
struct RangeBits {
  __m128i odds = _mm_setzero_si128(), rates = odds, products = odds;
  uint64_t fold() const {
    const __m128i over = _mm_or_si128(_mm_and_si128(odds, _mm_set1_epi64x(0x80000000)),
                                      _mm_or_si128(_mm_srli_epi64(rates, 32), _mm_srli_epi64(products, 46)));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(over, _mm_unpackhi_epi64(over, over))));
  }
};

// odds x rate / 10 of both lanes rounded in doubles: exact for every product below 2^46 that does
// not end in 5; those that do stand out by their fraction. A bit per lane put aside.
inline int expectedLanes(__m128i odds, __m128i rates, RangeBits& bits, __m128i& value) {
  const __m128i bits2p52 = _mm_set1_epi64x(0x4330000000000000);
  const __m128d two52 = _mm_set1_pd(4503599627370496.0);
  const __m128i n = _mm_mul_epu32(odds, rates);
  bits.odds = _mm_or_si128(bits.odds, odds);
  bits.rates = _mm_or_si128(bits.rates, rates);
  bits.products = _mm_or_si128(bits.products, n);
  const __m128d y = _mm_mul_pd(_mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(n, bits2p52)), two52), _mm_set1_pd(0.1));
  const __m128d t = _mm_add_pd(y, two52);
  value = _mm_sub_epi64(_mm_castpd_si128(t), bits2p52);
  const __m128d away =
      _mm_and_pd(_mm_sub_pd(y, _mm_sub_pd(t, two52)), _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
  return _mm_movemask_pd(_mm_cmpgt_pd(away, _mm_set1_pd(0.45)));
}

inline void storeKitaichi(RaceKumibanWork& c0, RaceKumibanWork& c1, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&c0.Kitaichi), v);
  _mm_storeh_pd(reinterpret_cast<double*>(&c1.Kitaichi), _mm_castsi128_pd(v));
}

// Two cells at a time from `from`; returns where it stopped.
inline int expectedPairs(RaceKumibanWork* cells, int from, int count, uint32_t& ties, RangeBits& bits) {
  int k = from;
  for (; k + 2 <= count; k += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cells[k]));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cells[k + 1]));
    __m128i v;
    const int tie = expectedLanes(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), bits, v);
    storeKitaichi(cells[k], cells[k + 1], v);
    ties |= static_cast<uint32_t>(tie) << k;
  }
  return k;
}

void expectedRowsBaseline(RaceKumibanWork* first, int count, int rows, int stride, uint32_t* ties, uint64_t& range) {
  RangeBits bits;
  for (int row = 0; row < rows; ++row) {
    RaceKumibanWork* cells = first + row * stride;
    uint32_t t = 0;
    const int k = expectedPairs(cells, 0, count, t, bits);
    ties[row] = t | expectedScalar(cells, k, count, range);
  }
  range |= bits.fold();
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TWRT_HAVE_AVX2_KERNELS 1
// Four cells at a time.
__attribute__((target("avx2"))) void expectedRowsAvx2(RaceKumibanWork* first, int count, int rows, int stride,
                                                      uint32_t* ties, uint64_t& range) {
  const __m256i bits2p52 = _mm256_set1_epi64x(0x4330000000000000);
  const __m256d two52 = _mm256_set1_pd(4503599627370496.0), tenth = _mm256_set1_pd(0.1);
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256d nearHalf = _mm256_set1_pd(0.45);
  __m256i odds = _mm256_setzero_si256(), rates = odds, products = odds;
  RangeBits bits;
  for (int row = 0; row < rows; ++row) {
    RaceKumibanWork* cells = first + row * stride;
    uint32_t tie = 0;
    int k = 0;
    auto load = [cells](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cells[i])); };
    for (; k + 4 <= count; k += 4) {
      const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(load(k)), load(k + 2), 1);
      const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(load(k + 1)), load(k + 3), 1);
      const __m256i o = _mm256_unpacklo_epi64(a, b), r = _mm256_unpackhi_epi64(a, b);  // cells k .. k + 3
      const __m256i n = _mm256_mul_epu32(o, r);
      odds = _mm256_or_si256(odds, o);
      rates = _mm256_or_si256(rates, r);
      products = _mm256_or_si256(products, n);
      const __m256d y = _mm256_mul_pd(_mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(n, bits2p52)), two52), tenth);
      const __m256d t = _mm256_add_pd(y, two52);
      const __m256i v = _mm256_sub_epi64(_mm256_castpd_si256(t), bits2p52);
      const __m256d away = _mm256_and_pd(_mm256_sub_pd(y, _mm256_sub_pd(t, two52)), absMask);
      tie |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(away, nearHalf, _CMP_GT_OQ))) << k;
      storeKitaichi(cells[k], cells[k + 1], _mm256_castsi256_si128(v));
      storeKitaichi(cells[k + 2], cells[k + 3], _mm256_extracti128_si256(v, 1));
    }
    k = expectedPairs(cells, k, count, tie, bits);
    ties[row] = tie | expectedScalar(cells, k, count, range);
  }
  bits.odds = _mm_or_si128(bits.odds, _mm_or_si128(_mm256_castsi256_si128(odds), _mm256_extracti128_si256(odds, 1)));
  bits.rates =
      _mm_or_si128(bits.rates, _mm_or_si128(_mm256_castsi256_si128(rates), _mm256_extracti128_si256(rates, 1)));
  bits.products = _mm_or_si128(bits.products,
                               _mm_or_si128(_mm256_castsi256_si128(products), _mm256_extracti128_si256(products, 1)));
  range |= bits.fold();
}
#endif
#else
void expectedRowsBaseline(RaceKumibanWork* first, int count, int rows, int stride, uint32_t* ties, uint64_t& range) {
  for (int row = 0; row < rows; ++row) ties[row] = expectedScalar(first + row * stride, 0, count, range);
}
#endif

ExpectedRowKernel expectedRowKernel() {
#if defined(TWRT_HAVE_AVX2_KERNELS)
  if (twrt::ActiveVectorLevel() == twrt::VectorLevel::Avx2) return expectedRowsAvx2;
#endif
  return expectedRowsBaseline;
}

}  // namespace

ExpectedValues::ExpectedValues() : kernel_(expectedRowKernel()) {}

// The cells put aside, two at a time: ExpectedValue's formula, round(odds / 10 x (rate / 10,000)
// x 10,000); within the range tested above every step is exact but the four roundings it names.
void ExpectedValues::finish() {
  int i = 0;
#if defined(__SSE2__)
  const __m128d ten = _mm_set1_pd(10), tenThousand = _mm_set1_pd(10000);
  for (; i + 1 < count_; i += 2) {
    RaceKumibanWork& c0 = *later_[static_cast<size_t>(i)];
    RaceKumibanWork& c1 = *later_[static_cast<size_t>(i + 1)];
    const __m128d odds = _mm_div_pd(_mm_set_pd(c1.Odds.value, c0.Odds.value), ten);
    const __m128d rate =
        _mm_div_pd(_mm_set_pd(static_cast<double>(c1.TekichuRitsu.value), static_cast<double>(c0.TekichuRitsu.value)),
                   tenThousand);
    storeKitaichi(c0, c1, roundLanes(_mm_mul_pd(_mm_mul_pd(odds, rate), tenThousand)));
  }
#endif
  for (; i < count_; ++i) {
    RaceKumibanWork& c = *later_[static_cast<size_t>(i)];
    c.Kitaichi = ExpectedValue(c.Odds, c.TekichuRitsu);
  }
  count_ = 0;
}

void ExpectedValues::rows(RaceKumibanWork* first, int count, int rows, int stride) {
  static_assert(TRace::kMaxUma < 32, "a bit per cell");
  std::array<uint32_t, TRace::kMaxUma> ties;
  uint64_t range = 0;
  kernel_(first, count, rows, stride, ties.data(), range);
  for (int row = 0; row < rows; ++row) {
    RaceKumibanWork* cells = first + row * stride;
    if (range != 0) {  // as written, none put aside
      for (int k = 0; k < count; ++k) cells[k].Kitaichi = ExpectedValue(cells[k].Odds, cells[k].TekichuRitsu);
      continue;
    }
    if (count_ > kCap - TRace::kMaxUma) finish();
    for (uint32_t t = ties[static_cast<size_t>(row)]; t != 0; t &= t - 1)
      later_[static_cast<size_t>(count_++)] = cells + __builtin_ctz(t);
  }
}

}  // namespace twrt::hitrate
