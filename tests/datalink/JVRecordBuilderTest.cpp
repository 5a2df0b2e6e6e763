// Golden tests of the record builders: each pins its kind's length and every position it writes.
#include "support/JVRecordBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace twrt;
namespace tj = twrt::test::jv;

namespace {

struct At {
  size_t pos;
  std::string bytes;
};

// The expected record: blanks, the given bytes at their positions, CR LF at the end.
std::string expected(size_t length, const std::vector<At>& at) {
  std::string s(length - 2, ' ');
  for (const auto& a : at) s.replace(a.pos - 1, a.bytes.size(), a.bytes);
  return s + "\r\n";
}

const std::vector<At> kHeader = {{3, "7"}, {4, "20240108"}, {12, "2024"}, {16, "0106"},
                                 {20, "05"}, {22, "01"}, {24, "02"},      {26, "11"}};

template <class B>
B& withHeader(B& b) {
  return b.dataKubun('7').makeDate(Date{2024, 1, 8}).raceDate(Date{2024, 1, 6}).jo("05").kaiji(1).nichiji(2).raceNo(11);
}

std::vector<At> plus(std::vector<At> a, const std::vector<At>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(JVRecordBuilder, HeaderOnEveryKind) {
  tj::RA ra;
  tj::SE se;
  tj::HR hr;
  EXPECT_EQ(std::string(withHeader(ra)), expected(1272, plus({{1, "RA"}}, kHeader)));
  EXPECT_EQ(std::string(withHeader(se)), expected(555, plus({{1, "SE"}}, kHeader)));
  EXPECT_EQ(std::string(withHeader(hr)), expected(719, plus({{1, "HR"}}, kHeader)));
}

TEST(JVRecordBuilder, RAPositions) {
  tj::RA ra;
  ra.grade('A').shubetsu(13).kigo("A03").juryo(4).joken(999).kyori(2400).track(11).course("A ");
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
  se.waku(8).umaban(18).kettoNo(2019104567).bamei("ドウデュース").kishuCode(1170).ijoKubun(0).nyusenJuni(2).chakujun(1);
  // ドウデュース is six full-width characters: twelve bytes, then full-width spaces to 36 bytes.
  std::string name = "\x83h\x83\x45\x83\x66\x83\x85\x81\x5B\x83X";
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

TEST(JVRecordBuilder, HRFlagsAndPayoutTables) {
  tj::HR hr;
  hr.toroku(16).shusso(15).zeroFlags();
  hr.fuseiritsu(tj::HRBet::Wakuren, 1).tokubarai(tj::HRBet::Sanrentan, 1).henkan(tj::HRBet::Umatan, 1);
  hr.henkanUma(28, 1).henkanWaku(8, 1).henkanDowaku(1, 1);
  hr.pay(tj::HRBet::Tansho, 3, {7}, 1230, 4);
  hr.pay(tj::HRBet::Fukusho, 5, {15}, 250, 5);
  hr.pay(tj::HRBet::Wakuren, 3, {3, 6}, 4560, 12);
  hr.pay(tj::HRBet::Umaren, 3, {4, 12}, 12340, 101);
  hr.pay(tj::HRBet::Wide, 7, {1, 2}, 990, 7);
  hr.pay(tj::HRBet::Umatan, 6, {12, 4}, 33330, 150);
  hr.pay(tj::HRBet::Sanrenpuku, 3, {1, 2, 3}, 123450, 333);
  hr.pay(tj::HRBet::Sanrentan, 6, {12, 3, 4}, 987654321, 4896);
  std::string flags(102 - 31, '0');
  flags[34 - 32] = '1';   // 不成立: 枠連
  flags[49 - 32] = '1';   // 特払: ３連単
  flags[56 - 32] = '1';   // 返還: 馬単
  flags[86 - 32] = '1';   // 返還馬番 28
  flags[94 - 32] = '1';   // 返還枠番 8
  flags[95 - 32] = '1';   // 返還同枠 1
  EXPECT_EQ(std::string(hr), expected(719, {{1, "HR"},
                                            {28, "16"},
                                            {30, "15"},
                                            {32, flags},
                                            {103 + 2 * 13, "07" "000001230" "04"},
                                            {142 + 4 * 13, "15" "000000250" "05"},
                                            {207 + 2 * 13, "36" "000004560" "12"},
                                            {246 + 2 * 16, "0412" "000012340" "101"},
                                            {294 + 6 * 16, "0102" "000000990" "007"},
                                            {454 + 5 * 16, "1204" "000033330" "150"},
                                            {550 + 2 * 18, "010203" "000123450" "333"},
                                            {604 + 5 * 19, "120304" "987654321" "4896"}}));
}

TEST(JVRecordBuilder, RefusesWhatDoesNotFit) {
  tj::RA ra;
  EXPECT_THROW(ra.kyori(12345), std::invalid_argument);
  EXPECT_THROW(ra.kyori(-1), std::invalid_argument);
  EXPECT_THROW(ra.raw(1271, "x"), std::out_of_range);  // would overwrite the CR LF
  EXPECT_THROW(ra.course("芝芝"), std::invalid_argument);
  tj::HR hr;
  EXPECT_THROW(hr.pay(tj::HRBet::Tansho, 4, {1}, 100, 1), std::out_of_range);
  EXPECT_THROW(hr.pay(tj::HRBet::Umaren, 1, {1}, 100, 1), std::invalid_argument);
  EXPECT_THROW(hr.henkanUma(29, 1), std::out_of_range);
  tj::SE se;
  EXPECT_THROW(se.bamei("ジャスタウェイジャスタウェイジャスタウェイ"), std::invalid_argument);  // 21 characters
  EXPECT_EQ(ra.size(), 1272u);
}
