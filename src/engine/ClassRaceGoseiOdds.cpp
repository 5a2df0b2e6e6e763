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

void TRace::horseGoseiOdds(Kakeshiki t, HorseGoseiOdds& sums) {
  // The same tickets and, horse by horse, the same sum in the same order as CalcUmabetsuGoseiOdds with
  // the horse first and CalcKaimeGokei: the cells are walked once in ascending order, and each
  // ticket counts for the horses the per-horse walk would find it under.
  for (auto& h : sums) h = HorseGoseiSum{};
  if (!IsBetTypeOnSale(t)) return;
  const int n = checkedTosu();
  auto runs = [this](int h) { return Uma.unchecked(h).Status == 0; };
  auto add = [&sums](int h, int32_t odds) {
    HorseGoseiSum& s = sums[static_cast<std::size_t>(h)];
    if (++s.count == 1) s.single = static_cast<double>(odds) / 10;
    s.sum += 10.0 / odds;
  };
  switch (t) {
    case Kakeshiki::Tansho:
    case Kakeshiki::Fukusho:
      for (int h = 1; h <= n; ++h) {
        const int32_t odds = Cell(t, h, 0, 0).Odds.value;
        if (odds > 0 && runs(h)) add(h, odds);
      }
      break;
    case Kakeshiki::Umaren:
    case Kakeshiki::Wide:
      for (int a = 1; a < n; ++a) {
        if (!runs(a)) continue;
        const auto& row = t == Kakeshiki::Umaren ? Umaren[a] : Wide[a];
        for (int b = a + 1; b <= n; ++b) {
          const int32_t odds = row[b].Odds.value;
          if (odds <= 0 || !runs(b)) continue;
          add(a, odds);
          add(b, odds);
        }
      }
      break;
    case Kakeshiki::Umatan:
      for (int a = 1; a <= n; ++a) {
        if (!runs(a)) continue;
        for (int b = 1; b <= n; ++b) {
          const int32_t odds = Umatan[a][b].Odds.value;
          if (b != a && odds > 0 && runs(b)) add(a, odds);
        }
      }
      break;
    case Kakeshiki::Sanrenpuku:
      for (int a = 1; a <= n - 2; ++a) {
        if (!runs(a)) continue;
        for (int b = a + 1; b <= n - 1; ++b) {
          if (!runs(b)) continue;
          const auto& row = Sanrenpuku[a][b];
          for (int c = b + 1; c <= n; ++c) {
            const int32_t odds = row[c].Odds.value;
            if (odds <= 0 || !runs(c)) continue;
            add(a, odds);
            add(b, odds);
            add(c, odds);
          }
        }
      }
      break;
    case Kakeshiki::Sanrentan:
      for (int a = 1; a <= n; ++a) {
        if (!runs(a)) continue;
        for (int b = 1; b <= n; ++b) {
          if (b == a || !runs(b)) continue;
          const auto& row = Sanrentan[a][b];
          for (int c = 1; c <= n; ++c) {
            const int32_t odds = row[c].Odds.value;
            if (c != a && c != b && odds > 0 && runs(c)) add(a, odds);
          }
        }
      }
      break;
    default: break;
  }
}

double TRace::CalcYosoGoseiOdds(int h) {
  restartKaimeList();
  if (YosoTansho[h].Odds.value > 0) AddYosoKaime(Kakeshiki::Tansho, h, 0, 0);
  CalcKaimeGokei();
  return KaimeGoseiOdds;
}
