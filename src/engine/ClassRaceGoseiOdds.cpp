// Combined odds of all of one horse's tickets of a bet type, built in the race's ticket list.
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

void TRace::addKaimeWithOdds(int t, int h1, int h2, int h3) {
  if (!IsValidTicket(t, h1, h2, h3)) return;
  if (Cell(t, h1, h2, h3).Odds.value <= 0) return;
  AddKaime(t, h1, h2, h3);
}

int TRace::CalcUmabetsuGoseiOdds(int t, int h, bool first, bool second, bool third, double& goseiOdds) {
  goseiOdds = 0;
  if (t <= 0 || t > 8) {
    if (log_.showDialog())
      twrt::dialogs().message(twrt::MsgType::Error, "馬毎期待値算出関数エラー : 不正な賭式指定", twrt::MsgButtons::Ok);
    return rc::Invalid;
  }
  restartKaimeList();
  const int n = TorokuTosu;
  switch (static_cast<Kakeshiki>(t)) {
    case Kakeshiki::Tansho:
    case Kakeshiki::Fukusho:
      addKaimeWithOdds(t, h, 0, 0);
      break;
    case Kakeshiki::Wakuren: {
      const int m = Uma[h].Wakuban;
      for (int f = 1; f <= m; ++f) addKaimeWithOdds(t, f, m, 0);
      for (int f = m + 1; f <= kMaxWaku; ++f) addKaimeWithOdds(t, m, f, 0);
      break;
    }
    case Kakeshiki::Umaren:
    case Kakeshiki::Wide:
      for (int x = 1; x <= n; ++x)
        if (x != h) addKaimeWithOdds(t, x < h ? x : h, x < h ? h : x, 0);
      break;
    case Kakeshiki::Umatan:
      for (int x = 1; x <= n; ++x) {
        if (x == h) continue;
        if (first) addKaimeWithOdds(t, h, x, 0);
        if (second) addKaimeWithOdds(t, x, h, 0);
      }
      break;
    case Kakeshiki::Sanrenpuku:
      for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
          for (int c = b + 1; c <= n; ++c)
            if (a == h || b == h || c == h) addKaimeWithOdds(t, a, b, c);
      break;
    case Kakeshiki::Sanrentan:
      for (int x = 1; x <= n; ++x) {
        if (x == h) continue;
        for (int y = 1; y <= n; ++y) {
          if (y == h || y == x) continue;
          if (first) addKaimeWithOdds(t, h, x, y);
          if (second) addKaimeWithOdds(t, x, h, y);
          if (third) addKaimeWithOdds(t, x, y, h);
        }
      }
      break;
    default:
      break;
  }
  CalcKaimeGokei();
  goseiOdds = KaimeGoseiOdds;
  return rc::Ok;
}

double TRace::CalcYosoGoseiOdds(int h) {
  restartKaimeList();
  if (YosoTansho[h].Odds.value > 0) AddYosoKaime(static_cast<int>(Kakeshiki::Tansho), h, 0, 0);
  CalcKaimeGokei();
  return KaimeGoseiOdds;
}
