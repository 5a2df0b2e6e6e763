/*
 * Checks the turning of horse numbers into per-horse flag strings and of three such legs back into
 * readable text. The flags are one character per horse, 18 wide for the IPAT functions and 24 for
 * the Rakuten ones, and the text direction takes either width.
 */
#include <gtest/gtest.h>

#include "autovote/UnitTohyoLine.h"

// A number out of range gives an all-zero string of full width, not an error; on the 24-wide side
// 17 is already out of range.
TEST(TohyoLine, UmabanBits) {
  EXPECT_EQ(IpatUmabanBits(0), std::string(18, '0'));
  EXPECT_EQ(IpatUmabanBits(19), std::string(18, '0'));
  EXPECT_EQ(IpatUmabanBits(-3), std::string(18, '0'));
  EXPECT_EQ(IpatUmabanBits(1), "1" + std::string(17, '0'));
  EXPECT_EQ(IpatUmabanBits(18), std::string(17, '0') + "1");
  EXPECT_EQ(RakutenUmabanBits(17), std::string(24, '0'));
  EXPECT_EQ(RakutenUmabanBits(0), std::string(24, '0'));
  EXPECT_EQ(RakutenUmabanBits(16), std::string(15, '0') + "1" + std::string(8, '0'));
}

TEST(TohyoLine, UmabanBitsToText) {
  // Horse h sets index h - 1, so {2, 5} starts 01001.
  auto legOf = [](std::initializer_list<int> horses) {
    std::string leg(18, '0');
    for (int h : horses) leg[static_cast<std::size_t>(h) - 1] = '1';
    return leg;
  };
  // Horses of one leg join with commas; ordered bet types put > between legs, unordered ones -.
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Sanrentan, legOf({1}), legOf({2, 5}), legOf({3, 7, 9})), "1>2,5>3,7,9");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Sanrenpuku, legOf({1}), legOf({2, 5}), legOf({3, 7, 9})), "1-2,5-3,7,9");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umaren, IpatUmabanBits(3), IpatUmabanBits(11), IpatUmabanBits(0)), "3-11");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umatan, IpatUmabanBits(3), IpatUmabanBits(11), IpatUmabanBits(0)), "3>11");
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Tansho, IpatUmabanBits(6), IpatUmabanBits(0), IpatUmabanBits(0)), "6");
  // An empty middle leg adds nothing; the last leg still follows.
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umaren, legOf({3}), legOf({}), legOf({1, 5, 7})), "3-1,5,7");
  // Local legs of 24 flags: the first 18 are read.
  EXPECT_EQ(UmabanBitsToText(Kakeshiki::Umaren, RakutenUmabanBits(3), RakutenUmabanBits(16), RakutenUmabanBits(0)),
            "3-16");
  // A leg of fewer than 18 flags throws.
  EXPECT_THROW(UmabanBitsToText(Kakeshiki::Umaren, "0010", legOf({}), legOf({})), std::out_of_range);
}
