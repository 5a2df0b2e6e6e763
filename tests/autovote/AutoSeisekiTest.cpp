// The day's record of the hit checks and results mails of the automatic mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autovote/UnitAutoSeiseki.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;

namespace {

struct AutoSeisekiTest : ::testing::Test {
  TempDir dir;
  std::string file = dir.file("AutoSeiseki240106.txt");
};

}  // namespace

TEST_F(AutoSeisekiTest, WhatIsAddedIsReadBack) {
  EXPECT_TRUE(TAutoSeisekiKiroku::Read(file).TekichuList.empty());  // no file yet
  TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{3690}, {120000, 93015});
  TAutoSeisekiKiroku::AddSeisekiMail(file, "06", 9);
  TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{0}, {150000});
  EXPECT_EQ(readFile(file), "TEKICHU,06,11,3690,120000,93015\r\nSEISEKI,06,9\r\nTEKICHU,06,11,0,150000\r\n");

  const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
  ASSERT_EQ(k.TekichuList.size(), 2u);
  // The check that counted the rows of every start time asked for; the last such one.
  const auto* t = k.FindTekichu("06", 11, {93015});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Haraimodoshi, Yen{3690});
  EXPECT_EQ(k.FindTekichu("06", 11, {93015, 150000}), nullptr);
  EXPECT_EQ(k.FindTekichu("06", 11, {150000})->Haraimodoshi, Yen{0});
  EXPECT_EQ(k.FindTekichu("06", 12, {93015}), nullptr);
  EXPECT_EQ(k.FindTekichu("05", 11, {93015}), nullptr);
  EXPECT_TRUE(k.SeisekiMailSent("06", 9));
  EXPECT_FALSE(k.SeisekiMailSent("06", 11));
  EXPECT_FALSE(k.SeisekiMailSent("05", 9));
}

// A line a crash cut short, or one of no known form, is passed over: its race is done once more.
TEST_F(AutoSeisekiTest, LinesCutShortOrOfNoKnownFormAreNotRead) {
  const std::vector<std::string> bad = {
      "TEKICHU,06,11",             "TEKICHU,06,11,-5,93015", "TEKICHU,06,11,12x,93015", "TEKICHU,6,11,100,93015",
      "TEKICHU,06,0,100,93015",    "TEKICHU,06,11,100,240000", "TEKICHU,06,11,100,,93015", "SEISEKI,06,11,1",
      "SEISEKI,06",                "seiseki,06,11",          "",                        "SEISEKI,06,100",
  };
  for (const std::string& line : bad) {
    writeFile(file, line + "\r\nSEISEKI,05,1\r\n");
    const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
    EXPECT_TRUE(k.TekichuList.empty()) << line;
    EXPECT_EQ(k.SeisekiMail, (std::vector<std::pair<std::string, int>>{{"05", 1}})) << line;
  }
  writeFile(file, "SEISEKI,06,9\r\nTEKICHU,06,11,3690,93015");  // the last line without its end
  const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
  EXPECT_TRUE(k.SeisekiMailSent("06", 9));
  EXPECT_TRUE(k.TekichuList.empty());
}

TEST_F(AutoSeisekiTest, AFileThatCannotBeReadOrWrittenThrows) {
  EXPECT_THROW(TAutoSeisekiKiroku::Read(dir.file("")), std::runtime_error);  // a folder
  EXPECT_THROW(TAutoSeisekiKiroku::AddSeisekiMail(dir.file("none/AutoSeiseki240106.txt"), "06", 9), std::runtime_error);
  // A race that is none is refused and nothing is written.
  EXPECT_THROW(TAutoSeisekiKiroku::AddSeisekiMail(file, "6", 9), std::invalid_argument);
  EXPECT_THROW(TAutoSeisekiKiroku::AddTekichu(file, "06", 100, Yen{0}, {}), std::invalid_argument);
  EXPECT_THROW(TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{-1}, {}), std::invalid_argument);
  EXPECT_TRUE(TAutoSeisekiKiroku::Read(file).SeisekiMail.empty());
}
