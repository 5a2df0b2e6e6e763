#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "frame/UnitGeneral.h"

// Vote lines: the fixed-width text lines the betting services take, one per ticket (or per merged
// multi-selection ticket), and the small routines around their legs. Positions below are 0-based.
//
//   JRA line (72):   "0" mmdd jo(2) rr(2) method(1) bet type(1, program numbering) leg1 leg2 leg3 (18 flags each)
//                    units(5) "0" "0"
//   local line (90): "0" mmdd jo(2) rr(2) bet type(1, local numbering) method(1) leg1 leg2 leg3 (24 flags each)
//                    units(5) "0" "0"
//
// A leg is a row of '0'/'1' flags, position n for horse (or frame) number n; the units are 100-yen units.

// Columns of one vote-line layout.
struct TohyoLineLayout {
  std::size_t length;
  std::size_t jo;         // racecourse code, 2 characters
  std::size_t hoshiki;    // method
  std::size_t kakeshiki;  // bet type
  std::size_t leg[3];     // first column of each leg
  std::size_t legLength;
  int maxUmaban;     // flags of a leg that the texts read
  std::size_t kosu;  // units, 5 digits
};

inline constexpr TohyoLineLayout kIpatLine{72, 5, 9, 10, {11, 29, 47}, 18, 18, 65};
inline constexpr TohyoLineLayout kRakutenLine{90, 5, 10, 9, {11, 35, 59}, 24, 16, 83};

// An 18-flag leg with the flag of `umaban` for 1 to 18; any other number gives all "0".
std::string IpatUmabanBits(int umaban);
// A 24-flag leg with the flag of `umaban` for 1 to 16 (local races have at most 16 runners); others all "0".
std::string RakutenUmabanBits(int umaban);

// The ticket text of three legs: each leg's flagged numbers 1 to 18 joined by ",", the legs joined by ">" for
// 馬単 and ３連単 and by "-" for every other type; an empty leg adds nothing (1>2,5>3,7,9, 3-11, 6).
// A leg shorter than 18 flags throws std::out_of_range.
std::string UmabanBitsToText(Kakeshiki kakeshiki, std::string_view leg1, std::string_view leg2, std::string_view leg3);
