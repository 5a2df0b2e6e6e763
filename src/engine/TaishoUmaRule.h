#pragma once
#include <array>
#include <cstdint>
#include <string>

// Target-horse rules of a condition: which horses may stand in a leg of a ticket. Both condition records
// (simulation and automatic mode) keep the same seven groups; the ticket builders apply them.

// One rule group. Texts are kept as typed (numbers as text); the 通常 group has no 単勝 expected-value window.
struct TTaishoUmaRule {
  std::string RuleNumOrder1;             // popularity rank (rank of the win rate, 1 = highest), from
  std::string RuleNumOrder2;             // popularity rank, to
  uint8_t RitsuKubun = 0;                // rate kind: 0 単勝率, 1 連勝率, 2 複勝率
  std::string Ritsu1;                    // rate window, lower bound
  std::string Ritsu2;                    // rate window, upper bound
  std::string TanshoKitaichi1;           // 単勝 expected value, lower bound
  std::string TanshoKitaichi2;           // 単勝 expected value, upper bound
  bool HeikinTekichuRitsu = false;       // the rate window is given as coefficients of the 単勝 average hit rate
  std::string HeikinTekichuRitsuKeisu1;  // coefficient, lower bound
  std::string HeikinTekichuRitsuKeisu2;  // coefficient, upper bound

  bool operator==(const TTaishoUmaRule&) const = default;
};

// The rule block of a condition: one group per style's leg.
struct TTaishoUmaJoken {
  TTaishoUmaRule TsuJo;               // 通常: the horses to buy
  TTaishoUmaRule NagashiJiku;         // 流し: axis horses
  TTaishoUmaRule NagashiAite;         // 流し: partner horses
  bool NagashiMulti = false;          // 流し: マルチ (the axis may finish in any position)
  TTaishoUmaRule Box;                 // ボックス
  std::array<TTaishoUmaRule, 3> Frm;  // フォーメーション columns 1 to 3

  bool operator==(const TTaishoUmaJoken&) const = default;
};
