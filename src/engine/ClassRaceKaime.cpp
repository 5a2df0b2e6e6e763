// The race's working ticket list: tickets with the odds and hit rates of their cells, and totals.
#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>
#include <utility>
#include <string>
#include <type_traits>

#include "engine/ClassHaibun.h"
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

namespace {

// The cell of a bet type and legs; through a const race it notes no row as written.
template <class Race>
auto raceCell(Race& r, Kakeshiki t, int h1, int h2, int h3)
    -> std::conditional_t<std::is_const_v<Race>, const RaceKumibanWork&, RaceKumibanWork&> {
  switch (t) {
    case Kakeshiki::Tansho: return r.Tansho[h1];
    case Kakeshiki::Fukusho: return r.Fukusho[h1];
    case Kakeshiki::Wakuren: return r.Wakuren[h1][h2];
    case Kakeshiki::Umaren: return r.Umaren[h1][h2];
    case Kakeshiki::Wide: return r.Wide[h1][h2];
    case Kakeshiki::Umatan: return r.Umatan[h1][h2];
    case Kakeshiki::Sanrenpuku: return r.Sanrenpuku[h1][h2][h3];
    case Kakeshiki::Sanrentan: return r.Sanrentan[h1][h2][h3];
    default: throw std::out_of_range("賭式 " + std::to_string(CodeOf(t)) + " にオッズのセルはありません");
  }
}

}  // namespace

RaceKumibanWork& TRace::Cell(Kakeshiki t, int h1, int h2, int h3) { return raceCell(*this, t, h1, h2, h3); }

const RaceKumibanWork& TRace::Cell(Kakeshiki t, int h1, int h2, int h3) const {
  return raceCell(*this, t, h1, h2, h3);
}

void TRace::ClearKaimeList(int n) {
  for (int i = 0; i <= n; ++i) {
    Kaime[i] = RaceKaimeWork{};
    Kaime[i].Sentaku = 1;
  }
  kaimeUsed_ = std::max(kaimeUsed_, KaimeCount);
  if (n + 1 >= kaimeUsed_) kaimeUsed_ = 0;
  KaimeCount = 0;
  KaimeGoseiOdds = 0;
  KaimeTekichuRitsu = 0;
  KaimeKitaichi = 0;
}

// Starts the list afresh for a scratch computation (AddKaime writes every field it reads later).
void TRace::restartKaimeList() { ClearKaimeList(0); }

// The next entry of the list: the ticket with its cell's odds and hit rate.
void TRace::fillKaime(RaceKaimeWork& k, Kakeshiki t, int a, int b, int c, const RaceKumibanWork& cell) {
  k.Sentaku = 1;
  k.Kakeshiki = t;
  k.Uma1 = static_cast<uint8_t>(a);
  k.Uma2 = static_cast<uint8_t>(b);
  k.Uma3 = static_cast<uint8_t>(c);
  k.Odds = cell.Odds;
  k.TekichuRitsu = cell.TekichuRitsu.Percent();
  if (KaimeCount >= kaimeUsed_) kaimeUsed_ = KaimeCount + 1;  // k is entry KaimeCount
  ++KaimeCount;
}

int TRace::AddKaime(Kakeshiki t, int h1, int h2, int h3) {
  try {
    const int i = KaimeCount;
    if (!IsBetTypeOnSale(t) || !IsValidTicket(t, h1, h2, h3)) return 0;
    RaceKaimeWork& k = Kaime[i];  // the list is full past its last index
    int a = h1, b = h2, c = h3;
    switch (t) {
      case Kakeshiki::Tansho:
      case Kakeshiki::Fukusho: b = c = 0; break;
      case Kakeshiki::Wakuren:
      case Kakeshiki::Umaren:
      case Kakeshiki::Wide:
        SortUmaban2(h1, h2, a, b);
        c = 0;
        break;
      case Kakeshiki::Umatan: c = 0; break;
      case Kakeshiki::Sanrenpuku: SortUmaban3(h1, h2, h3, a, b, c); break;
      default: break;
    }
    fillKaime(k, t, a, b, c, Cell(t, a, b, c));
    return 1;
  } catch (const std::exception& e) {
    logKaimeError("RaceClass - 買い目追加関数", e, t, h1, h2, h3);
    return 0;
  }
}

int TRace::AddYosoKaime(Kakeshiki t, int h, int, int) {
  try {
    fillKaime(Kaime[KaimeCount], t, h, 0, 0, YosoTansho[h]);
    return 1;
  } catch (const std::exception& e) {
    logKaimeError("RaceClass - 買い目追加関数（予想オッズ）", e, t, h, 0, 0);
    return 0;
  }
}

void TRace::logKaimeError(const std::string& process, const std::exception& e, Kakeshiki t, int h1, int h2,
                          int h3) const {
  logRaceError(rc::Exception, process, twrt::errorText(e),
               "賭式 = " + GetKakeshikiName(t) + "\r\n買い目カウント = " + std::to_string(KaimeCount) +
                   "\r\n目 = " + std::to_string(h1) + "," + std::to_string(h2) + "," + std::to_string(h3));
}

void TRace::CalcKaimeGokei() {
  try {
    const int n = KaimeCount;
    if (n == 0) return;
    double c = 0, r = 0;
    if (n == 1 && Kaime[0].Sentaku == 1) {
      c = Kaime[0].Odds.Real();
      r = Kaime[0].TekichuRitsu;
    } else {
      double s = 0;
      for (int i = 0; i < n; ++i) {
        const RaceKaimeWork& k = Kaime[i];
        if (k.Sentaku != 1) continue;
        r += k.TekichuRitsu;
        if (k.Odds.value > 0) s += 10.0 / k.Odds.value;
      }
      c = s != 0 ? 1 / s : 0;
    }
    KaimeGoseiOdds = c;
    KaimeTekichuRitsu = r;
    KaimeKitaichi = CalcKitaichi(c, r);
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, "RaceClass - 買い目期待値算出", twrt::errorText(e),
                 "買い目カウント = " + std::to_string(KaimeCount));
  }
}

void TRace::SortKaimeByTekichuRitsu() { QuickSortKaime(0, KaimeCount - 1); }

void TRace::QuickSortKaime(int lo, int hi) {
  // The partitions are sorted independently, so the smaller one recurses and the larger one loops:
  // the same order with a bounded depth.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const RaceKaimeWork pivot = Kaime[mid];
    Kaime[mid] = Kaime[lo];
    int a = lo;
    bool less = false;
    for (int j = lo + 1; j <= hi; ++j) {
      if (Kaime[j].TekichuRitsu > pivot.TekichuRitsu) {
        ++a;
        std::swap(Kaime[a], Kaime[j]);
      } else if (Kaime[j].TekichuRitsu < pivot.TekichuRitsu) {
        less = true;
      }
    }
    Kaime[lo] = Kaime[a];
    Kaime[a] = pivot;
    if (a == lo && !less) {
      // The rest holds the pivot's hit rate alone: each further step only swaps the first entry of
      // the range with its middle one, so those swaps are made straight away.
      for (int l = lo + 1; l < hi; ++l) std::swap(Kaime[l], Kaime[(l + hi) / 2]);
      return;
    }
    if (a - lo < hi - a) {
      QuickSortKaime(lo, a - 1);
      lo = a + 1;
    } else {
      QuickSortKaime(a + 1, hi);
      hi = a - 1;
    }
  }
}

void TRace::KingakuHaibun(int mode, twrt::Yen amount, int32_t& count, twrt::Yen& total) {
  using twrt::Yen;
  count = 0;
  total = Yen{};
  try {
    const int n = KaimeCount;
    auto stake = [](Yen yen) {
      if (yen < Yen{} || yen > Yen(INT32_MAX))
        throw std::range_error("金額が範囲外です : " + std::to_string(yen.value));
      return yen;
    };
    if (amount < Yen{}) return;
    switch (mode) {
      case 0: {
        const Yen each = stake(amount);
        for (int i = 0; i < n; ++i) Kaime[i].Kingaku = each;
        count = n;
        total = amount * n;
        return;
      }
      case 1: {
        Yen sum;
        for (int i = 0; i < n; ++i) {
          // The amount in yen, like the other modes: its share by the hit rate, down to 100 yen.
          Kaime[i].Kingaku = stake(CalcKonyuKingaku(1, amount, 1, Kaime[i].TekichuRitsu / 100));
          sum += Kaime[i].Kingaku;
        }
        count = n;
        total = sum;
        return;
      }
      case 2: break;
      default: return;
    }
    const Yen full = twrt::kYen100 * n;
    if (amount == full) {
      for (int i = 0; i < n; ++i) Kaime[i].Kingaku = twrt::kYen100;
      count = n;
      total = amount;
    } else if (amount < full) {
      // Not 100 yen for every ticket: the best hit rates get them.
      SortKaimeByTekichuRitsu();
      const int k = static_cast<int>(amount.value / 100);
      for (int i = 0; i < k; ++i) Kaime[i].Kingaku = twrt::kYen100;
      count = k;
      total = twrt::kYen100 * k;
    } else {
      THaibun haibun;
      haibun.SetCount(n);
      for (int i = 0; i < n; ++i) haibun.SetItem(i, Kaime[i].Sentaku == 1, static_cast<double>(Kaime[i].Odds.value));
      if (haibun.HaibunHaraimodoshi(amount) != rc::Ok) return;
      for (int i = 0; i < n; ++i) Kaime[i].Kingaku = stake(haibun.GetKingaku(i));
      count = n;
      total = haibun.GetGokeiKingaku();  // what is staked: the rest below 100 yen stays unspent
    }
  } catch (const std::exception& e) {
    count = 0;
    total = Yen{};
    logRaceError(rc::Exception, "RaceClass - 金額配分", twrt::errorText(e), "買い目カウント = " + std::to_string(KaimeCount));
  }
}
