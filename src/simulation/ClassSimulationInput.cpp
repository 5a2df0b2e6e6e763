/*
 * Turns the simulation dialog's raw inputs into a checked run input, and carries them to and from
 * the configuration and condition records. CheckKensakuJoken tests the conditions in a fixed order
 * and stops at the first refusal; CheckKikan does the same for the period and fills other fields
 * of the same TSimulationInput, so the two can run in either order. Storage rests on field lists
 * (BindConfig, BindRules, BindJoken) walked with an assignment in one direction or the other,
 * while values that need translating are handled one by one in the Entry functions.
 */
#include "simulation/ClassSimulationInput.h"

#include <limits>

#include "engine/ClassSimulationJoken.h"
#include "frame/ClassConfig.h"
#include "platform/ResultCodes.h"

namespace {

TSimulationCheck Refuse(const char* text, const char* control, bool empty = false) {
  return TSimulationCheck{rc::Invalid, text, control, empty};
}

// The integer an edit holds; `def` when it holds no integer.
int64_t IntOf(const std::string& text, int64_t def) { return twrt::parse::integer(text).value_or(def); }

// An end of a window: the value, or an error entry's text when it does not fit the field.
template <class T>
bool Fits(int64_t v, const char* control, TSimulationCheck& fail) {
  // The comparison is made in 64 bits before any narrowing, so 300 for a uint8_t field is reported
  // instead of wrapping to 44. The failure carries rc::Exception, not the rc::Invalid of an
  // ordinary refusal, and names the control in its text only.
  if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()) return true;
  fail = TSimulationCheck{rc::Exception, std::string(control) + ": " + std::to_string(v) + " is out of range", ""};
  return false;
}

// A field left empty or holding an integer above 0.
TSimulationCheck Positive(const std::string& text, const char* control, const char* message) {
  // Text that is no integer falls back to 0 and is refused together with 0 and negative numbers.
  // Empty text passes, because Window then keeps its default end.
  if (text.empty() || IntOf(text, 0) > 0) return {};
  return Refuse(message, control, true);
}

// A window with defaults `lo` and `hi`: with the range box, a non-zero lower and a non-zero upper edit
// become the ends; without it a non-zero lower edit becomes both.
template <class T>
TSimulationCheck Window(const std::string& lower, const std::string& upper, bool range, T lo, T hi,
                        const char* lowerControl, const char* upperControl, const char* rangeText, T& outLo, T& outHi) {
  // Zero stands for "not given" throughout, which also covers empty text. With defaults 0 and
  // 9999, a lower edit of 1600 gives 1600 to 1600 without the range box and 1600 to 9999 with it;
  // an upper edit of 1800 alone gives 0 to 1800 with the box and has no effect without it.
  int64_t a = lo, b = hi;
  const int64_t l = IntOf(lower, 0), u = IntOf(upper, 0);
  if (range) {
    if (l != 0) a = l;
    if (u != 0) b = u;
  } else if (l != 0) {
    a = b = l;
  }
  TSimulationCheck fail;
  // Both ends are tested before the order is compared and before the outputs are written, so a
  // failed window leaves outLo and outHi as they were.
  if (!Fits<T>(a, lowerControl, fail) || !Fits<T>(b, upperControl, fail)) return fail;
  // Equal ends are a valid window of one value.
  if (b < a) return Refuse(rangeText, lowerControl);
  outLo = static_cast<T>(a);
  outHi = static_cast<T>(b);
  return {};
}

// Looks up the code that stands at the same index as the chosen list item, so items and codes must
// be filled in parallel. Index 0, a negative index, an empty item and an index past either list
// all give no value, which the caller stores as "no condition".
template <class T>
std::optional<T> CodeAt(const std::vector<std::string>& items, const std::vector<T>& codes, int32_t index) {
  if (index <= 0 || index >= static_cast<int32_t>(items.size()) || items[index].empty()) return std::nullopt;
  if (index >= static_cast<int32_t>(codes.size())) return std::nullopt;
  return codes[index];
}

bool IsOneOf(Kakeshiki k, std::initializer_list<Kakeshiki> set) {
  for (Kakeshiki s : set)
    if (k == s) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Checks

TSimulationCheck CheckKyori(const std::string& text, const char* control) {
  return Positive(text, control, "距離の値が不正です");
}

TSimulationCheck CheckTosu(const std::string& text, const char* control) {
  return Positive(text, control, "頭数の値が不正です");
}

TSimulationCheck CheckRaceNo1(const std::string& text) { return Positive(text, "edtRaceNo1", "レースの値が不正です"); }

TSimulationCheck CheckRaceNo2(const std::string& text) {
  // The fallback is 99 here, the reverse of Positive, so that text which is no integer fails the
  // upper limit. 12 passes and 13 is refused.
  if (text.empty() || IntOf(text, 99) < 13) return {};
  return Refuse("レースの値が不正です", "edtRaceNo2", true);
}

// Unlike the distance and the number of runners, an empty edit is refused, since no default amount
// would take its place. 99 is refused and 100 passes.
TSimulationCheck CheckHaibunKingaku(const std::string& text) {
  // Below 100 yen every stake would round to nothing.
  if (!text.empty() && IntOf(text, 0) >= 100) return {};
  return Refuse("配分金額の値が不正です", "edtHaibunKingaku", true);
}

TSimulationCheck CheckBabaJotai(const std::array<bool, 4>& boxes) {
  for (bool b : boxes)
    if (b) return {};
  return Refuse("対象となる馬場状態が一つも指定されていません", "chkBabaJotai1");
}

TSimulationCheck CheckKensakuJoken(const TSimulationEntry& in, const TSimulationChoices& choices,
                                   TSimulationInput& out) {
  // Work goes into a copy of the caller's record. A refusal halfway therefore leaves `out`
  // untouched, and fields not set here, such as the period from CheckKikan, survive.
  TSimulationInput v = out;
  v.Hoshiki = in.Hoshiki;

  // Both edits are checked even without the range box, so a bad upper distance is refused although
  // Window would then ignore it. The list order decides which refusal is reported when both are
  // bad.
  for (const TSimulationCheck& c : {CheckKyori(in.Kyori1, "edtKyori1"), CheckKyori(in.Kyori2, "edtKyori2")})
    if (!c.ok()) return c;
  if (auto c = Window<uint16_t>(in.Kyori1, in.Kyori2, in.KyoriRange, 0, 9999, "edtKyori1", "edtKyori2",
                                "距離の範囲指定が不正です", v.Kyori1, v.Kyori2);
      !c.ok())
    return c;

  // With no going ticked no race could match, so this is refused here and not left to give an
  // empty run.
  if (auto c = CheckBabaJotai(in.BabaJotai); !c.ok()) return c;
  v.BabaJotai = in.BabaJotai;

  for (const TSimulationCheck& c : {CheckTosu(in.Tosu1, "edtTosu1"), CheckTosu(in.Tosu2, "edtTosu2")})
    if (!c.ok()) return c;
  if (auto c = Window<uint8_t>(in.Tosu1, in.Tosu2, in.TosuRange, 0, 99, "edtTosu1", "edtTosu2",
                               "頭数の範囲指定が不正です", v.Tosu1, v.Tosu2);
      !c.ok())
    return c;

  // CheckRaceNo1 sets no upper limit of its own. A first race of 15 passes it and is refused as a
  // reversed range by the window below, whose upper end is 12 at most.
  for (const TSimulationCheck& c : {CheckRaceNo1(in.RaceNo1), CheckRaceNo2(in.RaceNo2)})
    if (!c.ok()) return c;
  // No range box: each edit gives its own end.
  if (auto c = Window<uint8_t>(in.RaceNo1, in.RaceNo2, true, 0, 12, "edtRaceNo1", "edtRaceNo2",
                               "レースの範囲指定が不正です", v.RaceNo1, v.RaceNo2);
      !c.ok())
    return c;

  // The ranges are checked as text first and read only when no group is at fault; the refusal
  // points to the lower edit of the faulty group.
  if (const TChushutsuRangeCheck r = CheckChushutsuRanges(in.Chushutsu); r.Group != TChushutsuGroup::None)
    return Refuse(r.Text, ChushutsuLowerEditName(r.Group));
  v.Chushutsu = ReadChushutsuJoken(in.Chushutsu);

  // Guards the lookup in kAllKakeshiki further down; a negative index means that nothing is
  // selected.
  if (in.KakeshikiIndex < 0 || in.KakeshikiIndex >= static_cast<int32_t>(kAllKakeshiki.size()))
    return Refuse("馬券種類が選択されていません", "cboKakeshiki");

  if (auto c = CheckHaibunKingaku(in.HaibunKingaku); !c.ok()) return c;

  v.ChoseiOption = in.ChoseiOption;
  // A coefficient that cannot be read, or an empty one, becomes 0 and is not refused.
  v.GensanKeisu = twrt::parse::fixed4(in.GensanKeisu).value_or(0);
  v.ChoseiKeisu = twrt::parse::fixed4(in.ChoseiKeisu).value_or(0);

  // The win rate source decides which input identifies the formula: a name for 0, a list position
  // for 1, and a fixed name for 2. Each case sets kind, index and code together, so that nothing
  // of an earlier source stays behind in the copy.
  switch (in.TanshoRitsuKeisanKubun) {
    case 0: {
      int32_t pos = -1;
      // The formula is found by name, not by position. An empty name is kept from matching an
      // empty list entry, and pos stays at -1 when nothing matches. The loop does not stop at a
      // match, so with duplicate names the last one gives the index.
      for (size_t i = 0; i < choices.ShareRitsu.size(); ++i)
        if (!in.TanshoRitsuKeisanName.empty() && choices.ShareRitsu[i] == in.TanshoRitsuKeisanName)
          pos = static_cast<int32_t>(i);
      if (pos < 0) return Refuse("単勝率計算式が選択されていません", "cboTanshoRitsuKeisan");
      v.TanshoRitsuKeisanKubun = 0;
      v.TanshoRitsuKeisanIndex = static_cast<uint8_t>(pos);
      v.TanshoRitsuKeisanCode = GetTanshoRitsuKeisanCode(in.TanshoRitsuKeisanName);
      break;
    }
    case 1:
      // The bounds must hold before the index is used on the list below.
      if (in.FernlockIndex < 0 || in.FernlockIndex >= static_cast<int32_t>(choices.Fernlock.size()))
        return Refuse("単勝率計算式が選択されていません", "cboTanshoRitsuKeisanFernlock");
      v.TanshoRitsuKeisanKubun = 1;
      v.TanshoRitsuKeisanIndex = static_cast<uint8_t>(in.FernlockIndex);
      v.TanshoRitsuKeisanCode = GetTanshoRitsuKeisanCode(choices.Fernlock[in.FernlockIndex]);
      break;
    case 2:
      v.TanshoRitsuKeisanKubun = 2;
      v.TanshoRitsuKeisanIndex = 0;
      v.TanshoRitsuKeisanCode = GetTanshoRitsuKeisanCode("AB値");
      break;
    default:
      // No source radio ticked: the run would have no win rates.
      return Refuse("単勝率計算式が選択されていません", "cboTanshoRitsuKeisan");
  }

  v.Kakeshiki = kAllKakeshiki[in.KakeshikiIndex];
  v.DaiyoEnabled = in.DaiyoEnabled;
  v.HaibunKubun = in.HaibunKubun;
  // CheckHaibunKingaku has already made sure that this is an integer of at least 100, so the
  // fallback is not reached.
  v.HaibunKingaku = IntOf(in.HaibunKingaku, 0);
  v.ShukeiTanni = in.ShukeiTanni;

  // The race search lists.
  v.TohyoArea = in.TohyoAreaIndex >= 0 && in.TohyoAreaIndex <= 3 ? in.TohyoAreaIndex : -1;
  // The copy may still hold the racecourse of an earlier check, so both fields are emptied before
  // a new choice is filled in.
  v.JomeiCode.clear();
  v.JomeiName.clear();
  if (auto code = CodeAt(choices.Jomei, choices.JomeiCodes, in.JomeiIndex)) {
    v.JomeiCode = *code;
    v.JomeiName = choices.Jomei[in.JomeiIndex];
  }
  // The index itself is the stored value here, so no code list is needed. Anything but a filled
  // entry at 1 to 3 becomes 0, the same value as for the blank entry.
  v.Track = in.TrackIndex >= 1 && in.TrackIndex <= 3 && in.TrackIndex < static_cast<int32_t>(choices.Track.size()) &&
                    !choices.Track[in.TrackIndex].empty()
                ? static_cast<uint8_t>(in.TrackIndex)
                : 0;
  v.ShubetsuCode = CodeAt(choices.Shubetsu, choices.ShubetsuCodes, in.ShubetsuIndex);
  v.JokenCode = CodeAt(choices.Joken, choices.JokenCodes, in.JokenIndex);
  v.JuryoCode = CodeAt(choices.Juryo, choices.JuryoCodes, in.JuryoIndex);
  v.TaishoUma = in.TaishoUma;

  // The only write to the caller's record, reached when every check has passed.
  out = v;
  return {};
}

namespace {

// One date of the period: year, month and day as integers (0 when empty or no integer).
TSimulationCheck DateParts(const std::string& yy, const std::string& mm, const std::string& dd, const char* yyName,
                           const char* mmName, const char* ddName, int (&ymd)[3]) {
  // An asterisk counts as left open, just like an empty edit. Its value is 0, but it is not
  // refused as a bad number.
  auto given = [](const std::string& s) { return !s.empty() && s != "*"; };
  auto value = [](const std::string& s) { return static_cast<int>(twrt::parse::integer(s).value_or(0)); };
  // Tested before `value` narrows to int, so a number too large for 32 bits becomes 0 and is then
  // refused as wrongly entered.
  auto fits = [](const std::string& s) {
    const auto n = twrt::parse::integer(s);
    return n && *n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max();
  };
  const int y = fits(yy) ? value(yy) : 0, m = fits(mm) ? value(mm) : 0, d = fits(dd) ? value(dd) : 0;
  // A zero that was typed, or text that is no number, is refused, while a field left open passes
  // as 0. After that a part needs the larger ones before it: month 5 without a year points to the
  // year edit, and year 2020 with day 3 but no month points to the month edit.
  if (y == 0 && given(yy)) return Refuse("年を正しく指定して下さい", yyName);
  if (m == 0 && given(mm)) return Refuse("月を正しく指定して下さい", mmName);
  if (m != 0 && y == 0) return Refuse("月を指定する場合は年の指定も必要です", yyName);
  if (d == 0 && given(dd)) return Refuse("日を正しく指定して下さい", ddName);
  if (d != 0 && y == 0) return Refuse("日を指定する場合は年の指定も必要です", yyName);
  if (d != 0 && m == 0) return Refuse("日を指定する場合は月の指定も必要です", mmName);
  ymd[0] = y;
  ymd[1] = m;
  ymd[2] = d;
  return {};
}

}  // namespace

// Both dates are split and checked before either is built, so a bad end year is reported ahead of
// a start date that does not exist. Parts left open reach the date functions as 0. The period is
// written only when both ends are valid, never one end alone.
TSimulationCheck CheckKikan(const TSimulationEntry& in, TSimulationInput& out) {
  int first[3], last[3];
  if (auto c = DateParts(in.YY1, in.MM1, in.DD1, "edtYY1", "edtMM1", "edtDD1", first); !c.ok()) return c;
  if (auto c = DateParts(in.YY2, in.MM2, in.DD2, "edtYY2", "edtMM2", "edtDD2", last); !c.ok()) return c;
  twrt::Date start, end;
  if (!GetKikanStartDate(first[0], first[1], first[2], start)) return Refuse("日付の値が不正です", "edtYY1");
  if (!GetKikanEndDate(last[0], last[1], last[2], end)) return Refuse("日付の値が不正です", "edtYY2");
  out.KikanStart = start;
  out.KikanEnd = end;
  return {};
}

// Tells whether a bet type can be combined with a buying method: 1 is the wheel, 2 the box, 3 the
// formation, and other values pass. Sanrenpuku is refused for the wheel only, so its box and
// formation pass. CheckKensakuJoken copies the method without testing this combination.
TSimulationCheck CheckHoshiki(Kakeshiki k, uint8_t hoshiki) {
  using enum Kakeshiki;
  if (hoshiki == 1 && IsOneOf(k, {Tansho, Fukusho, Wakuren, Sanrenpuku}))
    return Refuse("この賭式で流しは指定できません", "");
  if (hoshiki == 2 && IsOneOf(k, {Tansho, Fukusho, Wakuren})) return Refuse("この賭式でボックスは指定できません", "");
  if (hoshiki == 3 && IsOneOf(k, {Tansho, Fukusho, Wakuren}))
    return Refuse("この賭式でフォーメーションは指定できません", "");
  return {};
}

// Splits the bet types by method: with 0 the listed multi-horse types are refused, with any other
// method the single-horse ones. Wakuren stands in both lists and is therefore refused whatever the
// method.
TSimulationCheck CheckSettingTarget(Kakeshiki k, uint8_t hoshiki) {
  using enum Kakeshiki;
  if (hoshiki == 0 && IsOneOf(k, {Wakuren, Umaren, Wide, Umatan, Sanrenpuku, Sanrentan}))
    return Refuse("単勝・複勝のいずれかで使用可能です", "cboKakeshiki");
  if (hoshiki != 0 && IsOneOf(k, {Tansho, Fukusho, Wakuren}))
    return Refuse("馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です", "cboKakeshiki");
  return {};
}

// ---------------------------------------------------------------------------------------------
// Configuration and condition record

namespace {

// Calls f(stored field, input) for every rule input of the dialog and its field in the configuration.
template <class C, class E, class F>
void BindRules(C& c, E& t, F f) {
  // This group has its own list because it binds no TanshoKitaichi fields, which the macro below
  // expects in a rule.
  auto tsujo = [&](auto& r) {
    f(c.SimulationJokenTsuJoRuleNumOrder1, r.RuleNumOrder1);
    f(c.SimulationJokenTsuJoRuleNumOrder2, r.RuleNumOrder2);
    f(c.SimulationJokenTsuJoRitsuKubun, r.RitsuKubun);
    f(c.SimulationJokenTsuJoRitsu1, r.Ritsu1);
    f(c.SimulationJokenTsuJoRitsu2, r.Ritsu2);
    f(c.SimulationJokenTsuJoHeikinTekichuRitsu, r.HeikinTekichuRitsu);
    f(c.SimulationJokenTsuJoHeikinTekichuRitsuKeisu1, r.HeikinTekichuRitsuKeisu1);
    f(c.SimulationJokenTsuJoHeikinTekichuRitsuKeisu2, r.HeikinTekichuRitsuKeisu2);
  };
  tsujo(t.TsuJo);
// Builds the configuration field names by token pasting: stem Box gives SimulationJokenBoxRitsu1,
// for example. The two rank names and the hit rate name are passed in full because they do not
// follow one pattern across the groups, as RuleNumOrder2 and RuleNum2 show.
#define TWRT_RULE(r, rank1, rank2, stem, heikinStem)                    \
  f(c.SimulationJoken##rank1, r.RuleNumOrder1);                         \
  f(c.SimulationJoken##rank2, r.RuleNumOrder2);                         \
  f(c.SimulationJoken##stem##RitsuKubun, r.RitsuKubun);                 \
  f(c.SimulationJoken##stem##Ritsu1, r.Ritsu1);                         \
  f(c.SimulationJoken##stem##Ritsu2, r.Ritsu2);                         \
  f(c.SimulationJoken##stem##TanshoKitaichi1, r.TanshoKitaichi1);       \
  f(c.SimulationJoken##stem##TanshoKitaichi2, r.TanshoKitaichi2);       \
  f(c.SimulationJoken##heikinStem, r.HeikinTekichuRitsu);               \
  f(c.SimulationJoken##heikinStem##Keisu1, r.HeikinTekichuRitsuKeisu1); \
  f(c.SimulationJoken##heikinStem##Keisu2, r.HeikinTekichuRitsuKeisu2);
  TWRT_RULE(t.NagashiJiku, NagashiJikuRuleNumOrder, NagashiJikuRuleNumOrder2, NagashiJiku,
            NagashiJikuHeikinTekichuRitsu)
  TWRT_RULE(t.NagashiAite, NagashiAiteRuleNum1, NagashiAiteRuleNum2, NagashiAite, NagashiAiteHeikinTekichuRitsu)
  f(c.SimulationJokenNagashiMulti, t.NagashiMulti);
  TWRT_RULE(t.Box, BoxRuleNumOrder1, BoxRuleNumOrder2, Box, BoxHeikinTekichuRitsu)
#undef TWRT_RULE
  // The formation groups carry their number inside the key.
#define TWRT_FRM(n)                                                                             \
  f(c.SimulationJokenFrmRuleNumOrder##n##_1, t.Frm[n - 1].RuleNumOrder1);                       \
  f(c.SimulationJokenFrmRuleNumOrder##n##_2, t.Frm[n - 1].RuleNumOrder2);                       \
  f(c.SimulationJokenFrmRitsuKubun##n, t.Frm[n - 1].RitsuKubun);                                \
  f(c.SimulationJokenFrmRitsu##n##_1, t.Frm[n - 1].Ritsu1);                                     \
  f(c.SimulationJokenFrmRitsu##n##_2, t.Frm[n - 1].Ritsu2);                                     \
  f(c.SimulationJokenFrmTanshoKitaichi##n##_1, t.Frm[n - 1].TanshoKitaichi1);                   \
  f(c.SimulationJokenFrmTanshoKitaichi##n##_2, t.Frm[n - 1].TanshoKitaichi2);                   \
  f(c.SimulationJokenFrmHeikinTekichuRitsu##n, t.Frm[n - 1].HeikinTekichuRitsu);                \
  f(c.SimulationJokenFrmHeikinTekichuRitsuKeisu##n##_1, t.Frm[n - 1].HeikinTekichuRitsuKeisu1); \
  f(c.SimulationJokenFrmHeikinTekichuRitsuKeisu##n##_2, t.Frm[n - 1].HeikinTekichuRitsuKeisu2);
  TWRT_FRM(1)
  TWRT_FRM(2)
  TWRT_FRM(3)
#undef TWRT_FRM
}

// Calls f(stored field, input) for every input kept in the configuration as it is.
template <class C, class E, class F>
void BindConfig(C& c, E& e, F f) {
  // One list serves loading and saving, so a field added here is carried both ways. C is const
  // when loading and E when saving, which makes an assignment in the wrong direction fail to
  // compile. Fields that need translating, such as JokenIndex or the coefficients, are left to the
  // callers.
  f(c.SimulationJokenYY1, e.YY1);
  f(c.SimulationJokenMM1, e.MM1);
  f(c.SimulationJokenDD1, e.DD1);
  f(c.SimulationJokenYY2, e.YY2);
  f(c.SimulationJokenMM2, e.MM2);
  f(c.SimulationJokenDD2, e.DD2);
  f(c.SimulationJokenJRAFlagIndex, e.TohyoAreaIndex);
  f(c.SimulationJokenJomeiIndex, e.JomeiIndex);
  f(c.SimulationJokenTrackIndex, e.TrackIndex);
  f(c.SimulationJokenKyori1, e.Kyori1);
  f(c.SimulationJokenKyori2, e.Kyori2);
  f(c.SimulationJokenKyoriRange, e.KyoriRange);
  f(c.SimulationJokenBabaJotai1, e.BabaJotai[0]);
  f(c.SimulationJokenBabaJotai2, e.BabaJotai[1]);
  f(c.SimulationJokenBabaJotai3, e.BabaJotai[2]);
  f(c.SimulationJokenBabaJotai4, e.BabaJotai[3]);
  f(c.SimulationJokenShubetsuIndex, e.ShubetsuIndex);
  f(c.SimulationJokenJuryoIndex, e.JuryoIndex);
  f(c.SimulationJokenTosu1, e.Tosu1);
  f(c.SimulationJokenTosu2, e.Tosu2);
  f(c.SimulationJokenTosuRange, e.TosuRange);
  f(c.SimulationJokenRaceNo1, e.RaceNo1);
  f(c.SimulationJokenRaceNo2, e.RaceNo2);
  f(c.SimulationJokenKakeshikiIndex, e.KakeshikiIndex);
  f(c.SimulationJokenDaiyoEnabled, e.DaiyoEnabled);
  auto& k = e.Chushutsu;
  f(c.SimulationJokenTekichuRitsu1, k.TekichuRitsu1);
  f(c.SimulationJokenTekichuRitsu2, k.TekichuRitsu2);
  f(c.SimulationJokenTekichuRitsuRange, k.TekichuRitsuRange);
  f(c.SimulationJokenKitaichi1, k.Kitaichi1);
  f(c.SimulationJokenKitaichi2, k.Kitaichi2);
  f(c.SimulationJokenKitaichiRange, k.KitaichiRange);
  f(c.SimulationJokenOdds1, k.Odds1);
  f(c.SimulationJokenOdds2, k.Odds2);
  f(c.SimulationJokenOddsRange, k.OddsRange);
  f(c.SimulationJokenTekichuRitsuGokei1, k.TekichuRitsuGokei1);
  f(c.SimulationJokenTekichuRitsuGokei2, k.TekichuRitsuGokei2);
  f(c.SimulationJokenTekichuRitsuGokeiRange, k.TekichuRitsuGokeiRange);
  f(c.SimulationJokenHeikinTekichuRitsuEnabled, k.HeikinTekichuRitsuEnabled);
  // The stored name of the first coefficient has no number, while the second one ends in 2.
  f(c.SimulationJokenHeikinTekichuRitsuKeisu, k.HeikinTekichuRitsuKeisu1);
  f(c.SimulationJokenHeikinTekichuRitsuKeisu2, k.HeikinTekichuRitsuKeisu2);
  f(c.SimulationJokenHeikinTekichuRitsuRange, k.HeikinTekichuRitsuRange);
  f(c.SimulationJokenKitaichiGokei1, k.KitaichiGokei1);
  f(c.SimulationJokenKitaichiGokei2, k.KitaichiGokei2);
  f(c.SimulationJokenKitaichiGokeiRange, k.KitaichiGokeiRange);
  f(c.SimulationJokenHaibunKingaku, e.HaibunKingaku);
  f(c.SimulationJokenShukeiTanniIndex, e.ShukeiTanni);
  f(c.SimulationJokenTekichuRitsuGokeiTHTREnabled, k.TekichuRitsuGokeiTHTREnabled);
  f(c.SimulationJokenTekichuRitsuGokeiTHTR1, k.TekichuRitsuGokeiTHTR1);
  f(c.SimulationJokenTekichuRitsuGokeiTHTR2, k.TekichuRitsuGokeiTHTR2);
  f(c.SimulationJokenTekichuRitsuGokeiTHTRRange, k.TekichuRitsuGokeiTHTRRange);
  f(c.SimulationJokenTekichuRitsuChoseiOption, e.ChoseiOption);
  f(c.SimulationJokenHoshiki, e.Hoshiki);
  f(c.SimulationJokenTanshoRitsuKeisanFernlock, e.FernlockIndex);
  BindRules(c, e.TaishoUma, f);
}

// Calls f(record field, input) for every input kept in a condition record as it is, the rules aside.
template <class J, class E, class F>
void BindJoken(J& j, E& e, F f) {
  // Works like BindConfig for a record. The rules are left out because KeepUntouchedRules must
  // decide which of them may be replaced, and FernlockIndex because the record keeps it in
  // TanshoRitsuKeisan.
  f(j.YY1, e.YY1);
  f(j.MM1, e.MM1);
  f(j.DD1, e.DD1);
  f(j.YY2, e.YY2);
  f(j.MM2, e.MM2);
  f(j.DD2, e.DD2);
  f(j.TohyoAreaIndex, e.TohyoAreaIndex);
  f(j.JomeiIndex, e.JomeiIndex);
  f(j.TrackIndex, e.TrackIndex);
  f(j.Kyori1, e.Kyori1);
  f(j.Kyori2, e.Kyori2);
  f(j.KyoriRange, e.KyoriRange);
  f(j.BabaJotai1, e.BabaJotai[0]);
  f(j.BabaJotai2, e.BabaJotai[1]);
  f(j.BabaJotai3, e.BabaJotai[2]);
  f(j.BabaJotai4, e.BabaJotai[3]);
  f(j.ShubetsuIndex, e.ShubetsuIndex);
  f(j.JuryoIndex, e.JuryoIndex);
  f(j.Tosu1, e.Tosu1);
  f(j.Tosu2, e.Tosu2);
  f(j.TosuRange, e.TosuRange);
  f(j.RaceNo1, e.RaceNo1);
  f(j.RaceNo2, e.RaceNo2);
  f(j.KakeshikiIndex, e.KakeshikiIndex);
  f(j.DaiyoEnabled, e.DaiyoEnabled);
  auto& k = e.Chushutsu;
  f(j.TekichuRitsu1, k.TekichuRitsu1);
  f(j.TekichuRitsu2, k.TekichuRitsu2);
  f(j.TekichuRitsuRange, k.TekichuRitsuRange);
  f(j.Kitaichi1, k.Kitaichi1);
  f(j.Kitaichi2, k.Kitaichi2);
  f(j.KitaichiRange, k.KitaichiRange);
  f(j.Odds1, k.Odds1);
  f(j.Odds2, k.Odds2);
  f(j.OddsRange, k.OddsRange);
  f(j.TekichuRitsuGokei1, k.TekichuRitsuGokei1);
  f(j.TekichuRitsuGokei2, k.TekichuRitsuGokei2);
  f(j.TekichuRitsuGokeiRange, k.TekichuRitsuGokeiRange);
  f(j.TekichuRitsuGokeiTHTREnabled, k.TekichuRitsuGokeiTHTREnabled);
  f(j.TekichuRitsuGokeiTHTR1, k.TekichuRitsuGokeiTHTR1);
  f(j.TekichuRitsuGokeiTHTR2, k.TekichuRitsuGokeiTHTR2);
  f(j.TekichuRitsuGokeiTHTRRange, k.TekichuRitsuGokeiTHTRRange);
  f(j.HeikinTekichuRitsuEnabled, k.HeikinTekichuRitsuEnabled);
  f(j.HeikinTekichuRitsuKeisu1, k.HeikinTekichuRitsuKeisu1);
  f(j.HeikinTekichuRitsuKeisu2, k.HeikinTekichuRitsuKeisu2);
  f(j.HeikinTekichuRitsuRange, k.HeikinTekichuRitsuRange);
  f(j.HaibunKingaku, e.HaibunKingaku);
  f(j.TekichuRitsuChoseiOptionIndex, e.ChoseiOption);
  f(j.KitaichiGokei1, k.KitaichiGokei1);
  f(j.KitaichiGokei2, k.KitaichiGokei2);
  f(j.KitaichiGokeiRange, k.KitaichiGokeiRange);
  f(j.ShukeiTanniIndex, e.ShukeiTanni);
  f(j.Hoshiki, e.Hoshiki);
}

// Both take the stored field first and the input second, so the lists above need not know the
// direction; only the side that is assigned differs.
const auto kToInput = [](const auto& stored, auto& input) { input = stored; };
const auto kToStored = [](auto& stored, const auto& input) { stored = input; };

// The range is tested on the wide value before narrowing: 258 gives 0, whereas a plain cast to
// uint8_t would give 2.
uint8_t HaibunOf(int64_t stored) { return stored >= 0 && stored <= 2 ? static_cast<uint8_t>(stored) : 0; }
std::string KeisuText(int64_t scaled) { return twrt::fmt::fixed4(scaled); }
int64_t KeisuValue(const std::string& text) { return twrt::parse::fixed4(text).value_or(0); }
// The stored field is called JokenIndex but holds a class code, and the dialog holds a list index.
// These two translate between them; copying the field directly would select a wrong entry.
int32_t JokenIndexOf(int32_t classCode) { return JokenCodeToIndex(classCode); }
int32_t JokenCodeOf(int32_t index) { return JokenIndexToCode(index); }

// The rules a condition file leaves as the dialog last stored them.
void KeepUntouchedRules(const TTaishoUmaJoken& from, TTaishoUmaJoken& to) {
  // Overwrites in `to` the average hit rate switch and its two coefficients for the wheel's axis,
  // its partners and the box, and below them the multi flag. The normal and formation rules are
  // not touched, so those keep what `to` already had.
  for (auto [src, dst] : {std::pair{&from.NagashiJiku, &to.NagashiJiku}, std::pair{&from.NagashiAite, &to.NagashiAite},
                          std::pair{&from.Box, &to.Box}}) {
    dst->HeikinTekichuRitsu = src->HeikinTekichuRitsu;
    dst->HeikinTekichuRitsuKeisu1 = src->HeikinTekichuRitsuKeisu1;
    dst->HeikinTekichuRitsuKeisu2 = src->HeikinTekichuRitsuKeisu2;
  }
  to.NagashiMulti = from.NagashiMulti;
}

}  // namespace

void EntryFromConfig(const TConfig& config, TSimulationEntry& entry) {
  BindConfig(config, entry, kToInput);
  entry.JokenIndex = JokenIndexOf(config.SimulationJokenJokenIndex);
  entry.HaibunKubun = HaibunOf(config.SimulationJokenKingakuHaibunIndex);
  entry.GensanKeisu = KeisuText(config.SimulationJokenTekichuRitsuGensanKeisu);
  entry.ChoseiKeisu = KeisuText(config.SimulationJokenTekichuRitsuChoseiKeisu);
  const int kubun = config.SimulationJokenTanshoRitsuKeisanIndex;
  // A stored source above 2 becomes -1, which no case in CheckKensakuJoken accepts, so the user
  // has to choose a source before a run.
  entry.TanshoRitsuKeisanKubun = kubun <= 2 ? kubun : -1;
  // A negative code means that no formula is stored. The empty name it gives is refused by
  // CheckKensakuJoken when source 0 is chosen.
  entry.TanshoRitsuKeisanName =
      config.SimulationJokenTanshoRitsuKeisan >= 0
          ? GetTanshoRitsuKeisanName(static_cast<TanshoRitsuKeisan>(config.SimulationJokenTanshoRitsuKeisan))
          : std::string();
}

void EntryToConfig(const TSimulationEntry& entry, TConfig& config) {
  BindConfig(config, entry, kToStored);
  config.SimulationJokenJokenIndex = JokenCodeOf(entry.JokenIndex);
  config.SimulationJokenKingakuHaibunIndex = entry.HaibunKubun;
  config.SimulationJokenTekichuRitsuGensanKeisu = KeisuValue(entry.GensanKeisu);
  config.SimulationJokenTekichuRitsuChoseiKeisu = KeisuValue(entry.ChoseiKeisu);
  // With no source chosen (-1) the configuration keeps its previous one.
  if (entry.TanshoRitsuKeisanKubun >= 0 && entry.TanshoRitsuKeisanKubun <= 2)
    config.SimulationJokenTanshoRitsuKeisanIndex = static_cast<uint8_t>(entry.TanshoRitsuKeisanKubun);
  // Saved whatever the source is. The Fernlock index has its own field in BindConfig, so the
  // configuration remembers both choices when the user switches between them.
  config.SimulationJokenTanshoRitsuKeisan = CodeOf(GetTanshoRitsuKeisanCode(entry.TanshoRitsuKeisanName));
}

void EntryToJoken(const TSimulationEntry& entry, TSimulationJoken& joken) {
  BindJoken(joken, entry, kToStored);
  joken.JokenIndex = JokenCodeOf(entry.JokenIndex);
  joken.KingakuHaibunIndex = entry.HaibunKubun;
  joken.TekichuRitsuGensanKeisu = KeisuValue(entry.GensanKeisu);
  joken.TekichuRitsuChoseiKeisu = KeisuValue(entry.ChoseiKeisu);
  // The record has a single TanshoRitsuKeisan field whose meaning depends on the kind: a formula
  // code for 0, a list index for 1. Both must be written together. Kind 2 needs no value and
  // leaves the old one, and an unknown kind changes neither field.
  switch (entry.TanshoRitsuKeisanKubun) {
    case 0:
      joken.TanshoRitsuKeisanKubun = 0;
      joken.TanshoRitsuKeisan = CodeOf(GetTanshoRitsuKeisanCode(entry.TanshoRitsuKeisanName));
      break;
    case 1:
      joken.TanshoRitsuKeisanKubun = 1;
      joken.TanshoRitsuKeisan = entry.FernlockIndex;
      break;
    case 2: joken.TanshoRitsuKeisanKubun = 2; break;
    default: break;
  }
  // The entry's rules replace those of the record, except for the fields which KeepUntouchedRules
  // first copies back from the record. The record must therefore hold its earlier rules when this
  // is called, not just be a target to fill.
  TTaishoUmaJoken rules = entry.TaishoUma;
  KeepUntouchedRules(joken.TaishoUma, rules);
  joken.TaishoUma = rules;
}

void EntryFromJoken(const TSimulationJoken& joken, TSimulationEntry& entry) {
  BindJoken(joken, entry, kToInput);
  entry.JokenIndex = JokenIndexOf(joken.JokenIndex);
  entry.HaibunKubun = HaibunOf(joken.KingakuHaibunIndex);
  entry.GensanKeisu = KeisuText(joken.TekichuRitsuGensanKeisu);
  entry.ChoseiKeisu = KeisuText(joken.TekichuRitsuChoseiKeisu);
  // Only the input that belongs to the record's kind is replaced: loading kind 1 sets
  // FernlockIndex and leaves the formula name of the entry alone. An unknown kind keeps the
  // entry's present source.
  switch (joken.TanshoRitsuKeisanKubun) {
    case 0:
      entry.TanshoRitsuKeisanKubun = 0;
      entry.TanshoRitsuKeisanName = GetTanshoRitsuKeisanName(static_cast<TanshoRitsuKeisan>(joken.TanshoRitsuKeisan));
      break;
    case 1:
      entry.TanshoRitsuKeisanKubun = 1;
      entry.FernlockIndex = joken.TanshoRitsuKeisan;
      break;
    case 2: entry.TanshoRitsuKeisanKubun = 2; break;
    default: break;
  }
  // The mirror image of EntryToJoken: here the entry's own values win for the kept fields, so
  // loading a condition does not change them in the dialog.
  TTaishoUmaJoken rules = joken.TaishoUma;
  KeepUntouchedRules(entry.TaishoUma, rules);
  entry.TaishoUma = rules;
}

// Starts from a default entry, not from the current one, so inputs not named here fall back to
// their defaults. From `current` only the fields of KeepUntouchedRules are carried over.
TSimulationEntry ClearedEntry(const TSimulationEntry& current) {
  TSimulationEntry e;
  e.TohyoAreaIndex = 0;
  e.JomeiIndex = 0;  // the refilled racecourse list starts at its blank entry
  e.TanshoRitsuKeisanKubun = 0;
  // Empty coefficients are accepted and count as 0 in CheckKensakuJoken.
  e.GensanKeisu.clear();
  e.ChoseiKeisu.clear();
  KeepUntouchedRules(current.TaishoUma, e.TaishoUma);
  return e;
}
