#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"

// Vote lines and text files of the automatic mode, built for tests.
namespace twrt::test {

// `length` flags with the given horses (1-based) flagged.
inline std::string legOf(std::size_t length, const std::vector<int>& horses) {
  std::string leg(length, '0');
  for (int h : horses) leg.at(static_cast<std::size_t>(h) - 1) = '1';
  return leg;
}

inline std::string units5(int units) {
  char b[8];
  std::snprintf(b, sizeof b, "%.5d", units);
  return b;
}

// A JRA vote line (72): `race` is mmdd + racecourse code + race number ("03020511"); legs of 18 flags.
inline std::string jraVoteLine(std::string_view race, char method, Kakeshiki k, const std::vector<int>& l1,
                               const std::vector<int>& l2, const std::vector<int>& l3, int units) {
  return "0" + std::string(race) + method + std::to_string(CodeOf(k)) + legOf(18, l1) + legOf(18, l2) + legOf(18, l3) +
         units5(units) + "00";
}

// A local vote line (90): the bet type in the local numbering before the method; legs of 24 flags.
inline std::string narVoteLine(std::string_view race, NarKakeshiki k, char method, const std::vector<int>& l1,
                               const std::vector<int>& l2, const std::vector<int>& l3, int units) {
  return "0" + std::string(race) + std::to_string(CodeOf(k)) + method + legOf(24, l1) + legOf(24, l2) + legOf(24, l3) +
         units5(units) + "00";
}

// The bytes of a CP932 text file holding the lines, each ending in CR LF.
inline std::string cp932Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += cp932::fromUtf8(l) + "\r\n";
  return bytes;
}

}  // namespace twrt::test
