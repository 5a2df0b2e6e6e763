// Hit rates and expected values of every combination, per-horse rates and the ranking.
//
// Every combination's hit rate comes from the win rates p (1,000,000 = 100 %) by Harville products:
// i first, j second:         P = round(p(j) / (1,000,000 - p(i)) * p(i))
// i, j, k in this order:     T = round((p(j) / (1,000,000 - p(i)) * p(i)) * (p(k) / (1,000,000 - p(i) - p(j))))
// the first factor of T unrounded. The other bet types sum these integers. A term whose denominator is
// not above 0 (a win rate of 100 % or more) is left out. Cells are addressed without checks inside the
// loops: the registered count is checked against the arrays first, and every loop stays within it.
//
// The triples have two routes with one result: the one here takes each term as written, with checked
// arithmetic; a fast one in vector registers (ClassRaceHitRateVector.cpp) serves every race whose win
// rates all lie between 0 and 100 % and falls back to this one when a term leaves its range.
//
// Expected values are worked row by row in vector registers too (ClassRaceHitRateVector.cpp); a cell
// takes twrt::ExpectedValue's formula.
#include <array>
#include <cstddef>
#include <exception>

#include "engine/ClassRace.h"
#include "engine/ClassRaceHitRateVector.h"
#include "engine/SmallSort.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"

using twrt::checkedAdd;
using twrt::FixRate;
using twrt::RoundHalfEven;
using twrt::hitrate::addTo;
using twrt::hitrate::Field;

namespace {

constexpr double kOne = 1000000.0;

}  // namespace

int TRace::checkedTosu() const {
  if (TorokuTosu > kMaxUma) twrt::ThrowIndexError(TorokuTosu, 1, kMaxUma);
  return TorokuTosu;
}

namespace {

void clearCell(RaceKumibanWork& c) {
  c.TekichuRitsu = FixRate{};
  c.Kitaichi = FixRate{};
}

// Every cell but the triples' (all 64 枠連 cells), and the chances of the first three.
void clearPairRates(TRace& r, int n) {
  for (int h = 1; h <= n; ++h) {
    clearCell(r.Tansho.unchecked(h));
    clearCell(r.Fukusho.unchecked(h));
    r.Fukusho.unchecked(h).SanchakunaiRitsu = FixRate{};
  }
  for (auto& row : r.Wakuren)
    for (auto& c : row) clearCell(c);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      clearCell(r.Umatan.unchecked(i).unchecked(j));
      if (j <= i) continue;
      clearCell(r.Umaren.unchecked(i).unchecked(j));
      clearCell(r.Wide.unchecked(i).unchecked(j));
    }
}

// The 3連単 and 3連複 cells. With `writes` (by horse number), the cells whose three horses all take
// part are left to the fast route, which writes each of them.
void clearTripleRates(TRace& r, int n, const bool* writes) {
  std::array<int, TRace::kMaxUma> out{};
  int nout = 0;
  if (writes)
    for (int h = 1; h <= n; ++h)
      if (!writes[h]) out[static_cast<size_t>(nout++)] = h;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      auto& tan = r.Sanrentan.unchecked(i).unchecked(j);
      const bool whole = !writes || !writes[i] || !writes[j] || i == j;
      if (whole) {
        for (int k = 1; k <= n; ++k) clearCell(tan.unchecked(k));
      } else {
        clearCell(tan.unchecked(i));
        clearCell(tan.unchecked(j));
        for (int o = 0; o < nout; ++o) clearCell(tan.unchecked(out[static_cast<size_t>(o)]));
      }
      if (j <= i) continue;
      auto& puku = r.Sanrenpuku.unchecked(i).unchecked(j);
      if (whole) {
        for (int k = j + 1; k <= n; ++k) clearCell(puku.unchecked(k));
      } else {
        for (int o = 0; o < nout; ++o)
          if (out[static_cast<size_t>(o)] > j) clearCell(puku.unchecked(out[static_cast<size_t>(o)]));
      }
    }
}

// The participants and, when every win rate lies within 0 and 100 % and (for pairs) every
// participant has a frame, the fast route's permission. Reads only.
void collectField(const TRace& r, int n, Field& f) {
  bool frames = true;
  for (int h = 1; h <= n; ++h) {
    const RaceUmaWork& u = r.Uma.unchecked(h);
    if (u.Status != 0 || u.KeisanTanshoRitsu.value == 0) continue;
    const int64_t v = u.KeisanTanshoRitsu.value;
    f.inRange = f.inRange && v > 0 && v < 1000000;
    frames = frames && u.Wakuban >= 1 && u.Wakuban <= TRace::kMaxWaku;
    f.p[static_cast<size_t>(f.np)] = static_cast<double>(v);
    f.horse[static_cast<size_t>(f.np++)] = h;
  }
  for (int z = f.np; z < f.np + Field::kSpare; ++z) f.p[static_cast<size_t>(z)] = 0;
  f.framesOk = frames;
}

// 単勝 and every pair cell asked for, and the pair values of the triples.
void pairRates(TRace& r, int n, bool pairs, bool triples, Field& f) {
  for (int h = 1; h <= n; ++h) {
    const RaceUmaWork& u = r.Uma.unchecked(h);
    if (u.Status == 0) r.Tansho.unchecked(h).TekichuRitsu = u.KeisanTanshoRitsu;
  }
  if (!pairs && !triples) return;
  const bool fuku2 = r.FukushoChakubarai == 2;
  const int np = f.np;
  for (int x = 0; x < np; ++x) {
    const int i = f.horse[static_cast<size_t>(x)];
    const double pi = f.p[static_cast<size_t>(x)];
    const double den = kOne - pi;
    const bool leads = den > 0;
    auto& qx = f.q[static_cast<size_t>(x)];
    auto& dx = f.d[static_cast<size_t>(x)];
    for (int z = 0; z < np; ++z) {
      if (z == x) continue;
      const double pj = f.p[static_cast<size_t>(z)];
      double qxz = 0;
      if (leads) {
        qxz = pj / den * pi;
        if (pairs) {
          const int j = f.horse[static_cast<size_t>(z)];
          const int64_t P = RoundHalfEven(qxz);
          const int lo = i < j ? i : j, hi = i < j ? j : i;
          r.Umatan.unchecked(i).unchecked(j).TekichuRitsu = FixRate(P);
          addTo(r.Umaren.unchecked(lo).unchecked(hi).TekichuRitsu, P);
          addTo(r.Wakuren[r.Uma.unchecked(lo).Wakuban][r.Uma.unchecked(hi).Wakuban].TekichuRitsu, P);
          if (fuku2) {
            addTo(r.Fukusho.unchecked(i).TekichuRitsu, P);
            addTo(r.Fukusho.unchecked(j).TekichuRitsu, P);
          }
        }
      }
      const double dxz = den - pj;
      const bool counts = leads && dxz > 0;
      qx[static_cast<size_t>(z)] = counts ? qxz : 0;
      f.qt[static_cast<size_t>(z)][static_cast<size_t>(x)] = qx[static_cast<size_t>(z)];
      dx[static_cast<size_t>(z)] = counts ? dxz : 1;
    }
    for (int z = np; z < np + Field::kSpare; ++z) {
      qx[static_cast<size_t>(z)] = 0;
      f.qt[static_cast<size_t>(x)][static_cast<size_t>(z)] = 0;
      dx[static_cast<size_t>(z)] = 1;
    }
  }
}

// The 3連複, ワイド and third-place sums of one unordered triple.
void addTripleSum(TRace& r, int a, int b, int c, int64_t sum, bool fuku3) {
  r.Sanrenpuku.unchecked(a).unchecked(b).unchecked(c).TekichuRitsu = FixRate(sum);
  addTo(r.Wide.unchecked(a).unchecked(b).TekichuRitsu, sum);
  addTo(r.Wide.unchecked(a).unchecked(c).TekichuRitsu, sum);
  addTo(r.Wide.unchecked(b).unchecked(c).TekichuRitsu, sum);
  for (int h : {a, b, c}) {
    RaceFukushoWork& fu = r.Fukusho.unchecked(h);
    addTo(fu.SanchakunaiRitsu, sum);
    if (fuku3) addTo(fu.TekichuRitsu, sum);
  }
}

// The general route: every term as written, checked.
void tripleRatesAsWritten(TRace& r, const Field& f, bool fuku3) {
  const int np = f.np;
  for (int x = 0; x < np; ++x) {
    auto& tx = r.Sanrentan.unchecked(f.horse[static_cast<size_t>(x)]);
    for (int y = 0; y < np; ++y) {
      if (y == x) continue;
      auto& row = tx.unchecked(f.horse[static_cast<size_t>(y)]);
      const double q = f.q[static_cast<size_t>(x)][static_cast<size_t>(y)];
      const double d = f.d[static_cast<size_t>(x)][static_cast<size_t>(y)];
      for (int z = 0; z < np; ++z)
        if (z != x && z != y)
          row.unchecked(f.horse[static_cast<size_t>(z)]).TekichuRitsu =
              FixRate(RoundHalfEven(q * (f.p[static_cast<size_t>(z)] / d)));
    }
  }
  for (int x = 0; x < np; ++x) {
    const int a = f.horse[static_cast<size_t>(x)];
    for (int y = x + 1; y < np; ++y) {
      const int b = f.horse[static_cast<size_t>(y)];
      for (int z = y + 1; z < np; ++z) {
        const int c = f.horse[static_cast<size_t>(z)];
        auto t = [&r](int i, int j, int k) {
          return r.Sanrentan.unchecked(i).unchecked(j).unchecked(k).TekichuRitsu.value;
        };
        int64_t sum = t(a, b, c);
        sum = checkedAdd(sum, t(b, a, c));
        sum = checkedAdd(sum, t(a, c, b));
        sum = checkedAdd(sum, t(b, c, a));
        sum = checkedAdd(sum, t(c, a, b));
        sum = checkedAdd(sum, t(c, b, a));
        addTripleSum(r, a, b, c, sum, fuku3);
      }
    }
  }
}

}  // namespace

template <class F>
void TRace::forEachRateCell(Kakeshiki k, int n, F&& f) {
  switch (k) {
    case Kakeshiki::Tansho:
      for (int h = 1; h <= n; ++h) f(Tansho.unchecked(h));
      break;
    case Kakeshiki::Fukusho:
      for (int h = 1; h <= n; ++h) f(Fukusho.unchecked(h));
      break;
    case Kakeshiki::Wakuren:
      for (auto& row : Wakuren)
        for (auto& c : row) f(c);
      break;
    case Kakeshiki::Umaren:
    case Kakeshiki::Wide: {
      auto& cells = k == Kakeshiki::Umaren ? Umaren : Wide;
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) f(cells.unchecked(i).unchecked(j));
      break;
    }
    case Kakeshiki::Umatan:
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) f(Umatan.unchecked(i).unchecked(j));
      break;
    case Kakeshiki::Sanrenpuku:
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j)
          for (int l = j + 1; l <= n; ++l) f(Sanrenpuku.unchecked(i).unchecked(j).unchecked(l));
      break;
    case Kakeshiki::Sanrentan:
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          for (int l = 1; l <= n; ++l) f(Sanrentan.unchecked(i).unchecked(j).unchecked(l));
      break;
    default: break;
  }
}

void TRace::CalcTekichuRitsuFailingAsAll(Kakeshiki k, int option, twrt::FixCoef s, twrt::FixCoef m) {
  // All eight fail only on a field out of range or a participant without a frame (see the fast route).
  Field f;
  collectField(*this, checkedTosu(), f);
  CalcTekichuRitsu(f.inRange && f.framesOk ? KakeshikiSelection(k) : KakeshikiSelection::All(), option, s, m);
}

void TRace::CalcTekichuRitsu(KakeshikiSelection t, int option, twrt::FixCoef s, twrt::FixCoef m) {
  const int n = checkedTosu();
  using K = Kakeshiki;
  const bool pairs = t.Includes(K::Fukusho) || t.Includes(K::Wakuren) || t.Includes(K::Umaren) || t.Includes(K::Umatan);
  const bool triples =
      t.Includes(K::Fukusho) || t.Includes(K::Wide) || t.Includes(K::Sanrenpuku) || t.Includes(K::Sanrentan);
  const bool fuku3 = FukushoChakubarai == 3;

  Field f;
  collectField(*this, n, f);
  // The fast route writes every triple cell of three participants itself; nothing it needs can fail
  // before it (every pair value is in range, every participant has a frame).
  const bool fast = triples && f.inRange && (!pairs || f.framesOk);
  std::array<bool, kMaxUma + 1> takesPart{};
  for (int x = 0; x < f.np; ++x) takesPart[static_cast<size_t>(f.horse[static_cast<size_t>(x)])] = true;
  clearPairRates(*this, n);
  noteTripleWrites();
  if (triples) {
    tripleRatesClear_ = 0;
    clearTripleRates(*this, n, fast ? takesPart.data() : nullptr);
  } else if (tripleRatesClear_ < n) {
    clearTripleRates(*this, n, nullptr);
    tripleRatesClear_ = n;
  }
  pairRates(*this, n, pairs, triples, f);
  if (triples && !(fast && twrt::hitrate::tripleRatesFast(*this, f, fuku3))) {
    if (fast) clearTripleRates(*this, n, nullptr);
    tripleRatesAsWritten(*this, f, fuku3);
  }
  // The triple cells not computed are cleared, and a correction that keeps 0 at 0 passes them by.
  auto keepsClear = [&](Kakeshiki k) {
    return !triples && (k == Kakeshiki::Sanrenpuku || k == Kakeshiki::Sanrentan);
  };

  if (option == 1) {
    for (Kakeshiki k : kAllKakeshiki) {
      const int64_t a = RoundHalfEven(HeikinTekichuRitsu[k] * static_cast<double>(s.value));
      if (keepsClear(k)) {
        if (a >= 0) continue;
        tripleRatesClear_ = 0;
      }
      forEachRateCell(k, n, [a](RaceKumibanWork& c) {
        const int64_t v = twrt::checkedSub(c.TekichuRitsu.value, a);
        c.TekichuRitsu = FixRate(v < 0 ? 0 : v);
      });
    }
  } else if (option == 2) {
    const double mm = static_cast<double>(m.value);
    for (Kakeshiki k : kAllKakeshiki) {
      if (keepsClear(k)) continue;  // 0 times any coefficient
      forEachRateCell(k, n, [mm](RaceKumibanWork& c) {
        const int64_t v = RoundHalfEven(static_cast<double>(c.TekichuRitsu.value) * mm / 10000);
        c.TekichuRitsu = FixRate(v < 0 ? 0 : v);
      });
    }
  }
}

void TRace::noteTripleWrites() {
  if (Sanrenpuku.marked() || Sanrentan.marked()) tripleRatesClear_ = 0;
}

void TRace::CalcKumibanKitaichi(KakeshikiSelection t) {
  const int n = checkedTosu();
  twrt::hitrate::ExpectedValues ev;
  for (Kakeshiki k : kAllKakeshiki) {
    if (!t.Includes(k) || Hatsubai[k] != 1) continue;
    switch (k) {
      case Kakeshiki::Tansho: ev.row(Tansho, 1, n); break;
      case Kakeshiki::Fukusho: ev.row(Fukusho, 1, n); break;
      case Kakeshiki::Wakuren:
        for (int f1 = 1; f1 <= kMaxWaku; ++f1) ev.row(Wakuren.unchecked(f1), f1, kMaxWaku);
        break;
      case Kakeshiki::Umaren:
      case Kakeshiki::Wide: {
        auto& cells = k == Kakeshiki::Umaren ? Umaren : Wide;
        for (int i = 1; i < n; ++i) ev.row(cells.unchecked(i), i + 1, n);
        break;
      }
      case Kakeshiki::Umatan: ev.plane(Umatan, 1, n, 1, n); break;
      case Kakeshiki::Sanrenpuku:
        for (int i = 1; i + 2 <= n; ++i)
          for (int j = i + 1; j < n; ++j) ev.row(Sanrenpuku.unchecked(i).unchecked(j), j + 1, n);
        break;
      case Kakeshiki::Sanrentan:
        for (int i = 1; i <= n; ++i) ev.plane(Sanrentan.unchecked(i), 1, n, 1, n);
        break;
      default: break;
    }
  }
  ev.finish();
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
    twrt::StableInsertionSort(keys.begin(), keys.begin() + n,
                              [](const Key& a, const Key& b) { return a.rate > b.rate; });
    for (int pos = 1; pos <= n; ++pos) {
      RaceUmaWork& u = Uma[keys[static_cast<size_t>(pos - 1)].horse];
      u.RuleRank = static_cast<uint8_t>(u.Status == 0 ? pos : 0);
    }
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, "RaceClass - ルール値ランキング計算", twrt::errorText(e));
  }
}
