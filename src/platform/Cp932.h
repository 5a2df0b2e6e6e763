#pragma once
#include <string>
#include <string_view>

// Conversion between the program's UTF-8 text and CP932 (Windows Shift-JIS) at file and record boundaries.
namespace twrt::cp932 {

// CP932 bytes to UTF-8. Bytes that do not decode become U+FFFD; `ok` (when given) tells whether all decoded.
std::string toUtf8(std::string_view sjis, bool* ok = nullptr);
// UTF-8 to CP932 bytes. Characters CP932 lacks become "?"; `ok` tells whether all mapped.
std::string fromUtf8(std::string_view utf8, bool* ok = nullptr);
// Width of a UTF-8 text in CP932 bytes (a full-width character counts two).
std::size_t width(std::string_view utf8);
// The text in a field of `bytes` CP932 bytes, as printf's "%-N.Ns" (left) or "%N.Ns" (right) would give it on
// the CP932 text: cut at the field's width, then padded with blanks (after the text when left-aligned, before
// it when right-aligned). A full-width character that would cross the cut is left out and a blank takes its
// place, so no character is ever split.
enum class Align { Left, Right };
std::string fixedWidth(std::string_view utf8, std::size_t bytes, Align align = Align::Left);
// True when the byte can lead a two-byte CP932 character.
constexpr bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace twrt::cp932
