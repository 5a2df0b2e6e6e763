// Hit rates and expected values of every combination, per-horse rates and the ranking.
//
// Every combination's hit rate comes from the win rates p (1,000,000 = 100 %) by Harville products:
// i first, j second:         P = round(p(j) / (1,000,000 - p(i)) * p(i))
// i, j, k in this order:     T = round((p(j) / (1,000,000 - p(i)) * p(i)) * (p(k) / (1,000,000 - p(i) - p(j))))
// the first factor of T unrounded. The other bet types sum these integers. A term whose denominator is
// not above 0 (a win rate of 100 % or more) is left out. Cells are addressed without checks inside the
// loops: the registered count is checked against the arrays first, and every loop stays within it.
#include <array>
#include <cmath>
#include <exception>

#include "engine/ClassRace.h"
#include "engine/SmallSort.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"

using twrt::checkedAdd;
using twrt::FixRate;
using twrt::RoundHalfEven;

namespace {

constexpr double kOne = 1000000.0;

void addTo(FixRate& cell, int64_t v) { cell.value = checkedAdd(cell.value, v); }

// round(q x (pk / d)), halves to even, with the division replaced by the reciprocal `rd` of d where
// that cannot change the result: the two products lie within a few units in the last place of each
// other, so unless the cheap one lies near a half-way point (here: closer than 2^-45 of itself) both
// round to the same integer. Near a half-way point, and for large values, the formula itself runs.
inline int64_t tripleTerm(double q, double pk, double d, double rd) {
  constexpr double k2p52 = 4503599627370496.0, k2p40 = 1099511627776.0, k2m45 = 1.0 / 35184372088832.0;
  const double y = q * (pk * rd);
  if (y >= 0 && y < k2p40) {
    const double t = (y + k2p52) - k2p52;  // nearest integer
    if (std::fabs(std::fabs(y - t) - 0.5) > y * k2m45) return static_cast<int64_t>(t);
  }
  return RoundHalfEven(q * (pk / d));
}

}  // namespace

int TRace::checkedTosu() const {
  if (TorokuTosu > kMaxUma) twrt::ThrowIndexError(TorokuTosu, 1, kMaxUma);
  return TorokuTosu;
}

void TRace::clearRates(int n) {
  auto clear = [](RaceKumibanWork& c) {
    c.TekichuRitsu = FixRate{};
    c.Kitaichi = FixRate{};
  };
  for (int h = 1; h <= n; ++h) {
    clear(Tansho.unchecked(h));
    clear(Fukusho.unchecked(h));
    Fukusho.unchecked(h).SanchakunaiRitsu = FixRate{};
  }
  for (auto& row : Wakuren)
    for (auto& c : row) clear(c);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      clear(Umatan.unchecked(i).unchecked(j));
      auto& tan = Sanrentan.unchecked(i).unchecked(j);
      for (int k = 1; k <= n; ++k) clear(tan.unchecked(k));
      if (j <= i) continue;
      clear(Umaren.unchecked(i).unchecked(j));
      clear(Wide.unchecked(i).unchecked(j));
      auto& puku = Sanrenpuku.unchecked(i).unchecked(j);
      for (int k = j + 1; k <= n; ++k) clear(puku.unchecked(k));
    }
  }
}

template <class F>
void TRace::forEachRateCell(int k, int n, F&& f) {
  switch (k) {
    case 1:
      for (int h = 1; h <= n; ++h) f(Tansho.unchecked(h));
      break;
    case 2:
      for (int h = 1; h <= n; ++h) f(Fukusho.unchecked(h));
      break;
    case 3:
      for (auto& row : Wakuren)
        for (auto& c : row) f(c);
      break;
    case 4:
    case 5: {
      auto& cells = k == 4 ? Umaren : Wide;
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) f(cells.unchecked(i).unchecked(j));
      break;
    }
    case 6:
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) f(Umatan.unchecked(i).unchecked(j));
      break;
    case 7:
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j)
          for (int l = j + 1; l <= n; ++l) f(Sanrenpuku.unchecked(i).unchecked(j).unchecked(l));
      break;
    case 8:
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          for (int l = 1; l <= n; ++l) f(Sanrentan.unchecked(i).unchecked(j).unchecked(l));
      break;
    default:
      break;
  }
}

void TRace::CalcTekichuRitsu(int t, int option, twrt::FixCoef s, twrt::FixCoef m) {
  const int n = checkedTosu();
  clearRates(n);

  // The win rates of the running horses; those above 0 (or below) take part in pairs and triples.
  std::array<double, kMaxUma + 1> p{};
  std::array<int, kMaxUma> part{};
  int np = 0;
  for (int h = 1; h <= n; ++h) {
    const RaceUmaWork& u = Uma.unchecked(h);
    if (u.Status != 0) continue;
    Tansho.unchecked(h).TekichuRitsu = u.KeisanTanshoRitsu;
    if (u.KeisanTanshoRitsu.value == 0) continue;
    p[static_cast<size_t>(h)] = static_cast<double>(u.KeisanTanshoRitsu.value);
    part[static_cast<size_t>(np++)] = h;
  }

  const bool pairs = t == 2 || t == 3 || t == 4 || t == 6 || t == kKakeshikiAll;
  const bool triples = t == 2 || t == 5 || t == 7 || t == 8 || t == kKakeshikiAll;
  const bool fuku2 = FukushoChakubarai == 2;
  const bool fuku3 = FukushoChakubarai == 3;

  // q[i][j]: the chance of i first and j second, unrounded; valid only where 1,000,000 - p(i) > 0.
  std::array<std::array<double, kMaxUma + 1>, kMaxUma + 1> q;
  std::array<std::array<double, kMaxUma + 1>, kMaxUma + 1> rd;  // 1 / (1,000,000 - p(i) - p(j))
  std::array<bool, kMaxUma + 1> leads{};
  for (int a = 0; a < np && (pairs || triples); ++a) {
    const int i = part[static_cast<size_t>(a)];
    const double den = kOne - p[static_cast<size_t>(i)];
    leads[static_cast<size_t>(i)] = den > 0;
    if (!(den > 0)) continue;
    for (int b = 0; b < np; ++b) {
      const int j = part[static_cast<size_t>(b)];
      if (j == i) continue;
      const double qij = p[static_cast<size_t>(j)] / den * p[static_cast<size_t>(i)];
      q[static_cast<size_t>(i)][static_cast<size_t>(j)] = qij;
      if (triples) rd[static_cast<size_t>(i)][static_cast<size_t>(j)] = 1 / ((den - p[static_cast<size_t>(j)]));
      if (!pairs) continue;
      const int64_t P = RoundHalfEven(qij);
      const int lo = i < j ? i : j, hi = i < j ? j : i;
      Umatan.unchecked(i).unchecked(j).TekichuRitsu = FixRate(P);
      addTo(Umaren.unchecked(lo).unchecked(hi).TekichuRitsu, P);
      addTo(Wakuren[Uma.unchecked(lo).Wakuban][Uma.unchecked(hi).Wakuban].TekichuRitsu, P);
      if (fuku2) {
        addTo(Fukusho.unchecked(i).TekichuRitsu, P);
        addTo(Fukusho.unchecked(j).TekichuRitsu, P);
      }
    }
  }

  if (triples) {
    // Every ordered triple, row by row of the ３連単 cells; a term left out keeps its cleared 0.
    std::array<double, kMaxUma> pz{};  // the win rates in the order of `part`
    for (int z = 0; z < np; ++z) pz[static_cast<size_t>(z)] = p[static_cast<size_t>(part[static_cast<size_t>(z)])];
    for (int x = 0; x < np; ++x) {
      const int i = part[static_cast<size_t>(x)];
      if (!leads[static_cast<size_t>(i)]) continue;
      for (int y = 0; y < np; ++y) {
        if (y == x) continue;
        const int j = part[static_cast<size_t>(y)];
        const double d = (kOne - p[static_cast<size_t>(i)]) - p[static_cast<size_t>(j)];
        if (!(d > 0)) continue;
        const double qij = q[static_cast<size_t>(i)][static_cast<size_t>(j)];
        const double rdij = rd[static_cast<size_t>(i)][static_cast<size_t>(j)];
        auto& row = Sanrentan.unchecked(i).unchecked(j);
        auto put = [&](int from, int to) {
          for (int z = from; z < to; ++z)
            row.unchecked(part[static_cast<size_t>(z)]).TekichuRitsu =
                FixRate(tripleTerm(qij, pz[static_cast<size_t>(z)], d, rdij));
        };
        // z in ascending order around x and y.
        const int lo = x < y ? x : y, hi = x < y ? y : x;
        put(0, lo);
        put(lo + 1, hi);
        put(hi + 1, np);
      }
    }
    // Every other bet type of three sums the six orders of its triple.
    for (int x = 0; x < np; ++x) {
      const int a = part[static_cast<size_t>(x)];
      for (int y = x + 1; y < np; ++y) {
        const int b = part[static_cast<size_t>(y)];
        const auto& ab = Sanrentan.unchecked(a).unchecked(b);
        const auto& ba = Sanrentan.unchecked(b).unchecked(a);
        for (int z = y + 1; z < np; ++z) {
          const int c = part[static_cast<size_t>(z)];
          int64_t sum = ab.unchecked(c).TekichuRitsu.value;
          sum = checkedAdd(sum, ba.unchecked(c).TekichuRitsu.value);
          sum = checkedAdd(sum, Sanrentan.unchecked(a).unchecked(c).unchecked(b).TekichuRitsu.value);
          sum = checkedAdd(sum, Sanrentan.unchecked(b).unchecked(c).unchecked(a).TekichuRitsu.value);
          sum = checkedAdd(sum, Sanrentan.unchecked(c).unchecked(a).unchecked(b).TekichuRitsu.value);
          sum = checkedAdd(sum, Sanrentan.unchecked(c).unchecked(b).unchecked(a).TekichuRitsu.value);
          Sanrenpuku.unchecked(a).unchecked(b).unchecked(c).TekichuRitsu = FixRate(sum);
          addTo(Wide.unchecked(a).unchecked(b).TekichuRitsu, sum);
          addTo(Wide.unchecked(a).unchecked(c).TekichuRitsu, sum);
          addTo(Wide.unchecked(b).unchecked(c).TekichuRitsu, sum);
          for (int h : {a, b, c}) {
            RaceFukushoWork& f = Fukusho.unchecked(h);
            addTo(f.SanchakunaiRitsu, sum);
            if (fuku3) addTo(f.TekichuRitsu, sum);
          }
        }
      }
    }
  }

  if (option == 1) {
    for (int k = 1; k <= 8; ++k) {
      const int64_t a = RoundHalfEven(HeikinTekichuRitsu[k] * static_cast<double>(s.value));
      forEachRateCell(k, n, [a](RaceKumibanWork& c) {
        const int64_t v = twrt::checkedSub(c.TekichuRitsu.value, a);
        c.TekichuRitsu = FixRate(v < 0 ? 0 : v);
      });
    }
  } else if (option == 2) {
    const double mm = static_cast<double>(m.value);
    for (int k = 1; k <= 8; ++k)
      forEachRateCell(k, n, [mm](RaceKumibanWork& c) {
        const int64_t v = RoundHalfEven(static_cast<double>(c.TekichuRitsu.value) * mm / 10000);
        c.TekichuRitsu = FixRate(v < 0 ? 0 : v);
      });
  }
}

void TRace::CalcKumibanKitaichi(int t) {
  const int n = checkedTosu();
  auto expected = [](RaceKumibanWork& c) { c.Kitaichi = twrt::ExpectedValue(c.Odds, c.TekichuRitsu); };
  for (int k = 1; k <= 8; ++k) {
    if ((t != kKakeshikiAll && t != k) || Hatsubai[k] != 1) continue;
    if (k == 3) {
      for (int f1 = 1; f1 <= kMaxWaku; ++f1)
        for (int f2 = f1; f2 <= kMaxWaku; ++f2) expected(Wakuren.unchecked(f1).unchecked(f2));
    } else {
      forEachRateCell(k, n, expected);
    }
  }
}

void TRace::CalcUmabetsuRitsu() {
  const int n = checkedTosu();
  for (int h = 1; h <= n; ++h) {
    RaceUmaWork& u = Uma.unchecked(h);
    if (u.Status != 0) {
      u.RenshoRitsu = 0;
      u.FukushoRitsu = 0;
      continue;
    }
    int64_t sum = 0;
    for (int g = 1; g <= n; ++g)
      if (g != h) sum = checkedAdd(sum, Umaren.unchecked(g < h ? g : h).unchecked(g < h ? h : g).TekichuRitsu.value);
    u.RenshoRitsu = static_cast<double>(sum) / 10000;
    u.FukushoRitsu = Fukusho.unchecked(h).SanchakunaiRitsu.Percent();
  }
}

void TRace::CalcRuleRanking() {
  try {
    const int n = checkedTosu();
    struct Key {
      int horse;
      double rate;
    };
    std::array<Key, kMaxUma> keys{};
    for (int h = 1; h <= n; ++h)
      keys[static_cast<size_t>(h - 1)] = {h, Uma[h].Status == 0 ? Uma[h].TanshoRitsu : -100.0};
    twrt::StableInsertionSort(keys.begin(), keys.begin() + n, [](const Key& a, const Key& b) { return a.rate > b.rate; });
    for (int pos = 1; pos <= n; ++pos) {
      RaceUmaWork& u = Uma[keys[static_cast<size_t>(pos - 1)].horse];
      u.RuleRank = static_cast<uint8_t>(u.Status == 0 ? pos : 0);
    }
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, "RaceClass - ルール値ランキング計算", e.what());
  }
}
