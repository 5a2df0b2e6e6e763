/*
 * Turns the typed texts and box states of the condition inputs into numeric thresholds, and
 * separately checks that the ticked ranges make sense. Reading and checking share one
 * text-to-number helper but are independent: reading never rejects anything, so a caller that
 * wants sound ranges runs the check on the same input. A failed check yields a group, which the
 * last function maps to the name of the edit to point at.
 */
#include "engine/ClassChushutsuJoken.h"

#include "platform/DateTime.h"

namespace {

double Value(const std::string& text, double def) { return twrt::parse::decimal(text).value_or(def); }

// The upper value is filled in even when range is false; the tests then ignore it. Texts "5" and
// "" with a ceiling of 999 give the window 5 to 999.
TJokenRange Range(const std::string& lo, const std::string& hi, bool range, double ceiling) {
  return TJokenRange{Value(lo, 0), Value(hi, ceiling), range};
}

}  // namespace

TChushutsuJoken ReadChushutsuJoken(const TChushutsuJokenInput& in) {
  using J = TChushutsuJoken;
  TChushutsuJoken j;
  j.TekichuRitsu = Range(in.TekichuRitsu1, in.TekichuRitsu2, in.TekichuRitsuRange, J::kTekichuRitsuCeiling);
  j.HeikinTekichuRitsu = Range(in.HeikinTekichuRitsuKeisu1, in.HeikinTekichuRitsuKeisu2, in.HeikinTekichuRitsuRange,
                               J::kHeikinTekichuRitsuCeiling);
  j.Kitaichi = Range(in.Kitaichi1, in.Kitaichi2, in.KitaichiRange, J::kKitaichiCeiling);
  j.Odds = Range(in.Odds1, in.Odds2, in.OddsRange, J::kOddsCeiling);
  j.TekichuRitsuGokei =
      Range(in.TekichuRitsuGokei1, in.TekichuRitsuGokei2, in.TekichuRitsuGokeiRange, J::kTekichuRitsuGokeiCeiling);
  j.TekichuRitsuGokeiTHTR = Range(in.TekichuRitsuGokeiTHTR1, in.TekichuRitsuGokeiTHTR2, in.TekichuRitsuGokeiTHTRRange,
                                  J::kTekichuRitsuGokeiTHTRCeiling);
  j.KitaichiGokei = Range(in.KitaichiGokei1, in.KitaichiGokei2, in.KitaichiGokeiRange, J::kKitaichiGokeiCeiling);
  j.HeikinTekichuRitsuMode = in.HeikinTekichuRitsuEnabled;
  j.TekichuRitsuGokeiTHTRMode = in.TekichuRitsuGokeiTHTREnabled;
  return j;
}

TChushutsuRangeCheck CheckChushutsuRanges(const TChushutsuJokenInput& in) {
  using G = TChushutsuGroup;
  // The bounds are references into the caller's input, so a Check must not outlive this call. The
  // text is a literal and can be returned.
  struct Check {
    G group;
    bool range;
    const std::string& lower;
    const std::string& upper;
    bool equalAllowed;
    const char* text;
  };
  // Only the form in use is checked; a bad range left in the other form raises no warning.
  const Check first = in.HeikinTekichuRitsuEnabled
                          ? Check{G::HeikinTekichuRitsu,
                                  in.HeikinTekichuRitsuRange,
                                  in.HeikinTekichuRitsuKeisu1,
                                  in.HeikinTekichuRitsuKeisu2,
                                  false,
                                  "平均的中率の範囲指定が不正です"}
                          : Check{G::TekichuRitsu, in.TekichuRitsuRange,        in.TekichuRitsu1, in.TekichuRitsu2,
                                  false,           "的中率の範囲指定が不正です"};
  const Check checks[] = {
      first,
      {G::Kitaichi, in.KitaichiRange, in.Kitaichi1, in.Kitaichi2, false, "期待値の範囲指定が不正です"},
      {G::Odds, in.OddsRange, in.Odds1, in.Odds2, true, "オッズの範囲指定が不正です"},
      {G::TekichuRitsuGokei, in.TekichuRitsuGokeiRange, in.TekichuRitsuGokei1, in.TekichuRitsuGokei2, false,
       "的中率合計の範囲指定が不正です"},
      {G::TekichuRitsuGokeiTHTR, in.TekichuRitsuGokeiTHTRRange, in.TekichuRitsuGokeiTHTR1, in.TekichuRitsuGokeiTHTR2,
       false, "的中率合計（単平均的率指定）の範囲指定が不正です"},
      {G::KitaichiGokei, in.KitaichiGokeiRange, in.KitaichiGokei1, in.KitaichiGokei2, false,
       "期待値合計の範囲指定が不正です"},
  };
  for (const Check& c : checks) {
    if (!c.range) continue;
    const double lo = Value(c.lower, 0);
    const double hi = Value(c.upper, TChushutsuJoken::kValidateCeiling);
    // With equal bounds an exclusive upper limit admits nothing: no value is both >= 10 and < 10.
    // The odds include their upper bound, so 10 to 10 still selects odds of exactly 10.
    if (c.equalAllowed ? lo <= hi : lo < hi) continue;
    return {c.group, c.text};
  }
  return {};
}

const char* ChushutsuLowerEditName(TChushutsuGroup g) {
  // Without a default label, compilers that check enum switches can report a group added without a
  // name here.
  switch (g) {
    case TChushutsuGroup::TekichuRitsu: return "edtTekichuRitsu1";
    case TChushutsuGroup::HeikinTekichuRitsu: return "edtHeikinTekichuRitsuKeisu1";
    case TChushutsuGroup::Kitaichi: return "edtKitaichi1";
    case TChushutsuGroup::Odds: return "edtOdds1";
    case TChushutsuGroup::TekichuRitsuGokei: return "edtTekichuRitsuGokei1";
    case TChushutsuGroup::TekichuRitsuGokeiTHTR: return "edtTekichuRitsuGokeiTHTR1";
    case TChushutsuGroup::KitaichiGokei: return "edtKitaichiGokei1";
    case TChushutsuGroup::None: break;
  }
  return "";
}
