// The race's working ticket list: tickets with the odds and hit rates of their cells, and totals.
#include <exception>
#include <string>

#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

RaceKumibanWork& TRace::Cell(int t, int h1, int h2, int h3) {
  switch (static_cast<Kakeshiki>(t)) {
    case Kakeshiki::Tansho: return Tansho[h1];
    case Kakeshiki::Fukusho: return Fukusho[h1];
    case Kakeshiki::Wakuren: return Wakuren[h1][h2];
    case Kakeshiki::Umaren: return Umaren[h1][h2];
    case Kakeshiki::Wide: return Wide[h1][h2];
    case Kakeshiki::Umatan: return Umatan[h1][h2];
    case Kakeshiki::Sanrenpuku: return Sanrenpuku[h1][h2][h3];
    case Kakeshiki::Sanrentan: return Sanrentan[h1][h2][h3];
    default: throw std::out_of_range("賭式 " + std::to_string(t) + " にオッズのセルはありません");
  }
}

void TRace::ClearKaimeList(int n) {
  for (int i = 0; i <= n; ++i) {
    Kaime[i] = RaceKaimeWork{};
    Kaime[i].Sentaku = 1;
  }
  KaimeCount = 0;
  KaimeGoseiOdds = 0;
  KaimeTekichuRitsu = 0;
  KaimeKitaichi = 0;
}

// Starts the list afresh for a scratch computation: the entries used so far are cleared.
void TRace::restartKaimeList() { ClearKaimeList(KaimeCount < kKaimeLast ? KaimeCount : kKaimeLast); }

// The next entry of the list: the ticket with its cell's odds and hit rate.
void TRace::fillKaime(RaceKaimeWork& k, int t, int a, int b, int c, const RaceKumibanWork& cell) {
  k.Sentaku = 1;
  k.Kakeshiki = static_cast<uint8_t>(t);
  k.Uma1 = static_cast<uint8_t>(a);
  k.Uma2 = static_cast<uint8_t>(b);
  k.Uma3 = static_cast<uint8_t>(c);
  k.Odds = cell.Odds;
  k.TekichuRitsu = cell.TekichuRitsu.Percent();
  ++KaimeCount;
}

int TRace::AddKaime(int t, int h1, int h2, int h3) {
  try {
    const int i = KaimeCount;
    if (!IsBetTypeOnSale(t) || !IsValidTicket(t, h1, h2, h3)) return 0;
    RaceKaimeWork& k = Kaime[i];  // the list is full past its last index
    int a = h1, b = h2, c = h3;
    switch (static_cast<Kakeshiki>(t)) {
      case Kakeshiki::Tansho:
      case Kakeshiki::Fukusho: b = c = 0; break;
      case Kakeshiki::Wakuren:
      case Kakeshiki::Umaren:
      case Kakeshiki::Wide: SortUmaban2(h1, h2, a, b); c = 0; break;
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

int TRace::AddYosoKaime(int t, int h, int, int) {
  try {
    fillKaime(Kaime[KaimeCount], t, h, 0, 0, YosoTansho[h]);
    return 1;
  } catch (const std::exception& e) {
    logKaimeError("RaceClass - 買い目追加関数（予想オッズ）", e, t, h, 0, 0);
    return 0;
  }
}

void TRace::logKaimeError(const std::string& process, const std::exception& e, int t, int h1, int h2,
                          int h3) const {
  logRaceError(rc::Exception, process, e.what(),
               "賭式 = " + GetKakeshikiName(static_cast<Kakeshiki>(t)) + "\r\n買い目カウント = " +
                   std::to_string(KaimeCount) + "\r\n目 = " + std::to_string(h1) + "," + std::to_string(h2) + "," +
                   std::to_string(h3));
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
    logRaceError(rc::Exception, "RaceClass - 買い目期待値算出", e.what(),
                 "買い目カウント = " + std::to_string(KaimeCount));
  }
}
