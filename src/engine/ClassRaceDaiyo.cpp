// Substitute tickets: covering sets of another bet type compared with a candidate ticket.
#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/ClassRace.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

namespace {

// The most tickets a covering set can hold: h→x→y over 24 horses.
constexpr int kMaxCoverTickets = (TRace::kMaxUma - 1) * (TRace::kMaxUma - 2);

constexpr Kakeshiki kTansho = Kakeshiki::Tansho, kFukusho = Kakeshiki::Fukusho, kWakuren = Kakeshiki::Wakuren,
                    kUmaren = Kakeshiki::Umaren, kWide = Kakeshiki::Wide, kUmatan = Kakeshiki::Umatan,
                    kSanrenpuku = Kakeshiki::Sanrenpuku, kSanrentan = Kakeshiki::Sanrentan;

std::string legsText(int h1, int h2, int h3) {
  return std::to_string(h1) + "," + std::to_string(h2) + "," + std::to_string(h3);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Covering sets

void TRace::ExpandCoverTickets(Kakeshiki kakeshiki, Kakeshiki coverKakeshiki, int h1, int h2, int h3) {
  // Every entry the set can reach, and every entry in use before, starts empty: no stake is left over.
  // Entries past the list that were not filled since they were last cleared are empty already.
  const int reach = std::min(kKaimeLast, std::max(KaimeCount, kMaxCoverTickets));
  const int last = std::min(reach, std::max(KaimeCount, kaimeUsed_) - 1);
  ClearKaimeList(last);
  try {
    switch (kakeshiki) {
      case kTansho: ExpandCoverTansho(coverKakeshiki, h1); break;
      case kFukusho: ExpandCoverFukusho(coverKakeshiki, h1); break;
      case kWakuren: ExpandCoverWakuren(coverKakeshiki, h1, h2); break;
      case kUmaren: ExpandCoverUmaren(coverKakeshiki, h1, h2); break;
      case kWide: ExpandCoverWide(coverKakeshiki, h1, h2); break;
      case kUmatan: ExpandCoverUmatan(coverKakeshiki, h1, h2); break;
      case kSanrenpuku: ExpandCoverSanrenpuku(coverKakeshiki, h1, h2, h3); break;
      default: break;  // ３連単 has no cover
    }
  } catch (const std::exception& e) {
    ClearKaimeList(std::min(reach, std::max(KaimeCount, kaimeUsed_) - 1));  // never half a set
    logRaceError(rc::Exception, "RaceClass - 代用馬券展開", twrt::errorText(e),
                 "賭式 = " + GetKakeshikiName(kakeshiki) + "\r\n代用賭式 = " + GetKakeshikiName(coverKakeshiki) +
                     "\r\n目 = " + legsText(h1, h2, h3));
  }
}

// 単勝 h: 馬単 h→x, or ３連単 h→x→y.
void TRace::ExpandCoverTansho(Kakeshiki cover, int h) {
  for (int x = 1; x <= TorokuTosu; ++x) {
    if (x == h) continue;
    if (cover == kUmatan) {
      AddKaime(kUmatan, h, x, 0);
    } else if (cover == kSanrentan) {
      for (int y = 1; y <= TorokuTosu; ++y)
        if (y != h && y != x) AddKaime(kSanrentan, h, x, y);
    }
  }
}

// 複勝 h: ワイド {h, x}.
void TRace::ExpandCoverFukusho(Kakeshiki cover, int h) {
  if (cover != kWide) return;
  for (int x = 1; x <= TorokuTosu; ++x)
    if (x != h) AddKaime(kWide, std::min(h, x), std::max(h, x), 0);
}

// 枠連 f1-f2: the 馬連 pairs of a horse of each frame (two different horses of one frame), or those
// pairs as 馬単 in both orders.
void TRace::ExpandCoverWakuren(Kakeshiki cover, int f1, int f2) {
  if (cover != kUmaren && cover != kUmatan) return;
  auto pair = [&](int a, int b) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (cover == kUmaren) {
      AddKaime(kUmaren, lo, hi, 0);
    } else {
      AddKaime(kUmatan, lo, hi, 0);
      AddKaime(kUmatan, hi, lo, 0);
    }
  };
  const RaceWakuWork& w1 = Waku[f1];
  const RaceWakuWork& w2 = Waku[f2];
  for (int i = 1; i <= w1.Tosu; ++i) {
    if (f1 == f2) {
      for (int j = i + 1; j <= w1.Tosu; ++j) pair(w1.Umaban[i], w1.Umaban[j]);
    } else {
      for (int j = 1; j <= w2.Tosu; ++j) pair(w1.Umaban[i], w2.Umaban[j]);
    }
  }
}

// 馬連 a-b: the 枠連 of their frames, or 馬単 a→b and b→a.
void TRace::ExpandCoverUmaren(Kakeshiki cover, int a, int b) {
  if (cover == kWakuren) {
    const int fa = Uma[a].Wakuban, fb = Uma[b].Wakuban;
    AddKaime(kWakuren, std::min(fa, fb), std::max(fa, fb), 0);
  } else if (cover == kUmatan) {
    AddKaime(kUmatan, a, b, 0);
    AddKaime(kUmatan, b, a, 0);
  }
}

// ワイド a-b: ３連複 {a, b, x}.
void TRace::ExpandCoverWide(Kakeshiki cover, int a, int b) {
  if (cover != kSanrenpuku) return;
  for (int x = 1; x <= TorokuTosu; ++x) {
    if (x == a || x == b) continue;
    int o1, o2, o3;
    SortUmaban3(a, b, x, o1, o2, o3);
    AddKaime(kSanrenpuku, o1, o2, o3);
  }
}

// 馬単 a→b: ３連単 a→b→x.
void TRace::ExpandCoverUmatan(Kakeshiki cover, int a, int b) {
  if (cover != kSanrentan) return;
  for (int x = 1; x <= TorokuTosu; ++x)
    if (x != a && x != b) AddKaime(kSanrentan, a, b, x);
}

// ３連複 a-b-c: the six ３連単 orders.
void TRace::ExpandCoverSanrenpuku(Kakeshiki cover, int a, int b, int c) {
  if (cover != kSanrentan) return;
  const int orders[6][3] = {{a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
  for (const auto& o : orders) AddKaime(kSanrentan, o[0], o[1], o[2]);
}

// ---------------------------------------------------------------------------------------------
// Comparisons

void TRace::CompareSubstituteBets(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake, bool umatanOnly) {
  compareSubstitute(kakeshiki, h1, h2, h3, stake, umatanOnly, false);
}

void TRace::CompareSubstituteBetsByTargetRate(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake,
                                              bool umatanOnly) {
  compareSubstitute(kakeshiki, h1, h2, h3, stake, umatanOnly, true);
}

void TRace::compareSubstitute(Kakeshiki t, int h1, int h2, int h3, twrt::Yen stake, bool umatanOnly,
                              bool byTargetRate) {
  DaiyoKekka.fill(DaiyoKekkaWork{});
  if (stake == twrt::Yen{}) return;
  const int64_t units = stake.value / 100;
  try {
    switch (t) {
      case kTansho:
        if (byTargetRate)
          CompareSubstituteTanshoByTargetRate(h1, units, umatanOnly);
        else
          CompareSubstituteTansho(h1, units, umatanOnly);
        break;
      case kFukusho:
        if (byTargetRate)
          CompareSubstituteFukushoByTargetRate(h1, units);
        else
          CompareSubstituteFukusho(h1, units);
        break;
      case kWakuren: CompareSubstituteWakuren(h1, h2, units); break;
      case kUmaren: CompareSubstituteUmaren(h1, h2, units, umatanOnly); break;
      case kWide: CompareSubstituteWide(h1, h2, units); break;
      case kUmatan: CompareSubstituteUmatan(h1, h2, units); break;
      case kSanrenpuku: CompareSubstituteSanrenpuku(h1, h2, h3, units); break;
      default: break;
    }
    if (DaiyoKekka[2].Yuri == 1 && DaiyoKekka[2].GoseiOdds > DaiyoKekka[1].GoseiOdds)
      std::swap(DaiyoKekka[1], DaiyoKekka[2]);
  } catch (const std::exception& e) {
    DaiyoKekka.fill(DaiyoKekkaWork{});
    logRaceError(rc::Exception, "RaceClass - 代用馬券比較", twrt::errorText(e),
                 "賭式 = " + GetKakeshikiName(t) + "\r\n目 = " + legsText(h1, h2, h3));
  }
}

// Fills one result slot with the covering set of bet type `cover`, only when that bet type is on sale and
// the stake buys every ticket of the set at 100 yen; otherwise the slot stays cleared. The set beats the
// candidate by its expected value (`byKitaichi`) or by its combined odds.
void TRace::fillDaiyoSlot(int slot, const DaiyoCover& c) {
  if (!IsBetTypeOnSale(c.cover)) return;
  ExpandCoverTickets(c.kakeshiki, c.cover, c.h1, c.h2, c.h3);
  if (c.units < KaimeCount) return;
  if (c.byRate)
    CalcKaimeGokeiByRate(c.totalsRate);
  else
    CalcKaimeGokei();
  DaiyoKekkaWork& d = DaiyoKekka[slot];
  d.Kakeshiki = c.cover;
  d.GoseiOdds = KaimeGoseiOdds;
  d.TekichuRitsu = c.byRate ? c.slotRate : KaimeTekichuRitsu;
  d.Kitaichi = KaimeKitaichi;
  d.Kensu = static_cast<int16_t>(KaimeCount);
  const bool better = c.byKitaichi ? d.Kitaichi * 10000.0 > static_cast<double>(c.cell->Kitaichi.value)
                                   : d.GoseiOdds > c.cell->Odds.Real();
  if (d.Kensu > 0 && better) d.Yuri = 1;
}

void TRace::CompareSubstituteTansho(int h, int64_t units, bool umatanOnly) {
  DaiyoCover c{kTansho, kUmatan, h, 0, 0, units, true, &Tansho[h]};
  fillDaiyoSlot(1, c);
  if (umatanOnly) return;
  c.cover = kSanrentan;
  fillDaiyoSlot(2, c);
}

void TRace::CompareSubstituteTanshoByTargetRate(int h, int64_t units, bool umatanOnly) {
  const double rate = Tansho[h].TekichuRitsu.Percent();
  DaiyoCover c{kTansho, kUmatan, h, 0, 0, units, true, &Tansho[h], true, rate, rate};
  fillDaiyoSlot(1, c);
  if (umatanOnly) return;
  c.cover = kSanrentan;
  fillDaiyoSlot(2, c);
}

void TRace::CompareSubstituteFukusho(int h, int64_t units) {
  fillDaiyoSlot(1, DaiyoCover{kFukusho, kWide, h, 0, 0, units, true, &Fukusho[h]});
}

// When the horse places, two tickets of its ワイド cover hit: the set is valued with twice its hit rate.
void TRace::CompareSubstituteFukushoByTargetRate(int h, int64_t units) {
  const double rate = Fukusho[h].TekichuRitsu.Percent();
  fillDaiyoSlot(1, DaiyoCover{kFukusho, kWide, h, 0, 0, units, true, &Fukusho[h], true, rate * 2, rate});
}

void TRace::CompareSubstituteWakuren(int f1, int f2, int64_t units) {
  DaiyoCover c{kWakuren, kUmaren, f1, f2, 0, units, false, &Wakuren[f1][f2]};
  fillDaiyoSlot(1, c);
  c.cover = kUmatan;
  fillDaiyoSlot(2, c);
}

void TRace::CompareSubstituteUmaren(int a, int b, int64_t units, bool umatanOnly) {
  if (!umatanOnly) fillDaiyoSlot(1, DaiyoCover{kUmaren, kWakuren, a, b, 0, units, false, &Umaren[a][b]});
  fillDaiyoSlot(2, DaiyoCover{kUmaren, kUmatan, a, b, 0, units, true, &Umaren[a][b]});
}

void TRace::CompareSubstituteWide(int a, int b, int64_t units) {
  fillDaiyoSlot(1, DaiyoCover{kWide, kSanrenpuku, a, b, 0, units, true, &Wide[a][b]});
}

void TRace::CompareSubstituteUmatan(int a, int b, int64_t units) {
  fillDaiyoSlot(1, DaiyoCover{kUmatan, kSanrentan, a, b, 0, units, true, &Umatan[a][b]});
}

void TRace::CompareSubstituteSanrenpuku(int a, int b, int c, int64_t units) {
  fillDaiyoSlot(1, DaiyoCover{kSanrenpuku, kSanrentan, a, b, c, units, true, &Sanrenpuku[a][b][c]});
}

// ---------------------------------------------------------------------------------------------
// Totals with a given hit rate, odds label

void TRace::CalcKaimeGokeiByRate(double hitRatePercent) {
  if (KaimeCount == 0) return;
  CalcKaimeGokei();
  KaimeKitaichi = CalcKitaichi(KaimeGoseiOdds, hitRatePercent);
}

std::string TRace::GetOddsKindName() const {
  const auto kubun = ToInt32(OddsKubun);
  switch (kubun ? *kubun : -1) {
    case 1: return "中間オッズ(" + OddsJikoku + ")";
    case 2: return "前日オッズ";
    case 3: return "最終オッズ";
    case 4:
    case 5: return "確定オッズ";
    case 8: return "専門紙確率";
    default: return "オッズ未取得";
  }
}
