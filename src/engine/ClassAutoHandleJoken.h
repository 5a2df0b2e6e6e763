#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/TaishoUmaRule.h"
#include "frame/UnitGeneral.h"
#include "platform/Db.h"
#include "platform/ResultCodes.h"

// Result of a condition check: rc::Ok, or rc::Invalid with the warning to show and the comma-text item whose input
// the window focuses.
struct TJokenResult {
  int Code = rc::Ok;
  std::string Message;
  int Item = -1;
  bool ok() const { return Code == rc::Ok; }
};

// The race query of a condition: its text and the values of its parameters, except :開催年月日 (the race
// day), which the caller binds. Code rc::Invalid with Message when the condition cannot make a query.
struct TRaceQuery {
  int Code = rc::Ok;
  std::string Message;
  std::string SQL;
  std::vector<std::pair<std::string, twrt::db::Value>> Params;  // name (":…") and value
  bool ok() const { return Code == rc::Ok; }
};

// One buying condition of the automatic mode. Its persistent form is a comma text of 127 items (texts of
// 118 to 126 items are still read); the comments give each field's item number. Texts are kept as typed
// and parsed where they are used.
class TAutoHandleJoken {
 public:
  static constexpr int kItemCount = 127;
  static constexpr int kMinItemCount = 118;
  // Number of grid columns described (columns 2 to 26).
  static constexpr int kGridColumns = 25;

  TAutoHandleJoken() = default;
  // Clears the shared reference AutoHandleJoken when it points to this record.
  ~TAutoHandleJoken();
  TAutoHandleJoken(const TAutoHandleJoken&) = default;
  TAutoHandleJoken& operator=(const TAutoHandleJoken&) = default;

  // Loads every item. An empty text changes nothing (rc::NotFound). A text of fewer than 118 items, or an item
  // that does not fit its field, is refused with rc::Invalid and `why`, and the record stays as it was.
  int SetCommaText(const std::string& text, std::string* why = nullptr);
  // The comma text of all 127 items.
  std::string GetCommaText() const;

  // The race filters, thresholds, allocation, adjustment, source code and upper amount cleared, the account
  // set to the JRA account in use (Config->SelIpatNo). Keeps item 0, the racecourses, the style, the source
  // kind, the upper-amount rule and the target-horse rules.
  void ClearJoken();
  // The target-horse rules (items 24 to 84 and 119 to 126).
  void ClearTaishoUma();
  // Racecourses := "0" (every course of the area).
  void ResetJoList();

  // Validators of the window's inputs.
  TJokenResult CheckTohyoArea() const;
  TJokenResult CheckKyori() const;
  TJokenResult CheckBabaJotai() const;
  TJokenResult CheckTosu() const;
  TJokenResult CheckRaceNo() const;
  TJokenResult CheckKakeshiki() const;
  TJokenResult CheckTekichuRitsu() const;
  TJokenResult CheckKitaichi() const;
  TJokenResult CheckOdds() const;
  TJokenResult CheckHeikinTekichuRitsu() const;
  TJokenResult CheckTekichuRitsuGokei() const;
  TJokenResult CheckTekichuRitsuGokeiTHTR() const;
  TJokenResult CheckKitaichiGokei() const;
  TJokenResult CheckHaibunKingaku() const;
  TJokenResult CheckJogenKingaku() const;
  TJokenResult CheckPatNo() const;

  // Texts of the condition grid's columns 2 to 26 ("*" for no restriction).
  std::string TohyoAreaText() const;
  // An empty or "0" racecourse list is first replaced by every course of the area.
  std::string JomeiText();
  std::string RaceNoText() const;
  std::string TrackText() const;
  std::string KyoriText() const;
  std::string BabaJotaiText() const;
  std::string ShubetsuText() const;
  std::string JokenText() const;
  std::string JuryoText() const;
  std::string TosuText() const;
  std::string KakeshikiText() const;
  std::string TekichuRitsuText() const;
  std::string KitaichiText() const;
  std::string OddsText() const;
  std::string HeikinTekichuRitsuText() const;
  std::string TekichuRitsuGokeiText() const;
  std::string TekichuRitsuGokeiTHTRText() const;
  std::string KitaichiGokeiText() const;
  std::string KingakuHaibunText() const;
  std::string HaibunKingakuText() const;
  std::string TekichuRitsuChoseiText() const;
  std::string TanshoRitsuKeisanText() const;
  std::string JogenKingakuText() const;
  std::string PatNoText() const;
  std::string HoshikiText() const;
  // Headers of the columns 2 to 26 and the describers' texts in the same order.
  static const std::array<const char*, kGridColumns>& GridHeaders();
  std::array<std::string, kGridColumns> GridTexts();

  // Race-number, distance and runner ranges from their texts. rc::Invalid (ranges unchanged) when a number
  // is too wide for its range.
  TJokenResult CalcRanges();
  // The race query of the run start (calls CalcRanges). Every racecourse code must be two digits of the
  // racecourse table; every value is a parameter.
  TRaceQuery BuildRaceSQL();

  // The racecourse codes of a racecourse list, each once in list order; none for "" and "0" (every course of the
  // area). False (and no codes) for a list that is anything but two-digit codes of the racecourse table.
  static bool JoCodes(const std::string& list, std::vector<std::string>& codes);
  // The warning for a racecourse list that JoCodes refuses.
  static std::string JoListError(const std::string& list);

  // Range tests on doubles in percent (odds as decimal odds). Lower bounds inclusive, upper bounds
  // exclusive (the odds' upper bound inclusive); a bound that is no number counts as 0 for the lower
  // bound and as the stated value for the upper one.
  bool MatchTekichuRitsu(double tekichuRitsu) const;
  bool MatchHeikinTekichuRitsu(double tekichuRitsu, double heikinTekichuRitsu) const;
  bool MatchKitaichi(double kitaichi) const;
  bool MatchOdds(double odds) const;
  bool MatchTekichuRitsuGokei(double gokei) const;
  bool MatchTekichuRitsuGokeiTHTR(double gokei, double tanshoHeikinTekichuRitsu) const;
  bool MatchKitaichiGokei(double gokei) const;

  // "0" becomes every course of the area (0 中央, 1 地方, 2 南関東, 3 南関東以外の地方); any other list is returned
  // unchanged.
  static std::string ExpandJoList(int area, const std::string& list);
  // True when `count` codes are every course of the area.
  static bool IsAllJo(int area, int count);
  // The current name of an old class name ("５００万円以下" -> "１勝クラス" and so on).
  static std::string JokenDisplayName(const std::string& name);

  bool operator==(const TAutoHandleJoken&) const = default;

  std::string Reserved;        // 0: carried along unchanged
  bool Enabled = false;        // 1: takes part in the run (対象)
  int32_t TohyoArea = 0;       // 2: 0 中央, 1 地方, 2 南関東, 3 南関東以外の地方
  std::string JoList;          // 3: two-digit racecourse codes one after the other; "0" = every course of the area
  uint8_t Track = 0;           // 4: 0 all, 1 芝, 2 ダート, 3 障害
  bool KyoriRange = false;     // 5
  std::string Kyori1, Kyori2;  // 6, 7: distance in metres (without range: Kyori1 alone)
  bool BabaJotai1 = false, BabaJotai2 = false, BabaJotai3 = false, BabaJotai4 = false;  // 8-11: 良, 稍重, 重, 不良
  uint8_t ShubetsuCode = 0;      // 12: 競走種別コード, 0 = all
  std::string ShubetsuName;      // 13
  uint16_t JokenCode = 0;        // 14: 競走条件コード最若年条件, 0 = all
  std::string JokenName;         // 15
  uint8_t JuryoCode = 0;         // 16: 重量種別コード, 0 = all
  std::string JuryoName;         // 17
  bool TosuRange = false;        // 18
  std::string Tosu1, Tosu2;      // 19, 20: runners (without range: Tosu1 alone)
  std::string RaceNo1, RaceNo2;  // 21, 22
  uint8_t Hoshiki = 0;           // 23: 0 通常, 1 流し, 2 BOX, 3 ﾌｫｰﾒｰｼｮﾝ
  // 24-33 流し axis, 34-43 流し partners, 44 マルチ, 45-54 ボックス, 55-84 フォーメーション 1-3,
  // 119-126 通常 (no 単勝 expected-value window).
  TTaishoUmaJoken TaishoUma;
  ::Kakeshiki KakeshikiCode = ::Kakeshiki::None;  // 85: bet type 1 to 8, None = none
  bool TekichuRitsuRange = false;                 // 86
  std::string TekichuRitsu1, TekichuRitsu2;       // 87, 88: hit rate in percent
  bool HeikinTekichuRitsuEnabled = false;         // 89: hit rate as a multiple of the bet type's average
  bool HeikinTekichuRitsuRange = false;           // 90
  std::string HeikinTekichuRitsuKeisu1, HeikinTekichuRitsuKeisu2;  // 91, 92
  bool KitaichiRange = false;                                      // 93
  std::string Kitaichi1, Kitaichi2;                                // 94, 95: expected value in percent
  bool OddsRange = false;                                          // 96
  std::string Odds1, Odds2;                                        // 97, 98
  bool TekichuRitsuGokeiRange = false;                             // 99
  std::string TekichuRitsuGokei1, TekichuRitsuGokei2;              // 100, 101: hit-rate sum in percent
  bool TekichuRitsuGokeiTHTREnabled = false;  // 102: the sum as a multiple of the race's 単勝 average
  bool TekichuRitsuGokeiTHTRRange = false;    // 103
  std::string TekichuRitsuGokeiTHTR1, TekichuRitsuGokeiTHTR2;  // 104, 105
  bool KitaichiGokeiRange = false;                             // 106
  std::string KitaichiGokei1, KitaichiGokei2;                  // 107, 108
  uint8_t KingakuHaibun = 0;                                   // 109: 0 均等, 1 的中率, 2 均等払戻
  std::string HaibunKingaku;                                   // 110: allocation amount in yen as typed
  uint8_t TanshoRitsuKeisanCode = 0;                           // 111: win-rate source 1, 4, 6, 7, 8, 41 to 48
  uint8_t TekichuRitsuChoseiOption = 0;  // 112: 0 none, 1 subtract coefficient x average, 2 multiply
  int64_t TekichuRitsuGensanKeisu = 0;   // 113: x 10000
  int64_t TekichuRitsuChoseiKeisu = 0;   // 114: x 10000
  std::string JogenKingaku;              // 115: upper amount in yen as typed; empty = none
  uint8_t JogenKingakuKubun = 0;  // 116: 0 skip the race above the upper amount, 1 highest hit rates first up to it
  uint8_t PatNo = 0;              // 117: JRA account slot 1 to 5 (local areas 1), 0 = none
  uint8_t TanshoRitsuKeisanKubun = 0;  // 118: 0 the code of item 111, 1 フェルンロック, 2 タンデミックス AB値

  // Ranges derived by CalcRanges (not stored).
  uint8_t RaceNoFrom = 0, RaceNoTo = 0;
  uint16_t KyoriFrom = 0, KyoriTo = 0;
  uint8_t TosuFrom = 0, TosuTo = 0;
};

// The shared record of the open automatic-mode window (nullptr otherwise).
extern TAutoHandleJoken* AutoHandleJoken;
