// Golden tests of the record builders: each pins its kind's length and every position it writes.
#include "support/JVRecordBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace twrt;
namespace tj = twrt::test::jv;

namespace {

// One expected field: pos counts bytes from 1, as the record layout does, and bytes is the exact
// text that must stand there.
struct At {
  size_t pos;
  std::string bytes;
};

// The expected record: blanks, the given bytes at their positions, CR LF at the end.
std::string expected(size_t length, const std::vector<At>& at) {
  // Two bytes are held back for the CR LF, so the result is length bytes long as long as the
  // fields stay inside the body.
  std::string s(length - 2, ' ');
  // Each field replaces as many blanks as it has bytes, so the length holds. A later entry
  // overwrites an earlier one at the same position, and a field running past the body would
  // lengthen the string and fail the comparison.
  for (const auto& a : at) s.replace(a.pos - 1, a.bytes.size(), a.bytes);
  return s + "\r\n";
}

// What withHeader must write behind the two-letter kind. The race date is split into year at 12
// and month with day at 16; the last field ends at byte 27, so the bodies below start at 28.
const std::vector<At> kHeader = {{3, "7"},   {4, "20240108"}, {12, "2024"}, {16, "0106"},
                                 {20, "05"}, {22, "01"},      {24, "02"},   {26, "11"}};

// A template because each kind is a type of its own. The setters chain on the builder itself, so
// the caller's object is filled, not a copy. The values must stay in step with kHeader.
template <class B>
B& withHeader(B& b) {
  return b.dataKubun('7').makeDate(Date{2024, 1, 8}).raceDate(Date{2024, 1, 6}).jo("05").kaiji(1).nichiji(2).raceNo(11);
}

// Takes the first list by value, so the shared kHeader is not changed when a kind is put in front
// of it.
std::vector<At> plus(std::vector<At> a, const std::vector<At>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The comparison covers the whole record, so a builder that wrote a default into its body would
// fail here as well as one with a shifted header.
TEST(JVRecordBuilder, HeaderOnEveryKind) {
  tj::RA ra;
  tj::SE se;
  tj::HR hr;
  EXPECT_EQ(std::string(withHeader(ra)), expected(1272, plus({{1, "RA"}}, kHeader)));
  EXPECT_EQ(std::string(withHeader(se)), expected(555, plus({{1, "SE"}}, kHeader)));
  EXPECT_EQ(std::string(withHeader(hr)), expected(719, plus({{1, "HR"}}, kHeader)));
}

// The header setters are left out, so bytes 3 to 27 must stay blank: a setter touches its own
// field and nothing else.
TEST(JVRecordBuilder, RAPositions) {
  tj::RA ra;
  ra.grade('A').shubetsu(13).kigo("A03").juryo(4).joken(999).kyori(2400).track(11).course("A ");
  // Hour and minute share one four-byte field: 15 and 40 become "1540" at 874.
  ra.hassoJikoku(15, 40).toroku(18).shusso(17).tenko(1).shibaBaba(2).dirtBaba(3);
  EXPECT_EQ(std::string(ra), expected(1272, {{1, "RA"},
                                             {615, "A"},
                                             {617, "13"},
                                             {619, "A03"},
                                             {622, "4"},
                                             {635, "999"},
                                             {698, "2400"},
                                             {706, "11"},
                                             {710, "A "},
                                             {874, "1540"},
                                             {882, "18"},
                                             {884, "17"},
                                             {888, "1"},
                                             {889, "2"},
                                             {890, "3"}}));
}

TEST(JVRecordBuilder, SEPositionsAndNamePadding) {
  tj::SE se;
  // Numbers are padded with zeros to the width of their field: 1170 becomes "01170" at 297, and
  // the place 2 becomes "02" at 333.
  se.waku(8).umaban(18).kettoNo(2019104567).bamei("ドウデュース").kishuCode(1170).ijoKubun(0).nyusenJuni(2).chakujun(1);
  // ドウデュース is six full-width characters: twelve bytes, then full-width spaces to 36 bytes.
  std::string name = "\x83h\x83\x45\x83\x66\x83\x85\x81\x5B\x83X";
  // The 12 bytes of the name and 12 spaces of two bytes each make 36, which fills 41 to 76.
  for (int i = 0; i < 12; ++i) name += "\x81\x40";
  EXPECT_EQ(std::string(se), expected(555, {{1, "SE"},
                                            {28, "8"},
                                            {29, "18"},
                                            {31, "2019104567"},
                                            {41, name},
                                            {297, "01170"},
                                            {332, "0"},
                                            {333, "02"},
                                            {335, "01"}}));
}

// The rows are chosen at the edges of the tables, since a wrong row size or a wrong table start
// shows most clearly there.
TEST(JVRecordBuilder, HRFlagsAndPayoutTables) {
  tj::HR hr;
  // zeroFlags comes before the single flags, so that each '1' lands on a block of '0' characters
  // instead of blanks.
  hr.toroku(16).shusso(15).zeroFlags();
  hr.fuseiritsu(tj::HRBet::Wakuren, 1).tokubarai(tj::HRBet::Sanrentan, 1).henkan(tj::HRBet::Umatan, 1);
  // Horse 28 lands at 86, frame 8 at 94 and the first same-frame flag at 95, directly behind it.
  // These are the edges where an off-by-one would spill into the neighbour.
  hr.henkanUma(28, 1).henkanWaku(8, 1).henkanDowaku(1, 1);
  // The second argument is the row, counted from 1. Row 3 starts at 103 + 2 * 13 = 129 and ends at
  // 141, just before the next table at 142.
  hr.pay(tj::HRBet::Tansho, 3, {7}, 1230, 4);
  hr.pay(tj::HRBet::Fukusho, 5, {15}, 250, 5);
  // Frames take one digit each, so 3 and 6 become "36"; horses take two, so 4 and 12 in the next
  // call become "0412".
  hr.pay(tj::HRBet::Wakuren, 3, {3, 6}, 4560, 12);
  hr.pay(tj::HRBet::Umaren, 3, {4, 12}, 12340, 101);
  // Row 7 ends at byte 405. The next table starts at 454, and the bytes between must stay blank.
  hr.pay(tj::HRBet::Wide, 7, {1, 2}, 990, 7);
  // The order of the horses is kept, 12 before 4, and not sorted.
  hr.pay(tj::HRBet::Umatan, 6, {12, 4}, 33330, 150);
  hr.pay(tj::HRBet::Sanrenpuku, 3, {1, 2, 3}, 123450, 333);
  // Six digits of horses, nine of payout and four for the last number make a row of 19 bytes. Row
  // 6 ends at 604 + 6 * 19 - 1 = 717, the last byte before the CR LF. The payout fills its nine
  // digits, so no leading zero is left.
  hr.pay(tj::HRBet::Sanrentan, 6, {12, 3, 4}, 987654321, 4896);
  // The flags cover bytes 32 to 102, 71 in all. Subtracting 32 from a record position gives the
  // index into this string.
  std::string flags(102 - 31, '0');
  flags[34 - 32] = '1';  // 不成立: 枠連
  flags[49 - 32] = '1';  // 特払: ３連単
  flags[56 - 32] = '1';  // 返還: 馬単
  flags[86 - 32] = '1';  // 返還馬番 28
  flags[94 - 32] = '1';  // 返還枠番 8
  flags[95 - 32] = '1';  // 返還同枠 1
  EXPECT_EQ(std::string(hr), expected(719, {{1, "HR"},
                                            {28, "16"},
                                            {30, "15"},
                                            {32, flags},
                                            {103 + 2 * 13,
                                             "07"
                                             "000001230"
                                             "04"},
                                            {142 + 4 * 13,
                                             "15"
                                             "000000250"
                                             "05"},
                                            {207 + 2 * 13,
                                             "36"
                                             "000004560"
                                             "12"},
                                            {246 + 2 * 16,
                                             "0412"
                                             "000012340"
                                             "101"},
                                            {294 + 6 * 16,
                                             "0102"
                                             "000000990"
                                             "007"},
                                            {454 + 5 * 16,
                                             "1204"
                                             "000033330"
                                             "150"},
                                            {550 + 2 * 18,
                                             "010203"
                                             "000123450"
                                             "333"},
                                            {604 + 5 * 19,
                                             "120304"
                                             "987654321"
                                             "4896"}}));
}

// A value that does not suit its field raises invalid_argument; a row, slot or position outside
// the record's range raises out_of_range. Nothing is cut off silently, which would shift or
// falsify a golden record.
TEST(JVRecordBuilder, RefusesWhatDoesNotFit) {
  tj::RA ra;
  EXPECT_THROW(ra.kyori(12345), std::invalid_argument);
  EXPECT_THROW(ra.kyori(-1), std::invalid_argument);
  EXPECT_THROW(ra.raw(1271, "x"), std::out_of_range);  // would overwrite the CR LF
  // The field has two bytes, and these two full-width characters need four.
  EXPECT_THROW(ra.course("芝芝"), std::invalid_argument);
  tj::HR hr;
  // This table has three rows, so row 4 would run into the one behind it.
  EXPECT_THROW(hr.pay(tj::HRBet::Tansho, 4, {1}, 100, 1), std::out_of_range);
  // The row number is fine here; the bet needs two horses and is given one.
  EXPECT_THROW(hr.pay(tj::HRBet::Umaren, 1, {1}, 100, 1), std::invalid_argument);
  EXPECT_THROW(hr.henkanUma(29, 1), std::out_of_range);
  tj::SE se;
  // 21 characters of two bytes are 42, more than the 36 of the name field.
  EXPECT_THROW(se.bamei("ジャスタウェイジャスタウェイジャスタウェイ"), std::invalid_argument);  // 21 characters
  // The refused calls must leave the record at its full length.
  EXPECT_EQ(ra.size(), 1272u);
}

// The three tables follow one another without a gap: 28 rows of 8 bytes from 44, 28 of 12 from 268
// and 36 of 9 from 604, up to the totals at 928.
TEST(JVRecordBuilder, O1Tables) {
  tj::O1 o;
  o.happyo(1, 6, 15, 30).toroku(18).shusso(17).hatsubai(7, 7, 1).fukushoChakubaraiKey(3);
  // A win row is horse, four digits of odds and a two-digit number: 1, 35, 1 becomes "01003501". A
  // place row has two odds fields, so 11 and 14 become "00110014".
  o.tansho(1, 35, 1).tansho(28, 9999, 18).fukusho(1, 11, 14, 2).fukusho(28, 1234, 5678, 12);
  // The row follows from the pair of frames, and a frame may be paired with itself: 1-1 is the
  // first row and 8-8 the 36th.
  o.wakuren(1, 1, 12345, 1).wakuren(8, 8, 99999, 36).wakuren(2, 3, 67, 3);
  // tanshoText puts its eight bytes in as they are, for rows that hold marks instead of odds. The
  // totals have eleven digits, and 45678901234 would not fit in 32 bits.
  o.tanshoText(2, "02----  ").hyosuTansho(123).hyosuFukusho(45678901234).hyosuWakuren(7);
  EXPECT_EQ(std::string(o), expected(962, {{1, "O1"},
                                           {28, "01061530"},
                                           {36, "18"},
                                           {38, "17"},
                                           {40, "771"},
                                           {43, "3"},
                                           {44, "01003501"},
                                           {52, "02----  "},
                                           {44 + 27 * 8, "28999918"},
                                           {268, "010011001402"},
                                           {268 + 27 * 12, "281234567812"},
                                           {604, "111234501"},
                                           {604 + 9 * 9, "230006703"},  // frames 2-3: the tenth pair
                                           {604 + 35 * 9, "889999936"},
                                           {928, "00000000123"},
                                           {939, "45678901234"},
                                           {950, "00000000007"}}));
}

// For each kind the first rows pin the row size and the last row pins the number of rows, because
// it must end right before the total.
TEST(JVRecordBuilder, TableOddsLayouts) {
  tj::O2 o2;
  // A row is four digits of horses, six of odds and three for the last number, 13 bytes. The 153
  // rows end at 41 + 153 * 13 - 1 = 2029, and the total starts at 2030.
  o2.happyo(1, 6, 15, 30).toroku(16).shusso(16).hatsubai(7).entry(1, 2, 123, 1).entry(17, 18, 999999, 153).hyosu(1);
  EXPECT_EQ(std::string(o2), expected(2042, {{1, "O2"},
                                             {28, "01061530"},
                                             {36, "16"},
                                             {38, "16"},
                                             {40, "7"},
                                             {41, "0102000123001"},
                                             {41 + 152 * 13, "1718999999153"},
                                             {2030, "00000000001"}}));
  // Two odds fields of five digits make the row 17 bytes. 1-3 is the second pair, so it stands one
  // row in.
  tj::O3 o3;
  o3.entry(1, 3, 10, 25, 2).entry(17, 18, 99999, 99999, 153).hyosu(2);
  EXPECT_EQ(std::string(o3), expected(2654, {{1, "O3"},
                                             {41 + 17, "01030001000025002"},
                                             {41 + 152 * 17, "17189999999999153"},
                                             {2642, "00000000002"}}));
  // Order counts here, which doubles the pairs to 306. 2-1 comes after the 17 rows that begin with
  // 1.
  tj::O4 o4;
  o4.entry(1, 2, 50, 1).entry(2, 1, 60, 2).entry(18, 17, 999999, 306).hyosu(3);
  EXPECT_EQ(std::string(o4), expected(4031, {{1, "O4"},
                                             {41, "0102000050001"},
                                             {41 + 17 * 13, "0201000060002"},
                                             {41 + 305 * 13, "1817999999306"},
                                             {4019, "00000000003"}}));
  // Three horses in ascending order: 18 * 17 * 16 / 6 = 816 rows of 15 bytes.
  tj::O5 o5;
  o5.entry(1, 2, 3, 100, 1).entry(1, 2, 4, 200, 2).entry(16, 17, 18, 999999, 816).hyosu(4);
  EXPECT_EQ(std::string(o5), expected(12293, {{1, "O5"},
                                              {41, "010203000100001"},
                                              {41 + 15, "010204000200002"},
                                              {41 + 815 * 15, "161718999999816"},
                                              {12281, "00000000004"}}));
  tj::O6 o6;
  o6.entry(1, 2, 3, 1000, 1).entry(1, 3, 2, 2000, 2).entry(2, 1, 3, 3000, 3).entry(18, 17, 16, 9999999, 4896).hyosu(5);
  EXPECT_EQ(std::string(o6), expected(83285, {{1, "O6"},
                                              {41, "01020300010000001"},
                                              {41 + 16 * 17, "01030200020000002"},   // after the 16 of 1-2-x
                                              {41 + 272 * 17, "02010300030000003"},  // after the 272 of 1-x-x
                                              {41 + 4895 * 17, "18171699999994896"},
                                              {83273, "00000000005"}}));
}

// With as many slots as combinations, two combinations in one slot would leave another slot empty,
// so counting the slots hit exactly once proves the numbering complete.
TEST(JVRecordBuilder, SlotsCoverEveryCombinationOnce) {
  // One element more than there are slots, since slots count from 1. A slot beyond the end makes
  // at() throw instead of writing outside.
  std::vector<int> seen(4897, 0);
  for (int i = 1; i <= 18; ++i)
    for (int j = 1; j <= 18; ++j)
      for (int k = 1; k <= 18; ++k)
        if (i != j && j != k && i != k) ++seen.at(tj::orderedTripleSlot(i, j, k));
  // 18 * 17 * 16 = 4896. Counting starts at element 1, so a combination wrongly sent to slot 0
  // would be missed in the total.
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), 4896);
  std::vector<int> pairs(154, 0), ordered(307, 0), triples(817, 0), frames(37, 0);
  for (int i = 1; i <= 18; ++i)
    for (int j = 1; j <= 18; ++j) {
      if (i < j) ++pairs.at(tj::pairSlot(i, j));
      if (i != j) ++ordered.at(tj::orderedPairSlot(i, j));
      // k starts above j, and the condition keeps i below j, so each set of three horses is asked
      // for once, in ascending order.
      for (int k = j + 1; k <= 18; ++k)
        if (i < j) ++triples.at(tj::tripleSlot(i, j, k));
    }
  for (int a = 1; a <= 8; ++a)
    for (int b = a; b <= 8; ++b) ++frames.at(tj::wakurenSlot(a, b));
  EXPECT_EQ(std::count(pairs.begin() + 1, pairs.end(), 1), 153);
  EXPECT_EQ(std::count(ordered.begin() + 1, ordered.end(), 1), 306);
  EXPECT_EQ(std::count(triples.begin() + 1, triples.end(), 1), 816);
  EXPECT_EQ(std::count(frames.begin() + 1, frames.end(), 1), 36);
  // Both numbers are in range; the wrong order is the fault, so the answer is invalid_argument.
  // Horse 19 below is a matter of range.
  EXPECT_THROW(tj::pairSlot(2, 1), std::invalid_argument);
  EXPECT_THROW(tj::orderedTripleSlot(1, 19, 2), std::out_of_range);
  tj::O2 o2;
  EXPECT_THROW(o2.entryText(154, "x"), std::out_of_range);
}
