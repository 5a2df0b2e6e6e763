#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ClassChushutsuJoken.h"
#include "engine/TaishoUmaRule.h"
#include "frame/UnitGeneral.h"
#include "platform/DateTime.h"

class TConfig;
class TSimulationJoken;

// The conditions of a betting simulation in three forms: the inputs of the simulation window as the
// user left them (TSimulationEntry), the choice lists beside them (TSimulationChoices) and the checked
// value a run reads (TSimulationInput). The checks here show nothing: they answer the warning and the
// control it concerns, and the window shows it.

// The simulation window's condition inputs: edit texts as typed, list positions (-1 = nothing chosen),
// box and radio states, and the 69 rule inputs of the target-horse dialog.
struct TSimulationEntry {
  std::string YY1, MM1, DD1, YY2, MM2, DD2;  // period
  int32_t TohyoAreaIndex = 0;                // cboTohyoArea
  int32_t JomeiIndex = -1;                   // cboJomei (0 the blank entry)
  int32_t TrackIndex = -1;                   // cboTrack
  std::string Kyori1, Kyori2;
  bool KyoriRange = false;
  std::array<bool, 4> BabaJotai{true, true, true, true};  // 良, 稍重, 重, 不良
  int32_t ShubetsuIndex = -1;
  int32_t JokenIndex = -1;  // position in the class list
  int32_t JuryoIndex = -1;
  std::string Tosu1, Tosu2;
  bool TosuRange = false;
  std::string RaceNo1, RaceNo2;
  int32_t KakeshikiIndex = -1;  // bet type - 1
  bool DaiyoEnabled = false;
  TChushutsuJokenInput Chushutsu;  // the selection-conditions frame
  uint8_t HaibunKubun = 0;         // 0 均等買い, 1 的中率買い, 2 均等払い戻し
  std::string HaibunKingaku;
  uint8_t ChoseiOption = 0;  // rgrTekichuRitsuChoseiOption
  std::string GensanKeisu;   // edtTekichuRitsuGensanKeisu
  std::string ChoseiKeisu;   // edtTekichuRitsuChoseiKeisu
  // The ticked source radio: 0 単勝率計算式, 1 フェルンロック, 2 タンデミックス AB値, -1 none.
  int32_t TanshoRitsuKeisanKubun = 0;
  std::string TanshoRitsuKeisanName;  // the chosen name of cboTanshoRitsuKeisan ("" none)
  int32_t FernlockIndex = -1;         // cboTanshoRitsuKeisanFernlock
  uint8_t ShukeiTanni = 0;            // 0 計のみ, 1 ﾚｰｽ毎, 2 日毎, 3 月毎
  uint8_t Hoshiki = 0;                // 0 通常, 1 流し, 2 BOX, 3 ﾌｫｰﾒｰｼｮﾝ
  TTaishoUmaJoken TaishoUma;

  bool operator==(const TSimulationEntry&) const = default;
};

// The items of the window's coded lists with the codes kept beside them (entry i belongs to item i).
struct TSimulationChoices {
  std::vector<std::string> Jomei, JomeiCodes;
  std::vector<std::string> Track;
  std::vector<std::string> Shubetsu;
  std::vector<uint8_t> ShubetsuCodes;
  std::vector<std::string> Joken;
  std::vector<int32_t> JokenCodes;  // race-condition codes of the race table
  std::vector<std::string> Juryo;
  std::vector<uint8_t> JuryoCodes;
  std::vector<std::string> ShareRitsu;  // names of the share-rate sources
  std::vector<std::string> Fernlock;    // names of the probability sources
};

// The checked conditions of one run.
struct TSimulationInput {
  twrt::Date KikanStart, KikanEnd;  // first and last race day
  int32_t TohyoArea = -1;           // 0 中央, 1 地方, 2 南関東, 3 南関東以外の地方, -1 any
  std::string JomeiCode;            // racecourse code; empty for every racecourse of the area
  std::string JomeiName;            // the chosen racecourse's name (empty with none)
  uint8_t Track = 0;                // 0 any, 1 芝, 2 ダート, 3 障害
  std::optional<uint8_t> ShubetsuCode;
  std::optional<int32_t> JokenCode;  // race-condition code (5, 10, 16, 701, 703, 999)
  std::optional<uint8_t> JuryoCode;
  uint16_t Kyori1 = 0, Kyori2 = 9999;  // metres, both ends included
  std::array<bool, 4> BabaJotai{true, true, true, true};
  uint8_t Tosu1 = 0, Tosu2 = 99;
  uint8_t RaceNo1 = 0, RaceNo2 = 12;
  ::Kakeshiki Kakeshiki = ::Kakeshiki::None;
  bool DaiyoEnabled = false;
  uint8_t Hoshiki = 0;
  TChushutsuJoken Chushutsu;
  uint8_t HaibunKubun = 0;
  int64_t HaibunKingaku = 0;  // yen: a unit stake, or with 均等払い戻し the race's total
  uint8_t ChoseiOption = 0;
  int64_t GensanKeisu = 0;                                            // x 10000
  int64_t ChoseiKeisu = 0;                                            // x 10000
  uint8_t TanshoRitsuKeisanKubun = 0;                                 // 0, 1 or 2
  uint8_t TanshoRitsuKeisanIndex = 0;                                 // position in the list of kind 0 or 1
  TanshoRitsuKeisan TanshoRitsuKeisanCode = TanshoRitsuKeisan::None;  // the source the run uses
  uint8_t ShukeiTanni = 0;
  TTaishoUmaJoken TaishoUma;  // as the target-horse dialog stored them
};

// The answer of a check: nothing, or a warning with the control it concerns (an object name of the
// window or its frame), which is focused and, for the single-field checks, emptied. Code -999 stands for
// a value that does not fit its field: `Text` is then the content of the error entry, and no warning.
struct TSimulationCheck {
  int Code = 0;  // 0, -900 or -999
  std::string Text;
  std::string Control;
  bool Empty = false;

  bool ok() const { return Code == 0; }
  bool operator==(const TSimulationCheck&) const = default;
};

// Single-field checks (an empty edit passes, except the amount).
TSimulationCheck CheckKyori(const std::string& text, const char* control);
TSimulationCheck CheckTosu(const std::string& text, const char* control);
TSimulationCheck CheckRaceNo1(const std::string& text);
TSimulationCheck CheckRaceNo2(const std::string& text);
// Refuses an empty amount and any below 100 yen.
TSimulationCheck CheckHaibunKingaku(const std::string& text);
TSimulationCheck CheckBabaJotai(const std::array<bool, 4>& boxes);

// The race, ticket, allocation, source and tally conditions into `out` (the period and the target-horse
// rules are left to CheckKikan and the dialog). The first failure ends the check.
TSimulationCheck CheckKensakuJoken(const TSimulationEntry& in, const TSimulationChoices& choices,
                                   TSimulationInput& out);
// The period into out.KikanStart and out.KikanEnd. A first day after the last one is not refused.
TSimulationCheck CheckKikan(const TSimulationEntry& in, TSimulationInput& out);
// The style against the bet type: 流し, BOX and フォーメーション need a bet type that allows them.
TSimulationCheck CheckHoshiki(Kakeshiki kakeshiki, uint8_t hoshiki);
// Whether the target-horse dialog applies to the bet type and style (focus on cboKakeshiki when not).
TSimulationCheck CheckSettingTarget(Kakeshiki kakeshiki, uint8_t hoshiki);

// The conditions in twrt.ini (TConfig's SimulationJoken fields) and back. Reading takes every field but
// leaves the source radio at -1 for a stored kind other than 0 to 2; writing leaves the stored kind when
// no source radio is ticked.
void EntryFromConfig(const TConfig& config, TSimulationEntry& entry);
void EntryToConfig(const TSimulationEntry& entry, TConfig& config);

// The conditions in a condition record. Both directions leave the ten rule fields that clearing keeps
// (the average boxes and coefficients of the 流し axis, the 流し partners and the ボックス group, and マルチ),
// so the record keeps what the dialog last stored for them. Writing keeps the record's source when no radio
// is ticked; reading leaves the entry's source for a record kind other than 0 to 2.
void EntryToJoken(const TSimulationEntry& entry, TSimulationJoken& joken);
void EntryFromJoken(const TSimulationJoken& joken, TSimulationEntry& entry);

// The inputs as clearing leaves them (the ten rule fields above come from `current`).
TSimulationEntry ClearedEntry(const TSimulationEntry& current);
