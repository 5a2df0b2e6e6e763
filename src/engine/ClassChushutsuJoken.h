#pragma once
#include <cmath>
#include <string>

// One threshold window: the lower bound always applies, the upper bound only with Range.
struct TJokenRange {
  double Lower = 0;
  double Upper = 0;
  bool Range = false;
};

// The ticket thresholds of a selection condition as numbers, with the tests that every candidate ticket
// and every race's ticket list go through. Lower bounds are inclusive, upper bounds exclusive, except
// the odds, whose upper bound is inclusive and which are compared with four decimals.
class TChushutsuJoken {
 public:
  // Upper bounds of the tests when their edit is empty or holds no number.
  static constexpr double kTekichuRitsuCeiling = 999;
  static constexpr double kHeikinTekichuRitsuCeiling = 999999;
  static constexpr double kKitaichiCeiling = 999999;
  static constexpr double kOddsCeiling = 99999999;
  static constexpr double kTekichuRitsuGokeiCeiling = 999;
  static constexpr double kTekichuRitsuGokeiTHTRCeiling = 999;
  static constexpr double kKitaichiGokeiCeiling = 999999;
  // Upper bound of the range checks when the upper edit is empty or holds no number.
  static constexpr double kValidateCeiling = 999999;

  TJokenRange TekichuRitsu;           // hit rate, %
  TJokenRange HeikinTekichuRitsu;     // hit rate as a multiple of the bet type's average hit rate
  TJokenRange Kitaichi;               // expected value, %
  TJokenRange Odds;                   // decimal odds
  TJokenRange TekichuRitsuGokei;      // hit-rate sum of a race's tickets, %
  TJokenRange TekichuRitsuGokeiTHTR;  // that sum as a multiple of the race's 単勝 average hit rate
  TJokenRange KitaichiGokei;          // expected-value sum, %
  // The multiple forms are in use (the caller picks the test by them).
  bool HeikinTekichuRitsuMode = false;
  bool TekichuRitsuGokeiTHTRMode = false;

  bool IsTekichuRitsuOk(double hitRate) const { return within(TekichuRitsu, hitRate); }
  bool IsHeikinTekichuRitsuOk(double hitRate, double averageHitRate) const {
    return withinTimes(HeikinTekichuRitsu, hitRate, averageHitRate);
  }
  bool IsKitaichiOk(double value) const { return within(Kitaichi, value); }
  bool IsOddsOk(double odds) const {
    const double o = fix4(odds);
    if (o == 0) return false;
    if (o < fix4(Odds.Lower)) return false;
    return !Odds.Range || o <= fix4(Odds.Upper);
  }
  bool IsTekichuRitsuGokeiOk(double sum) const { return within(TekichuRitsuGokei, sum); }
  bool IsTekichuRitsuGokeiTHTROk(double sum, double tanshoAverageHitRate) const {
    return withinTimes(TekichuRitsuGokeiTHTR, sum, tanshoAverageHitRate);
  }
  bool IsKitaichiGokeiOk(double sum) const { return within(KitaichiGokei, sum); }

 private:
  static bool within(const TJokenRange& r, double v) { return v >= r.Lower && (!r.Range || v < r.Upper); }
  static bool withinTimes(const TJokenRange& r, double v, double base) {
    return v >= r.Lower * base && (!r.Range || v < r.Upper * base);
  }
  // The value in units of 1/10000, as a whole number (halves to even).
  static double fix4(double v) { return std::nearbyint(v * 10000.0); }
};

// The inputs of the selection-conditions frame as typed: edit texts and box states.
struct TChushutsuJokenInput {
  std::string TekichuRitsu1, TekichuRitsu2;
  bool TekichuRitsuRange = false;
  bool HeikinTekichuRitsuEnabled = false;
  std::string HeikinTekichuRitsuKeisu1, HeikinTekichuRitsuKeisu2;
  bool HeikinTekichuRitsuRange = false;
  std::string Kitaichi1, Kitaichi2;
  bool KitaichiRange = false;
  std::string Odds1, Odds2;
  bool OddsRange = false;
  std::string TekichuRitsuGokei1, TekichuRitsuGokei2;
  bool TekichuRitsuGokeiRange = false;
  bool TekichuRitsuGokeiTHTREnabled = false;
  std::string TekichuRitsuGokeiTHTR1, TekichuRitsuGokeiTHTR2;
  bool TekichuRitsuGokeiTHTRRange = false;
  std::string KitaichiGokei1, KitaichiGokei2;
  bool KitaichiGokeiRange = false;

  bool operator==(const TChushutsuJokenInput&) const = default;
};

// The thresholds of the inputs: a lower edit that is empty or no number reads 0, an upper one the test's ceiling.
TChushutsuJoken ReadChushutsuJoken(const TChushutsuJokenInput& in);

// The threshold groups of the frame, by their lower edit.
enum class TChushutsuGroup {
  None,
  TekichuRitsu,           // edtTekichuRitsu1
  HeikinTekichuRitsu,     // edtHeikinTekichuRitsuKeisu1
  Kitaichi,               // edtKitaichi1
  Odds,                   // edtOdds1
  TekichuRitsuGokei,      // edtTekichuRitsuGokei1
  TekichuRitsuGokeiTHTR,  // edtTekichuRitsuGokeiTHTR1
  KitaichiGokei,          // edtKitaichiGokei1
};

struct TChushutsuRangeCheck {
  TChushutsuGroup Group = TChushutsuGroup::None;  // None: every range is sound
  const char* Text = "";
};

// The ranges of the ticked groups in order (the average multiple in place of the hit rate while its mode
// is on): the lower value (0 when empty) must be below the upper one (999999 when empty), for the odds not
// above it. The first failure names its group and warning.
TChushutsuRangeCheck CheckChushutsuRanges(const TChushutsuJokenInput& in);

// The object name of a group's lower edit ("" for None).
const char* ChushutsuLowerEditName(TChushutsuGroup g);
