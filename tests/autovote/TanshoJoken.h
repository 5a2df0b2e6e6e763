#pragma once
// The plainest condition of the automatic-mode tests.
#include "engine/ClassAutoHandleJoken.h"
#include "frame/UnitGeneral.h"

namespace twrt::test {

// 単勝 通常 of every horse at 100 yen on the 単勝 share rates, account 1, on every racecourse of `area` (0 中央,
// 1 地方), on.
inline TAutoHandleJoken tanshoJoken(int area = 0) {
  TAutoHandleJoken j;
  j.Enabled = true;
  j.TohyoArea = area;
  j.JoList = "0";
  j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
  j.KakeshikiCode = Kakeshiki::Tansho;
  j.Hoshiki = 0;
  j.KingakuHaibun = 0;
  j.HaibunKingaku = "100";
  j.TanshoRitsuKeisanCode = 1;
  j.PatNo = 1;
  return j;
}

}  // namespace twrt::test
