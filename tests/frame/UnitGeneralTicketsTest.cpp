/*
 * Checks the routines for betting tickets: bet type names and separators in the eight-kind and the
 * local nine-kind numbering, conversion between them, ticket text, leg flags, combination counts
 * and stakes. Many tests walk a table that holds inputs beside the wanted results, and print the
 * input when a row fails. Combination counts are compared with a brute-force enumeration kept
 * here, so a wrong formula cannot confirm itself. No fixture is used and no state passes from one
 * test to the next, so order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"

// ---------------------------------------------------------------------------------------------
// Names and separators

TEST(BetTypeNames, ProgramNumbering) {
  // A two-character name is padded with one full-width space to match the three-character ones.
  // The separator is empty for bets on one horse, "-" where the order of the numbers does not
  // count and ">" where it does.
  struct {
    int code;
    const char *name, *padded, *separator;
  } rows[] = {{1, "単勝", "単勝　", ""},    {2, "複勝", "複勝　", ""},    {3, "枠連", "枠連　", "-"},
              {4, "馬連", "馬連　", "-"},   {5, "ワイド", "ワイド", "-"}, {6, "馬単", "馬単　", ">"},
              {7, "３連複", "３連複", "-"}, {8, "３連単", "３連単", ">"}};
  for (const auto& r : rows) {
    const auto k = static_cast<Kakeshiki>(r.code);
    EXPECT_EQ(GetKakeshikiName(k), r.name);
    EXPECT_EQ(GetKakeshikiNamePad(k), r.padded);
    EXPECT_EQ(GetKaimeSeparator(k), r.separator);
    EXPECT_EQ(twrt::cp932::width(GetKakeshikiNamePad(k)), 6u) << r.code;
    // The string starts out filled so that a routine that appends instead of replacing would be
    // caught.
    std::string out = "old";
    GetKakeshikiName(k, out);
    EXPECT_EQ(out, r.name);
  }
  // For a code outside 1 to 8 the two forms differ: the one with an output argument leaves the
  // caller's text alone, while the one that returns a value gives an empty string. A caller of the
  // first form must therefore set its own default beforehand.
  for (int other : {0, 9, 10, -1}) {
    const auto k = static_cast<Kakeshiki>(other);
    std::string name = "old", pad = "old";
    GetKakeshikiName(k, name);
    GetKakeshikiNamePad(k, pad);
    EXPECT_EQ(name, "old") << other;
    EXPECT_EQ(pad, "old") << other;
    EXPECT_EQ(GetKakeshikiName(k), "");
    EXPECT_EQ(GetKaimeSeparator(k), "");
  }
}

TEST(BetTypeNames, LocalNumbering) {
  // 枠単 takes code 4 here, so codes shift against the eight-kind table: 馬連 moves from 4 to 5, ワイド
  // from 5 to 7, ３連複 from 7 to 8 and ３連単 from 8 to 9, while 馬単 stays at 6. A code is meaningless
  // without knowing its numbering.
  struct {
    int code;
    const char *name, *padded, *separator;
  } rows[] = {{1, "単勝", "単勝　", ""},    {2, "複勝", "複勝　", ""},    {3, "枠連", "枠連　", "-"},
              {4, "枠単", "枠単　", ">"},   {5, "馬連", "馬連　", "-"},   {6, "馬単", "馬単　", ">"},
              {7, "ワイド", "ワイド", "-"}, {8, "３連複", "３連複", "-"}, {9, "３連単", "３連単", ">"}};
  for (const auto& r : rows) {
    const auto k = static_cast<NarKakeshiki>(r.code);
    EXPECT_EQ(GetNarKakeshikiName(k), r.name);
    EXPECT_EQ(GetNarKakeshikiNamePad(k), r.padded);
    EXPECT_EQ(GetNarKaimeSeparator(k), r.separator);
    EXPECT_EQ(twrt::cp932::width(GetNarKakeshikiNamePad(k)), 6u) << r.code;
  }
  // The values just outside 1 to 9; as with the other numbering, the output argument keeps its old
  // text.
  for (int other : {0, 10}) {
    const auto k = static_cast<NarKakeshiki>(other);
    std::string name = "old", pad = "old";
    GetNarKakeshikiName(k, name);
    GetNarKakeshikiNamePad(k, pad);
    EXPECT_EQ(name, "old");
    EXPECT_EQ(pad, "old");
    EXPECT_EQ(GetNarKaimeSeparator(k), "");
  }
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(BetTypeCodes, TextMaps) {
  // Each row feeds one text through three maps. In text form "8" and "9" both become local "9",
  // whereas local "4" becomes "9", so 枠単 does not come back as "4" after a trip there and back.
  // The style map in the last column is a table of its own, in which "3" and "4" both give "2".
  struct {
    const char* in;
    const char *toNar, *fromNar, *fromNarHoshiki;  // "=" leaves the output as it was
  } rows[] = {{"0", "=", "=", "0"}, {"1", "1", "1", "3"}, {"2", "2", "2", "4"},  {"3", "3", "3", "2"},
              {"4", "5", "9", "2"}, {"5", "7", "4", "5"}, {"6", "6", "6", "6"},  {"7", "8", "5", "7"},
              {"8", "9", "7", "8"}, {"9", "9", "8", "1"}, {"10", "=", "=", "="}, {"", "=", "=", "="},
              {"a", "=", "=", "="}, {" 1", "=", "=", "="}};
  // Presets the output to "=", which no map produces, so an untouched output can be told from a
  // converted one. The inputs "10" and " 1" show that the whole text must match and that blanks
  // are not trimmed.
  auto run = [](void (*f)(std::string_view, std::string&), const char* in) {
    std::string out = "=";
    f(in, out);
    return out;
  };
  for (const auto& r : rows) {
    EXPECT_EQ(run(ToNarKakeshikiCode, r.in), r.toNar) << r.in;
    EXPECT_EQ(run(FromNarKakeshikiCode, r.in), r.fromNar) << r.in;
    EXPECT_EQ(run(FromNarHoshikiCode, r.in), r.fromNarHoshiki) << r.in;
  }
}

TEST(BetTypeCodes, RoundTrips) {
  for (Kakeshiki k : kAllKakeshiki) {
    const auto nar = ToNarKakeshiki(k);
    // Stops the test here, because the next lines dereference the optional and that is undefined
    // when it is empty.
    ASSERT_TRUE(nar) << CodeOf(k);
    EXPECT_EQ(FromNarKakeshiki(*nar), k) << CodeOf(k);
    // The same bet type under both numberings.
    EXPECT_EQ(GetNarKakeshikiName(*nar), GetKakeshikiName(k));
  }
  // Collecting the codes in a set checks two things at once: local 4 is never reached, and no two
  // kinds share a code, since a duplicate would leave fewer than eight members.
  std::set<int> narCodes;
  for (Kakeshiki k : kAllKakeshiki) narCodes.insert(CodeOf(*ToNarKakeshiki(k)));
  EXPECT_EQ(narCodes, (std::set<int>{1, 2, 3, 5, 6, 7, 8, 9}));

  for (int n = 1; n <= 9; ++n) {
    const auto nar = static_cast<NarKakeshiki>(n);
    const auto k = FromNarKakeshiki(nar);
    ASSERT_TRUE(k) << n;
    if (nar == NarKakeshiki::Wakutan) {
      // 枠単 has no place among the eight kinds: it becomes 9, which no eight-kind routine names.
      EXPECT_EQ(*k, Kakeshiki::NarWakutan);
      EXPECT_EQ(GetKakeshikiName(*k), "");
      continue;
    }
    EXPECT_EQ(ToNarKakeshiki(*k), nar) << n;
  }
  // A value without a counterpart gives an empty optional instead of a default kind, so callers
  // have to test the result before using it.
  EXPECT_FALSE(ToNarKakeshiki(Kakeshiki::None));
  EXPECT_FALSE(FromNarKakeshiki(NarKakeshiki::None));
  EXPECT_FALSE(ToNarKakeshiki(static_cast<Kakeshiki>(10)));
}

TEST(BetTypeNumberings, PayoutRateKindsPutWakutanFourth) {
  // A third numbering, used for payout rates. Kinds without a place in it, such as NarWakutan or
  // an unknown 99, become None and raise no error.
  const std::pair<Kakeshiki, HaraiKakeshiki> cases[] = {{Kakeshiki::Tansho, HaraiKakeshiki::Tansho},
                                                        {Kakeshiki::Fukusho, HaraiKakeshiki::Fukusho},
                                                        {Kakeshiki::Wakuren, HaraiKakeshiki::Wakuren},
                                                        {Kakeshiki::Umaren, HaraiKakeshiki::Umaren},
                                                        {Kakeshiki::Wide, HaraiKakeshiki::Wide},
                                                        {Kakeshiki::Umatan, HaraiKakeshiki::Umatan},
                                                        {Kakeshiki::Sanrenpuku, HaraiKakeshiki::Sanrenpuku},
                                                        {Kakeshiki::Sanrentan, HaraiKakeshiki::Sanrentan},
                                                        {Kakeshiki::None, HaraiKakeshiki::None},
                                                        {Kakeshiki::NarWakutan, HaraiKakeshiki::None},
                                                        {static_cast<Kakeshiki>(99), HaraiKakeshiki::None}};
  for (auto [k, harai] : cases) EXPECT_EQ(ToHaraiKakeshiki(k), harai) << CodeOf(k);
  // Pins the actual numbers, which the comparisons of enum names above would not notice changing:
  // 馬連 goes from 4 to 5 and ３連単 from 8 to 9.
  EXPECT_EQ(CodeOf(ToHaraiKakeshiki(Kakeshiki::Umaren)), 5);
  EXPECT_EQ(CodeOf(ToHaraiKakeshiki(Kakeshiki::Sanrentan)), 9);
}

// A selection of all eight converts to no bet type: a routine that takes one bet type refuses it when
// the program is built.
template <class T>
concept TakesOneBetType = requires(T t) {
  // The call is only checked for whether it compiles; it is never run.
  GetKakeshikiName(t);
};
// The positive case has to hold too, otherwise a concept that rejects everything would satisfy the
// next assertion.
static_assert(TakesOneBetType<Kakeshiki>);
static_assert(!TakesOneBetType<KakeshikiSelection>);
static_assert(!std::is_convertible_v<KakeshikiSelection, Kakeshiki>);
// A bare number must go through KakeshikiSelectionFromCode, where 99 gets its meaning of all
// eight.
static_assert(!std::is_convertible_v<int, KakeshikiSelection>);

TEST(BetTypeSelection, TheCodeOfAllEightSelectsAllAndIsNoBetType) {
  const KakeshikiSelection all = KakeshikiSelectionFromCode(99);
  EXPECT_TRUE(all.IsAll());
  EXPECT_EQ(all, KakeshikiSelection::All());
  // Code that needs one bet type gets nothing from a selection of all and must handle that case
  // separately.
  EXPECT_EQ(all.Single(), std::nullopt);
  for (Kakeshiki k : kAllKakeshiki) EXPECT_TRUE(all.Includes(k)) << CodeOf(k);
  EXPECT_EQ(CodeOf(all), 99);
}

TEST(BetTypeSelection, AnyOtherCodeSelectsThatBetTypeAlone) {
  // Covers valid kinds, the neighbours of 99, and 0 and 9, which lie outside the eight. Unknown
  // codes are kept as they are, so converting back returns the same number.
  for (int code : {0, 1, 4, 8, 9, 98, 100}) {
    const KakeshikiSelection one = KakeshikiSelectionFromCode(code);
    EXPECT_FALSE(one.IsAll()) << code;
    ASSERT_TRUE(one.Single()) << code;
    EXPECT_EQ(CodeOf(*one.Single()), code);
    EXPECT_EQ(CodeOf(one), code);
    // For code 4 this is true for 馬連 alone; for 0, 9, 98 and 100 it is false for each of the eight
    // kinds.
    for (Kakeshiki k : kAllKakeshiki) EXPECT_EQ(one.Includes(k), CodeOf(k) == code) << code << " " << CodeOf(k);
  }
  EXPECT_EQ(KakeshikiSelection(Kakeshiki::Wide), KakeshikiSelectionFromCode(5));
  EXPECT_NE(KakeshikiSelection(Kakeshiki::Wide), KakeshikiSelection::All());
}

// ---------------------------------------------------------------------------------------------
// Tickets

TEST(Tickets, FormatKaime) {
  // Numbers are padded to two digits, and the bet type decides how many are used: 単勝 with 3, 12, 5
  // gives "03". Values are not range-checked, as 100 and -1 pass straight into the text.
  struct {
    Kakeshiki k;
    int h1, h2, h3;
    const char* text;
  } cases[] = {{Kakeshiki::Tansho, 3, 12, 5, "03"},           {Kakeshiki::Fukusho, 18, 0, 0, "18"},
               {Kakeshiki::Wakuren, 1, 8, 0, "01-08"},        {Kakeshiki::Umaren, 3, 12, 0, "03-12"},
               {Kakeshiki::Wide, 10, 11, 0, "10-11"},         {Kakeshiki::Umatan, 3, 12, 0, "03>12"},
               {Kakeshiki::Sanrenpuku, 1, 2, 10, "01-02-10"}, {Kakeshiki::Sanrentan, 7, 1, 18, "07>01>18"},
               {Kakeshiki::Umaren, 0, 99, 0, "00-99"},        {Kakeshiki::Umatan, 100, -1, 0, "100>-01"}};
  for (const auto& c : cases) EXPECT_EQ(FormatKaime(c.k, c.h1, c.h2, c.h3), c.text) << c.text;
  std::string out = "old";
  // A kind that cannot be formatted leaves the output as it was, while the 馬単 call further down
  // replaces "old" completely.
  FormatKaime(Kakeshiki::NarWakutan, 1, 2, 3, out);
  EXPECT_EQ(out, "old");
  FormatKaime(Kakeshiki::None, 1, 2, 3, out);
  EXPECT_EQ(out, "old");
  FormatKaime(Kakeshiki::Umatan, 1, 2, 3, out);
  EXPECT_EQ(out, "01>02");
  // Appending keeps what stood before; a code not listed appends nothing.
  AppendKaime(Kakeshiki::Sanrentan, 7, 1, 18, out);
  AppendKaime(Kakeshiki::None, 1, 2, 3, out);
  // "01>02" is followed directly by "07>01>18": appending puts nothing between tickets, so a
  // caller that wants a delimiter must add it.
  EXPECT_EQ(out, "01>0207>01>18");
}

// Builds a flag string in which character p stands for horse number p, counted from 1. Positions
// must lie between 1 and length, because the index p - 1 is not checked. For example {1, 5, 7}
// gives "100010100000000000".
std::string flagsAt(std::initializer_list<int> positions, std::size_t length = 18) {
  std::string s(length, '0');
  for (int p : positions) s[p - 1] = '1';
  return s;
}

TEST(Tickets, FlagLegs) {
  EXPECT_EQ(FlagsToUmabanList(flagsAt({1, 5, 7})), "1,5,7");
  EXPECT_EQ(CountUmabanFlags(flagsAt({1, 5, 7})), 3);
  EXPECT_EQ(FlagsToUmabanList(flagsAt({})), "");
  EXPECT_EQ(CountUmabanFlags(flagsAt({})), 0);
  EXPECT_EQ(FlagsToUmabanList(std::string(18, '1')), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");
  EXPECT_EQ(CountUmabanFlags(std::string(18, '1')), 18);
  // Positions past 18 are not part of a leg.
  EXPECT_EQ(FlagsToUmabanList(flagsAt({18, 19, 24}, 24)), "18");
  EXPECT_EQ(CountUmabanFlags(flagsAt({18, 19, 24}, 24)), 1);
  // A leg needs at least 18 characters; a shorter one throws even when the flags it does hold are
  // readable.
  EXPECT_THROW(FlagsToUmabanList("10001"), std::out_of_range);
  EXPECT_THROW(CountUmabanFlags(std::string(17, '1')), std::out_of_range);
}

TEST(Tickets, FromNarSelection) {
  // Each 24-character leg has one mark within the first 18 positions and one beyond, so the result
  // shows both the cut to 18 and the order in which the legs come out.
  const std::string a = flagsAt({1, 19}, 24), b = flagsAt({2, 20}, 24), c = flagsAt({3, 21}, 24);
  const std::string sel = a + b + c;
  const std::string a18 = a.substr(0, 18), b18 = b.substr(0, 18), c18 = c.substr(0, 18);
  for (const char* code : {"0", "1", "2", "6", "7", "8"})
    EXPECT_EQ(FromNarSelection(code, sel), a18 + b18 + c18) << code;
  // For these three styles the second and third legs change places; the codes in the loop above
  // keep the order. A code known to neither group gives an empty string.
  for (const char* code : {"3", "4", "5"}) EXPECT_EQ(FromNarSelection(code, sel), a18 + c18 + b18) << code;
  for (const char* code : {"9", "-1", "99", "x", ""}) EXPECT_EQ(FromNarSelection(code, sel), "") << code;
  // Three legs of 18 characters each, down from 72 characters of input.
  EXPECT_EQ(FromNarSelection("0", sel).size(), 54u);
}

TEST(Tickets, SortUmaban) {
  int lo = 0, hi = 0;
  EXPECT_TRUE(SortUmaban2(9, 3, lo, hi));
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3, 9));
  EXPECT_TRUE(SortUmaban2(3, 9, lo, hi));
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3, 9));
  for (std::vector<int> v : {std::vector<int>{1, 5, 9}, std::vector<int>{4, 4, 2}, std::vector<int>{7, 7, 7}}) {
    // next_permutation stops after the highest arrangement, so it must start from the lowest to
    // visit them all. With duplicates there are fewer: {4, 4, 2} has three orders and {7, 7, 7}
    // has one. Equal numbers are accepted and still return true.
    std::sort(v.begin(), v.end());
    std::vector<int> sorted = v;
    do {
      int o1, o2, o3;
      EXPECT_TRUE(SortUmaban3(v[0], v[1], v[2], o1, o2, o3));
      EXPECT_EQ((std::vector<int>{o1, o2, o3}), sorted);
    } while (std::next_permutation(v.begin(), v.end()));
  }
}

// Combination counts found by enumeration. Frames follow the draw rule: up to 8 runners one per
// frame, then the extra runners fill frames from frame 8 down.
int64_t enumerate(Kakeshiki k, int n) {
  int64_t count = 0;
  switch (k) {
    case Kakeshiki::Tansho:
    case Kakeshiki::Fukusho: return n;
    case Kakeshiki::Wakuren: {
      std::vector<int> perFrame(9, 0);
      // With 10 runners, 10 / 8 = 1 and 10 % 8 = 2, so frames 7 and 8 hold two runners and the
      // others one. Index 0 is unused, which is why the vector has nine places.
      for (int f = 1; f <= 8; ++f) perFrame[f] = n <= 8 ? f <= n : n / 8 + (f > 8 - n % 8 ? 1 : 0);
      // A frame pairs with itself only when it holds two or more runners. With 9 runners that adds
      // 8-8 to the 28 pairs of different frames, making 29.
      for (int f1 = 1; f1 <= 8; ++f1)
        for (int f2 = f1; f2 <= 8; ++f2) count += f1 == f2 ? perFrame[f1] >= 2 : perFrame[f1] > 0 && perFrame[f2] > 0;
      return count;
    }
    default: break;
  }
  // Ordered bets count each arrangement; the others count a set once by accepting rising numbers
  // only. Three runners therefore give six ３連単 tickets but one ３連複.
  const bool ordered = k == Kakeshiki::Umatan || k == Kakeshiki::Sanrentan;
  const bool three = k == Kakeshiki::Sanrenpuku || k == Kakeshiki::Sanrentan;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (i == j || (!ordered && j < i)) continue;
      if (!three) {
        ++count;
        continue;
      }
      for (int m = 1; m <= n; ++m)
        if (m != i && m != j && (ordered || m > j)) ++count;
    }
  return count;
}

TEST(Tickets, CombinationCountsForEveryBetTypeAndField) {
  for (Kakeshiki k : kAllKakeshiki)
    for (int n = 0; n <= 18; ++n) EXPECT_EQ(CalcKumiawaseSu(k, n), enumerate(k, n)) << CodeOf(k) << " n=" << n;
  // Eight frames give 8 * 7 / 2 = 28 pairs. Each runner from the ninth to the sixteenth doubles up
  // one more frame and adds one, up to 36; beyond that nothing new can be paired.
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Wakuren, 8), 28);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Wakuren, 9), 29);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Wakuren, 15), 35);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Wakuren, 16), 36);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Wakuren, 18), 36);
  // 18 * 17 * 16 = 4896. The next line, 24 * 23 * 22 / 6 = 2024, shows that a field larger than 18
  // is counted as well.
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Sanrentan, 18), 4896);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Sanrenpuku, 24), 2024);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::None, 18), 0);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::NarWakutan, 18), 0);
  EXPECT_EQ(CalcKumiawaseSu(Kakeshiki::Umatan, -3), 0);
  // The product of three factors near two billion does not fit in 64 bits, and the routine throws
  // instead of returning a wrapped number.
  EXPECT_THROW(CalcKumiawaseSu(Kakeshiki::Sanrentan, 2000000000), std::overflow_error);
}

// ---------------------------------------------------------------------------------------------
// Stakes and expected values

TEST(Stakes, CalcKonyuKingaku) {
  struct {
    // Kind 0 rounds the amount itself and ignores the ratio, kind 1 stakes amount times ratio, and
    // any other kind tried here gives 0.
    int kind;
    int64_t amount;
    // Stakes are multiples of 100: 0 rounds up, 1 rounds down and 2 rounds to the nearest, with
    // halves going up. 150 thus gives 200, 100 and 200. An unknown 7 does not round down, as 250
    // becomes 300.
    int rounding;
    double ratio;
    // Kind 1 never falls below 100 in these rows: 1000 * 0.05 = 50 rounded down would be 0, yet
    // 100 is staked. Kind 0 has no such floor for an amount of 0.
    int64_t stake;
  } cases[] = {{0, 150, 0, 0, 200},
               {0, 150, 1, 0, 100},
               {0, 150, 2, 0, 200},
               {0, 149, 2, 0, 100},
               {0, 100, 0, 0, 100},
               {0, 100, 1, 0, 100},
               {0, 0, 0, 0, 0},
               {0, 250, 7, 0, 300},
               {0, 1000, 1, 9.9, 1000},
               {1, 1000, 0, 0.05, 100},
               {1, 1000, 1, 0.05, 100},
               {1, 1000, 2, 0.05, 100},
               {1, 1000, 0, 0.15, 200},
               {1, 1000, 1, 0.15, 100},
               {1, 1000, 2, 0.15, 200},
               {1, 1000, 2, 0.149, 100},
               {1, 1000, 0, 0, 100},
               // Products a hair off a whole number count as that number.
               {1, 1000, 0, 0.1 + 0.2, 300},
               {1, 1000, 1, 0.1 + 0.2, 300},
               {1, 1000, 2, 0.1 + 0.2, 300},
               {1, 2500, 0, 0.28, 700},
               {1, 10000, 1, 0.57, 5700},
               {1, 10000, 2, 0.57, 5700},
               {1, 1000, 2, 0.25, 300},
               {1, 1000, 2, 0.2499999, 200},
               {2, 1000, 0, 0.5, 0},
               {2, 1000000, 2, 1, 0},
               {-1, 1000, 0, 1, 0}};
  // In a double, 0.1 + 0.2 is slightly more than 0.3, so plain rounding up would give 400 instead
  // of 300. The tolerance is narrow: a ratio of 0.2499999 still counts as below the half and gives
  // 200.
  for (const auto& c : cases)
    EXPECT_EQ(CalcKonyuKingaku(c.kind, twrt::Yen(c.amount), c.rounding, c.ratio), twrt::Yen(c.stake))
        << "kind " << c.kind << " amount " << c.amount << " rounding " << c.rounding << " ratio " << c.ratio;
  // A ratio that is not a finite number has no whole yen amount and is reported by an exception.
  EXPECT_THROW(CalcKonyuKingaku(1, twrt::Yen(1000), 0, std::nan("")), std::range_error);
  EXPECT_THROW(CalcKonyuKingaku(1, twrt::Yen(1000), 1, INFINITY), std::range_error);
}

TEST(Stakes, CalcTekichuRitsuKingaku) {
  // Kind 0 passes the amount through unrounded, so 1234 stays 1234. Kind 1 multiplies by the rate
  // and rounds down to hundreds, 290 becoming 200, again with 100 as the least stake.
  struct {
    int kind;
    int64_t amount;
    double rate;
    int64_t stake;
  } cases[] = {{0, 1234, 50, 1234},  {1, 100, 0.5, 100},     {1, 1000, 0.29, 200},
               {1, 1000, 0.35, 300}, {1, 10000, 0.57, 5700}, {1, 1000, 0.1 + 0.2, 300},
               {1, 1000, 0, 100},    {2, 1000, 1, 0},        {9, 1000, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CalcTekichuRitsuKingaku(c.kind, twrt::Yen(c.amount), c.rate), twrt::Yen(c.stake))
        << "kind " << c.kind << " amount " << c.amount << " rate " << c.rate;
}

TEST(Stakes, ExpectedValue) {
  // The hit rate is a percentage, so odds of 5.0 at 20 percent give 100, the break-even value.
  EXPECT_DOUBLE_EQ(CalcKitaichi(5.0, 20), 100);
  EXPECT_DOUBLE_EQ(CalcKitaichi(5.0, 0), 0);
  EXPECT_DOUBLE_EQ(CalcKitaichi(2.5, 50), 125);
  EXPECT_DOUBLE_EQ(TekichuRitsuToOdds(20), 5);
  // Odds are 100 divided by the rate; a rate of 0 is answered with 0 instead of a division. Rates
  // above 100 are not capped.
  EXPECT_DOUBLE_EQ(TekichuRitsuToOdds(0), 0);
  EXPECT_DOUBLE_EQ(TekichuRitsuToOdds(200), 0.5);
}

TEST(StyleCodes, HoshikiCodeToInt) {
  // Decimal text is accepted up to 255 and 256 is refused with -1, as is empty text. The letters A
  // and B continue the single-character codes as 10 and 11.
  const std::pair<const char*, int> cases[] = {{"5", 5}, {"0", 0}, {"12", 12}, {"255", 255}, {"256", -1},
                                               {"A", 10}, {"B", 11}, {"9", 9},  {"", -1}};
  for (const auto& [code, want] : cases) EXPECT_EQ(HoshikiCodeToInt(code), want) << code;
}
