/*
 * Builds fixed-length records in one byte string that keeps its size once constructed: the setters
 * end in raw() or num(), which turn a 1-based position into an index and refuse to touch the
 * closing CR LF. Texts are converted and padded before they go to raw(). The slot functions turn a
 * combination of horses or frames into its 1-based place in an odds table, from which entry
 * positions are computed. Values that do not fit throw instead of being cut.
 */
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
  // Position 0 is tested first because pos - 1 would wrap around. In a record of 1272 bytes the
  // last position that can be written is 1270.
  if (pos == 0 || pos - 1 + bytes.size() > buf_.size() - 2)
    throw std::out_of_range("field beyond the record: position " + std::to_string(pos));
  buf_.replace(pos - 1, bytes.size(), bytes);
  return *this;
}

Record& Record::num(std::size_t pos, std::size_t len, int64_t value) {
  if (value < 0) throw std::invalid_argument("negative number in a record field");
  if (pos == 0 || pos - 1 + len > buf_.size() - 2)
    throw std::out_of_range("field beyond the record: position " + std::to_string(pos));
  // Written in place from the last digit: the generator writes millions of these.
  int64_t v = value;
  for (std::size_t i = len; i-- > 0;) {
    buf_[pos - 1 + i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  // What remains after len digits did not fit: 123 in two digits leaves 1.
  if (v != 0)
    throw std::invalid_argument("number " + std::to_string(value) + " wider than " + std::to_string(len) + " digits");
  return *this;
}

Record& Record::text(std::size_t pos, std::size_t len, std::string_view utf8) {
  bool ok = true;
  std::string s = cp932::fromUtf8(utf8, &ok);
  // The width counts CP932 bytes, not characters; a full-width character takes two.
  if (!ok || s.size() > len) throw std::invalid_argument("text does not fit the field: " + std::string(utf8));
  s.append(len - s.size(), ' ');
  return raw(pos, s);
}

Record& Record::name(std::size_t pos, std::size_t len, std::string_view utf8) {
  bool ok = true;
  std::string s = cp932::fromUtf8(utf8, &ok);
  if (!ok || s.size() > len) throw std::invalid_argument("name does not fit the field: " + std::string(utf8));
  while (s.size() + 2 <= len) s += "\x81\x40";  // full-width space
  // At most one byte is left here: a 3-byte name in 36 gets 16 full-width spaces and one blank.
  s.append(len - s.size(), ' ');
  return raw(pos, s);
}

Record& Record::blank(std::size_t pos, std::size_t len) { return raw(pos, std::string(len, ' ')); }

Record& Record::digits(std::size_t pos, std::initializer_list<std::pair<std::size_t, int64_t>> fields) {
  for (const auto& [len, value] : fields) {
    num(pos, len, value);
    pos += len;
  }
  return *this;
}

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

WH& WH::entry(int slot, int umaban, std::string_view bamei, int weight, int change) {
  if (slot < 1 || slot > 18) throw std::out_of_range("weight entry " + std::to_string(slot));
  // An entry is 2 + 36 + 3 + 1 + 3 = 45 bytes; slot 18 starts at 801 and ends at 845, just before
  // the CR LF.
  const std::size_t at = 36 + static_cast<std::size_t>(slot - 1) * 45;
  num(at, 2, umaban);
  name(at + 2, 36, bamei);
  num(at + 38, 3, weight);
  // The sign has its own byte, since num() refuses negatives; no change is written as "+".
  raw(at + 41, change < 0 ? "-" : "+");
  return putNum(at + 42, 3, change < 0 ? -change : change);
}

HR::HR() : Headed("HR", 719) {}

// The result stays 1-based, so callers add it to the position just before their table: horse 1 at
// 58 + 1 = 59.
std::size_t HR::checked(int n, int max) {
  if (n < 1 || n > max) throw std::out_of_range("refund table index " + std::to_string(n));
  return static_cast<std::size_t>(n);
}

HR& HR::zeroFlags() { return put(32, std::string(102 - 32 + 1, '0')); }

// Gives first position, entry count, combination width and popularity width. Each table starts
// where the one before ends: 103 + 3 entries of 2 + 9 + 2 bytes = 142.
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
  // The second Umaren entry starts at 246 + 16 = 262, its payout at 266 and its popularity at 275.
  const std::size_t at = l.first + (static_cast<std::size_t>(n) - 1) * l.step();
  // 単勝 and 複勝 name a horse and 枠連 two frames in two characters; the others two digits a horse.
  const std::size_t width = b == HRBet::Wakuren ? 1 : 2;
  // Too few or too many numbers would leave a gap or run into the payout.
  if (numbers.size() * width != l.comboLen) throw std::invalid_argument("combination of the wrong size");
  std::size_t p = at;
  for (int x : numbers) {
    num(p, width, x);
    p += width;
  }
  num(at + l.comboLen, 9, yen);
  return putNum(at + l.comboLen + 9, l.ninkiLen, ninki);
}

// ---- odds records ----

namespace {
void requireHorses(std::initializer_list<int> horses) {
  for (int h : horses)
    if (h < 1 || h > 18) throw std::out_of_range("horse number " + std::to_string(h));
}
}  // namespace

int pairSlot(int i, int j) {
  requireHorses({i, j});
  if (i >= j) throw std::invalid_argument("pair not in ascending order");
  int slot = 0;
  // Skips the pairs led by a lower horse: 3-5 comes after 17 + 16 pairs, so its slot is 33 + 2 =
  // 35.
  for (int a = 1; a < i; ++a) slot += 18 - a;
  return slot + (j - i);
}

int orderedPairSlot(int i, int j) {
  requireHorses({i, j});
  if (i == j) throw std::invalid_argument("same horse twice");
  // The second horse is ranked among the 17 others, so those above i move down by one: 2>1 is slot
  // 18 and 2>3 slot 19.
  return (i - 1) * 17 + (j < i ? j : j - 1);
}

int tripleSlot(int i, int j, int k) {
  requireHorses({i, j, k});
  if (!(i < j && j < k)) throw std::invalid_argument("triple not in ascending order");
  int slot = 0;
  // A lower first horse a leads as many triples as there are pairs among the 18 - a horses above
  // it. For 2-4-5 that is 136, then 15 for those starting 2-3, then 1: slot 152.
  for (int a = 1; a < i; ++a) slot += (18 - a) * (17 - a) / 2;
  for (int b = i + 1; b < j; ++b) slot += 18 - b;
  return slot + (k - j);
}

int orderedTripleSlot(int i, int j, int k) {
  requireHorses({i, j, k});
  if (i == j || j == k || i == k) throw std::invalid_argument("same horse twice");
  const int second = j < i ? j : j - 1;
  // Ranks the third horse among the 16 left, one down for each chosen horse below it: 3>1>2 gives
  // second 1, third 1 and slot 544 + 0 + 1 = 545.
  const int third = k - (k > i ? 1 : 0) - (k > j ? 1 : 0);
  return (i - 1) * 17 * 16 + (second - 1) * 16 + third;
}

int wakurenSlot(int a, int b) {
  if (a < 1 || b > 8 || a > b) throw std::out_of_range("frame pair " + std::to_string(a) + "-" + std::to_string(b));
  int slot = 0;
  // A frame also pairs with itself, so frame 1 leads 8 pairs and 2-2 is slot 9.
  for (int x = 1; x < a; ++x) slot += 9 - x;
  return slot + (b - a + 1);
}

int wakutanSlot(int a, int b) {
  if (a < 1 || a > 8 || b < 1 || b > 8)
    throw std::out_of_range("frame pair " + std::to_string(a) + ">" + std::to_string(b));
  return (a - 1) * 8 + b;
}

O1::O1() : OddsHeaded("O1", 962) {}

// Zero-based, unlike the slot functions above, because callers multiply it by the entry width.
std::size_t O1::slot(int n, int count) {
  if (n < 1 || n > count) throw std::out_of_range("odds entry " + std::to_string(n));
  return static_cast<std::size_t>(n) - 1;
}

O1& O1::tansho(int umaban, int odds, int ninki) {
  digits(44 + slot(umaban, 28) * 8, {{2, umaban}, {4, odds}, {2, ninki}});
  return *this;
}

O1& O1::fukusho(int umaban, int lo, int hi, int ninki) {
  digits(268 + slot(umaban, 28) * 12, {{2, umaban}, {4, lo}, {4, hi}, {2, ninki}});
  return *this;
}

O1& O1::wakuren(int a, int b, int odds, int ninki) {
  // The pair's slot becomes an offset: 2-2 is slot 9, so its entry starts at 604 + 8 * 9 = 676.
  digits(604 + slot(wakurenSlot(a, b), 36) * 9, {{1, a}, {1, b}, {5, odds}, {2, ninki}});
  return *this;
}

}  // namespace twrt::test::jv
