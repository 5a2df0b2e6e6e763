#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/TextLines.h"
#include "support/TempHome.h"

using Lines = std::vector<std::string>;

TEST(TextLines, SplitsOnLineFeedsAndDropsTheirCarriageReturns) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  for (const Case& c : std::vector<Case>{{"", {}},
                                         {"a", {"a"}},
                                         {"a\r\nb\n", {"a", "b"}},
                                         {"a\nb", {"a", "b"}},
                                         {"\n\r\n", {"", ""}},
                                         {"a\rb\r\n", {"a\rb"}},
                                         {std::string("x\0y\n", 4), {std::string("x\0y", 3)}}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(twrt::splitFileLines(c.bytes), c.lines);
  }
}

TEST(TextLines, ReadsAFileAndRefusesOneThatIsMissing) {
  twrt::test::TempHome home;
  const std::string path = home.appFile("lines.txt");
  std::ofstream(path, std::ios::binary) << "one\r\ntwo\r\n";
  EXPECT_EQ(twrt::readFileLines(path), (Lines{"one", "two"}));
  EXPECT_THROW(twrt::readFileLines(home.appFile("missing.txt")), std::runtime_error);
}
