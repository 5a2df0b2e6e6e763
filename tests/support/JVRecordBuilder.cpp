#include "support/JVRecordBuilder.h"

#include <stdexcept>

#include "platform/Cp932.h"

namespace twrt::test::jv {

Record::Record(std::string_view kind, std::size_t length) {
  if (kind.size() != 2 || length < 4) throw std::invalid_argument("bad record kind or length");
  buf_.assign(length - 2, ' ');
  buf_ += "\r\n";
  buf_.replace(0, 2, kind);
}

Record& Record::raw(std::size_t pos, std::string_view bytes) {
  if (pos == 0 || pos - 1 + bytes.size() > buf_.size() - 2)
    throw std::out_of_range("field beyond the record: position " + std::to_string(pos));
  buf_.replace(pos - 1, bytes.size(), bytes);
  return *this;
}

Record& Record::num(std::size_t pos, std::size_t len, int64_t value) {
  if (value < 0) throw std::invalid_argument("negative number in a record field");
  std::string digits = std::to_string(value);
  if (digits.size() > len)
    throw std::invalid_argument("number " + digits + " wider than " + std::to_string(len) + " digits");
  return raw(pos, std::string(len - digits.size(), '0') + digits);
}

Record& Record::text(std::size_t pos, std::size_t len, std::string_view utf8) {
  bool ok = true;
  std::string s = cp932::fromUtf8(utf8, &ok);
  if (!ok || s.size() > len) throw std::invalid_argument("text does not fit the field: " + std::string(utf8));
  s.append(len - s.size(), ' ');
  return raw(pos, s);
}

Record& Record::name(std::size_t pos, std::size_t len, std::string_view utf8) {
  bool ok = true;
  std::string s = cp932::fromUtf8(utf8, &ok);
  if (!ok || s.size() > len) throw std::invalid_argument("name does not fit the field: " + std::string(utf8));
  while (s.size() + 2 <= len) s += "\x81\x40";  // full-width space
  s.append(len - s.size(), ' ');
  return raw(pos, s);
}

Record& Record::blank(std::size_t pos, std::size_t len) { return raw(pos, std::string(len, ' ')); }

RA::RA() : Headed("RA", 1272) {}

RA& RA::hassoJikoku(int hour, int minute) {
  if (hour < 0 || hour > 99 || minute < 0 || minute > 99) throw std::invalid_argument("bad post time");
  num(874, 2, hour);
  return putNum(876, 2, minute);
}

SE::SE() : Headed("SE", 555) {}

SE& SE::bamei(std::string_view utf8) {
  name(41, 36, utf8);
  return *this;
}

HR::HR() : Headed("HR", 719) {}

std::size_t HR::checked(int n, int max) {
  if (n < 1 || n > max) throw std::out_of_range("refund table index " + std::to_string(n));
  return static_cast<std::size_t>(n);
}

HR& HR::zeroFlags() { return put(32, std::string(102 - 32 + 1, '0')); }

HR::PayLayout HR::layout(HRBet b) {
  switch (b) {
    case HRBet::Tansho: return {103, 3, 2, 2};
    case HRBet::Fukusho: return {142, 5, 2, 2};
    case HRBet::Wakuren: return {207, 3, 2, 2};
    case HRBet::Umaren: return {246, 3, 4, 3};
    case HRBet::Wide: return {294, 7, 4, 3};
    case HRBet::Reserved: return {406, 3, 4, 3};
    case HRBet::Umatan: return {454, 6, 4, 3};
    case HRBet::Sanrenpuku: return {550, 3, 6, 3};
    case HRBet::Sanrentan: return {604, 6, 6, 4};
  }
  throw std::invalid_argument("bad bet type");
}

HR& HR::pay(HRBet b, int n, std::initializer_list<int> numbers, int64_t yen, int ninki) {
  const PayLayout l = layout(b);
  if (n < 1 || static_cast<std::size_t>(n) > l.count) throw std::out_of_range("payout entry " + std::to_string(n));
  const std::size_t at = l.first + (static_cast<std::size_t>(n) - 1) * l.step();
  // 単勝 and 複勝 name a horse and 枠連 two frames in two characters; the others two digits a horse.
  const std::size_t width = b == HRBet::Wakuren ? 1 : 2;
  if (numbers.size() * width != l.comboLen) throw std::invalid_argument("combination of the wrong size");
  std::size_t p = at;
  for (int x : numbers) {
    num(p, width, x);
    p += width;
  }
  num(at + l.comboLen, 9, yen);
  return putNum(at + l.comboLen + 9, l.ninkiLen, ninki);
}

}  // namespace twrt::test::jv
