/*
 * Checks the functions that turn a root folder, an organisation, a date and short codes into the
 * path of a data file, and the small predicates that judge those parts. The expected paths are
 * compared as plain strings, so the tests need no folder on disk. A part that does not fit makes a
 * builder throw DataPathError instead of returning a path, which keeps text such as ".." from
 * leading out of the data folder. The tests go from odds, index and real-time files to the
 * automatic mode and the voting history.
 */
#include "datalink/UnitDataPath.h"

#include <gtest/gtest.h>

#include <string>

using namespace twrt;
using namespace twrt::datapath;

TEST(DataPath, FilesOfEveryKind) {
  // The root may end in a slash or not: "/p/db/" here and "/p/db" in the next check both give a
  // single separator before the organisation.
  EXPECT_EQ(oddsFile("/p/db/", Org::JRA, "O1", "2024", "0106"), "/p/db/JRA/O1/2024/0106.DAT");
  EXPECT_EQ(oddsFile("/p/db", Org::NAR, "OA", Date{2024, 12, 31}), "/p/db/NAR/OA/2024/1231.DAT");
  // 29 February passes because 2024 is a leap year; the same day in 2023 is refused in the next
  // test.
  EXPECT_EQ(shisuFile("/p/db/", Org::JRA, "YOSOU", "2024", "0229"), "/p/db/JRA/YOSOU/2024/0229.DAT");
  EXPECT_EQ(shisuFile("/p/db/", Org::NAR, "BLEND", Date{2023, 3, 1}), "/p/db/NAR/BLEND/2023/0301.DAT");
  EXPECT_EQ(sokuhoFolder("/p", "20240106"), "/p/Sokuho/20240106");
  // A WE name ends after the first number, so the "xx" behind it is ignored and not refused, while
  // JC appends both: 05 and 11 give JC0511.
  EXPECT_EQ(sokuhoFile("/p", "20240106", "WE", "05", "xx"), "/p/Sokuho/20240106/WE05.dat");
  EXPECT_EQ(sokuhoFile("/p", "20240106", "JC", "05", "11"), "/p/Sokuho/20240106/JC0511.dat");
  EXPECT_EQ(narTUFile("/p/db/"), "/p/db/NAR/TU.DAT");
  EXPECT_EQ(sokuhoFileName("WE", "05", "  "), "WE05.dat");
  EXPECT_EQ(sokuhoFileName("WH", "10", "01"), "WH1001.dat");
  EXPECT_EQ(sokuhoFileName("AV", "44", "12"), "AV4412.dat");
}

TEST(DataPath, PartsThatCannotBecomePathParts) {
  struct Bad {
    const char* year;
    const char* mmdd;
  };
  // The pairs cover month 13, 29 February outside a leap year, day 00, path characters and year
  // 0000. "202" with "40106" joins to the eight digits 20240106, so the two lengths have to be
  // checked one by one. The full-width digits look like a year but take several bytes each in
  // UTF-8.
  for (Bad b :
       {Bad{"2024", "1301"}, Bad{"2023", "0229"}, Bad{"2024", "0100"}, Bad{"..", "0106"}, Bad{"2024", "../x"},
        Bad{"202", "40106"}, Bad{" 024", "0106"}, Bad{"0000", "0106"}, Bad{"2024", "01/6"}, Bad{"２０２４", "0106"}}) {
    EXPECT_FALSE(isYearAndDay(b.year, b.mmdd)) << b.year << " " << b.mmdd;
    EXPECT_THROW(oddsFile("/p/db/", Org::JRA, "O1", b.year, b.mmdd), DataPathError) << b.year << b.mmdd;
    EXPECT_THROW(shisuFile("/p/db/", Org::JRA, "YOSOU", b.year, b.mmdd), DataPathError);
  }
  for (const char* kind : {"O7", "o1", "OB", "", "O1/..", "RA"})
    EXPECT_THROW(oddsFile("/p", Org::JRA, kind, "2024", "0106"), DataPathError);
  for (const char* key : {"yosou", "YOSO", "../YOSOU", ""})
    EXPECT_THROW(shisuFile("/p", Org::JRA, key, "2024", "0106"), DataPathError);
  EXPECT_THROW(sokuhoFolder("/p", "2024010"), DataPathError);
  EXPECT_THROW(sokuhoFolder("/p", "2024011a"), DataPathError);
  EXPECT_THROW(sokuhoFile("/p", "20240106", "WE", "5", ""), DataPathError);
  EXPECT_THROW(sokuhoFile("/p", "20240106", "JC", "05", "1"), DataPathError);
  EXPECT_THROW(sokuhoFile("/p", "20240106", "XX", "05", "11"), DataPathError);
  // "/." and ".." have the expected length of two, so a length check alone would let them into the
  // file name.
  for (const char* jo : {"/.", "..", "0 ", "５"}) EXPECT_THROW(sokuhoFileName("JC", jo, "11"), DataPathError) << jo;
  for (const char* no : {"/.", "1a", ""}) EXPECT_THROW(sokuhoFileName("AV", "05", no), DataPathError) << no;
  EXPECT_THROW(oddsFile("/p", Org::JRA, "O1", Date{}), DataPathError);
}

TEST(DataPath, Checks) {
  EXPECT_TRUE(isDigits("0123", 4));
  EXPECT_FALSE(isDigits("012", 4));
  EXPECT_FALSE(isDigits("01 3", 4));
  EXPECT_TRUE(isYmd("20240229"));
  EXPECT_FALSE(isYmd("20230229"));
  EXPECT_TRUE(isOddsKind("O6"));
  EXPECT_TRUE(isShisuKind("INBREED"));
}

TEST(DataPath, AutomaticModeFiles) {
  const Date day{2024, 1, 7};
  EXPECT_EQ(autoDayFolder("/p", day), "/p/Auto/2024/01/07");
  // The number goes into the name without zero padding: 93015 stays five digits, and 0 in the next
  // check gives a single one.
  EXPECT_EQ(autoLogFile("/p/Auto/2024/01/07", day, 93015), "/p/Auto/2024/01/07/AutoLog240107_93015.log");
  EXPECT_EQ(autoLogFile("/d", day, 0), "/d/AutoLog240107_0.log");
  // Code 06 is written out as 中山. The race is padded to two digits, so 1 gives 01R in the next
  // check, but the last number is not padded.
  EXPECT_EQ(autoKaimeListFile("/d", day, "06", 11, 3), "/d/Auto240107_中山11R_3.txt");
  EXPECT_EQ(autoKaimeListFile("/d", day, "44", 1, 12), "/d/Auto240107_大井01R_12.txt");
  EXPECT_EQ(autoNagashiListFile("/d", day, "06", 11, 2), "/d/Auto240107_中山11R_PatNo2_Nagashi.txt");

  EXPECT_THROW(autoDayFolder("/p", Date{2024, 2, 30}), DataPathError);
  EXPECT_THROW(autoLogFile("/d", Date{}, 1), DataPathError);
  EXPECT_THROW(autoLogFile("/d", day, -1), DataPathError);
  // Read as hours, minutes and seconds, 240000 is the first value past the end of a day.
  EXPECT_THROW(autoLogFile("/d", day, 240000), DataPathError);
  EXPECT_THROW(autoKaimeListFile("/d", day, "6", 11, 3), DataPathError);
  EXPECT_THROW(autoKaimeListFile("/d", day, "/.", 11, 3), DataPathError);
  EXPECT_THROW(autoKaimeListFile("/d", day, "06", 0, 3), DataPathError);
  EXPECT_THROW(autoKaimeListFile("/d", day, "06", 100, 3), DataPathError);
  EXPECT_THROW(autoKaimeListFile("/d", day, "06", 11, -1), DataPathError);
  EXPECT_THROW(autoNagashiListFile("/d", day, "06", 11, 0), DataPathError);
  EXPECT_THROW(autoNagashiListFile("/d", day, "06", 11, 6), DataPathError);
  // A day folder not set yet never becomes the working folder.
  EXPECT_THROW(autoLogFile("", day, 93015), DataPathError);
  EXPECT_THROW(autoKaimeListFile("", day, "06", 11, 3), DataPathError);
  EXPECT_THROW(autoNagashiListFile("", day, "06", 11, 1), DataPathError);
}

TEST(DataPath, VotingHistoryFiles) {
  const DateTime at{Date{2024, 3, 2}, 15, 38, 0};
  // The stamp has a two-digit year and padded fields: 2 March 2024, 15:38:00 gives 240302153800.
  EXPECT_EQ(tohyoLogFile("/p", "ipat", at), "/p/TohyoLog/ipat240302153800.log");
  EXPECT_EQ(tohyoLogFile("/p", "nar", at), "/p/TohyoLog/nar240302153800.log");
  EXPECT_EQ(tohyoMonthFolder("/p", "2009", "01"), "/p/TohyoLog/2009/01");
  // The year and month folders are cut from the day itself: 20240302 goes to 2024/03.
  EXPECT_EQ(tohyoDayFile("/p", "skjra", "20240302"), "/p/TohyoLog/2024/03/skjra20240302.txt");
  EXPECT_EQ(tohyoDayFile("/p", "skwin5", "20240302"), "/p/TohyoLog/2024/03/skwin520240302.txt");
  EXPECT_EQ(tohyoRejectedFile("/p", "ipat240302153800.log"), "/p/TohyoLog/rejectedipat240302153800.log");

  EXPECT_THROW(tohyoLogFile("/p", "x", at), DataPathError);
  EXPECT_THROW(tohyoLogFile("/p", "ipat", DateTime{}), DataPathError);
  EXPECT_THROW(tohyoMonthFolder("/p", "2009", "13"), DataPathError);
  EXPECT_THROW(tohyoMonthFolder("/p", "../", "01"), DataPathError);
  // The day supplies folder names as well as the file name, so seven digits, 30 February and a
  // trailing blank are refused just like a path.
  for (const char* bad : {"../../x", "2024133", "20240230", "2024030 "})
    EXPECT_THROW(tohyoDayFile("/p", "sknar", bad), DataPathError) << bad;
  EXPECT_THROW(tohyoDayFile("/p", "other", "20240302"), DataPathError);
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_THROW(tohyoRejectedFile("/p", bad), DataPathError) << bad;
}
