#pragma once
#include <cstddef>
#include <string>

#include "platform/Dialogs.h"

namespace twrt::test {

// A list of `n` purchases to check as 開始 shows them, of both kinds and two run days, the last with a file
// name of 221 characters.
inline ChoiceList PurchasesToCheck(std::size_t n) {
  ChoiceList l;
  l.text = "購入されたかどうか分からない投票があります。\r\n"
           "投票サービスの投票履歴で購入を確認してから、投票ごとに確認の結果を選んでください。";
  l.columns = {"開催日", "レース", "口座", "金額", "内容", "購入記録"};
  l.choices = {"送信どおり購入された", "購入されていない", "あとで確認する"};
  l.fallback = 2;
  l.choiceColumn = "確認の結果";
  l.caption = "購入の確認";
  for (std::size_t k = 0; k < n; ++k) {
    const std::string no = std::to_string(k % 12 + 1);
    const std::string rr = (k % 12 + 1 < 10 ? "0" : "") + no;
    std::string file = "/home/user/Turfwright/KonyuKiroku/ipat2024010606" + rr + "_1_20240106101500_" +
                       std::to_string(k + 1) + ".txt";
    if (k + 1 == n) file = "/home/user/Turfwright/KonyuKiroku/" + std::string(221, 'x');
    const bool damaged = k % 3 == 1;
    l.items.push_back({k % 2 ? "2024/01/05" : "2024/01/06", damaged ? "中山" + no + "R（ファイル名）／中山11R（内容）" : "中山" + no + "R",
                       "口座1（メイン）", damaged ? "不明" : std::to_string((k + 1) * 100) + "円",
                       damaged ? std::string("読めない購入記録（2行目）")
                               : std::string("購入を確認できない投票（投票の応答が得られませんでした）") + (k % 2 ? "（別の開催日）" : ""),
                       file});
  }
  return l;
}

}  // namespace twrt::test
