// Combined odds of all of one horse's tickets of a bet type, built in the race's ticket list.
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

// Every ticket of bet type t that holds horse h (in the given positions for 馬単 and ３連単), legs in
// canonical order, in the order the combined odds sum them: add(h1, h2, h3) for each.
template <class Add>
void TRace::forEachHorseTicket(Kakeshiki t, int h, bool first, bool second, bool third, Add&& add) {
  const int n = TorokuTosu;
  switch (t) {
    case Kakeshiki::Tansho:
    case Kakeshiki::Fukusho: add(h, 0, 0); break;
    case Kakeshiki::Wakuren: {
      const int m = Uma[h].Wakuban;
      if (m == 0) break;  // no frame: no 枠連 ticket is valid
      Waku[m];            // a frame beyond 8 is a range error
      for (int f = 1; f <= m; ++f) add(f, m, 0);
      for (int f = m + 1; f <= kMaxWaku; ++f) add(m, f, 0);
      break;
    }
    case Kakeshiki::Umaren:
    case Kakeshiki::Wide:
      for (int x = 1; x <= n; ++x)
        if (x != h) add(x < h ? x : h, x < h ? h : x, 0);
      break;
    case Kakeshiki::Umatan:
      for (int x = 1; x <= n; ++x) {
        if (x == h) continue;
        if (first) add(h, x, 0);
        if (second) add(x, h, 0);
      }
      break;
    case Kakeshiki::Sanrenpuku:
      // The ascending triples that hold h, in ascending order.
      for (int a = 1; a <= h && a <= n; ++a)
        for (int b = a + 1; b <= n; ++b) {
          if (a == h || b == h) {
            for (int c = b + 1; c <= n; ++c) add(a, b, c);
          } else if (b < h) {
            if (h <= n) add(a, b, h);
          } else {
            break;
          }
        }
      break;
    case Kakeshiki::Sanrentan:
      for (int x = 1; x <= n; ++x) {
        if (x == h) continue;
        for (int y = 1; y <= n; ++y) {
          if (y == h || y == x) continue;
          if (first) add(h, x, y);
          if (second) add(x, h, y);
          if (third) add(x, y, h);
        }
      }
      break;
    default: break;
  }
}

int TRace::CalcUmabetsuGoseiOdds(Kakeshiki t, int h, bool first, bool second, bool third, double& goseiOdds) {
  goseiOdds = 0;
  if (CodeOf(t) <= 0 || CodeOf(t) > 8) {
    if (log_.showDialog())
      twrt::dialogs().message(twrt::MsgType::Error, "馬毎期待値算出関数エラー : 不正な賭式指定", twrt::MsgButtons::Ok);
    return rc::Invalid;
  }
  restartKaimeList();
  // A ticket whose cell has odds is offered to the list; AddKaime tests sale and validity.
  forEachHorseTicket(t, h, first, second, third, [this, t](int a, int b, int c) {
    if (Cell(t, a, b, c).Odds.value > 0) AddKaime(t, a, b, c);
  });
  CalcKaimeGokei();
  goseiOdds = KaimeGoseiOdds;
  return rc::Ok;
}

double TRace::horseGoseiOdds(Kakeshiki t, int h, bool first) {
  // The same tickets and the same sum as CalcUmabetsuGoseiOdds with CalcKaimeGokei, without the list.
  const bool onSale = IsBetTypeOnSale(t);
  int count = 0;
  double single = 0, s = 0;
  forEachHorseTicket(t, h, first, false, false, [&](int a, int b, int c) {
    const int32_t odds = Cell(t, a, b, c).Odds.value;
    if (odds <= 0 || !onSale || !IsValidTicket(t, a, b, c)) return;
    if (++count == 1) single = static_cast<double>(odds) / 10;
    s += 10.0 / odds;
  });
  if (count == 0) return 0;
  if (count == 1) return single;
  return s != 0 ? 1 / s : 0;
}

double TRace::CalcYosoGoseiOdds(int h) {
  restartKaimeList();
  if (YosoTansho[h].Odds.value > 0) AddYosoKaime(Kakeshiki::Tansho, h, 0, 0);
  CalcKaimeGokei();
  return KaimeGoseiOdds;
}
