#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

// JV-Data records as the data links deliver them: raw CP932 bytes ending in CR LF. Fields are cut
// by their 1-based byte position before anything is decoded; only text bound for the database is
// turned into UTF-8.
namespace twrt::jv {

// Full lengths of the record kinds, CR LF included.
inline constexpr std::size_t kLengthRA = 1272;
inline constexpr std::size_t kLengthSE = 555;
inline constexpr std::size_t kLengthHR = 719;
inline constexpr std::size_t kLengthO1 = 962;
inline constexpr std::size_t kLengthO2 = 2042;
inline constexpr std::size_t kLengthO3 = 2654;
inline constexpr std::size_t kLengthO4 = 4031;
inline constexpr std::size_t kLengthO5 = 12293;
inline constexpr std::size_t kLengthO6 = 83285;
inline constexpr std::size_t kLengthWE = 42;
inline constexpr std::size_t kLengthAV = 78;
inline constexpr std::size_t kLengthJC = 161;
inline constexpr std::size_t kLengthWH = 847;
inline constexpr std::size_t kLengthTC = 45;
inline constexpr std::size_t kLengthCC = 50;
// The local kinds: 枠単 odds and the WF record kept in TU.DAT.
inline constexpr std::size_t kLengthOA = 693;
inline constexpr std::size_t kLengthWF = 7215;

// Full length of a kind ("RA", "O6", ...); 0 for a kind the program does not know.
std::size_t recordLength(std::string_view kind);

// A record that cannot be stored: too short, or a strict field that holds no number.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `len` bytes from the 1-based position `pos`; shorter (or empty) where the record ends first.
inline std::string_view field(std::string_view rec, std::size_t pos, std::size_t len) {
  if (pos == 0 || pos > rec.size()) return {};
  return rec.substr(pos - 1, len);
}

// Throws RecordError unless the record has at least the full length of its kind and ends in CR LF.
void requireLength(std::string_view rec, std::string_view kind, std::size_t length);

// The field read as an integer (surrounding blanks allowed), nullopt when it is no number.
std::optional<int32_t> number(std::string_view f);
// The field as an integer, 0 when it is no number.
int32_t numberOr0(std::string_view f);
// The field as an integer; RecordError naming `what` when it is no number.
int32_t strictNumber(std::string_view f, const char* what);

// An eight-character yyyymmdd field; nullopt when it is no valid date.
std::optional<Date> date(std::string_view f);

// A text field for the database: CP932 decoded to UTF-8 (ASCII passes unchanged).
std::string text(std::string_view f);
// A name field: leading and trailing half-width and full-width blanks removed, then decoded.
std::string trimmedText(std::string_view f);

// The first `n` bytes of the record, decoded (the detail of an error entry).
std::string head(std::string_view rec, std::size_t n);
// The whole record without its line end, decoded (the log line after an error entry).
std::string logText(std::string_view rec);
// The record without its final CR LF, bytes as they are.
std::string_view withoutLineEnd(std::string_view rec);

}  // namespace twrt::jv
