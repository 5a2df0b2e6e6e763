/*
 * Checks raw CP932 records and converts their fields to numbers, dates and UTF-8 text. A record is
 * first tested for length and line end, then its fields are cut by byte position and passed to the
 * converters here. Cutting has to precede decoding, because UTF-8 text has other byte offsets.
 */
#include "datalink/UnitJVRecord.h"

#include <array>
#include <utility>

#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"

namespace twrt::jv {

std::size_t recordLength(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 17> kLengths{{
      {"RA", kLengthRA},
      {"SE", kLengthSE},
      {"HR", kLengthHR},
      {"O1", kLengthO1},
      {"O2", kLengthO2},
      {"O3", kLengthO3},
      {"O4", kLengthO4},
      {"O5", kLengthO5},
      {"O6", kLengthO6},
      {"WE", kLengthWE},
      {"AV", kLengthAV},
      {"JC", kLengthJC},
      {"WH", kLengthWH},
      {"TC", kLengthTC},
      {"CC", kLengthCC},
      {"OA", kLengthOA},
      {"WF", kLengthWF},
  }};
  for (const auto& [k, n] : kLengths)
    if (k == kind) return n;
  return 0;
}

void requireLength(std::string_view rec, std::string_view kind, std::size_t length) {
  // The size test guards the two index accesses. A record longer than its kind's length passes;
  // one that is shorter or lacks CR LF throws.
  const bool crlf = rec.size() >= 2 && rec[rec.size() - 2] == '\r' && rec[rec.size() - 1] == '\n';
  if (rec.size() < length || !crlf)
    throw RecordError("レコード長が不正です（" + std::string(kind) + " " + std::to_string(rec.size()) + " バイト、" +
                      std::to_string(length) + " バイト必要）");
}

std::optional<int32_t> number(std::string_view f) {
  // Fields are nearly always plain digits; those need no general parse.
  if (!f.empty() && f.size() <= 9) {
    // Nine digits give at most 999999999, which fits in 32 bits, so the loop needs no overflow
    // test.
    int32_t n = 0;
    bool digits = true;
    for (char c : f) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (digits) return n;
  }
  // Takes what the fast path leaves: empty fields, blanks, signs and ten or more characters.
  return ToInt32(f);
}

int32_t numberOr0(std::string_view f) { return number(f).value_or(0); }

int32_t strictNumber(std::string_view f, const char* what) {
  if (auto n = number(f)) return *n;
  throw RecordError(std::string(what) + "が数値ではありません : '" + cp932::toUtf8(f) + "'");
}

std::optional<Date> date(std::string_view f) {
  if (f.size() != 8) return std::nullopt;
  Date d;
  if (StrToDateYMD(f, d) != 1) return std::nullopt;
  return d;
}

namespace {
bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

// ASCII bytes are the same in CP932 and UTF-8, so such fields skip the conversion.
std::string text(std::string_view f) { return ascii(f) ? std::string(f) : cp932::toUtf8(f); }

// Trims the raw bytes before decoding, since the trim works on the Shift-JIS form of the
// full-width blank.
std::string trimmedText(std::string_view f) { return text(TrimZenkakuSjis(f)); }

std::string head(std::string_view rec, std::size_t n) { return cp932::toUtf8(rec.substr(0, n)); }

std::string_view withoutLineEnd(std::string_view rec) {
  // Removes one CR LF at most; a record without it comes back unchanged.
  if (rec.size() >= 2 && rec.substr(rec.size() - 2) == "\r\n") rec.remove_suffix(2);
  return rec;
}

std::string logText(std::string_view rec) { return cp932::toUtf8(withoutLineEnd(rec)); }

}  // namespace twrt::jv
