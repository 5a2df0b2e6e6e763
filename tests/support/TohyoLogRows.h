// Vote-log rows shared by the tests of the vote logs and of their distribution.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "frame/ClassErrorLog.h"
#include "support/VoteLines.h"

namespace twrt::test::tohyolog {

inline const std::string kLegs =
    "001000000000000000"
    "000000000010000000"
    "000000000000000000";
inline const std::string kJraRow =
    "KPBETLOG001_093015_007,20240302,0000,15:38,00,20240302,05,11,4,0," + kLegs + ",0,00003,AB1*****,2";
inline const std::string kNarRow =
    "XRAKULOG001_093015_007,20240302,0000,15:38,00,20240302,44,11,4,0," + kLegs + ",0,00003,********,1";

// 馬連 3-11, 3 units, 11R on 2 March at 東京 and 大井.
inline std::string jraLine(int units = 3) { return jraVoteLine("03020511", '0', Kakeshiki::Umaren, {3}, {11}, {}, units); }
inline std::string narLine(int units = 3) { return narVoteLine("03024411", NarKakeshiki::Umaren, '0', {3}, {11}, {}, units); }

// The number of error entries whose text holds `what`.
inline int entries(const TErrorLog& log, const std::string& what) {
  int n = 0;
  for (const std::string& l : log.lines()) n += l.find(what) != std::string::npos;
  return n;
}

// Every file under a folder, by path relative to it.
inline std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), folder).string());
  return files;
}

}  // namespace twrt::test::tohyolog
