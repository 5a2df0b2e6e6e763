// The day's record of the hit checks and results mails of the automatic mode.
#include <gtest/gtest.h>

#include <random>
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
  TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{3690}, 2, {120000, 93015});
  TAutoSeisekiKiroku::AddSeisekiMail(file, "06", 9);
  TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{0}, 0, {150000});
  EXPECT_EQ(readFile(file), "TEKICHU2,06,11,3690,2,120000,93015\r\nSEISEKI,06,9\r\nTEKICHU2,06,11,0,0,150000\r\n");

  const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
  ASSERT_EQ(k.TekichuList.size(), 2u);
  // The check that counted the rows of every start time asked for; the last such one.
  const auto* t = k.FindTekichu("06", 11, {93015});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Haraimodoshi, Yen{3690});
  EXPECT_EQ(t->Gyosu, 2);
  EXPECT_EQ(t->StartTimes, (std::vector<int32_t>{120000, 93015}));
  EXPECT_EQ(k.FindTekichu("06", 11, {93015, 150000}), nullptr);
  EXPECT_EQ(k.FindTekichu("06", 11, {150000})->Haraimodoshi, Yen{0});
  EXPECT_EQ(k.FindTekichu("06", 12, {93015}), nullptr);
  EXPECT_EQ(k.FindTekichu("05", 11, {93015}), nullptr);
  EXPECT_TRUE(k.SeisekiMailSent("06", 9));
  EXPECT_FALSE(k.SeisekiMailSent("06", 11));
  EXPECT_FALSE(k.SeisekiMailSent("05", 9));
}

// A line written before the rows of the check were kept is read, its rows unknown.
TEST_F(AutoSeisekiTest, ALineWithoutTheRowsItCountedIsRead) {
  writeFile(file, "TEKICHU,06,11,3690,120000,93015\r\n");
  const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
  const auto* t = k.FindTekichu("06", 11, {93015});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Haraimodoshi, Yen{3690});
  EXPECT_EQ(t->Gyosu, std::nullopt);
  EXPECT_EQ(t->StartTimes, (std::vector<int32_t>{120000, 93015}));
}

// A line a crash cut short, or one of no known form, is passed over: its race is done once more.
TEST_F(AutoSeisekiTest, LinesCutShortOrOfNoKnownFormAreNotRead) {
  const std::vector<std::string> bad = {
      "TEKICHU,06,11",
      "TEKICHU,06,11,-5,93015",
      "TEKICHU,06,11,12x,93015",
      "TEKICHU,6,11,100,93015",
      "TEKICHU,06,0,100,93015",
      "TEKICHU,06,11,100,240000",
      "TEKICHU,06,11,100,,93015",
      "SEISEKI,06,11,1",
      "SEISEKI,06",
      "seiseki,06,11",
      "",
      "SEISEKI,06,100",
      "TEKICHU2,06,11,100",
      "TEKICHU2,06,11,100,-1,93015",
      "TEKICHU2,06,11,100,x,93015",
      "TEKICHU2,06,11,100,,93015",
      "TEKICHU2,06,11,100,3,240000",
      "TEKICHU3,06,11,100,3,93015",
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

// A line ended by a bare LF (a cut line ended before the next was added) is not read, and hides no later line.
TEST_F(AutoSeisekiTest, ALineWithoutItsCrIsNotReadAndHidesNoLaterLine) {
  writeFile(file, "SEISEKI,06,1\nSEISEKI,06,2\r\nTEKICHU,06,3,100,93015\nx\rTEKI\nTEKICHU,06,4,200,93015\r\n");
  const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
  EXPECT_EQ(k.SeisekiMail, (std::vector<std::pair<std::string, int>>{{"06", 2}}));
  ASSERT_EQ(k.TekichuList.size(), 1u);
  EXPECT_EQ(k.TekichuList[0].RaceNo, 4);
}

// The file cut at every byte of its last line (a kill or a full disk while it was added), then a line added: the
// added line and the whole lines before the cut are read, the cut line only when it reached the file whole but
// for its LF. A cut line never runs into the next.
TEST_F(AutoSeisekiTest, ALineAddedAfterACutLineIsRead) {
  const std::string head = "SEISEKI,06,9\r\n";
  for (const std::string last : {"TEKICHU2,06,11,3690,4,120000,93015\r\n", "SEISEKI,06,12\r\n"}) {
    for (std::size_t cut = 0; cut < last.size(); ++cut) {
      SCOPED_TRACE(last.substr(0, cut));
      writeFile(file, head + last.substr(0, cut));
      const bool whole = cut == last.size() - 1;  // only its LF missing
      for (int pass = 0; pass < 2; ++pass) {
        const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
        EXPECT_TRUE(k.SeisekiMailSent("06", 9));
        EXPECT_EQ(k.SeisekiMailSent("06", 12), whole && last.starts_with("SEISEKI"));
        EXPECT_EQ(k.FindTekichu("06", 11, {93015}) != nullptr, whole && last.starts_with("TEKICHU"));
        EXPECT_FALSE(k.SeisekiMailSent("06", 1));  // "SEISEKI,06,1" is no line of race 1
        EXPECT_FALSE(k.SeisekiMailSent("06", 11));
        EXPECT_EQ(k.TekichuList.size(), (whole && last.starts_with("TEKICHU") ? 1u : 0u) + pass);
        EXPECT_EQ(k.SeisekiMail.size(), (whole && last.starts_with("SEISEKI") ? 2u : 1u) + pass);
        if (pass == 0) {
          TAutoSeisekiKiroku::AddTekichu(file, "06", 10, Yen{450}, 1, {101500});
          TAutoSeisekiKiroku::AddSeisekiMail(file, "06", 10);
        }
      }
      const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
      ASSERT_NE(k.FindTekichu("06", 10, {101500}), nullptr);
      EXPECT_EQ(k.FindTekichu("06", 10, {101500})->Haraimodoshi, Yen{450});
      EXPECT_TRUE(k.SeisekiMailSent("06", 10));
    }
  }
}

// A file of random bytes (a damaged disk): what is added to it is read back whole.
TEST_F(AutoSeisekiTest, LinesAddedToRandomBytesAreRead) {
  std::mt19937 rng(20240106);
  for (int n = 0; n < 200; ++n) {
    SCOPED_TRACE(n);
    std::string bytes(rng() % 64, '\0');
    // Mostly line ends and NULs, so lines of every length and cut line ends occur.
    for (char& c : bytes) {
      const unsigned r = rng() % 8;
      c = r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? '\0' : static_cast<char>(rng() % 256);
    }
    writeFile(file, bytes);
    const TAutoSeisekiKiroku before = TAutoSeisekiKiroku::Read(file);
    TAutoSeisekiKiroku::AddSeisekiMail(file, "06", 1);
    TAutoSeisekiKiroku::AddTekichu(file, "06", 2, Yen{700}, 3, {93015});
    const TAutoSeisekiKiroku k = TAutoSeisekiKiroku::Read(file);
    EXPECT_TRUE(k.SeisekiMailSent("06", 1));
    ASSERT_NE(k.FindTekichu("06", 2, {93015}), nullptr);
    EXPECT_EQ(k.FindTekichu("06", 2, {93015})->Haraimodoshi, Yen{700});
    EXPECT_EQ(k.SeisekiMail.size(), before.SeisekiMail.size() + 1);
    EXPECT_EQ(k.TekichuList.size(), before.TekichuList.size() + 1);
    EXPECT_TRUE(readFile(file).starts_with(bytes));  // nothing of it is lost
  }
}

TEST_F(AutoSeisekiTest, AFileThatCannotBeReadOrWrittenThrows) {
  EXPECT_THROW(TAutoSeisekiKiroku::Read(dir.file("")), std::runtime_error);  // a folder
  EXPECT_THROW(TAutoSeisekiKiroku::AddSeisekiMail(dir.file("none/AutoSeiseki240106.txt"), "06", 9), std::runtime_error);
  // A race that is none is refused and nothing is written.
  EXPECT_THROW(TAutoSeisekiKiroku::AddSeisekiMail(file, "6", 9), std::invalid_argument);
  EXPECT_THROW(TAutoSeisekiKiroku::AddTekichu(file, "06", 100, Yen{0}, 0, {}), std::invalid_argument);
  EXPECT_THROW(TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{-1}, 0, {}), std::invalid_argument);
  EXPECT_THROW(TAutoSeisekiKiroku::AddTekichu(file, "06", 11, Yen{0}, -1, {}), std::invalid_argument);
  EXPECT_TRUE(TAutoSeisekiKiroku::Read(file).SeisekiMail.empty());
}
