/*
 * Checks the conversions between Shift-JIS, JIS and EUC-JP text and the guess at which of these a
 * text is in. Cases are written as hex or as UTF-8 literals; Bytes and Sjis turn them into raw
 * bytes, the converter runs, and Hex makes the result printable for failure messages. Expected
 * values are hand-written bytes, the opposite conversion, or the output of glibc's iconv as a
 * second opinion. The tests share no changing state, so their order does not matter.
 */
#include "platform/jconvert.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Cp932.h"

using namespace twrt;

namespace {

// "1B 24 42" -> the three bytes.
std::string Bytes(const std::string& hexText) {
  // Extraction stops at the first token that is not hex, and an empty text gives an empty string.
  std::istringstream in(hexText);
  std::string out;
  unsigned value = 0;
  while (in >> std::hex >> value) out += static_cast<char>(value);
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  // The loop variable is unsigned char so that a high byte is not sign-extended: 0x93 as a signed
  // char would reach %02X as FFFFFF93. Two digits and the terminating zero fit in buf.
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

std::string Hex(TwoBytes pair) { return Hex(std::string{static_cast<char>(pair[0]), static_cast<char>(pair[1])}); }

std::string Sjis(std::string_view utf8) {
  bool ok = false;
  std::string out = cp932::fromUtf8(utf8, &ok);
  // A character that CP932 lacks fails the test here and names the text, but the helper still
  // returns, so the caller's comparison runs as well.
  EXPECT_TRUE(ok) << utf8;
  return out;
}

// An independent encoder for the plain characters of the round-trip lines: glibc's iconv.
std::string Iconv(const char* to, std::string_view utf8) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv for ") + to);
  // iconv does not grow its buffer, so room is set aside first: four bytes per input byte plus 16
  // for escapes. Twelve input bytes give 64.
  std::string out(utf8.size() * 4 + 16, '\0');
  // iconv wants a char** but does not write to the input, hence the const_cast. It moves src and
  // dst forward and counts srcLeft and dstLeft down.
  char* src = const_cast<char*>(utf8.data());
  size_t srcLeft = utf8.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // ISO-2022-JP is stateful: a text that ends in kanji needs a closing escape, and the call with a
  // null source writes it.
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // final shift
  // Closed before the check so that the throw below does not leak the descriptor.
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || srcLeft != 0) throw std::runtime_error(std::string("iconv failed to ") + to);
  out.resize(out.size() - dstLeft);
  return out;
}

// The first escape switches to two-byte characters, the other two go back to single bytes. The
// converter writes ESC ( J inside a text and ESC ( B at its end, so expected values need both.
constexpr const char* kKanjiIn = "1B 24 42";
constexpr const char* kRomanIn = "1B 28 4A";
constexpr const char* kAsciiIn = "1B 28 42";

// Fits output that begins with a double-byte character. Text that starts with ASCII has its first
// escape later, and pure ASCII gets none at all.
std::string Jis(const std::string& middle) { return Bytes(std::string(kKanjiIn) + " " + middle + " " + kAsciiIn); }

struct ConvCase {
  const char* name;
  std::string input;
  std::string expected;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shift-JIS to JIS

TEST(JConvert, SjisToJisBytes) {
  // ESC ( B closes the output even where ESC ( J has already left kanji. 22 2E, the geta mark,
  // replaces a character without a JIS code. The trail 5C is also the ASCII backslash and must be
  // taken together with its lead: 83 is two leads after 81 and a lead spans two rows, so the row
  // is 21 + 4 = 25 and the cell 5C - 40 + 21 = 3D.
  const std::vector<ConvCase> cases = {
      {"kanji then ASCII", Sjis("東京11R"), Jis("45 6C 35 7E " + std::string(kRomanIn) + " 31 31 52")},
      {"voiced katakana", Sjis("ｶﾞ"), Jis("25 2C")},
      {"voiced katakana, CR LF", Sjis("ｶﾞ\r\n"), Jis("25 2C " + std::string(kRomanIn) + " 0D 0A")},
      {"semi-voiced ﾊ", Sjis("ﾊﾟ"), Jis("25 51")},
      {"ｳﾞ", Sjis("ｳﾞ"), Jis("25 74")},
      {"ｱ has no voiced form", Sjis("ｱﾞ"), Jis("25 22 21 2B")},
      {"ｶ has no semi-voiced form", Sjis("ｶﾟ"), Jis("25 2B 21 2C")},
      {"ﾎﾟ and ﾎﾞ", Sjis("ﾎﾟﾎﾞ"), Jis("25 5D 25 5C")},
      {"lone marks", Sjis("ﾞﾟ"), Jis("21 2B 21 2C")},
      {"symbols and ｰ", Sjis("｡｢｣､･ｰ"), Jis("21 23 21 56 21 57 21 22 21 26 21 3C")},
      {"ソ with trail 5C", Bytes("83 5C"), Jis("25 3D")},
      {"～", Bytes("81 60"), Jis("21 41")},
      {"－", Bytes("81 7C"), Jis("21 5D")},
      {"①", Bytes("87 40"), Jis("2D 21")},
      {"髙 has no JIS code", Bytes("FB FC"), Jis("22 2E")},
      {"lead 0x80", Bytes("80 40"), Jis("22 2E")},
      {"trail below 0x40", Bytes("93 20"), Jis("22 2E")},
      {"ASCII only", "abc\r\n", "abc\r\n"},
      {"empty", "", ""},
      {"ASCII around kanji", Sjis("a東b"),
       Bytes("61 " + std::string(kKanjiIn) + " 45 6C " + kRomanIn + " 62 " + kAsciiIn)},
      {"two lines", Sjis("東\r\n京\r\n"),
       Bytes(std::string(kKanjiIn) + " 45 6C " + kRomanIn + " 0D 0A " + kKanjiIn + " 35 7E " + kRomanIn + " 0D 0A " +
             kAsciiIn)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(SjisToJis(c.input)), Hex(c.expected));
  }
}

// Feeds the 63 half-width codes A1 to DF one at a time, so no mark can follow and merge, and each
// must use one byte. The JIS result goes back through Shift-JIS to UTF-8 for comparison. The
// literal is in code order, from 。 at A1 to ゜ at DF, so a swapped table entry shows up as a
// swapped character.
TEST(JConvert, KanaTableGivesTheFullWidthCharacters) {
  const std::string fullWidth =
      "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  std::string widened;
  for (int k = 0xA1; k <= 0xDF; ++k) {
    const std::string text(1, static_cast<char>(k));
    std::size_t pos = 0;
    const TwoBytes jis = SjisKanaToJis(text, pos);
    EXPECT_EQ(pos, 1u) << k;
    const TwoBytes sjis = JisToSjisChar(jis[0], jis[1]);
    widened += static_cast<char>(sjis[0]);
    widened += static_cast<char>(sjis[1]);
  }
  EXPECT_EQ(cp932::toUtf8(widened), fullWidth);
}

// Going to JIS and back leaves full-width text that can be read in the test. A mark merges only
// with a base that has that form: ｳ takes ﾞ but not ﾟ, so ｳﾟ stays two characters. In the second
// text ﾞ follows ｰ and ﾟ follows ﾞ, which shows that a mark is not a base either.
TEST(JConvert, VoicedMarksMergeWhereThePairHasOne) {
  const std::string merged = Sjis("ｳﾞｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ");
  EXPECT_EQ(cp932::toUtf8(JisToSjis(SjisToJis(merged))), "ヴガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ");
  const std::string apart = Sjis("ｱﾞｳﾟｶﾟﾅﾞﾏﾟﾝﾟｰﾞﾞﾟ");
  EXPECT_EQ(cp932::toUtf8(JisToSjis(SjisToJis(apart))), "ア゛ウ゜カ゜ナ゛マ゜ン゜ー゛゛゜");
}

// The position is both input and output, and callers rely on it to find the next character.
// Shift-JIS katakana uses one byte, or two with a merged mark; EUC uses two or four, because the
// mark needs its own 8E. In 8E B6 DE the DE has none, so it is left for the next step.
TEST(JConvert, KanaRoutinesMovePastTheBytesUsed) {
  struct Case {
    const char* name;
    bool euc;
    std::string text;
    std::size_t pos;
    const char* jis;
    // An index into the text, not a count: starting at 1 and using four bytes gives 5.
    std::size_t after;
  };
  const std::vector<Case> cases = {
      {"ｶﾞ", false, Bytes("B6 DE 61"), 0, "25 2C", 2},
      {"ｶ then a", false, Bytes("B6 61"), 0, "25 2B", 1},
      {"ｶ at the end", false, Bytes("61 B6"), 1, "25 2B", 2},
      {"ｱ then ﾞ stays", false, Bytes("B1 DE"), 0, "25 22", 1},
      {"EUC ｶﾞ", true, Bytes("8E B6 8E DE 61"), 0, "25 2C", 4},
      {"EUC ﾊﾟ", true, Bytes("61 8E CA 8E DF"), 1, "25 51", 5},
      {"EUC ｶ then a", true, Bytes("8E B6 61"), 0, "25 2B", 2},
      {"EUC ｶ then ﾞ without 8E", true, Bytes("8E B6 DE"), 0, "25 2B", 2},
      {"EUC ｱ then ﾞ stays", true, Bytes("8E B1 8E DE"), 0, "25 22", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t pos = c.pos;
    const TwoBytes jis = c.euc ? EucKanaToJis(c.text, pos) : SjisKanaToJis(c.text, pos);
    EXPECT_EQ(Hex(jis), c.jis);
    EXPECT_EQ(pos, c.after);
  }
}

// ---------------------------------------------------------------------------------------------
// Character mappings

TEST(JConvert, CharMappingsAtTheEdges) {
  // The pairs sit on both sides of the gaps in Shift-JIS. Trail 7F is skipped, so 7E and 80 are
  // neighbouring cells 5F and 60. Trails up to 9E fill the first row of a lead and 9F starts the
  // second. Leads A0 to DF are skipped, so 9F FC is followed directly by E0 40.
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"81 40", "21 21"}, {"81 7E", "21 5F"}, {"81 80", "21 60"}, {"81 9E", "21 7E"},
      {"81 9F", "22 21"}, {"9F FC", "5E 7E"}, {"E0 40", "5F 21"}, {"EA A4", "74 26"},
  };
  for (const auto& [sjisHex, jisHex] : pairs) {
    SCOPED_TRACE(sjisHex);
    const std::string s = Bytes(sjisHex);
    const std::string j = Bytes(jisHex);
    EXPECT_EQ(Hex(SjisToJisChar(s[0], s[1])), jisHex);
    EXPECT_EQ(Hex(JisToSjisChar(j[0], j[1])), sjisHex);
  }
}

// Covers all 94 x 94 pairs. ASSERT ends the test at the first mismatch, where EXPECT could print
// thousands.
TEST(JConvert, CharMappingsAreInverseOverTheWholeJisSet) {
  for (int row = 0x21; row <= 0x7E; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const TwoBytes sjis = JisToSjisChar(row, cell);
      ASSERT_TRUE(cp932::isLeadByte(sjis[0])) << row << " " << cell;
      const TwoBytes back = SjisToJisChar(sjis[0], sjis[1]);
      ASSERT_EQ(back[0], row);
      ASSERT_EQ(back[1], cell);
    }
  }
}

// The limits follow from extending the edge pairs above. E0 is row 5F, or 95; A0 is 64 leads
// lower, which is 128 rows, giving -33. Trail 40 is cell 21, or 33, so 0D gives -18. In the other
// direction cell 7E of an even row is trail FC, so cell 82 would be 100 hex.
TEST(JConvert, CharMappingsOutsideTheByteRangeThrow) {
  EXPECT_THROW(SjisToJisChar(0xA0, 0x41), std::range_error);  // row below 0
  EXPECT_THROW(SjisToJisChar(0x93, 0x0D), std::range_error);  // cell below 0
  EXPECT_THROW(SjisToJisChar(0x20, 0x41), std::range_error);
  EXPECT_THROW(JisToSjisChar(0xA0, 0x21), std::range_error);  // lead above 0xFF
  EXPECT_THROW(JisToSjisChar(0x22, 0x82), std::range_error);  // trail above 0xFF
  EXPECT_EQ(Hex(SjisToJisChar(0xFB, 0xFC)), "96 7E");         // in range, though no JIS code
}

// ---------------------------------------------------------------------------------------------
// Detection

TEST(JConvert, DetectKanjiCode) {
  const std::string sjisKanji = Sjis("自動運転終了");
  struct Case {
    const char* name;
    std::string text;
    int code;
  };
  // Literals are split after \x07 and \xFF because a hex escape takes all the hex digits that
  // follow: "\x07def" would be one escape. The order of evidence matters here. A control byte
  // still makes the text binary after Shift-JIS was decided if it comes early enough, but not
  // after 600 more bytes; while nothing is decided it counts at any distance. B4 C1 alone could be
  // two half-width katakana, and FA in the next pair settles on EUC.
  const std::vector<Case> cases = {
      {"empty", "", kKanjiAscii},
      {"ASCII", "Report 11R\r\n", kKanjiAscii},
      {"lead as the last byte", "abc\x93", kKanjiAscii},
      {"0x80 and 0xA0 decide nothing", Bytes("80 A0 41"), kKanjiAscii},
      {"0x07 inside",
       "abc\x07"
       "def",
       kKanjiBinary},
      {"0xFF inside",
       "abc\xFF"
       "def",
       kKanjiBinary},
      {"0x07 as the last byte", "abc\x07", kKanjiAscii},
      {"0x07 after 512 bytes of ASCII",
       std::string(600, 'a') + "\x07"
                               "a",
       kKanjiBinary},
      {"0x07 after 512 bytes, Shift-JIS decided",
       "\x93\x40" + std::string(600, 'a') +
           "\x07"
           "a",
       kKanjiSjis},
      {"0x07 within 512 bytes after Shift-JIS",
       "\x93\x40" + std::string(100, 'a') +
           "\x07"
           "a",
       kKanjiBinary},
      {"ESC $ B", Bytes("1B 24 42 45 6C 1B 28 4A"), kKanjiJis},
      {"ESC $ @", Bytes("1B 24 40 45 6C 1B 28 4A"), kKanjiJis78},
      {"ESC ( J alone", Bytes("1B 28 4A 61 62"), kKanjiAscii},
      {"byte after ESC is passed over", Bytes("1B 93 41 41"), kKanjiAscii},
      {"EUC 漢字", Bytes("B4 C1 BB FA"), kKanjiEuc},
      {"CP932 自動運転終了", sjisKanji, kKanjiSjis},
      {"ｱｲｳ", Sjis("ｱｲｳ"), kKanjiEucOrSjis},
      {"pairs of katakana and ASCII", Sjis("ｱｲabｳｴ"), kKanjiEucOrSjis},
      {"katakana then ASCII", Sjis("ｱa"), kKanjiSjis},
      {"scan goes on after the bytes read", Bytes("B1 B1 E0 41"), kKanjiSjis},
      {"8E with katakana", Bytes("8E A9 61"), kKanjiEucOrSjis},
      {"8E with 40", Bytes("8E 40 61"), kKanjiSjis},
      {"E0 with A1", Bytes("E0 A1 61"), kKanjiEucOrSjis},
      {"E0 with FD", Bytes("E0 FD 61"), kKanjiEuc},
      {"F0", Bytes("F0 A1"), kKanjiEuc},
      {"look-ahead finds a Shift-JIS lead", Bytes("B1 E0 E0 41 93 41"), kKanjiSjis},
      {"look-ahead finds FD", Bytes("B1 E0 E0 FD 41"), kKanjiEuc},
      {"look-ahead ends at a byte below 40", Bytes("B1 E0 20 93 41"), kKanjiSjis},
      {"byte that ended the look-ahead is passed over", Bytes("B1 E0 1B 24 42 41"), kKanjiEucOrSjis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectKanjiCode(c.text), c.code);
  }
}

// ---------------------------------------------------------------------------------------------
// Conversion by detected code

TEST(JConvert, ConvertKanjiCodeByDetectedCodeAndTarget) {
  const std::string ascii = "abc\r\n";
  // The bytes after 01 are 東a in Shift-JIS, so this shows that binary text passes through even
  // though it holds convertible characters.
  const std::string binary = Bytes("01 93 8C 61");
  const std::string jis = Bytes("1B 24 42 45 6C 1B 28 4A 61");    // 東a
  const std::string jis78 = Bytes("1B 24 40 45 6C 1B 28 4A 61");  // 東a
  const std::string euc = Bytes("B4 C1 BB FA 61");                // 漢字a
  const std::string sjis = Sjis("漢字a");
  const std::string undecided = Sjis("ｱｲｳ");
  const std::string jisOfKanji = Jis("34 41 3B 7A " + std::string(kRomanIn) + " 61");
  struct Case {
    const char* name;
    std::string text;
    int code;
    std::string toJis, toEuc, toSjis;
  };
  // Text already in the target code comes back as it is, and both JIS variants count as JIS: the
  // 1978 escape is kept. Undecided text is returned unchanged for every target, since a wrong
  // guess would garble it.
  const std::vector<Case> cases = {
      {"ASCII", ascii, kKanjiAscii, ascii, ascii, ascii},
      {"binary", binary, kKanjiBinary, binary, binary, binary},
      {"JIS", jis, kKanjiJis, jis, Bytes("C5 EC 61"), Bytes("93 8C 61")},
      {"JIS 1978", jis78, kKanjiJis78, jis78, Bytes("C5 EC 61"), Bytes("93 8C 61")},
      {"EUC", euc, kKanjiEuc, jisOfKanji, euc, Bytes("8A BF 8E 9A 61")},
      {"Shift-JIS", sjis, kKanjiSjis, jisOfKanji, euc, sjis},
      {"undecided", undecided, kKanjiEucOrSjis, undecided, undecided, undecided},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ConvertKanjiCode detects the source itself, so a wrong detection would make the comparisons
    // below meaningless.
    ASSERT_EQ(DetectKanjiCode(c.text), c.code);
    EXPECT_EQ(Hex(ConvertKanjiCode(c.text, kKanjiJis)), Hex(c.toJis));
    EXPECT_EQ(Hex(ConvertKanjiCode(c.text, kKanjiEuc)), Hex(c.toEuc));
    EXPECT_EQ(Hex(ConvertKanjiCode(c.text, kKanjiSjis)), Hex(c.toSjis));
    // These values name no target that can be converted to, and the text must come back untouched
    // instead of throwing.
    for (int other : {0, 1, 3, 6, 7, -1}) EXPECT_EQ(ConvertKanjiCode(c.text, other), c.text) << other;
  }
}

// ---------------------------------------------------------------------------------------------
// The other directions over one mixed line

namespace {

// Kanji, hiragana, full- and half-width katakana, ASCII and CR LF; and the same with the
// half-width katakana widened.
const char* const kLine = "購入 中山11R 馬連ｶﾞﾝﾊﾞﾚ\r\nうまぴょい ﾎﾟｲﾝﾄ3.5倍 ダービー\r\n";
// What kLine becomes once it has passed through JIS, where ｶﾞ turns into the single character ガ.
// The widening cannot be undone on the way back.
const char* const kWideLine = "購入 中山11R 馬連ガンバレ\r\nうまぴょい ポイント3.5倍 ダービー\r\n";

}  // namespace

// Half-width katakana survives in both directions here, unlike on the way to JIS: B6 DE becomes 8E
// B6 8E DE and returns to two bytes.
TEST(JConvert, SjisAndEucBothWays) {
  const std::string sjis = Sjis(kLine);
  const std::string euc = Iconv("EUC-JP", kLine);
  ASSERT_NE(euc.find("\x8E\xB6\x8E\xDE"), std::string::npos);  // ｶﾞ as two 8E pairs
  ASSERT_EQ(DetectKanjiCode(euc), kKanjiEuc);
  EXPECT_EQ(Hex(SjisToEuc(sjis)), Hex(euc));
  EXPECT_EQ(Hex(EucToSjis(euc)), Hex(sjis));
  EXPECT_EQ(Hex(ConvertKanjiCode(sjis, kKanjiEuc)), Hex(euc));
  EXPECT_EQ(Hex(ConvertKanjiCode(euc, kKanjiSjis)), Hex(sjis));
}

TEST(JConvert, EucToJisWidensKatakanaPairs) {
  const std::string euc = Iconv("EUC-JP", kLine);
  const std::string jis = EucToJis(euc);
  EXPECT_EQ(Hex(jis), Hex(SjisToJis(Sjis(kLine))));
  EXPECT_EQ(cp932::toUtf8(JisToSjis(jis)), kWideLine);
  EXPECT_EQ(Hex(EucToJis(Bytes("8E B6 8E DE 0D 0A"))), Hex(Jis("25 2C " + std::string(kRomanIn) + " 0D 0A")));
  // 8F is taken as the lead of a two-byte character, so 8F A1 becomes one geta mark and 41 stays
  // an ASCII letter.
  EXPECT_EQ(Hex(EucToJis(Bytes("8F A1 41"))), Hex(Jis("22 2E " + std::string(kRomanIn) + " 41")));
}

TEST(JConvert, JisToSjisAndEuc) {
  const std::string sjisWide = Sjis(kWideLine);
  const std::string eucWide = Iconv("EUC-JP", kWideLine);
  const std::string ours = SjisToJis(sjisWide);
  const std::string glibc = Iconv("ISO-2022-JP", kWideLine);  // ESC ( B where we write ESC ( J
  // Makes sure the loop really tries two different spellings of the way out of kanji.
  ASSERT_NE(glibc, ours);
  for (const std::string& jis : {ours, glibc}) {
    EXPECT_EQ(Hex(JisToSjis(jis)), Hex(sjisWide));
    EXPECT_EQ(Hex(JisToEuc(jis)), Hex(eucWide));
    EXPECT_EQ(Hex(ConvertKanjiCode(jis, kKanjiSjis)), Hex(sjisWide));
    EXPECT_EQ(Hex(ConvertKanjiCode(jis, kKanjiEuc)), Hex(eucWide));
  }
  // The escape is dropped and the byte after it handled at once; ESC $ @ reads like ESC $ B.
  EXPECT_EQ(Hex(JisToSjis(Bytes("41 1B 24 40 45 6C 1B 28 42 42"))), "41 93 8C 42");
  // An ESC that starts no sequence is an ordinary byte.
  EXPECT_EQ(Hex(JisToEuc(Bytes("1B 41"))), "1B 41");
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST(JConvert, RangeErrorsReturnNothing) {
  // The leading 漢 makes detection settle on Shift-JIS. A lone 93, or A0 41 by itself, would count
  // as ASCII, and ConvertKanjiCode would return it without converting.
  const std::string kan = Sjis("漢");
  const std::string loneLead = kan + "\x93";
  const std::string leadA0 = kan + "\xA0\x41";
  for (const std::string& text : {loneLead, leadA0}) {
    SCOPED_TRACE(Hex(text));
    ASSERT_EQ(DetectKanjiCode(text), kKanjiSjis);
    EXPECT_THROW(SjisToJis(text), std::range_error);
    EXPECT_THROW(SjisToEuc(text), std::range_error);
    EXPECT_THROW(ConvertKanjiCode(text, kKanjiJis), std::range_error);
    EXPECT_THROW(ConvertKanjiCode(text, kKanjiEuc), std::range_error);
    // With source and target the same no character is looked at, so even the broken text comes
    // back.
    EXPECT_EQ(ConvertKanjiCode(text, kKanjiSjis), text);
  }
  EXPECT_THROW(EucToJis(Bytes("B4 C1 B4")), std::range_error);
  EXPECT_THROW(EucToSjis(Bytes("B4 C1 B4")), std::range_error);
  EXPECT_THROW(EucToJis(Bytes("B4 C1 8E")), std::range_error);
  EXPECT_THROW(EucToSjis(Bytes("B4 C1 8E")), std::range_error);
  EXPECT_THROW(EucToJis(Bytes("B4 C1 8E A0")), std::range_error);  // no katakana at 0xA0
  // An odd byte is left over in kanji mode.
  EXPECT_THROW(JisToSjis(Bytes("1B 24 42 45 6C 45")), std::range_error);
  // An ESC cut off after $ or ( throws, while ESC before another byte is kept as text.
  EXPECT_THROW(JisToSjis(Bytes("41 1B 24")), std::range_error);
  EXPECT_THROW(JisToEuc(Bytes("41 1B 28")), std::range_error);
  std::size_t pos = 0;
  EXPECT_THROW(SjisKanaToJis("a", pos), std::range_error);
  // One past the end of a one-byte text: the position itself is checked, not just the byte found
  // there.
  pos = 1;
  EXPECT_THROW(SjisKanaToJis("\xB1", pos), std::range_error);
  pos = 0;
  EXPECT_THROW(EucKanaToJis("\x8E", pos), std::range_error);
}
