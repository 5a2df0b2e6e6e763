/*
 * Checks how bytes become lines, first on strings in memory and then through files on disk.
 * readFileLines throws when it cannot read, whereas readFileBytes returns false and empties its
 * output.
 */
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
  // A line feed ends a line, so "a\r\nb\n" gives two lines and no empty third, and empty input
  // gives none. A carriage return is dropped only right before a line feed. The last case passes
  // its length, 4, because a plain literal would stop at the NUL.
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
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(twrt::readFileLines(path), (Lines{"one", "two"}));
  EXPECT_THROW(twrt::readFileLines(home.appFile("missing.txt")), std::runtime_error);
}

TEST(TextLines, ReadsTheBytesOfARegularFileOnly) {
  twrt::test::TempHome home;
  const std::string path = home.appFile("bytes.bin");
  std::string want(70000, 'x');
  // A NUL inside and a line feed at the end show that the bytes arrive whole, with nothing cut or
  // translated.
  want[3] = '\0';
  want.back() = '\n';
  std::ofstream(path, std::ios::binary) << want;
  std::string got = "old";
  ASSERT_TRUE(twrt::readFileBytes(path, got));
  EXPECT_EQ(got, want);
  std::ofstream(home.appFile("empty.txt"), std::ios::binary);
  ASSERT_TRUE(twrt::readFileBytes(home.appFile("empty.txt"), got));
  EXPECT_TRUE(got.empty());
  // Old content is put back so that the failed read below can be seen to clear it.
  got = "old";
  EXPECT_FALSE(twrt::readFileBytes(home.appFile("missing.txt"), got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(twrt::readFileBytes(home.app(), got));  // a folder
  EXPECT_THROW(twrt::readFileLines(home.app()), std::runtime_error);
}
