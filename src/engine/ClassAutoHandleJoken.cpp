/*
 * Loads, stores, checks, describes and applies one buying condition. A comma text is read item by
 * item through a table of field pointers into a copy, which replaces the record once every item
 * fits; the same table writes the text back. Typed limits stay strings, and the validators, the
 * race query and the range tests each parse them again with their own default for text that is no
 * number. The race query derives the numeric ranges first and then binds typed values as
 * parameters. The grid texts come from the same fields, but building them can also rewrite the
 * racecourse list.
 */
#include "engine/ClassAutoHandleJoken.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/ClassChushutsuJoken.h"
#include "engine/JokenField.h"
#include "frame/ClassConfig.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/CommaText.h"
#include "platform/DateTime.h"

// Not an owning pointer: the destructor of the record it points to sets it back to null.
TAutoHandleJoken* AutoHandleJoken = nullptr;

namespace {

using twrt::joken::FieldRef;

// The fields in item order (0 to 126).
std::vector<FieldRef> items(TAutoHandleJoken& j) {
  // The position in the vector is the item number, so the order here is the order of the stored
  // text. The entries point into `j` and are valid only while that record lives.
  TTaishoUmaJoken& t = j.TaishoUma;
  std::vector<FieldRef> f = {
      &j.Reserved,     &j.Enabled,      &j.TohyoArea,  &j.JoList,     &j.Track,      &j.KyoriRange,
      &j.Kyori1,       &j.Kyori2,       &j.BabaJotai1, &j.BabaJotai2, &j.BabaJotai3, &j.BabaJotai4,
      &j.ShubetsuCode, &j.ShubetsuName, &j.JokenCode,  &j.JokenName,  &j.JuryoCode,  &j.JuryoName,
      &j.TosuRange,    &j.Tosu1,        &j.Tosu2,      &j.RaceNo1,    &j.RaceNo2,    &j.Hoshiki,
  };
  // Appends one rule's fields: ten with the 単勝 expected-value window (24 to 33), eight without it
  // (119 to 126).
  auto group = [&f](TTaishoUmaRule& r, bool withTanshoKitaichi) {
    for (const FieldRef& x : twrt::joken::ruleFields(r, withTanshoKitaichi)) f.push_back(x);
  };
  group(t.NagashiJiku, true);                      // 24-33
  group(t.NagashiAite, true);                      // 34-43
  f.push_back(&t.NagashiMulti);                    // 44
  group(t.Box, true);                              // 45-54
  for (TTaishoUmaRule& r : t.Frm) group(r, true);  // 55-84
  const std::vector<FieldRef> rest = {
      &j.KakeshikiCode,  // 85
      &j.TekichuRitsuRange,
      &j.TekichuRitsu1,
      &j.TekichuRitsu2,  // 86-88
      &j.HeikinTekichuRitsuEnabled,
      &j.HeikinTekichuRitsuRange,  // 89, 90
      &j.HeikinTekichuRitsuKeisu1,
      &j.HeikinTekichuRitsuKeisu2,  // 91, 92
      &j.KitaichiRange,
      &j.Kitaichi1,
      &j.Kitaichi2,  // 93-95
      &j.OddsRange,
      &j.Odds1,
      &j.Odds2,  // 96-98
      &j.TekichuRitsuGokeiRange,
      &j.TekichuRitsuGokei1,
      &j.TekichuRitsuGokei2,  // 99-101
      &j.TekichuRitsuGokeiTHTREnabled,
      &j.TekichuRitsuGokeiTHTRRange,  // 102, 103
      &j.TekichuRitsuGokeiTHTR1,
      &j.TekichuRitsuGokeiTHTR2,  // 104, 105
      &j.KitaichiGokeiRange,
      &j.KitaichiGokei1,
      &j.KitaichiGokei2,  // 106-108
      &j.KingakuHaibun,
      &j.HaibunKingaku,
      &j.TanshoRitsuKeisanCode,  // 109-111
      &j.TekichuRitsuChoseiOption,
      &j.TekichuRitsuGensanKeisu,
      &j.TekichuRitsuChoseiKeisu,  // 112-114
      &j.JogenKingaku,
      &j.JogenKingakuKubun,
      &j.PatNo,
      &j.TanshoRitsuKeisanKubun,  // 115-118
  };
  f.insert(f.end(), rest.begin(), rest.end());
  group(t.TsuJo, false);  // 119-126
  // Compares the count only: 24 + 10 + 10 + 1 + 10 + 30 + 34 + 8 = 127. Two entries in the wrong
  // order would pass, so the order has to be kept by hand.
  if (f.size() != TAutoHandleJoken::kItemCount) throw std::logic_error("条件の項目一覧が項目数と一致しません");
  return f;
}

// Reading order of the items; item 118 and the 通常 rules only in a text of all 127 items.
std::vector<int> readingOrder(bool full) {
  // Each item has its own field, so the order only decides which bad item is reported first: with
  // items 30 and 90 both wrong, 90 is named, because 85 to 111 are read before 24 to 84.
  std::vector<int> order;
  auto run = [&order](int from, int to) {
    for (int i = from; i <= to; ++i) order.push_back(i);
  };
  run(0, 23);
  run(85, 111);
  if (full) run(118, 118);
  run(112, 117);
  if (full) run(119, 126);
  run(24, 84);
  return order;
}

// Reads one item into its field; false (with `why`) when it does not fit.
bool readItem(const FieldRef& field, int index, const std::string& text, std::string* why) {
  // Builds the message only when the caller asked for one; `why` may be null.
  auto refuse = [&](const char* problem) {
    if (why) *why = "条件の項目" + std::to_string(index) + "の値" + problem + "（" + text + "）";
    return false;
  };
  // Text items are taken as they are. A bad number typed into one of them shows up later, in the
  // validators or CalcRanges, not while loading.
  if (twrt::joken::isText(field)) {
    *std::get<std::string*>(field) = text;
    return true;
  }
  // Only "1" is true. Other texts, the empty one included, read as false and are not refused.
  if (std::holds_alternative<bool*>(field)) {
    *std::get<bool*>(field) = text == "1";
    return true;
  }
  // Starts at 0 so that an empty numeric item reads as 0 without going through a parser; it still
  // has to pass the bounds test below.
  std::optional<int64_t> n = int64_t{0};
  if (!text.empty()) n = twrt::joken::isFixed(field) ? twrt::parse::fixed4(text) : twrt::parse::integer(text);
  // Text that the integer or four-place reader turns down but that is a decimal is reported as out
  // of range, the rest as no number.
  if (!n) return refuse(twrt::parse::decimal(text) ? "が範囲外です" : "が数値ではありません");
  // Tested before storing, so a value outside the field's bounds does not reach storeNumber.
  const auto b = twrt::joken::boundsOf(field);
  if (*n < b.lo || *n > b.hi) return refuse("が範囲外です");
  twrt::joken::storeNumber(field, *n);
  return true;
}

bool emptyOrStar(const std::string& s) { return s.empty() || s == "*"; }

// A whole number for a check: `def` when the text is no number; `outside` when it lies beyond 0 to `max`.
int64_t wholeOf(const std::string& text, int64_t def, int64_t max, bool& outside) {
  auto n = twrt::parse::integer(text);
  // The default is returned without a range test. `outside` is set but not cleared here, so one
  // flag can collect the outcome of several calls: "300" with `max` 255 sets it, and a later good
  // value leaves it set.
  if (!n) return def;
  if (*n < 0 || *n > max) outside = true;
  return *n;
}

// A decimal read with four decimal places; `def` when the text is no number.
double dec4(const std::string& text, double def) {
  auto d = twrt::parse::decimal(text);
  return d ? RoundTo(*d, 4) : def;
}

// A decimal as it is; `def` when the text is no number.
double dbl(const std::string& text, double def) {
  auto d = twrt::parse::decimal(text);
  return d ? *d : def;
}

// A threshold window from its texts: a lower bound that is no number is 0, an upper one `ceiling`.
TJokenRange rangeOf(bool range, const std::string& lower, const std::string& upper, double ceiling) {
  // Both texts are parsed even without range; the flag travels along in the window so that the
  // test can take it into account. Unlike dec4, dbl does not round the limit.
  return {dbl(lower, 0), dbl(upper, ceiling), range};
}

TJokenResult pass() { return {}; }
TJokenResult fail(const char* message, int item) { return {rc::Invalid, message, item}; }

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A decimal window: from in [0, fromMax], to in [0, toMax], from below `to` (or not above it).
TJokenResult window(double from, double fromMax, double to, double toMax, bool toMayEqual, const char* message,
                    int item) {
  // Both ends of each interval are allowed. With limits 100 and 101 and no equality, 100 to 101
  // passes and 100 to 100 is refused.
  if (!within(from, 0, fromMax) || !within(to, 0, toMax)) return fail(message, item);
  if (toMayEqual ? !(from <= to) : !(from < to)) return fail(message, item);
  return pass();
}

// from～to, with "*" when both are empty.
std::string fromTo(const std::string& from, const std::string& to) {
  // One empty side keeps the mark: "5" and "" give "5～".
  if (from.empty() && to.empty()) return "*";
  return from + "～" + to;
}

// A threshold (的中率, 期待値, …): with range from～to, else from～; "*" when empty.
std::string thresholdText(bool range, const std::string& from, const std::string& to) {
  if (range) return fromTo(from, to);
  return from.empty() ? "*" : from + "～";
}

// A distance or runner filter: with range from～to, else the value; "*" when empty.
std::string filterText(bool range, const std::string& from, const std::string& to) {
  if (range) return fromTo(from, to);
  return from.empty() ? "*" : from;
}

// As CheckKyori: from, to (with range the second text, else from, or `ceiling` when the first is empty
// or "*"); to must not be below from.
TJokenResult filterCheck(bool range, const std::string& t1, const std::string& t2, int64_t ceiling, int64_t width,
                         const char* message, int item) {
  // In a distance check, "1800" to "1600" fails because the upper end is lower, and "1800" to an
  // empty text passes with 9999 as its upper end. "20000" to an empty text fits the width of 65535
  // but still fails, since 9999 lies below 20000.
  bool outside = false;
  const int64_t from = wholeOf(t1, 0, width, outside);
  int64_t to;
  if (range)
    to = wholeOf(t2, ceiling, width, outside);
  else
    to = emptyOrStar(t1) ? ceiling : from;
  if (outside || to < from) return fail(message, item);
  return pass();
}

// Range of a distance or runner filter: with range the two texts, else a non-zero first value for both ends.
bool filterRange(bool range, const std::string& t1, const std::string& t2, int64_t ceiling, int64_t width,
                 int64_t& from, int64_t& to) {
  // Does not test that `from` is at most `to`; filterCheck does that. Both outputs are written
  // even when the result is false, so CalcRanges passes locals.
  bool outside = false;
  if (range) {
    from = wholeOf(t1, 0, width, outside);
    to = wholeOf(t2, ceiling, width, outside);
  } else {
    // Without range, 0 means no restriction. For the distance, "1600" gives 1600 to 1600, while
    // "", "0" or "abc" gives 0 to 9999.
    const int64_t v = wholeOf(t1, 0, width, outside);
    from = v != 0 ? v : 0;
    to = v != 0 ? v : ceiling;
  }
  return !outside;
}

// Indexed by TohyoArea, two digits per racecourse. The third and fourth lists together hold the
// same codes as the second.
constexpr const char* kAllJo[] = {"01020304050607080910", "303536424344454647485051545583", "42434445",
                                  "3035364647485051545583"};
// Number of codes in each list above (string length divided by two). IsAllJo relies on it, so both
// tables have to change together.
constexpr int kAllJoCount[] = {10, 15, 4, 11};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The comparison matters because temporary copies of the record, such as those in SetCommaText and
// GetCommaText, run this destructor too; without it, their end would clear the shared pointer
// while the window's record is still alive.
TAutoHandleJoken::~TAutoHandleJoken() {
  if (AutoHandleJoken == this) AutoHandleJoken = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Comma text

int TAutoHandleJoken::SetCommaText(const std::string& text, std::string* why) {
  const std::vector<std::string> parts = twrt::commatext::split(text);
  if (parts.empty()) {
    if (why) *why = "条件がありません";
    return rc::NotFound;
  }
  if (parts.size() < static_cast<size_t>(kMinItemCount)) {
    if (why) *why = "条件の項目数が足りません（" + std::to_string(parts.size()) + "項目）";
    return rc::Invalid;
  }
  // Parts beyond the 127th are ignored. A text of 118 to 126 parts is read as 118 items, so its
  // parts from number 118 on are not used.
  const bool full = parts.size() >= static_cast<size_t>(kItemCount);
  // Items are read into a copy so that a refusal halfway leaves this record untouched. The derived
  // ranges are copied as well and keep their old values until CalcRanges runs again.
  TAutoHandleJoken read(*this);
  const std::vector<FieldRef> f = items(read);
  // The index stays inside `parts`: the short order goes no higher than 117 and a short text has
  // at least 118 parts.
  for (int i : readingOrder(full))
    if (!readItem(f[static_cast<size_t>(i)], i, parts[static_cast<size_t>(i)], why)) return rc::Invalid;
  // `read` began as a copy of the old record, so without this step the 通常 rules and item 118 of
  // the previous condition would survive loading a short text.
  if (!full) {
    read.TanshoRitsuKeisanKubun = 0;
    read.TaishoUma.TsuJo = TTaishoUmaRule{};
  }
  *this = read;
  return rc::Ok;
}

std::string TAutoHandleJoken::GetCommaText() const {
  // `items` hands out writable pointers, which a const record cannot give, so the fields are
  // formatted from a copy.
  TAutoHandleJoken copy(*this);
  std::vector<std::string> out;
  for (const FieldRef& f : items(copy)) out.push_back(twrt::joken::formatField(f));
  return twrt::commatext::join(out);
}

// ---------------------------------------------------------------------------------------------
// Clears

void TAutoHandleJoken::ClearJoken() {
  // Begins with a default record and copies the kept fields back, so a field added to the class is
  // cleared unless it is named here. Enabled becomes false, TohyoArea 0 and the derived ranges 0.
  TAutoHandleJoken cleared;
  cleared.Reserved = Reserved;
  cleared.JoList = JoList;
  cleared.Hoshiki = Hoshiki;
  cleared.TanshoRitsuKeisanKubun = TanshoRitsuKeisanKubun;
  cleared.JogenKingakuKubun = JogenKingakuKubun;
  cleared.TaishoUma = TaishoUma;
  // Without a configuration the account becomes 0, which CheckPatNo refuses until one is chosen.
  cleared.PatNo = Config ? Config->SelIpatNo : 0;
  *this = cleared;
}

// Hoshiki (item 23) is stored outside these rules and keeps its value.
void TAutoHandleJoken::ClearTaishoUma() { TaishoUma = TTaishoUmaJoken{}; }

// Needed when TohyoArea changes after JomeiText has run: that method writes the codes of the area
// into JoList and then leaves a filled list alone, so the codes of the former area would remain.
void TAutoHandleJoken::ResetJoList() { JoList = "0"; }

// ---------------------------------------------------------------------------------------------
// Validators

TJokenResult TAutoHandleJoken::CheckTohyoArea() const {
  // Only a negative area counts as not chosen, since 0 is 中央.
  return TohyoArea >= 0 ? pass() : fail("投票場所が指定されていません", 2);
}

TJokenResult TAutoHandleJoken::CheckKyori() const {
  // 9999 stands in for a missing upper end; UINT16_MAX is the widest value that KyoriFrom and
  // KyoriTo can hold.
  return filterCheck(KyoriRange, Kyori1, Kyori2, 9999, UINT16_MAX, "距離の指定が不正です", 6);
}

TJokenResult TAutoHandleJoken::CheckBabaJotai() const {
  // At least one going must be ticked. The going is not part of the query that BuildRaceSQL makes.
  if (BabaJotai1 || BabaJotai2 || BabaJotai3 || BabaJotai4) return pass();
  return fail("対象となる馬場状態が一つも指定されていません", 8);
}

TJokenResult TAutoHandleJoken::CheckTosu() const {
  return filterCheck(TosuRange, Tosu1, Tosu2, 99, UINT8_MAX, "頭数の指定が不正です", 19);
}

TJokenResult TAutoHandleJoken::CheckRaceNo() const {
  bool outside = false;
  // Empty texts count as 1 and 12, so leaving both empty passes; "5" to "3" fails. CalcRanges uses
  // the wider defaults 0 and 99.
  const int64_t from = wholeOf(RaceNo1, 1, UINT8_MAX, outside);
  const int64_t to = wholeOf(RaceNo2, 12, UINT8_MAX, outside);
  if (outside || from < 1 || from > 12 || to < 1 || to > 12 || to < from) return fail("レース番号の指定が不正です", 21);
  return pass();
}

TJokenResult TAutoHandleJoken::CheckKakeshiki() const {
  return CodeOf(KakeshikiCode) > 0 ? pass() : fail("馬券種類が指定されていません", 85);
}

TJokenResult TAutoHandleJoken::CheckTekichuRitsu() const {
  // Without range the second text is ignored and 101 is used, one above the highest lower bound,
  // so that a lower bound of 100 still passes the strict comparison.
  const double to = TekichuRitsuRange ? dec4(TekichuRitsu2, 101) : 101;
  return window(dec4(TekichuRitsu1, 0), 100, to, 101, false, "的中率の指定が不正です", 87);
}

TJokenResult TAutoHandleJoken::CheckKitaichi() const {
  // One filled text is enough here: with range, an empty first text and "200" give the window 0 to
  // 200, which passes.
  if (emptyOrStar(Kitaichi1) && emptyOrStar(Kitaichi2)) return fail("期待値の指定は必須です", 94);
  const double to = KitaichiRange ? dec4(Kitaichi2, 1000000) : 1000000;
  return window(dec4(Kitaichi1, 0), 999999, to, 1000000, false, "期待値の指定が不正です", 94);
}

TJokenResult TAutoHandleJoken::CheckOdds() const {
  // Without range a single value is both ends, "3.5" giving 3.5 to 3.5. That is why equality is
  // allowed here, unlike in the other decimal windows.
  const double from = dec4(Odds1, 0);
  double to;
  if (OddsRange)
    to = dec4(Odds2, 999999);
  else
    to = emptyOrStar(Odds1) ? 999999 : from;
  return window(from, 999999, to, 999999, true, "オッズの指定が不正です", 97);
}

TJokenResult TAutoHandleJoken::CheckHeikinTekichuRitsu() const {
  // While the option is off its texts are not tested, so leftover input does not block the
  // condition.
  if (!HeikinTekichuRitsuEnabled) return pass();
  const char* message = "平均的中率の指定が不正です";
  const double from = dec4(HeikinTekichuRitsuKeisu1, 0);
  if (!within(from, 0, 999999)) return fail(message, 91);
  // With range, an empty second text counts as 1000000, above the highest lower bound of 999999,
  // so an open upper end passes.
  if (!HeikinTekichuRitsuRange) return pass();
  return window(from, 999999, dec4(HeikinTekichuRitsuKeisu2, 1000000), 1000000, false, message, 91);
}

TJokenResult TAutoHandleJoken::CheckTekichuRitsuGokei() const {
  // As for the single hit rate: the default 301 lies one above the highest lower bound, so 300
  // without range passes.
  const double to = TekichuRitsuGokeiRange ? dec4(TekichuRitsuGokei2, 301) : 301;
  return window(dec4(TekichuRitsuGokei1, 0), 300, to, 301, false, "的中率合計の指定が不正です", 100);
}

TJokenResult TAutoHandleJoken::CheckTekichuRitsuGokeiTHTR() const {
  // The default 55 is also the ceiling that MatchTekichuRitsuGokeiTHTR uses.
  const double to = TekichuRitsuGokeiTHTRRange ? dec4(TekichuRitsuGokeiTHTR2, 55) : 55;
  return window(dec4(TekichuRitsuGokeiTHTR1, 0), 54, to, 55, false, "的中率合計（単勝平均的中率×ｎ）の指定が不正です",
                104);
}

TJokenResult TAutoHandleJoken::CheckKitaichiGokei() const {
  // Unlike CheckKitaichi this accepts two empty texts, as the window 0 to 1000000.
  const double to = KitaichiGokeiRange ? dec4(KitaichiGokei2, 1000000) : 1000000;
  return window(dec4(KitaichiGokei1, 0), 999999, to, 1000000, false, "期待値合計の指定が不正です", 107);
}

TJokenResult TAutoHandleJoken::CheckHaibunKingaku() const {
  // Text that is no whole number counts as 0 and is refused like an empty one.
  return StrToIntDef(HaibunKingaku, 0) != 0 ? pass() : fail("配分金額の値が不正です", 110);
}

TJokenResult TAutoHandleJoken::CheckJogenKingaku() const {
  // The empty text is tested first because it would otherwise parse as 0 and be refused. "99" is
  // refused, "100" passes.
  if (JogenKingaku.empty() || StrToIntDef(JogenKingaku, 0) >= 100) return pass();
  return fail("上限金額は100円以上か、もしくは空白でなければなりません", 115);
}

TJokenResult TAutoHandleJoken::CheckPatNo() const {
  // Has to come first: account slots count from 1, and the lookup below uses PatNo - 1 as its
  // index.
  if (PatNo == 0) return fail("使用する投票口座が選択されていません", 117);
  if (TohyoArea != 0) return pass();
  // For area 0 the slot must exist in the configuration and have a non-empty InetID; without a
  // configuration the check fails.
  if (Config && PatNo <= Config->IpatCode.size() && !Config->IpatCode[PatNo - 1u].InetID.empty()) return pass();
  return fail("無効な投票口座が選択されています", 117);
}

// ---------------------------------------------------------------------------------------------
// Grid texts

std::string TAutoHandleJoken::TohyoAreaText() const {
  static const char* const names[] = {"中央", "地方", "南関東", "南関東以外の地方"};
  return TohyoArea >= 0 && TohyoArea < 4 ? names[TohyoArea] : "";
}

std::string TAutoHandleJoken::JomeiText() {
  // Writes to the record: for area 0 a list of "0" becomes the twenty digits of the ten
  // racecourses, and GetCommaText stores that from then on. For this reason neither this method
  // nor GridTexts is const.
  if (JoList.empty() || JoList == "0") JoList = ExpandJoList(TohyoArea, "0");
  const int count = static_cast<int>(JoList.size() / 2);
  // Decided by the number of codes alone; the codes themselves are not compared with the list of
  // the area.
  if (IsAllJo(TohyoArea, count)) return "*";
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += GetJomei(std::string_view(JoList).substr(static_cast<size_t>(i) * 2, 2));
  }
  return out;
}

std::string TAutoHandleJoken::RaceNoText() const { return fromTo(RaceNo1, RaceNo2); }

std::string TAutoHandleJoken::TrackText() const {
  static const char* const names[] = {"*", "芝", "ダート", "障害"};
  return Track < 4 ? names[Track] : "";
}

std::string TAutoHandleJoken::KyoriText() const { return filterText(KyoriRange, Kyori1, Kyori2); }

std::string TAutoHandleJoken::BabaJotaiText() const {
  // All four ticked means no restriction. None ticked gives an empty text, not "*"; 良 and 重 give
  // "良,重".
  if (BabaJotai1 && BabaJotai2 && BabaJotai3 && BabaJotai4) return "*";
  const std::pair<bool, const char*> goings[] = {
      {BabaJotai1, "良"}, {BabaJotai2, "稍"}, {BabaJotai3, "重"}, {BabaJotai4, "不良"}};
  std::string out;
  for (const auto& [on, name] : goings) {
    if (!on) continue;
    if (!out.empty()) out += ",";
    out += name;
  }
  return out;
}

std::string TAutoHandleJoken::ShubetsuText() const { return ShubetsuCode == 0 ? "*" : ShubetsuName; }

// Only the shown name is modernised; JokenName keeps the stored one.
std::string TAutoHandleJoken::JokenText() const { return JokenCode == 0 ? "*" : JokenDisplayName(JokenName); }

std::string TAutoHandleJoken::JuryoText() const { return JuryoCode == 0 ? "*" : JuryoName; }

std::string TAutoHandleJoken::TosuText() const { return filterText(TosuRange, Tosu1, Tosu2); }

std::string TAutoHandleJoken::KakeshikiText() const { return GetKakeshikiName(KakeshikiCode); }

std::string TAutoHandleJoken::TekichuRitsuText() const {
  // The multiple of the average replaces the plain hit rate, so this column shows no restriction
  // while that option is on, even if limits are still stored.
  if (HeikinTekichuRitsuEnabled) return "*";
  return thresholdText(TekichuRitsuRange, TekichuRitsu1, TekichuRitsu2);
}

std::string TAutoHandleJoken::KitaichiText() const { return thresholdText(KitaichiRange, Kitaichi1, Kitaichi2); }

std::string TAutoHandleJoken::OddsText() const { return thresholdText(OddsRange, Odds1, Odds2); }

std::string TAutoHandleJoken::HeikinTekichuRitsuText() const {
  const std::string& from = HeikinTekichuRitsuKeisu1;
  const std::string& to = HeikinTekichuRitsuKeisu2;
  // The second text counts only with range. "1.5" without range gives "○ 1.5" when the option is
  // on and "× 1.5" when it is off, so stored limits stay visible.
  const bool empty = HeikinTekichuRitsuRange ? from.empty() && to.empty() : from.empty();
  if (empty) return "*";
  const std::string mark = HeikinTekichuRitsuEnabled ? "○" : "×";
  return mark + " " + (HeikinTekichuRitsuRange ? from + "～" + to : from);
}

std::string TAutoHandleJoken::TekichuRitsuGokeiText() const {
  if (TekichuRitsuGokeiTHTREnabled) return "*";
  return thresholdText(TekichuRitsuGokeiRange, TekichuRitsuGokei1, TekichuRitsuGokei2);
}

std::string TAutoHandleJoken::TekichuRitsuGokeiTHTRText() const {
  // The counterpart of TekichuRitsuGokeiText: at most one of the two columns shows limits,
  // depending on this option.
  if (!TekichuRitsuGokeiTHTREnabled) return "*";
  const std::string t = thresholdText(TekichuRitsuGokeiTHTRRange, TekichuRitsuGokeiTHTR1, TekichuRitsuGokeiTHTR2);
  return t == "*" ? t : " " + t;
}

std::string TAutoHandleJoken::KitaichiGokeiText() const {
  return thresholdText(KitaichiGokeiRange, KitaichiGokei1, KitaichiGokei2);
}

std::string TAutoHandleJoken::KingakuHaibunText() const {
  static const char* const names[] = {"均等", "的中率", "均等払戻"};
  return KingakuHaibun < 3 ? names[KingakuHaibun] : "";
}

std::string TAutoHandleJoken::HaibunKingakuText() const { return HaibunKingaku; }

std::string TAutoHandleJoken::TekichuRitsuChoseiText() const {
  // The coefficients are stored as integers times 10000, so 12500 stands for 1.25.
  if (TekichuRitsuChoseiOption == 1) return "減算" + twrt::fmt::fixed4(TekichuRitsuGensanKeisu);
  if (TekichuRitsuChoseiOption == 2) return "調整" + twrt::fmt::fixed4(TekichuRitsuChoseiKeisu);
  return "使用しない";
}

std::string TAutoHandleJoken::TanshoRitsuKeisanText() const {
  return GetTanshoRitsuKeisanName(static_cast<TanshoRitsuKeisan>(TanshoRitsuKeisanCode));
}

std::string TAutoHandleJoken::JogenKingakuText() const {
  // "0" and text that is no number are shown as no limit too, although CheckJogenKingaku refuses
  // them.
  return StrToIntDef(JogenKingaku, 0) == 0 ? "*" : JogenKingaku;
}

std::string TAutoHandleJoken::PatNoText() const {
  if (PatNo == 0) return "未設定";
  // The configured account names are looked up for area 0 only; in other areas any non-zero slot
  // gives this fixed text.
  if (TohyoArea != 0) return "楽天銀行";
  if (Config && PatNo <= Config->IpatCode.size()) return Config->IpatCode[PatNo - 1u].Name;
  return "";
}

std::string TAutoHandleJoken::HoshikiText() const {
  static const char* const names[] = {"通常", "流し", "BOX", "ﾌｫｰﾒｰｼｮﾝ"};
  return Hoshiki < 4 ? names[Hoshiki] : "";
}

const std::array<const char*, TAutoHandleJoken::kGridColumns>& TAutoHandleJoken::GridHeaders() {
  // Index 0 is grid column 2, and the order must match GridTexts. An entry too many does not
  // compile, but a missing one leaves a null pointer at the end.
  static const std::array<const char*, kGridColumns> headers = {"投票場所",
                                                                "場名",
                                                                "R",
                                                                "トラック",
                                                                "距離",
                                                                "馬場状態",
                                                                "競走種別",
                                                                "競走条件",
                                                                "重量種別",
                                                                "頭数",
                                                                "種類",
                                                                "的中率",
                                                                "期待値",
                                                                "オッズ",
                                                                "平均的中率",
                                                                "的中率合計",
                                                                "的中率合計（単平均的率）",
                                                                "期待値合計",
                                                                "配分",
                                                                "単価",
                                                                "的中率調整",
                                                                "単勝率計算式",
                                                                "上限金額",
                                                                "投票口座",
                                                                "馬券構成区分"};
  return headers;
}

std::array<std::string, TAutoHandleJoken::kGridColumns> TAutoHandleJoken::GridTexts() {
  // The calls run from left to right. JomeiText may change JoList on the way, which does not
  // affect the others because none of them reads it.
  return {TohyoAreaText(),
          JomeiText(),
          RaceNoText(),
          TrackText(),
          KyoriText(),
          BabaJotaiText(),
          ShubetsuText(),
          JokenText(),
          JuryoText(),
          TosuText(),
          KakeshikiText(),
          TekichuRitsuText(),
          KitaichiText(),
          OddsText(),
          HeikinTekichuRitsuText(),
          TekichuRitsuGokeiText(),
          TekichuRitsuGokeiTHTRText(),
          KitaichiGokeiText(),
          KingakuHaibunText(),
          HaibunKingakuText(),
          TekichuRitsuChoseiText(),
          TanshoRitsuKeisanText(),
          JogenKingakuText(),
          PatNoText(),
          HoshikiText()};
}

// ---------------------------------------------------------------------------------------------
// Ranges and the race query

TJokenResult TAutoHandleJoken::CalcRanges() {
  // Results are collected in locals so that a refusal leaves all six stored ranges as they were.
  // Reversed limits are not refused here but by the validators; in the query they would match no
  // race.
  bool outside = false;
  const int64_t raceFrom = wholeOf(RaceNo1, 0, UINT8_MAX, outside);
  const int64_t raceTo = wholeOf(RaceNo2, 99, UINT8_MAX, outside);
  if (outside) return fail("レース番号の指定が不正です", 21);
  int64_t kyoriFrom, kyoriTo, tosuFrom, tosuTo;
  if (!filterRange(KyoriRange, Kyori1, Kyori2, 9999, UINT16_MAX, kyoriFrom, kyoriTo))
    return fail("距離の指定が不正です", 6);
  if (!filterRange(TosuRange, Tosu1, Tosu2, 99, UINT8_MAX, tosuFrom, tosuTo)) return fail("頭数の指定が不正です", 19);
  // The casts lose nothing: each parsed number was tested against the width of its type, and the
  // defaults 0, 99 and 9999 fit.
  RaceNoFrom = static_cast<uint8_t>(raceFrom);
  RaceNoTo = static_cast<uint8_t>(raceTo);
  KyoriFrom = static_cast<uint16_t>(kyoriFrom);
  KyoriTo = static_cast<uint16_t>(kyoriTo);
  TosuFrom = static_cast<uint8_t>(tosuFrom);
  TosuTo = static_cast<uint8_t>(tosuTo);
  return pass();
}

bool TAutoHandleJoken::JoCodes(const std::string& list, std::vector<std::string>& codes) {
  codes.clear();
  // True with no codes means no restriction, so callers must look at the result to tell it from a
  // refused list.
  if (list.empty() || list == "0") return true;
  if (list.size() % 2 != 0) return false;
  for (size_t i = 0; i < list.size(); i += 2) {
    const std::string code = list.substr(i, 2);
    // GetJomei returns "？？" for a code it does not know. One bad code refuses the whole list, and
    // the codes gathered so far are dropped.
    if (!isDigit(code[0]) || !isDigit(code[1]) || GetJomei(code) == "？？") {
      codes.clear();
      return false;
    }
    // A repeated code is kept once: "010201" gives 01 and 02.
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  return true;
}

std::string TAutoHandleJoken::JoListError(const std::string& list) { return "競馬場の指定が不正です（" + list + "）"; }

TRaceQuery TAutoHandleJoken::BuildRaceSQL() {
  TRaceQuery q;
  // Must run before the query is put together, because the race-number and distance parameters are
  // taken from the ranges it sets. On refusal SQL stays empty.
  const TJokenResult ranges = CalcRanges();
  if (!ranges.ok()) {
    q.Code = ranges.Code;
    q.Message = ranges.Message;
    return q;
  }
  // Racecourses: "" or "0" is every course of the area (kept by the run's area test); anything else must be
  // two-digit codes of the racecourse table.
  std::vector<std::string> codes;
  if (!JoCodes(JoList, codes)) {
    q.Code = rc::Invalid;
    q.Message = JoListError(JoList);
    return q;
  }
  namespace c = twrt::cols;
  using std::string;
  // "<column> = :<column>": each value is bound under its column's name.
  auto equals = [](const char* column) { return string(column) + " = :" + column; };
  // The parameter for the race day is named here but not added to Params, so the query cannot run
  // until the caller binds it.
  std::string sql = string("SELECT * FROM ") + twrt::tables::RaceShosai + " WHERE " + equals(c::KaisaiNengappi);
  if (!codes.empty()) {
    sql += string(" AND ") + c::KeibajoCode + " IN (";
    for (size_t i = 0; i < codes.size(); ++i) {
      // One numbered parameter per code, counted from 1, so two codes give "IN (:…1,:…2)" with the
      // values in the same order.
      const std::string name = string(":") + c::KeibajoCode + std::to_string(i + 1);
      sql += (i ? "," : "") + name;
      q.Params.emplace_back(name, codes[i]);
    }
    sql += ") ";
  }
  // "(<column> >= :<column>1 AND <column> <= :<column>2)".
  auto between = [](const char* column) {
    return string("(") + column + " >= :" + column + "1 AND " + column + " <= :" + column + "2)";
  };
  // Written even when no race number was typed; CalcRanges then supplies 0 to 99.
  sql += " AND " + between(c::RaceBango);
  q.Params.emplace_back(string(":") + c::RaceBango + "1", int64_t{RaceNoFrom});
  q.Params.emplace_back(string(":") + c::RaceBango + "2", int64_t{RaceNoTo});
  // Track 0 adds no condition. The lists are fixed text chosen by the number, so no input enters
  // the query here.
  if (Track == 1) sql += string(" AND ") + c::TrackCode + " in (10,11,12,13,14,15,16,17,18,19,20,21,22)";
  if (Track == 2) sql += string(" AND ") + c::TrackCode + " in (23,24,25,26,29)";
  if (Track == 3) sql += string(" AND ") + c::TrackCode + " >= 51";
  // Also unconditional, with 0 to 9999 when nothing was typed. The runner range from CalcRanges is
  // not used in this query.
  sql += " AND " + between(c::Kyori);
  q.Params.emplace_back(string(":") + c::Kyori + "1", int64_t{KyoriFrom});
  q.Params.emplace_back(string(":") + c::Kyori + "2", int64_t{KyoriTo});
  // For this and the next two codes 0 means all, so the condition is left out instead of comparing
  // with 0.
  if (ShubetsuCode != 0) {
    sql += " AND " + equals(c::ShubetsuCode);
    q.Params.emplace_back(string(":") + c::ShubetsuCode, int64_t{ShubetsuCode});
  }
  if (JokenCode != 0) {
    sql += " AND " + equals(c::JokenCodeSaijakunen);
    q.Params.emplace_back(string(":") + c::JokenCodeSaijakunen, int64_t{JokenCode});
  }
  if (JuryoCode != 0) {
    sql += " AND " + equals(c::JuryoCode);
    q.Params.emplace_back(string(":") + c::JuryoCode, int64_t{JuryoCode});
  }
  // Races come in order of start time; the racecourse code settles the order of races that start
  // together.
  sql += string(" ORDER BY ") + c::HassoJikoku + ", " + c::KeibajoCode;
  q.SQL = std::move(sql);
  return q;
}

// ---------------------------------------------------------------------------------------------
// Range tests

bool TAutoHandleJoken::MatchTekichuRitsu(double v) const {
  // Like the other Match methods, fills just one window of a temporary TChushutsuJoken and leaves
  // the comparison to it. The texts are parsed again on every call.
  TChushutsuJoken t;
  t.TekichuRitsu = rangeOf(TekichuRitsuRange, TekichuRitsu1, TekichuRitsu2, 999);
  return t.IsTekichuRitsuOk(v);
}

bool TAutoHandleJoken::MatchHeikinTekichuRitsu(double v, double heikin) const {
  TChushutsuJoken t;
  // HeikinTekichuRitsuEnabled is not consulted here; whether this test applies is up to the
  // caller.
  t.HeikinTekichuRitsu = rangeOf(HeikinTekichuRitsuRange, HeikinTekichuRitsuKeisu1, HeikinTekichuRitsuKeisu2, 999999);
  return t.IsHeikinTekichuRitsuOk(v, heikin);
}

bool TAutoHandleJoken::MatchKitaichi(double v) const {
  TChushutsuJoken t;
  t.Kitaichi = rangeOf(KitaichiRange, Kitaichi1, Kitaichi2, 999999);
  return t.IsKitaichiOk(v);
}

bool TAutoHandleJoken::MatchOdds(double odds) const {
  TChushutsuJoken t;
  t.Odds = rangeOf(OddsRange, Odds1, Odds2, 999999);
  return t.IsOddsOk(odds);
}

bool TAutoHandleJoken::MatchTekichuRitsuGokei(double v) const {
  TChushutsuJoken t;
  t.TekichuRitsuGokei = rangeOf(TekichuRitsuGokeiRange, TekichuRitsuGokei1, TekichuRitsuGokei2, 999);
  return t.IsTekichuRitsuGokeiOk(v);
}

bool TAutoHandleJoken::MatchTekichuRitsuGokeiTHTR(double v, double heikin) const {
  TChushutsuJoken t;
  // Like the average test above, this leaves TekichuRitsuGokeiTHTREnabled to the caller.
  t.TekichuRitsuGokeiTHTR = rangeOf(TekichuRitsuGokeiTHTRRange, TekichuRitsuGokeiTHTR1, TekichuRitsuGokeiTHTR2, 55);
  return t.IsTekichuRitsuGokeiTHTROk(v, heikin);
}

bool TAutoHandleJoken::MatchKitaichiGokei(double v) const {
  TChushutsuJoken t;
  t.KitaichiGokei = rangeOf(KitaichiGokeiRange, KitaichiGokei1, KitaichiGokei2, 999999);
  return t.IsKitaichiGokeiOk(v);
}

// ---------------------------------------------------------------------------------------------
// Racecourses

std::string TAutoHandleJoken::ExpandJoList(int area, const std::string& list) {
  // Only the exact text "0" is expanded. An empty list comes back empty, which is why JomeiText
  // passes "0" itself. An unknown area also returns the list unchanged.
  if (list != "0" || area < 0 || area > 3) return list;
  return kAllJo[area];
}

// The area is tested first so that the table is not read outside its four entries.
bool TAutoHandleJoken::IsAllJo(int area, int count) { return area >= 0 && area <= 3 && count == kAllJoCount[area]; }

std::string TAutoHandleJoken::JokenDisplayName(const std::string& name) {
  // Whole-string comparison with full-width digits; a name written in another way comes back
  // unchanged.
  if (name == "５００万円以下") return "１勝クラス";
  if (name == "１０００万円以下") return "２勝クラス";
  if (name == "１６００万円以下") return "３勝クラス";
  return name;
}
