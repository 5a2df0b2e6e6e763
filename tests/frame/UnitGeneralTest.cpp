/*
 * Checks the general helper functions with tables of inputs and expected results: trimming blanks
 * in CP932 and UTF-8 text, code tables, number parsing and rounding, dates, and HTML pieces for
 * mail. Lookups that exist in both directions are also checked against each other. Unknown or
 * invalid input has a fixed answer, such as an empty text, zero, a placeholder name, an empty
 * optional or an exception, and callers can rely on it. The tests share constants and small
 * helpers but no changing state, so they can run in any order.
 */
#include "frame/UnitGeneral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/Cp932.h"

using twrt::Date;

// ---------------------------------------------------------------------------------------------
// Trimming

struct TrimCase {
  std::string input;  // CP932 bytes
  TrimMode mode;
  bool withZenkaku;
  std::string expected;
  // False for the rows with an unpaired lead byte or an embedded zero byte; those go through the
  // byte routine alone.
  bool decodable;  // also checked through the UTF-8 routine
};

// The second byte, 0x40, is also the ASCII "@", so a byte can be judged only when the character it
// belongs to is known.
const std::string kZen = "\x81\x40";  // full-width space

class TrimTable : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTable, SjisBytesAndUtf8Text) {
  const TrimCase& c = GetParam();
  // A copy, because the routine trims its argument in place and returns the result too; both must
  // agree.
  std::string buf = c.input;
  EXPECT_EQ(TrimBlanksSjis(buf, c.mode, c.withZenkaku), c.expected);
  EXPECT_EQ(buf, c.expected);
  if (c.decodable) {
    std::string text = twrt::cp932::toUtf8(c.input);
    EXPECT_EQ(TrimBlanks(text, c.mode, c.withZenkaku), twrt::cp932::toUtf8(c.expected));
  }
}

// Trimming from the end cannot just look at the last bytes. In 83 81 40 20 81 40 the final
// full-width space and the blank go, and the rest still ends in 81 40. There 0x81 is the second
// half of メ and 0x40 is "@", so trimming stops. Control characters and 0x7F count as blanks.
// Without withZenkaku a full-width space is ordinary text and halts the trimming. All also removes
// blanks inside the text. The rows with a zero byte pass their length, since a plain literal would
// end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTable,
    ::testing::Values(TrimCase{" " + kZen + "ABC" + kZen + " ", TrimMode::Both, true, "ABC", true},
                      TrimCase{" " + kZen + "ABC" + kZen + " ", TrimMode::Leading, true, "ABC" + kZen + " ", true},
                      TrimCase{" " + kZen + "ABC" + kZen + " ", TrimMode::Trailing, true, " " + kZen + "ABC", true},
                      TrimCase{" " + kZen + "A B" + kZen + "C ", TrimMode::All, true, "ABC", true},
                      TrimCase{" " + kZen + "ABC" + kZen + " ", TrimMode::Both, false, kZen + "ABC" + kZen, true},
                      TrimCase{" " + kZen + "A B" + kZen + "C ", TrimMode::All, false, kZen + "AB" + kZen + "C", true},
                      TrimCase{kZen + kZen, TrimMode::Both, true, "", true},
                      TrimCase{"", TrimMode::Both, true, "", true},
                      TrimCase{"  A B  ", TrimMode::Trailing, true, "  A B", true},
                      TrimCase{"  A B  ", TrimMode::Leading, true, "A B  ", true},
                      TrimCase{"\tA\x7F\r\n", TrimMode::Both, true, "A", true},
                      // メ ends in the byte 0x81; with the following "@" it is no full-width space.
                      TrimCase{"\x88\x9f\x83\x81@", TrimMode::Both, true, "\x88\x9f\x83\x81@", true},
                      TrimCase{"\x83\x81@ " + kZen, TrimMode::Trailing, true, "\x83\x81@", true},
                      TrimCase{"\x83\x81@\x83\x81@", TrimMode::All, true, "\x83\x81@\x83\x81@", true},
                      // Half-width katakana are single bytes.
                      TrimCase{" \xB1\xB2\xB3 ", TrimMode::Both, true, "\xB1\xB2\xB3", true},
                      TrimCase{"\xB1" + kZen, TrimMode::Both, true, "\xB1", true},
                      TrimCase{kZen + "\xDF", TrimMode::Both, true, "\xDF", true},
                      // A lead byte at the end is a single-byte character; before a blank it takes the blank as trail.
                      TrimCase{"A\x88", TrimMode::Both, true, "A\x88", false},
                      TrimCase{"A\x88 ", TrimMode::Both, true, "A\x88 ", false},
                      // The text ends at its first zero byte.
                      TrimCase{std::string("AB\0CD ", 6), TrimMode::Both, true, "AB", false},
                      TrimCase{std::string("A\x88\0 ", 4), TrimMode::Both, true, "A\x88", false}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return "case" + std::to_string(info.index); });

TEST(TrimZenkaku, RecordFieldsAndNames) {
  EXPECT_EQ(TrimZenkakuSjis(kZen + "ABC" + kZen + " "), "ABC");
  // Text made only of blanks becomes empty.
  EXPECT_EQ(TrimZenkakuSjis(kZen + kZen + kZen), "");
  EXPECT_EQ(TrimZenkakuSjis(""), "");
  EXPECT_EQ(TrimZenkaku("　ABC　 "), "ABC");
  EXPECT_EQ(TrimZenkaku("　　"), "");
  EXPECT_EQ(TrimZenkaku(" ディープインパクト　　"), "ディープインパクト");
  // ぁ ends in the byte 0x81: the UTF-8 routine never reads it as half of a full-width space.
  EXPECT_EQ(TrimZenkaku("ぁ@"), "ぁ@");
  EXPECT_EQ(TrimZenkaku("ぁ@　"), "ぁ@");
}

TEST(DoubleByte, CharacterRoutines) {
  // Five bytes, three characters: "A" at 0, a double-byte character at 1 and the full-width space
  // at 3.
  const std::string s = "A\x88\x9f\x81\x40";
  EXPECT_FALSE(IsDBCSChar(s, 0));
  EXPECT_TRUE(IsDBCSChar(s, 1));
  EXPECT_TRUE(IsDBCSChar(s, 3));
  // A lead byte needs a trail byte: at the end of the text, or before a zero byte, it counts as a
  // single character.
  EXPECT_FALSE(IsDBCSChar("\x88", 0));
  EXPECT_FALSE(IsDBCSChar(std::string("\x88\0", 2), 0));
  // Bounds of the lead bytes: 0xFC is still one, while 0xA0 and 0xFD are not.
  EXPECT_FALSE(IsDBCSChar("\xA0\x40", 0));
  EXPECT_FALSE(IsDBCSChar("\xFD\x40", 0));
  EXPECT_TRUE(IsDBCSChar("\xFC\x40", 0));
  EXPECT_EQ(GetCharCode(s, 0), 0x41u);
  // The lead byte forms the high half: 0x88 * 256 + 0x9F = 0x889F. A lone lead byte yields its own
  // value.
  EXPECT_EQ(GetCharCode(s, 1), 0x889Fu);
  EXPECT_EQ(GetCharCode("\x88", 0), 0x88u);
  EXPECT_TRUE(IsBlankChar(s, 3, true));
  EXPECT_FALSE(IsBlankChar(s, 3, false));
  EXPECT_TRUE(IsBlankChar("\x7F", 0, false));
  EXPECT_FALSE(IsBlankChar("!", 0, true));

  std::size_t pos = 0;
  // Returns the bytes stepped over and moves pos by as many: 1 + 2 + 2 reaches the size of 5. At
  // the end it returns 0 and pos stays, which can end a loop.
  EXPECT_EQ(SkipChar(s, pos), 1);
  EXPECT_EQ(SkipChar(s, pos), 2);
  EXPECT_EQ(SkipChar(s, pos), 2);
  EXPECT_EQ(SkipChar(s, pos), 0);
  EXPECT_EQ(pos, s.size());

  std::string buf = "  \x88\x9fZ";
  // w is the write position and r the read position in the same buffer. As w never passes r, text
  // can be closed up in place: 2 bytes and then 1 are copied, leaving w at 3.
  std::size_t w = 0, r = 2;
  EXPECT_EQ(CopyChar(buf, w, r, true), 2);
  EXPECT_EQ(buf.substr(0, 2), "\x88\x9f");
  EXPECT_EQ(CopyChar(buf, w, r, true), 1);
  EXPECT_EQ(CopyChar(buf, w, r, true), 0);
  EXPECT_EQ(w, 3u);
  std::string one = "\x88\x9f";
  w = 0, r = 0;
  // With false as the last argument a double-byte character is not kept together, and only its
  // first byte is copied.
  EXPECT_EQ(CopyChar(one, w, r, false), 1);
  EXPECT_EQ(r, 1u);
}

TEST(ZenkakuSpaces, Counts) {
  EXPECT_EQ(ZenkakuSpaces(3), "　　　");
  EXPECT_EQ(ZenkakuSpaces(1), "　");
  // Zero and negative counts both give an empty text.
  EXPECT_EQ(ZenkakuSpaces(0), "");
  EXPECT_EQ(ZenkakuSpaces(-2), "");
}

// ---------------------------------------------------------------------------------------------
// Code tables

TEST(CodeTables, RacecourseNames) {
  // Codes work with or without a leading zero, and several codes may share a name, such as 1 and
  // 58 or 33 and 83.
  struct {
    const char* code;
    const char* name;
  } cases[] = {{"1", "札幌"},      {"01", "札幌"}, {"10", "小倉"},  {"30", "門別"}, {"33", "帯広"},
               {"49", "紀三井寺"}, {"58", "札幌"}, {"61", "中京"},  {"83", "帯広"}, {"84", "旭川"},
               {"99", "？？"},     {"11", "？？"}, {"abc", "？？"}, {"", "？？"},   {"0", "？？"}};
  // Unknown, non-numeric and empty codes all give the placeholder "？？", not an empty text.
  for (const auto& c : cases) EXPECT_EQ(GetJomei(c.code), c.name) << c.code;
}

TEST(CodeTables, RacecourseCodes) {
  struct {
    const char* name;
    const char* code;
  } cases[] = {{"札幌", "01"},   {"函館", "02"}, {"新潟", "04"},   {"中京", "07"},   {"小倉", "10"},
               {"門別", "30"},   {"北見", "31"}, {"岩見沢", "32"}, {"帯広", "83"},   {"旭川", "34"},
               {"名古屋", "48"}, {"中津", "57"}, {"", "00"},       {"東京都", "00"}, {"札", "00"}};
  // When a name has several codes one is preferred: 札幌 gives 01 and not 58, while 帯広 gives 83 and
  // not 33. Names must match in full, so 札 and 東京都 give "00" like any unknown name.
  for (const auto& c : cases) EXPECT_EQ(GetJoCode(c.name), c.code) << c.name;
}

TEST(CodeTables, EveryRacecourseNameLeadsBackToItsName) {
  int named = 0;
  for (int code = 0; code < 100; ++code) {
    const std::string name = GetJomei(std::to_string(code));
    // Codes without a name are skipped, so the count at the end is needed: if every lookup failed,
    // the loop alone would still pass.
    if (name == "？？") continue;
    ++named;
    const std::string back = GetJoCode(name);
    EXPECT_EQ(GetJomei(back), name) << code;
    // The way back may lead to a lower code, as from 58 to 1, but not to a higher one. The
    // exception is 33, whose name leads to 83.
    EXPECT_LE(std::stoi(back), code == 33 ? 83 : code) << name;
  }
  EXPECT_EQ(named, 46);
}

// The three checks are independent of each other, and "083" passes both IsJraJo and IsBaneiJo. A
// lone "4" is not taken as the start of a code in the forties.
TEST(CodeTables, RacecourseGroups) {
  struct {
    const char* code;
    bool jra, nankan, banei;
  } cases[] = {{"01", true, false, false},   {"1", true, false, false},   {"10", true, false, false},
               {"100", false, false, false}, {"11", false, false, false}, {"00", false, false, false},
               {"", false, false, false},    {"42", false, true, false},  {"45", false, true, false},
               {"4", false, false, false},   {"46", false, false, false}, {"81", false, false, true},
               {"84", false, false, true},   {"85", false, false, false}, {"083", true, false, true},
               {"80", false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsJraJo(c.code), c.jra) << c.code;
    EXPECT_EQ(IsNankanJo(c.code), c.nankan) << c.code;
    EXPECT_EQ(IsBaneiJo(c.code), c.banei) << c.code;
  }
}

// Dirt is not one unbroken range: 23 to 26 and 29 belong to it, while 27 and 28 have a short name
// of their own and kind 0. Codes from 51 to 59 have track kind 3 but share going kind 1 with turf,
// so the two functions cannot replace each other.
TEST(CodeTables, TrackAndGoing) {
  struct {
    int track, kubun, baba;
    const char* shortName;
  } cases[] = {{0, 0, 0, ""},    {9, 0, 0, ""},    {10, 1, 1, "芝"}, {17, 1, 1, "芝"}, {22, 1, 1, "芝"},
               {23, 2, 2, "ダ"}, {26, 2, 2, "ダ"}, {27, 0, 0, "サ"}, {28, 0, 0, "サ"}, {29, 2, 2, "ダ"},
               {30, 0, 0, ""},   {50, 0, 0, ""},   {51, 3, 1, "障"}, {59, 3, 1, "障"}, {60, 0, 0, ""},
               {255, 0, 0, ""},  {-1, 0, 0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetTrackKubun(c.track), c.kubun) << c.track;
    EXPECT_EQ(GetBabaKubun(c.track), c.baba) << c.track;
    EXPECT_EQ(GetTrackShortName(c.track), c.shortName) << c.track;
  }
  // The going kind of the track picks the value: kind 1 takes the second argument, kind 2 the
  // third, and others give 0. Track 54 has kind 1, so 2 is chosen from (2, 4).
  EXPECT_EQ(SelectBabaJotai(11, 3, 4), 3);
  EXPECT_EQ(SelectBabaJotai(24, 3, 4), 4);
  EXPECT_EQ(SelectBabaJotai(54, 2, 4), 2);
  EXPECT_EQ(SelectBabaJotai(27, 1, 2), 0);
  const char* names[] = {"　", "良", "稍重", "重", "不良", "　"};
  // Codes outside 1 to 4 give one full-width space, not an empty text.
  for (int code = 0; code <= 5; ++code) EXPECT_EQ(GetBabaJotaiName(code), names[code]) << code;
  EXPECT_EQ(GetBabaJotaiName(-1), "　");
}

TEST(CodeTables, RaceClassesBothWays) {
  // Indexes start at 1, hence codes[i - 1]. Index 0 stands for no choice and has the empty entry
  // in kJokenChoices.
  const int codes[] = {5, 10, 16, 26, 28, 29};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(JokenIndexToCode(i), codes[i - 1]);
    EXPECT_EQ(JokenCodeToIndex(codes[i - 1]), i);
  }
  // Zero is the answer for unknown input in both directions, so it can never be a real class code
  // or index.
  for (int other : {0, -1, 1, 7, 15, 99}) EXPECT_EQ(JokenCodeToIndex(other), 0) << other;
  for (int other : {0, -1, 7}) EXPECT_EQ(JokenIndexToCode(other), 0) << other;
  EXPECT_EQ(kJokenChoices[0], "");
  EXPECT_EQ(kJokenChoices[1], "１勝クラス");
  EXPECT_EQ(kJokenChoices[6], "オープン");
}

TEST(CodeTables, WinRateSourcesBothWays) {
  struct {
    int code;
    const char* name;
    const char* folder;
  } rows[] = {{1, "単勝シェア率", ""},      {4, "馬連シェア率", ""},
              {6, "馬単シェア率", ""},      {7, "３連複シェア率", ""},
              {8, "３連単シェア率", ""},    {41, "専門紙確率", "YOSOU"},
              {42, "血統確率", "KETTO"},    {43, "インブリード確率", "INBREED"},
              {44, "馬番確率", "UMABAN"},   {45, "騎手確率", "KISYU"},
              {46, "AB値", "ABV"},          {47, "時計確率", "TOKEI"},
              {48, "ブレンド確率", "BLEND"}};
  for (const auto& r : rows) {
    const auto code = static_cast<TanshoRitsuKeisan>(r.code);
    EXPECT_EQ(GetTanshoRitsuKeisanCode(r.name), code) << r.name;
    EXPECT_EQ(GetTanshoRitsuKeisanName(code), r.name);
    EXPECT_EQ(GetTanshoRitsuKeisanFolder(code), r.folder);
    // The table splits at 41: share rates lie below it and have no folder, probabilities start
    // there and each has one.
    const bool share = r.code < 41;
    EXPECT_EQ(IsShareRateSource(code), share) << r.code;
    EXPECT_EQ(IsProbabilitySource(code), !share) << r.code;
    // A share rate has the same number as its bet type, so renumbering either enum alone would
    // break this conversion.
    EXPECT_EQ(ShareRateKakeshiki(code), share ? static_cast<Kakeshiki>(r.code) : Kakeshiki::None);
  }
  EXPECT_EQ(GetTanshoRitsuKeisanCode("不明"), TanshoRitsuKeisan::None);
  EXPECT_EQ(GetTanshoRitsuKeisanCode(""), TanshoRitsuKeisan::None);
  // Gaps inside the share range as well as the neighbours of both ranges: a simple "below 41" test
  // would wrongly accept 2, 3, 5 and 9.
  for (int other : {0, 2, 3, 5, 9, 40, 49}) {
    const auto code = static_cast<TanshoRitsuKeisan>(other);
    EXPECT_EQ(GetTanshoRitsuKeisanName(code), "") << other;
    EXPECT_EQ(GetTanshoRitsuKeisanFolder(code), "") << other;
    EXPECT_FALSE(IsShareRateSource(code) || IsProbabilitySource(code)) << other;
  }
  EXPECT_EQ(ShareRateKakeshiki(TanshoRitsuKeisan::SanrentanShare), Kakeshiki::Sanrentan);
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(Numbers, Integers) {
  // An empty optional means the text is rejected. Blanks around the number and a plus sign are
  // accepted, but the whole text must be an integer within 32 bits: 2147483648 is one too many and
  // is refused, not wrapped round.
  struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {{"12", 12},
               {"-5", -5},
               {" 7 ", 7},
               {"+3", 3},
               {"2147483647", 2147483647},
               {"-2147483648", std::numeric_limits<int32_t>::min()},
               {"2147483648", std::nullopt},
               {"1.5", std::nullopt},
               {"", std::nullopt},
               {"abc", std::nullopt},
               {"12a", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToInt32(c.text), c.value) << c.text;
    EXPECT_EQ(IsInteger(c.text), c.value.has_value()) << c.text;
    // -77 appears in no row, so a returned fallback cannot be mistaken for a parsed value.
    EXPECT_EQ(StrToIntDef(c.text, -77), c.value.value_or(-77)) << c.text;
  }
}

TEST(Numbers, Rounding) {
  // Halves go to the even neighbour: 0.5 becomes 0, while 1.5 and 2.5 both become 2. The last
  // value is exact in a double, so it is a true half as well.
  const double halves[][2] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {1e15 + 0.5, 1e15}};
  for (const auto& h : halves) EXPECT_EQ(RoundToInt64(h[0]), static_cast<int64_t>(h[1])) << h[0];
  // Values that no int64_t can hold must throw before the conversion, because casting them would
  // be undefined behaviour.
  EXPECT_THROW(RoundToInt64(std::nan("")), std::range_error);
  EXPECT_THROW(RoundToInt64(INFINITY), std::range_error);
  EXPECT_THROW(RoundToInt64(-INFINITY), std::range_error);
  EXPECT_THROW(RoundToInt64(1e19), std::range_error);
  // The lower limit, minus 2 to the power of 63, is exact as a double and still allowed.
  EXPECT_EQ(RoundToInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
  // RoundTo moves halves away from zero, unlike RoundToInt64: 2.5 becomes 3 here and 2 there.
  // 0.125 is exact in binary, so this is a real half.
  EXPECT_DOUBLE_EQ(RoundTo(0.125, 2), 0.13);
  EXPECT_DOUBLE_EQ(RoundTo(-0.125, 2), -0.13);
  EXPECT_DOUBLE_EQ(RoundTo(2.5, 0), 3);
  EXPECT_DOUBLE_EQ(RoundTo(1.23456, 4), 1.2346);
}

TEST(Numbers, FormatFloatTrunc) {
  struct {
    int decimals;
    double value;
    const char* text;
  } cases[] = {{1, 1.2399, "1.2"},
               {1, 1.2999, "1.3"},
               {1, 1234.56, "1234.5"},
               {1, 99.99, "99.9"},
               {1, 100.0, "100.0"},
               {1, 0.0, "0.0"},
               {1, 0.04, "0.0"},
               {2, 0.125, "0.12"},
               {3, 2.0, "2.000"},
               {0, 1.26, "1"},
               {1, -1.2399, "-1.2"},
               {1, 99.999, "100.0"},
               {1, 12345678.91, "12345678.9"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFloatTrunc(c.decimals, c.value), c.text) << c.value;
  EXPECT_EQ(FormatFloatTrunc(1, INFINITY), "INF");
}

// ---------------------------------------------------------------------------------------------
// Dates

TEST(Dates, ValidParts) {
  // Century years are leap years only when 400 divides them: 2000 has a 29 February and 1900 has
  // none. Zero in any part is invalid here, though the period functions read it as "not given".
  struct {
    int y, m, d, valid;
  } cases[] = {{2000, 2, 29, 1},  {2024, 2, 29, 1}, {1900, 2, 29, 0}, {2023, 2, 29, 0}, {2023, 2, 28, 1},
               {2024, 4, 30, 1},  {2024, 4, 31, 0}, {2024, 6, 31, 0}, {2024, 9, 31, 0}, {2024, 11, 31, 0},
               {2024, 12, 31, 1}, {2024, 13, 1, 0}, {2024, 0, 1, 0},  {2024, 1, 0, 0},  {2024, -1, 5, 0},
               {2024, 1, -5, 0},  {0, 1, 1, 0},     {-2024, 1, 1, 0}, {2024, 1, 32, 0}};
  for (const auto& c : cases) EXPECT_EQ(IsValidYMD(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

TEST(Dates, StrToDateYMD) {
  struct {
    const char* text;
    int result;
    Date date;
  } cases[] = {{"20240105", 1, {2024, 1, 5}},
               {"20000229", 1, {2000, 2, 29}},
               {"2024-1-5", 0, {}},
               {"20230229", 0, {}},
               {"2024010", 0, {}},
               {"", 0, {}},
               {"abcd0101", 0, {}},
               {"20241301", 0, {}},
               {"2024010x", 0, {}}};
  for (const auto& c : cases) {
    // Starts as a real date, so the comparison shows that a failed parse resets the output to an
    // empty Date and does not leave the old value.
    Date d{1, 1, 1};
    EXPECT_EQ(StrToDateYMD(c.text, d), c.result) << c.text;
    EXPECT_EQ(d, c.date) << c.text;
  }
}

TEST(Dates, PeriodBounds) {
  struct {
    int y, m, d;
    bool ok;
    Date date;
  } starts[] = {{0, 0, 0, true, {1986, 1, 1}},    {1985, 5, 5, true, {1986, 1, 1}},
                {-3, 2, 2, true, {1986, 1, 1}},   {1986, 0, 0, true, {1986, 1, 1}},
                {2024, 0, 0, true, {2024, 1, 1}}, {2024, 0, 15, true, {2024, 1, 1}},
                {2024, 2, 0, true, {2024, 2, 1}}, {2024, 2, 29, true, {2024, 2, 29}},
                {2023, 2, 29, false, {}},         {2024, 13, 0, false, {}},
                {2024, -1, 0, false, {}}};
  for (const auto& c : starts) {
    // A start may be left open. Years before 1986, zero and negative ones included, give
    // 1986-01-01 whatever the month and day. Month 0 means January and makes the day irrelevant,
    // so (2024, 0, 15) gives 2024-01-01; day 0 means the first. Other impossible parts are
    // refused.
    Date d;
    EXPECT_EQ(GetKikanStartDate(c.y, c.m, c.d, d), c.ok) << c.y << "-" << c.m << "-" << c.d;
    // The date is compared only on success; its content after a refusal is not laid down here.
    if (c.ok) {
      EXPECT_EQ(d, c.date) << c.y << "-" << c.m << "-" << c.d;
    }
  }
  struct {
    int y, m, d;
    bool ok;
    Date date;
  } ends[] = {{0, 0, 0, true, {2099, 12, 31}},
              {0, 5, 5, true, {2099, 12, 31}},
              {2024, 0, 0, true, {2024, 12, 31}},
              {2024, 0, 9, true, {2024, 12, 31}},
              {2024, 2, 0, true, {2024, 2, 29}},
              {2023, 2, 0, true, {2023, 2, 28}},
              {1900, 2, 0, true, {1900, 2, 28}},
              {2024, 4, 0, true, {2024, 4, 30}},
              {2024, 3, 9, true, {2024, 3, 9}},
              {1985, 0, 0, true, {1985, 12, 31}},
              {2024, 2, 30, false, {}},
              {2024, 13, 0, false, {}},
              {-1, 0, 0, false, {}}};
  for (const auto& c : ends) {
    // Not a mirror of the start. Year 0 gives 2099-12-31, but a negative year is refused and 1985
    // is kept as it is. Month 0 means the end of the year, and day 0 the last day of the month, so
    // February ends on the 29th in 2024 and on the 28th in 1900.
    Date d;
    EXPECT_EQ(GetKikanEndDate(c.y, c.m, c.d, d), c.ok) << c.y << "-" << c.m << "-" << c.d;
    if (c.ok) {
      EXPECT_EQ(d, c.date) << c.y << "-" << c.m << "-" << c.d;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Mail HTML pieces

std::string orange(const std::string& t) { return "<b><span style=\"color: #ff9900;\">" + t + "</span></b>"; }
// Orange marks the upper level and red the lower one. The markup is compared character by
// character, so a change of style must be made in these helpers too.
std::string red(const std::string& t) { return "<b><span style=\"color: #ff0000;\">" + t + "</span></b>"; }

TEST(MailHtml, PayoutHighlightByBetType) {
  // Both limits are inclusive and differ by bet type. For Tansho 4500 is orange, 4499 and 1500 are
  // red, and 1499 stays plain. In every row the upper limit is three times the lower.
  struct {
    Kakeshiki k;
    int64_t upper, lower;
  } rows[] = {{Kakeshiki::Tansho, 4500, 1500},       {Kakeshiki::Fukusho, 1500, 500},
              {Kakeshiki::Wakuren, 6000, 2000},      {Kakeshiki::Umaren, 15000, 5000},
              {Kakeshiki::Wide, 4500, 1500},         {Kakeshiki::Umatan, 30000, 10000},
              {Kakeshiki::Sanrenpuku, 30000, 10000}, {Kakeshiki::Sanrentan, 300000, 100000}};
  for (const auto& r : rows) {
    auto text = [](int64_t yen) { return twrt::fmt::thousands(yen) + "円"; };
    EXPECT_EQ(FormatHaitoHtml(r.k, twrt::Yen(r.upper)), orange(text(r.upper)));
    EXPECT_EQ(FormatHaitoHtml(r.k, twrt::Yen(r.upper - 1)), red(text(r.upper - 1)));
    EXPECT_EQ(FormatHaitoHtml(r.k, twrt::Yen(r.lower)), red(text(r.lower)));
    EXPECT_EQ(FormatHaitoHtml(r.k, twrt::Yen(r.lower - 1)), text(r.lower - 1));
  }
  // Written out in full, since the loop builds its expected text with the thousands helper and
  // would not notice a mistake in the grouping.
  EXPECT_EQ(FormatHaitoHtml(Kakeshiki::Fukusho, twrt::Yen(1500)), orange("1,500円"));
  EXPECT_EQ(FormatHaitoHtml(Kakeshiki::Fukusho, twrt::Yen(499)), "499円");
  // Bet types without limits stay plain however large the payout is.
  EXPECT_EQ(FormatHaitoHtml(Kakeshiki::None, twrt::Yen(10000000)), "10,000,000円");
  EXPECT_EQ(FormatHaitoHtml(Kakeshiki::NarWakutan, twrt::Yen(10000000)), "10,000,000円");
}

TEST(MailHtml, RateHighlight) {
  // Red starts at 100 and orange at 1000, both inclusive. The colour and the shown text agree at
  // the edges: 99.99 is shown as 99.9 and stays plain, and 999.99 is shown as 999.9 and stays red.
  EXPECT_EQ(FormatRitsuHtml(100.0), red("100.0％"));
  EXPECT_EQ(FormatRitsuHtml(1234.56), orange("1234.5％"));
  EXPECT_EQ(FormatRitsuHtml(99.99), "99.9％");
  EXPECT_EQ(FormatRitsuHtml(999.99), red("999.9％"));
  EXPECT_EQ(FormatRitsuHtml(1000), orange("1000.0％"));
  EXPECT_EQ(FormatRitsuHtml(0), "0.0％");
  // The text goes in unchanged, so finished markup can be wrapped and plain text must already be
  // escaped by the caller.
  EXPECT_EQ(HtmlDiv("a<b"), "<div>a<b</div>");
}

TEST(UnitGeneral, ChoseiIndicatorText) {
  // The first argument selects the text. Mode 2 shows 12500 / 10000 as 1.25, and mode 1 shows the
  // second argument, 5000 / 10000, as 0.5 without trailing zeros. The other modes tried give no
  // text at all.
  EXPECT_EQ(ChoseiIndicatorText(2, 10000, 12500), std::optional<std::string>("的中率×1.25を補正中"));
  EXPECT_EQ(ChoseiIndicatorText(1, 5000, 12500), std::optional<std::string>("平均的中率×0.5減算中"));
  EXPECT_EQ(ChoseiIndicatorText(0, 5000, 12500), std::nullopt);
  EXPECT_EQ(ChoseiIndicatorText(3, 5000, 12500), std::nullopt);
}
