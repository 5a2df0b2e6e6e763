#pragma once
#include <cmath>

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
