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

// Calls add(bet type, leg 1, leg 2, leg 3) for every ticket of the covering set of bet type `cover` of the
// candidate, in the set's order, legs in canonical order; a pair the table does not list calls nothing.
template <class Add>
void eachCoverTicket(const TRace& race, Kakeshiki kakeshiki, Kakeshiki cover, int h1, int h2, int h3, Add&& add) {
  const int n = race.TorokuTosu;
  switch (kakeshiki) {
    case kTansho:  // 馬単 h→x, or ３連単 h→x→y
      for (int x = 1; x <= n; ++x) {
        if (x == h1) continue;
        if (cover == kUmatan) {
          add(kUmatan, h1, x, 0);
        } else if (cover == kSanrentan) {
          for (int y = 1; y <= n; ++y)
            if (y != h1 && y != x) add(kSanrentan, h1, x, y);
        }
      }
      return;
    case kFukusho:  // ワイド {h, x}
      if (cover != kWide) return;
      for (int x = 1; x <= n; ++x)
        if (x != h1) add(kWide, std::min(h1, x), std::max(h1, x), 0);
      return;
    case kWakuren: {
      // The 馬連 pairs of a horse of each frame (two different horses of one frame), or those pairs as
      // 馬単 in both orders.
      if (cover != kUmaren && cover != kUmatan) return;
      auto pair = [&](int a, int b) {
        const int lo = std::min(a, b), hi = std::max(a, b);
        if (cover == kUmaren) {
          add(kUmaren, lo, hi, 0);
        } else {
          add(kUmatan, lo, hi, 0);
          add(kUmatan, hi, lo, 0);
        }
      };
      const RaceWakuWork& w1 = race.Waku[h1];
      const RaceWakuWork& w2 = race.Waku[h2];
      for (int i = 1; i <= w1.Tosu; ++i) {
        if (h1 == h2) {
          for (int j = i + 1; j <= w1.Tosu; ++j) pair(w1.Umaban[i], w1.Umaban[j]);
        } else {
          for (int j = 1; j <= w2.Tosu; ++j) pair(w1.Umaban[i], w2.Umaban[j]);
        }
      }
      return;
    }
    case kUmaren:  // the 枠連 of the two frames, or 馬単 a→b and b→a
      if (cover == kWakuren) {
        const int fa = race.Uma[h1].Wakuban, fb = race.Uma[h2].Wakuban;
        add(kWakuren, std::min(fa, fb), std::max(fa, fb), 0);
      } else if (cover == kUmatan) {
        add(kUmatan, h1, h2, 0);
        add(kUmatan, h2, h1, 0);
      }
      return;
    case kWide:  // ３連複 {a, b, x}
      if (cover != kSanrenpuku) return;
      for (int x = 1; x <= n; ++x) {
        if (x == h1 || x == h2) continue;
        int o1, o2, o3;
        SortUmaban3(h1, h2, x, o1, o2, o3);
        add(kSanrenpuku, o1, o2, o3);
      }
      return;
    case kUmatan:  // ３連単 a→b→x
      if (cover != kSanrentan) return;
      for (int x = 1; x <= n; ++x)
        if (x != h1 && x != h2) add(kSanrentan, h1, h2, x);
      return;
    case kSanrenpuku: {  // the six ３連単 orders
      if (cover != kSanrentan) return;
      const int orders[6][3] = {{h1, h2, h3}, {h1, h3, h2}, {h2, h1, h3}, {h2, h3, h1}, {h3, h1, h2}, {h3, h2, h1}};
      for (const auto& o : orders) add(kSanrentan, o[0], o[1], o[2]);
      return;
    }
    default: return;  // ３連単 has no cover
  }
}

// The valid tickets of a covering set counted in the set's order, and while they fit the units of the stake
// their totals as CalcKaimeGokei gives them for the same tickets in the list.
struct CoverTotals {
  int64_t units = 0;
  int count = 0;
  const RaceKumibanWork* first = nullptr;
  double rateSum = 0, inverseSum = 0;
  // Counts one more ticket: true while the set still fits, when the caller adds its cell.
  bool next() { return ++count <= units; }
  void add(const RaceKumibanWork& c) {
    if (count == 1) first = &c;
    rateSum += c.TekichuRitsu.Percent();
    if (c.Odds.value > 0) inverseSum += 10.0 / c.Odds.value;
  }
  double goseiOdds() const { return count == 1 ? first->Odds.Real() : inverseSum != 0 ? 1 / inverseSum : 0; }
  double tekichuRitsu() const { return count == 1 ? first->TekichuRitsu.Percent() : rateSum; }
};

// The valid tickets of the covering set of a valid candidate, without the ticket list. The cover is on sale
// (the caller checked it) and its tickets have distinct legs in their order, so a horse ticket is valid when
// each of its horses runs, a 枠連 ticket by the frame rule of IsValidTicket. False when a leg lies outside
// the card (the list's own checks then decide).
bool coverTickets(const TRace& race, Kakeshiki kakeshiki, Kakeshiki cover, int h1, int h2, int h3,
                  CoverTotals& totals) {
  // A 枠連 ticket in frame order: false when a frame is outside the table.
  auto wakuren = [&](int lo, int hi) {
    if (hi > TRace::kMaxWaku) return false;
    // Both frames given, within the registered count, with runners (two in one frame).
    const bool valid = lo >= 1 && hi <= race.TorokuTosu &&
                       (lo == hi ? race.Waku.unchecked(lo).JissoTosu >= 2
                                 : race.Waku.unchecked(lo).JissoTosu >= 1 && race.Waku.unchecked(hi).JissoTosu >= 1);
    if (valid && totals.next()) totals.add(race.Wakuren.unchecked(lo).unchecked(hi));
    return true;
  };
  if (kakeshiki == kUmaren) {
    // Two running horses: their 枠連, or both 馬単 orders, which are then valid.
    if (cover == kWakuren) {
      const int fa = race.Uma[h1].Wakuban, fb = race.Uma[h2].Wakuban;
      return wakuren(std::min(fa, fb), std::max(fa, fb));
    }
    if (cover == kUmatan) {
      if (totals.units < 2) {
        totals.count = 2;  // the pair does not fit: no cell is read
      } else {
        totals.next();
        totals.add(race.Umatan[h1][h2]);
        totals.next();
        totals.add(race.Umatan[h2][h1]);
      }
    }
    return true;
  }
  const int top = std::min<int>(race.TorokuTosu, TRace::kMaxUma);
  bool inCard = true;
  eachCoverTicket(race, kakeshiki, cover, h1, h2, h3, [&](Kakeshiki t, int a, int b, int c) {
    if (!inCard) return;
    if (t == kWakuren) {
      inCard = wakuren(a, b);
      return;
    }
    const bool three = t == kSanrenpuku || t == kSanrentan;
    for (const int h : {a, b, three ? c : a})
      if (h < 1 || h > top) {
        inCard = false;
        return;
      }
    if (race.Uma.unchecked(a).Status != 0 || race.Uma.unchecked(b).Status != 0 ||
        (three && race.Uma.unchecked(c).Status != 0))
      return;
    if (totals.next()) totals.add(race.Cell(t, a, b, c));
  });
  return inCard;
}

// Expands a covering set into the ticket list.
void addCover(TRace& race, Kakeshiki kakeshiki, Kakeshiki cover, int h1, int h2, int h3) {
  eachCoverTicket(race, kakeshiki, cover, h1, h2, h3, [&](Kakeshiki t, int a, int b, int c) { race.AddKaime(t, a, b, c); });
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

// The covering sets by candidate bet type, each ticket through AddKaime (on sale and valid only).
void TRace::ExpandCoverTansho(Kakeshiki cover, int h) { addCover(*this, kTansho, cover, h, 0, 0); }
void TRace::ExpandCoverFukusho(Kakeshiki cover, int h) { addCover(*this, kFukusho, cover, h, 0, 0); }
void TRace::ExpandCoverWakuren(Kakeshiki cover, int f1, int f2) { addCover(*this, kWakuren, cover, f1, f2, 0); }
void TRace::ExpandCoverUmaren(Kakeshiki cover, int a, int b) { addCover(*this, kUmaren, cover, a, b, 0); }
void TRace::ExpandCoverWide(Kakeshiki cover, int a, int b) { addCover(*this, kWide, cover, a, b, 0); }
void TRace::ExpandCoverUmatan(Kakeshiki cover, int a, int b) { addCover(*this, kUmatan, cover, a, b, 0); }
void TRace::ExpandCoverSanrenpuku(Kakeshiki cover, int a, int b, int c) {
  addCover(*this, kSanrenpuku, cover, a, b, c);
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

void TRace::CompareSubstituteBetsKeepingList(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen stake,
                                             bool umatanOnly, bool byTargetRate) {
  struct Keep {
    bool& flag;
    ~Keep() { flag = false; }
  } keep{daiyoKeepList_ = true};
  compareSubstitute(kakeshiki, h1, h2, h3, stake, umatanOnly, byTargetRate);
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
  int count = 0;
  double gosei = 0, rate = 0, kitaichi = 0;
  CoverTotals totals;
  totals.units = c.units;
  if (daiyoKeepList_ && coverTickets(*this, c.kakeshiki, c.cover, c.h1, c.h2, c.h3, totals)) {
    count = totals.count;
    if (c.units < count) return;
    if (count > 0) {
      gosei = totals.goseiOdds();
      rate = totals.tekichuRitsu();
      kitaichi = CalcKitaichi(gosei, c.byRate ? c.totalsRate : rate);
    }
  } else {
    ExpandCoverTickets(c.kakeshiki, c.cover, c.h1, c.h2, c.h3);
    count = KaimeCount;
    if (c.units < count) return;
    if (c.byRate)
      CalcKaimeGokeiByRate(c.totalsRate);
    else
      CalcKaimeGokei();
    gosei = KaimeGoseiOdds;
    rate = KaimeTekichuRitsu;
    kitaichi = KaimeKitaichi;
  }
  DaiyoKekkaWork& d = DaiyoKekka[slot];
  d.Kakeshiki = c.cover;
  d.GoseiOdds = gosei;
  d.TekichuRitsu = c.byRate ? c.slotRate : rate;
  d.Kitaichi = kitaichi;
  d.Kensu = static_cast<int16_t>(count);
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
