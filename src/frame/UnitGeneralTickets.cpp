// Bet types in both numberings, ticket text, flag legs, combination counts, stakes and expected values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "frame/UnitGeneral.h"
#include "platform/CheckedInt.h"

namespace {

struct BetType {
  std::string_view name;
  std::string_view padded;
  std::string_view separator;
};

// Program numbering, codes 1-8.
constexpr BetType kKakeshiki[] = {
    {"単勝", "単勝　", ""},    {"複勝", "複勝　", ""},  {"枠連", "枠連　", "-"},   {"馬連", "馬連　", "-"},
    {"ワイド", "ワイド", "-"}, {"馬単", "馬単　", ">"}, {"３連複", "３連複", "-"}, {"３連単", "３連単", ">"},
};

// Local numbering, codes 1-9.
constexpr BetType kNarKakeshiki[] = {
    {"単勝", "単勝　", ""},    {"複勝", "複勝　", ""},    {"枠連", "枠連　", "-"},
    {"枠単", "枠単　", ">"},   {"馬連", "馬連　", "-"},   {"馬単", "馬単　", ">"},
    {"ワイド", "ワイド", "-"}, {"３連複", "３連複", "-"}, {"３連単", "３連単", ">"},
};

// The enum can hold any stored integer, so the range test guards the table index. NarWakutan (9)
// gives nullptr here, and the callers treat that as a code not listed.
const BetType* find(Kakeshiki k) {
  const int c = CodeOf(k);
  return c >= 1 && c <= 8 ? &kKakeshiki[c - 1] : nullptr;
}

const BetType* find(NarKakeshiki k) {
  const int c = CodeOf(k);
  return c >= 1 && c <= 9 ? &kNarKakeshiki[c - 1] : nullptr;
}

// One text of a listed bet type into `out`; `out` stays as it was for any other code.
template <class K>
void pick(K k, std::string_view BetType::*field, std::string& out) {
  if (const BetType* t = find(k)) out = t->*field;
}

template <class K>
std::string pick(K k, std::string_view BetType::*field) {
  std::string s;
  pick(k, field, s);
  return s;
}

// Code maps indexed by the code 0-9; -1 where the map lists nothing.
constexpr int kToNar[10] = {-1, 1, 2, 3, 5, 7, 6, 8, 9, 9};
// Local 5 (馬連) becomes 4 and local 7 (ワイド) becomes 5. Local 4 (枠単) becomes 9, NarWakutan, for
// which the eight-entry name table has no row.
constexpr int kFromNar[10] = {-1, 1, 2, 3, 9, 4, 6, 5, 7, 8};
// Every digit has a target here, so only a text that is not one digit leaves the output unchanged.
// Codes 3 and 4 both become 2, so the map cannot be reversed.
constexpr int kFromNarHoshiki[10] = {0, 3, 4, 2, 2, 5, 6, 7, 8, 1};

// Taking the array by reference to its exact size ties the 0-9 test to the table length.
int mapCode(const int (&map)[10], int code) { return code >= 0 && code <= 9 ? map[code] : -1; }

// A one-digit code text, else -1.
int digitCode(std::string_view code) {
  return code.size() == 1 && code[0] >= '0' && code[0] <= '9' ? code[0] - '0' : -1;
}

void mapCodeText(const int (&map)[10], std::string_view code, std::string& out) {
  // digitCode gives -1 for texts such as "10" or "", and mapCode passes that on as -1. All mapped
  // values are single digits, so one character holds the result.
  const int to = mapCode(map, digitCode(code));
  if (to >= 0) out = std::string(1, static_cast<char>('0' + to));
}

constexpr std::size_t kLegLength = 18;
constexpr std::size_t kNarLegLength = 24;

// substr throws when the start lies beyond the end; here such a part is empty instead. A
// 30-character local selection thus gives 18 characters for the first leg, 6 for the second and
// none for the third.
std::string_view clampedPart(std::string_view s, std::size_t pos, std::size_t len) {
  return pos < s.size() ? s.substr(pos, len) : std::string_view();
}

// Longer texts pass; the callers read just the first 18 positions.
void requireLeg(std::string_view flags) {
  if (flags.size() < kLegLength) throw std::out_of_range("買い目の馬番指定が18桁に足りません");
}

using twrt::checkedMul;

// A value within 1e-6 of a whole number is that number.
double snapWhole(double x) {
  const double r = std::round(x);
  return std::fabs(x - r) <= 1e-6 ? r : x;
}

// To a multiple of 100 yen: 0 up, 1 down, other half up.
int64_t roundHundreds(double rawYen, int rounding) {
  // Snapping comes before the division so that floating-point noise cannot cost a whole unit:
  // 300.0000001 rounded up would otherwise become 400 instead of 300.
  const double q = snapWhole(rawYen) / 100.0;
  double units;
  if (rounding == 0) {
    units = std::ceil(q);
  } else if (rounding == 1) {
    units = std::floor(q);
  } else {
    const double fl = std::floor(q);
    // 250 gives q = 2.5 and so 300, while 249 gives 200.
    units = q - fl >= 0.5 ? fl + 1 : fl;
  }
  // NaN and infinities reach this point unchanged through ceil and floor, and RoundToInt64 throws
  // on them.
  return checkedMul(RoundToInt64(units), 100);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names and separators

void GetKakeshikiName(Kakeshiki k, std::string& out) { pick(k, &BetType::name, out); }
std::string GetKakeshikiName(Kakeshiki k) { return pick(k, &BetType::name); }
void GetKakeshikiNamePad(Kakeshiki k, std::string& out) { pick(k, &BetType::padded, out); }
std::string GetKakeshikiNamePad(Kakeshiki k) { return pick(k, &BetType::padded); }
void GetNarKakeshikiName(NarKakeshiki k, std::string& out) { pick(k, &BetType::name, out); }
std::string GetNarKakeshikiName(NarKakeshiki k) { return pick(k, &BetType::name); }
void GetNarKakeshikiNamePad(NarKakeshiki k, std::string& out) { pick(k, &BetType::padded, out); }
std::string GetNarKakeshikiNamePad(NarKakeshiki k) { return pick(k, &BetType::padded); }
std::string GetKaimeSeparator(Kakeshiki k) { return pick(k, &BetType::separator); }
std::string GetNarKaimeSeparator(NarKakeshiki k) { return pick(k, &BetType::separator); }

// ---------------------------------------------------------------------------------------------
// Conversions

std::optional<NarKakeshiki> ToNarKakeshiki(Kakeshiki k) {
  const int to = mapCode(kToNar, CodeOf(k));
  if (to < 0) return std::nullopt;
  return static_cast<NarKakeshiki>(to);
}

std::optional<Kakeshiki> FromNarKakeshiki(NarKakeshiki k) {
  const int to = mapCode(kFromNar, CodeOf(k));
  if (to < 0) return std::nullopt;
  return static_cast<Kakeshiki>(to);
}

void ToNarKakeshikiCode(std::string_view code, std::string& out) { mapCodeText(kToNar, code, out); }
void FromNarKakeshikiCode(std::string_view code, std::string& out) { mapCodeText(kFromNar, code, out); }
void FromNarHoshikiCode(std::string_view code, std::string& out) { mapCodeText(kFromNarHoshiki, code, out); }

// ---------------------------------------------------------------------------------------------
// Tickets

void AppendKaime(Kakeshiki k, int h1, int h2, int h3, std::string& out) {
  const BetType* t = find(k);
  if (!t) return;
  // The comparisons rely on the enum order: codes 1-2 have one leg, 3-6 two, 7-8 three. find has
  // already turned away all other codes.
  const int legs = k <= Kakeshiki::Fukusho ? 1 : k <= Kakeshiki::Umatan ? 2 : 3;
  const int h[3] = {h1, h2, h3};
  for (int i = 0; i < legs; ++i) {
    if (i) out += t->separator;
    // The usual numbers skip snprintf. Others keep at least two digits: 100 gives "100" and -5
    // gives "-05".
    if (h[i] >= 0 && h[i] <= 99) {
      out += static_cast<char>('0' + h[i] / 10);
      out += static_cast<char>('0' + h[i] % 10);
    } else {
      char b[16];
      std::snprintf(b, sizeof b, "%.2d", h[i]);
      out += b;
    }
  }
}

void FormatKaime(Kakeshiki k, int h1, int h2, int h3, std::string& out) {
  // Tested before the clear, so that a code not listed leaves the caller's text intact.
  if (!find(k)) return;
  out.clear();
  AppendKaime(k, h1, h2, h3, out);
}

std::string FormatKaime(Kakeshiki k, int h1, int h2, int h3) {
  std::string s;
  FormatKaime(k, h1, h2, h3, s);
  return s;
}

std::string FlagsToUmabanList(std::string_view flags) {
  // The loop indexes 18 positions without a further test, so the length check must come first.
  requireLeg(flags);
  std::string list;
  for (std::size_t i = 0; i < kLegLength; ++i) {
    if (flags[i] != '1') continue;
    if (!list.empty()) list += ',';
    list += std::to_string(i + 1);
  }
  return list;
}

int CountUmabanFlags(std::string_view flags) {
  requireLeg(flags);
  int n = 0;
  for (std::size_t i = 0; i < kLegLength; ++i) n += flags[i] == '1';
  return n;
}

std::string FromNarSelection(std::string_view methodCode, std::string_view narSelection) {
  // ToInt32 accepts surrounding blanks, so " 3 " works like "3".
  const auto code = ToInt32(methodCode);
  if (!code || *code < 0 || *code > 8) return std::string();
  auto leg = [&](int i) { return clampedPart(narSelection, i * kNarLegLength, kLegLength); };
  const bool swapped = *code >= 3 && *code <= 5;
  // Method code 4 gives characters 1-18, then 49-66, then 25-42. A short selection gives a short
  // result, which the flag routines reject if it has fewer than 18 characters.
  std::string out(leg(0));
  out += swapped ? leg(2) : leg(1);
  out += swapped ? leg(1) : leg(2);
  return out;
}

bool SortUmaban2(int a, int b, int& lo, int& hi) {
  // The inputs are copies, so lo and hi may be the caller's own variables. Equal numbers are kept,
  // and the result is true even then.
  lo = a < b ? a : b;
  hi = a < b ? b : a;
  return true;
}

bool SortUmaban3(int a, int b, int c, int& o1, int& o2, int& o3) {
  auto order = [](int& x, int& y) {
    if (x > y) std::swap(x, y);
  };
  // Three neighbour swaps are enough for three values: 3,2,1 becomes 2,3,1, then 2,1,3, then
  // 1,2,3.
  order(a, b);
  order(b, c);
  order(a, b);
  o1 = a;
  o2 = b;
  o3 = c;
  return true;
}

int64_t CalcKumiawaseSu(Kakeshiki k, int runners) {
  const int64_t n = runners;
  switch (k) {
    case Kakeshiki::Tansho:
    case Kakeshiki::Fukusho: return n;
    case Kakeshiki::Wakuren:
      // Up to 8 runners every horse has its own frame; from 16 on all 36 frame pairs exist.
      if (n < 2) return 0;
      if (n <= 8) return n * (n - 1) / 2;
      // The 28 pairs of different frames, plus one same-frame pair for each frame holding two
      // horses: 10 runners give 28 + 2 = 30.
      if (n <= 15) return 28 + (n - 8);
      return 36;
    case Kakeshiki::Umaren:
    // One of two neighbouring numbers is even, so the division is exact: 18 runners give 306 / 2 =
    // 153.
    case Kakeshiki::Wide: return n < 2 ? 0 : checkedMul(n, n - 1) / 2;
    case Kakeshiki::Umatan: return n < 2 ? 0 : checkedMul(n, n - 1);
    // Each set of three appears in six orders: 18 runners give 4896 / 6 = 816.
    case Kakeshiki::Sanrenpuku: return n < 3 ? 0 : checkedMul(checkedMul(n, n - 1), n - 2) / 6;
    case Kakeshiki::Sanrentan: return n < 3 ? 0 : checkedMul(checkedMul(n, n - 1), n - 2);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Stakes and expected values

twrt::Yen CalcTekichuRitsuKingaku(int kind, twrt::Yen amount, double hitRatePercent) {
  // This kind returns the amount as it is, without rounding to hundreds.
  if (kind == 0) return amount;
  if (kind != 1) return twrt::Yen{};
  // The percent's division by 100 and the 100-yen unit cancel, so amount x percent is already in
  // yen: 1000 at 2.57 gives 2570, cut to 2500.
  const int64_t stake = roundHundreds(static_cast<double>(amount.value) * hitRatePercent, 1);
  return twrt::Yen(stake < 100 ? 100 : stake);
}

twrt::Yen CalcKonyuKingaku(int kind, twrt::Yen amount, int rounding, double ratio) {
  double raw;
  if (kind == 0) {
    raw = static_cast<double>(amount.value);
  } else if (kind == 1) {
    raw = static_cast<double>(amount.value) * ratio;
    // Raised before rounding, so rounding down cannot turn a small stake into 0. Kind 0 has no
    // such minimum: an amount of 50 rounded down gives 0.
    if (raw < 100) raw = 100;
  } else {
    return twrt::Yen{};
  }
  // A raw stake of 256 becomes 300 with rounding 0, 200 with 1 and 300 with any other value.
  return twrt::Yen(roundHundreds(raw, rounding));
}

double TekichuRitsuToOdds(double hitRatePercent) { return hitRatePercent == 0 ? 0 : 100 / hitRatePercent; }

// The rate stays in percent, so the result does too: odds 5.0 at 25 percent give 125.
double CalcKitaichi(double realOdds, double hitRatePercent) {
  return hitRatePercent == 0 ? 0 : realOdds * hitRatePercent;
}

int HoshikiCodeToInt(std::string_view code) {
  if (code.empty()) return -1;
  if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int v = 0;
    for (char c : code) {
      v = v * 10 + (c - '0');
      // Checking after each digit keeps v at 2559 or less, so a long run of digits cannot
      // overflow. Leading zeros are harmless: "007" gives 7.
      if (v > 255) return -1;
    }
    return v;
  }
  // The unsigned cast keeps bytes from 0x80 up positive. Only the first character counts, and
  // lower case differs from upper: "a" gives 42.
  return static_cast<unsigned char>(code.front()) - 55;
}
