#pragma once
#include <cstdint>
#include <string>

#include "engine/TaishoUmaRule.h"

// One complete set of simulation conditions and its condition file (*.sim): Shift-JIS ini text with the
// section [SimulationJoken] of 127 keys. Texts are kept as typed; choice positions are -1 when nothing is
// chosen; the two adjustment coefficients are fixed point x 10000 (1.25 is 12500).
class TSimulationJoken {
 public:
  // Every field cleared (ClearJoken).
  TSimulationJoken();
  // Clears the shared reference SimulationJoken when it points to this record.
  ~TSimulationJoken();
  TSimulationJoken(const TSimulationJoken&) = default;
  TSimulationJoken& operator=(const TSimulationJoken&) = default;

  // Every field empty, 0 or false (choice positions 0, not -1), the rule block included.
  void ClearJoken();
  // Only the rule block.
  void ClearTaishoUma();

  // Reads the file's keys (a missing key takes its default). rc::Ok; rc::NotFound when the file does
  // not exist; rc::Exception when it cannot be read or a value does not fit its field. On failure the record is left as it was and
  // `why` (when given) says why.
  int LoadFromFile(const std::string& path, std::string* why = nullptr);
  // Writes all 127 keys into [SimulationJoken] (other sections and keys of the file stay) and flushes the
  // file. rc::Ok, or rc::Exception with `why` when a value cannot be written as it is or the file cannot be written.
  int SaveToFile(const std::string& path, std::string* why = nullptr) const;

  bool operator==(const TSimulationJoken&) const = default;

  // Period: first and last race date as typed.
  std::string YY1, MM1, DD1, YY2, MM2, DD2;
  int32_t TohyoAreaIndex = 0;  // voting area: 0 中央, 1 地方, 2 南関東, 3 南関東以外の地方
  int32_t JomeiIndex = 0;      // position in the racecourse list of the area (0 = the blank first entry)
  int32_t TrackIndex = 0;      // 0 blank, 1 芝, 2 ダート, 3 障害
  std::string Kyori1, Kyori2;  // distance in metres, lower and upper end
  bool KyoriRange = false;
  bool BabaJotai1 = false, BabaJotai2 = false, BabaJotai3 = false, BabaJotai4 = false;  // 良, 稍重, 重, 不良
  int32_t ShubetsuIndex = 0;  // position in the race-type list
  int32_t JokenIndex = 0;     // race-class code of the chosen class (JokenIndexToCode; 0 for the empty item)
  int32_t JuryoIndex = 0;     // position in the weight-type list
  std::string Tosu1, Tosu2;   // runners
  bool TosuRange = false;
  std::string RaceNo1, RaceNo2;
  int32_t KakeshikiIndex = 0;  // bet type - 1 (0 単勝 … 7 ３連単)
  bool DaiyoEnabled = false;   // substitute tickets
  // Ticket thresholds of the selection-conditions frame.
  std::string TekichuRitsu1, TekichuRitsu2;
  bool TekichuRitsuRange = false;
  std::string Kitaichi1, Kitaichi2;
  bool KitaichiRange = false;
  std::string Odds1, Odds2;
  bool OddsRange = false;
  std::string TekichuRitsuGokei1, TekichuRitsuGokei2;
  bool TekichuRitsuGokeiRange = false;
  bool TekichuRitsuGokeiTHTREnabled = false;  // hit-rate sum as a multiple of the 単勝 average hit rate
  std::string TekichuRitsuGokeiTHTR1, TekichuRitsuGokeiTHTR2;
  bool TekichuRitsuGokeiTHTRRange = false;
  bool HeikinTekichuRitsuEnabled = false;  // hit rate as a multiple of the bet type's average hit rate
  std::string HeikinTekichuRitsuKeisu1, HeikinTekichuRitsuKeisu2;
  bool HeikinTekichuRitsuRange = false;
  uint8_t KingakuHaibunIndex = 0;  // stake allocation: 0 均等買い, 1 的中率買い, 2 均等払い戻し
  std::string HaibunKingaku;       // allocation amount in yen as typed
  uint8_t TekichuRitsuChoseiOptionIndex = 0;  // 0 none, 1 subtract coefficient x average, 2 multiply
  int64_t TekichuRitsuGensanKeisu = 0;        // coefficient of adjustment 1, x 10000
  int64_t TekichuRitsuChoseiKeisu = 0;        // coefficient of adjustment 2, x 10000
  uint8_t TanshoRitsuKeisanKubun = 0;  // win-rate source kind: 0 a source code, 1 フェルンロック, 2 タンデミックス AB値
  int32_t TanshoRitsuKeisan = 0;  // kind 0: the source code; kind 1: the position in the フェルンロック list
  std::string KitaichiGokei1, KitaichiGokei2;
  bool KitaichiGokeiRange = false;
  uint8_t ShukeiTanniIndex = 0;  // tally unit: 0 計のみ, 1 ﾚｰｽ毎, 2 日毎, 3 月毎
  uint8_t Hoshiki = 0;           // style: 0 通常, 1 流し, 2 BOX, 3 ﾌｫｰﾒｰｼｮﾝ
  TTaishoUmaJoken TaishoUma;     // target-horse rules
};

// The shared record of the open simulation window (nullptr otherwise).
extern TSimulationJoken* SimulationJoken;
