#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Japanese code conversion of byte strings between Shift-JIS (CP932), EUC-JP and JIS
// (ISO-2022-JP: JIS X 0208 switched in with ESC $ B and out with ESC ( J). Callers make CP932
// from the program's UTF-8 text first (twrt::cp932::fromUtf8).
//
// JIS output leaves two-byte mode with ESC ( J inside the text and ends with ESC ( B whenever it
// left ASCII, so every text ends in ASCII. Half-width katakana are widened to their full-width
// JIS X 0208 characters, a following voiced or semi-voiced mark merged where one exists
// (ｶﾞ → ガ, ﾊﾟ → パ, ｳﾞ → ヴ). A two-byte character without a JIS X 0208 code (row or cell
// outside 0x21-0x7E) becomes 〓.
//
// A lead byte without its trail at the end of the text, and arithmetic that leaves the byte range
// (the lead 0xA0, a trail below 0x1F), throw std::range_error; nothing is returned then.
namespace twrt {

// Codes of DetectKanjiCode, and the targets of ConvertKanjiCode (2, 4 and 5).
inline constexpr int kKanjiAscii = 0;      // nothing above 0x7F decided anything
inline constexpr int kKanjiBinary = 1;     // a byte below 0x08, or 0xFF
inline constexpr int kKanjiJis = 2;        // JIS with ESC $ B (JIS X 0208-1983)
inline constexpr int kKanjiJis78 = 3;      // JIS with ESC $ @ (JIS C 6226-1978)
inline constexpr int kKanjiEuc = 4;        // EUC-JP
inline constexpr int kKanjiSjis = 5;       // Shift-JIS
inline constexpr int kKanjiEucOrSjis = 6;  // EUC-JP or Shift-JIS, undecided

// Two bytes of one character.
using TwoBytes = std::array<unsigned char, 2>;

// Guesses the code of a text: 0 to 6 as above.
int DetectKanjiCode(std::string_view text);

// The text converted to `target` (2 JIS, 4 EUC-JP, 5 Shift-JIS). A text detected as 0, 1 or 6,
// or already in the target code, and any other target, give the text unchanged.
std::string ConvertKanjiCode(std::string_view text, int target);

std::string SjisToJis(std::string_view text);
std::string EucToJis(std::string_view text);
std::string JisToSjis(std::string_view text);
std::string JisToEuc(std::string_view text);
std::string EucToSjis(std::string_view text);
std::string SjisToEuc(std::string_view text);

// Row and cell of the Shift-JIS character lead, trail. The result may lie outside 0x21-0x7E for
// bytes that are no JIS X 0208 character; it throws std::range_error when it leaves 0-0xFF.
TwoBytes SjisToJisChar(unsigned char lead, unsigned char trail);
// Lead and trail of the JIS row and cell; std::range_error when one leaves 0-0xFF.
TwoBytes JisToSjisChar(unsigned char row, unsigned char cell);

// The full-width JIS character of the half-width katakana at `pos` (Shift-JIS: the byte itself;
// EUC-JP: the pair 0x8E and the byte), merged with a voiced or semi-voiced mark that follows
// where the pair has one. `pos` moves past the bytes used. A byte outside 0xA1-0xDF, or a text
// that ends before the katakana byte, throws std::range_error.
TwoBytes SjisKanaToJis(std::string_view text, std::size_t& pos);
TwoBytes EucKanaToJis(std::string_view text, std::size_t& pos);

}  // namespace twrt
