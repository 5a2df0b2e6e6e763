/*
 * Feeds O1 to O6 odds records and downloaded probability lines to the table writer, then reads the
 * resulting text files back from disk. The writer keeps the lines of one day file in memory, named
 * by LoadedOddsFilePath, and puts them on disk when another day is loaded, on a save or at the
 * close. So a test has to close or save before it looks at a file. The record builders fix the
 * byte layout, and the fixture's helpers cut race keys and vote totals out of the written lines at
 * the same offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TablesJVFixture.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "datalink/UnitJVRecord.h"
#include "platform/ResultCodes.h"
#include "support/JVRecordBuilder.h"

using namespace twrt;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

const Date kDay{2024, 1, 6};

// An O1 record of a race, tagged by its 単勝 vote total so a test can tell the lines apart.
std::string o1(const Date& day, const std::string& jo, int raceNo, int64_t tag, const Date& made = kDay,
               const char* happyo = "01061500") {
  // The tag ends up in the 11 digits at offset 927 of the line, where races() reads it back.
  // Creation date and announcement time are the two values the overwrite rules compare, so they
  // are parameters while the rest of the record stays fixed.
  tj::O1 r;
  r.dataKubun('4').makeDate(made).race(day, jo, raceNo).kaiji(1).nichiji(2).happyoText(happyo).toroku(16).shusso(16);
  r.hatsubai(7, 7, 7).fukushoChakubaraiKey(3).tansho(1, 35, 1).fukusho(1, 11, 14, 1).wakuren(1, 2, 123, 4);
  r.hyosuTansho(tag);
  return r.bytes();
}

// Adds path and file-reading helpers to the table fixture. They read from disk and not from
// OddsLines, so they show what was really written.
struct OddsFiles : test::TablesJVFixture {
  std::string db() const { return data.dbPath() + "/"; }
  std::string dayFile(const char* kind, const Date& d) const {
    return datapath::oddsFile(db(), datapath::Org::JRA, kind, d);
  }
  // The lines of a file (without their CR LF); fails the test when a line does not end in CR LF.
  std::vector<std::string> lines(const std::string& path) const {
    std::string bytes = test::readFile(path);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t e = bytes.find("\r\n", pos);
      EXPECT_NE(e, std::string::npos) << "line without CR LF in " << path;
      // EXPECT_NE does not leave the function, so the break is needed: npos + 2 wraps round to 1
      // and the loop would scan the same bytes for ever.
      if (e == std::string::npos) break;
      out.push_back(bytes.substr(pos, e - pos));
      pos = e + 2;
    }
    return out;
  }
  // (racecourse + race number, tag) of each O1 line.
  std::vector<std::pair<std::string, int64_t>> races(const std::string& path) const {
    std::vector<std::pair<std::string, int64_t>> out;
    // The offsets follow from the header: id 2, data kind 1, creation date 8 and race day 8 put
    // the racecourse at 19; four digits of meeting numbers later the race number is at 25.
    // Racecourse 05, race 3 gives "0503".
    for (const auto& l : lines(path)) out.push_back({l.substr(19, 2) + l.substr(25, 2), std::stoll(l.substr(927, 11))});
    return out;
  }
  // Every file under the program folder but the event log.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(home.app()))
      if (e.is_regular_file() && e.path().parent_path().filename() != "Log") out.push_back(e.path().string());
    // Directory iteration has no defined order, and the tests compare whole vectors.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// One record sent against a prepared day file. The expected pairs are in file order, so they check
// the sorting as well as which record won.
struct LineCase {
  const char* name;
  std::string jo;
  int raceNo;
  Date made;
  const char* happyo;
  std::vector<std::pair<std::string, int64_t>> expected;
};

struct OneDayFile : OddsFiles, ::testing::WithParamInterface<LineCase> {};

// The day file holds races 05-03 (tag 1) and 05-07 (tag 2), made 2024-01-06 and announced at 15:00.
TEST_P(OneDayFile, RecordAgainstTheLines) {
  const LineCase& c = GetParam();
  // Race 7 is delivered before race 3, so the starting file is in key order only if the writer
  // sorts.
  ASSERT_EQ(reflect("O1", {o1(kDay, "05", 7, 2), o1(kDay, "05", 3, 1)}), (std::vector<int>{0, 0}));
  // Tag 9 marks the record under test. The result is 0 even when the line already in the file is
  // kept, so only the file content shows the outcome.
  ASSERT_EQ(reflectOne("O1", o1(kDay, c.jo, c.raceNo, 9, c.made, c.happyo)), 0);
  EXPECT_EQ(races(dayFile("O1", kDay)), c.expected);
}

// The days on either side of kDay, used as creation dates that lose or win against the lines in
// the file.
const Date kOlder{2024, 1, 5}, kNewer{2024, 1, 7};

// Creation date is compared first and the announcement decides only between equal dates.
// OlderCreationKept loses although it was announced at 17:00, and NewerCreationReplaces wins
// although it was announced the day before. With equal dates the announcement must be strictly
// later: 01061500 keeps the line, 01061501 replaces it.
INSTANTIATE_TEST_SUITE_P(
    Rules, OneDayFile,
    ::testing::Values(
        LineCase{"BeforeAGreaterKey", "05", 1, kDay, "01061500", {{"0501", 9}, {"0503", 1}, {"0507", 2}}},
        LineCase{"BetweenTwoKeys", "05", 5, kDay, "01061500", {{"0503", 1}, {"0505", 9}, {"0507", 2}}},
        LineCase{"Appended", "05", 9, kDay, "01061500", {{"0503", 1}, {"0507", 2}, {"0509", 9}}},
        LineCase{"RacecourseOrdersFirst", "06", 1, kDay, "01061500", {{"0503", 1}, {"0507", 2}, {"0601", 9}}},
        LineCase{"OlderCreationKept", "05", 3, kOlder, "01061700", {{"0503", 1}, {"0507", 2}}},
        LineCase{"EarlierAnnouncementKept", "05", 3, kDay, "01061400", {{"0503", 1}, {"0507", 2}}},
        LineCase{"EqualAnnouncementKept", "05", 3, kDay, "01061500", {{"0503", 1}, {"0507", 2}}},
        LineCase{"LaterAnnouncementReplacesInPlace", "05", 3, kDay, "01061501", {{"0503", 9}, {"0507", 2}}},
        LineCase{"NewerCreationReplaces", "05", 7, kNewer, "01051000", {{"0503", 1}, {"0507", 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OddsFiles, CreationDateOfZerosCountsAsOldest) {
  ASSERT_EQ(reflectOne("O1", o1(kDay, "05", 3, 1)), 0);
  // Announced at 18:00 against 15:00, this record would win on the announcement, so only its
  // creation date can make it lose. That date is the 8 characters at offset 3, after the id and
  // the data kind.
  std::string zeros = o1(kDay, "05", 3, 9, kDay, "01061800");
  zeros.replace(3, 8, "00000000");
  ASSERT_EQ(reflectOne("O1", zeros), 0);
  EXPECT_EQ(races(dayFile("O1", kDay)), (std::vector<std::pair<std::string, int64_t>>{{"0503", 1}}));
}

TEST_F(OddsFiles, FirstRecordOfADayMakesItsFolders) {
  const std::string path = dayFile("O1", kDay);
  EXPECT_EQ(path, db() + "JRA/O1/2024/0106.DAT");
  // Neither the fixture nor the path function creates folders, so the tree that appears later
  // comes from the first record.
  ASSERT_FALSE(fs::exists(db() + "JRA"));
  ASSERT_EQ(tables.OpenTables("O1"), 0);
  ASSERT_EQ(tables.ReflectRecord(o1(kDay, "05", 1, 1)), 0);
  // The day file exists (empty) once loaded; its line is written at the close.
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  ASSERT_EQ(tables.CloseTables("O1", 0), 0);  // odds are written whatever the commit byte
  ASSERT_EQ(lines(path).size(), 1u);
  EXPECT_EQ(lines(path)[0] + "\r\n", o1(kDay, "05", 1, 1));
}

// Each record belongs to the other day than the one before it, so every call has to save the lines
// held and load the other file. A switch that forgot either step would leave a file with fewer
// than four lines. Sunday is filled from race 4 down to race 1: no = 1 writes race 4 with tag 11,
// no = 4 writes race 1 with tag 14.
TEST_F(OddsFiles, TwoDaysAlternatingLoseNoLine) {
  const Date sunday{2024, 1, 7};
  ASSERT_EQ(tables.OpenTables("O1"), 0);
  for (int no = 1; no <= 4; ++no) {
    ASSERT_EQ(tables.ReflectRecord(o1(kDay, "06", no, no)), 0);
    ASSERT_EQ(tables.ReflectRecord(o1(sunday, "06", 5 - no, 10 + no)), 0);
  }
  ASSERT_EQ(tables.CloseTables("O1", 1), 0);
  EXPECT_EQ(races(dayFile("O1", kDay)),
            (std::vector<std::pair<std::string, int64_t>>{{"0601", 1}, {"0602", 2}, {"0603", 3}, {"0604", 4}}));
  EXPECT_EQ(races(dayFile("O1", sunday)),
            (std::vector<std::pair<std::string, int64_t>>{{"0601", 14}, {"0602", 13}, {"0603", 12}, {"0604", 11}}));
}

TEST_F(OddsFiles, LinesAreTheRecordsAsDelivered) {
  // An O6 record at its full length, with bytes that are no ASCII in an unused entry.
  tj::O6 r;
  r.dataKubun('4').makeDate(kDay).race(kDay, "09", 11).kaiji(1).nichiji(2).happyo(1, 6, 15, 30).toroku(18).shusso(18);
  r.hatsubai(7)
      .entry(1, 2, 3, 1234, 1)
      .entry(18, 17, 16, 9999999, 4896)
      .entryText(500, "\x82\xa0\x82\xa2")
      .hyosu(12345678);
  // The full length counts the CR LF. lines() removes those two bytes, which is why 83283 is
  // expected below.
  ASSERT_EQ(r.size(), 83285u);
  ASSERT_EQ(reflectOne("O6", r), 0);
  const auto got = lines(dayFile("O6", kDay));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 83283u);
  EXPECT_EQ(got[0] + "\r\n", r.bytes());
}

TEST_F(OddsFiles, EveryKindHasItsOwnTree) {
  std::vector<std::string> records;
  records.push_back(o1(kDay, "05", 1, 1));
  tj::O2 b2;
  tj::O3 b3;
  tj::O4 b4;
  tj::O5 b5;
  tj::O6 b6;
  records.push_back(b2.dataKubun('4').makeDate(kDay).race(kDay, "05", 1).bytes());
  records.push_back(b3.dataKubun('4').makeDate(kDay).race(kDay, "05", 1).bytes());
  records.push_back(b4.dataKubun('4').makeDate(kDay).race(kDay, "05", 1).bytes());
  records.push_back(b5.dataKubun('4').makeDate(kDay).race(kDay, "05", 1).bytes());
  records.push_back(b6.dataKubun('4').makeDate(kDay).race(kDay, "05", 1).bytes());
  // The first two characters of a record name the table to open for it.
  for (const auto& rec : records) ASSERT_EQ(reflectOne(rec.substr(0, 2), rec), 0) << rec.substr(0, 2);
  for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"}) {
    const auto got = lines(dayFile(kind, kDay));
    ASSERT_EQ(got.size(), 1u) << kind;
    EXPECT_EQ(got[0].substr(0, 2), kind);
    EXPECT_EQ(got[0].size() + 2, jv::recordLength(kind));
  }
}

TEST_F(OddsFiles, RecordWithABadDateIsRefused) {
  // A snapshot of the files, so that the test also notices a stray file or one written elsewhere
  // in the program folder.
  const auto before = files();
  for (const char* bad : {"20241301", "2024 106", "../../x", "20240230", "2O240106", "00000106"}) {
    std::string rec = o1(kDay, "05", 1, 1);
    // The race day is the 8 characters at offset 11. It becomes the year folder and the file name,
    // so it has to be checked before a path is built from it.
    rec.replace(11, 8, bad);
    EXPECT_EQ(reflectOne("O1", rec), rc::Invalid) << bad;
  }
  EXPECT_EQ(files(), before);
  // One log entry for each of the six dates: a refusal is reported every time, not just once.
  EXPECT_EQ(processes(), std::vector<std::string>(6, "ClassTablesJV - ReflectO1Text"));
  EXPECT_TRUE(tables.OddsLines.empty());
}

TEST_F(OddsFiles, ShortRecordIsRefused) {
  std::string rec = o1(kDay, "05", 1, 1);
  // The header with its date and race stays valid and the CR LF is present, so the length alone
  // (502 bytes instead of 962) is the reason for the refusal.
  rec = rec.substr(0, 500) + "\r\n";
  EXPECT_EQ(reflectOne("O1", rec), rc::Invalid);
  EXPECT_FALSE(fs::exists(db() + "JRA"));
}

// The lines held are written to the file they came from, even when the next day cannot be switched to.
TEST_F(OddsFiles, FailedDaySwitchKeepsEachDayInItsFile) {
  const Date other{2025, 1, 5};
  fs::create_directories(db() + "JRA/O1");
  // A plain file stands where the year folder of the other day would have to be, so loading that
  // day must fail.
  test::writeFile(db() + "JRA/O1/2025", "not a folder");
  ASSERT_EQ(tables.OpenTables("O1"), 0);
  ASSERT_EQ(tables.ReflectRecord(o1(kDay, "05", 1, 1)), 0);
  EXPECT_EQ(tables.ReflectRecord(o1(other, "05", 2, 2)), rc::Invalid);
  // After the failed switch the first day has to be usable again. Its race 1 must still be there
  // and race 2 of the other day must not have slipped in, so the file ends with races 1 and 3.
  ASSERT_EQ(tables.ReflectRecord(o1(kDay, "05", 3, 3)), 0);
  ASSERT_EQ(tables.CloseTables("O1", 0), 0);
  EXPECT_EQ(races(dayFile("O1", kDay)), (std::vector<std::pair<std::string, int64_t>>{{"0501", 1}, {"0503", 3}}));
  EXPECT_EQ(test::readFile(db() + "JRA/O1/2025"), "not a folder");
  EXPECT_EQ(processes(), std::vector<std::string>{"ClassTablesJV - ReflectO1Text"});
}

TEST_F(OddsFiles, ResetForgetsAndSaveWritesTheLoadedFile) {
  // Odds records need no OpenTables call; the first one loads its day file by itself.
  ASSERT_EQ(tables.ReflectRecord(o1(kDay, "05", 1, 1)), 0);
  EXPECT_EQ(tables.LoadedOddsFilePath, dayFile("O1", kDay));
  // A reset drops the held lines without writing them. The save that follows has no file to write
  // to and still returns 0, so the day file stays empty as the load created it.
  tables.ResetOddsFile();
  EXPECT_TRUE(tables.OddsLines.empty());
  EXPECT_TRUE(tables.LoadedOddsFilePath.empty());
  EXPECT_EQ(tables.SaveOddsFile(), 0);
  EXPECT_TRUE(lines(dayFile("O1", kDay)).empty());
  // Race 2 loads the empty file afresh; if race 1 came back here, the reset would have kept
  // something.
  ASSERT_EQ(tables.ReflectRecord(o1(kDay, "05", 2, 2)), 0);
  EXPECT_EQ(tables.SaveOddsFile(), 0);
  EXPECT_EQ(races(dayFile("O1", kDay)), (std::vector<std::pair<std::string, int64_t>>{{"0502", 2}}));
}

// ---- probability files ----

std::string yoso(const std::string& dayJoRace, const std::string& entries) {
  // A downloaded line is 12 characters of day, racecourse and race number, then 144 of entries.
  // The entries given must not exceed 144 characters, because the unsigned subtraction would wrap
  // to a huge padding length.
  return dayJoRace + entries + std::string(144 - entries.size(), ' ');
}

TEST_F(OddsFiles, ProbabilityRecordAlwaysReplacesItsRace) {
  const std::string path = datapath::shisuFile(db(), datapath::Org::JRA, "YOSOU", kDay);
  EXPECT_EQ(path, db() + "JRA/YOSOU/2024/0106.DAT");
  ASSERT_EQ(tables.OpenTables("O1"), 0);
  // Race 11 arrives before race 3, and its second version carries a CR LF that the first lacks.
  // The file must still hold two sorted lines, with the last version of race 11.
  EXPECT_EQ(tables.ReflectYosoOddsRecord(yoso("202401060511", "01003501"), "YOSOU"), 0);
  EXPECT_EQ(tables.ReflectYosoOddsRecord(yoso("202401060503", "02010001"), "YOSOU"), 0);
  // Made earlier today and announced earlier: a probability line still replaces its race.
  EXPECT_EQ(tables.ReflectYosoOddsRecord(yoso("202401060511", "03009902") + "\r\n", "YOSOU"), 0);
  ASSERT_EQ(tables.CloseTables("O1", 1), 0);
  const auto got = lines(path);
  ASSERT_EQ(got.size(), 2u);
  const std::string expected11 =
      "O18"
      "20240108"
      "20240106"
      "05"
      "0000"
      "11"
      "00000000"
      "0000"
      "0000"
      "03009902" +
      std::string(136, ' ') + std::string(773, ' ');
  // The first 27 characters run up to the race number. The creation date 20240108 is not part of
  // the download; it is added by the conversion, as are the data kind and the zeros of the meeting
  // numbers.
  EXPECT_EQ(got[0].substr(0, 27), std::string("O1") + "8" + "20240108" + "20240106" + "05" + "0000" + "03");
  EXPECT_EQ(got[1], expected11);
  EXPECT_EQ(got[1].size(), 960u);
}

TEST_F(OddsFiles, ProbabilityRecordRefusals) {
  const auto before = files();
  // Three separate reasons to refuse: a kind that would lead out of its folder, a month 13, and a
  // line that ends before racecourse and race number.
  EXPECT_EQ(tables.ReflectYosoOddsRecord(yoso("202401060511", "01003501"), "../O1"), rc::Invalid);
  EXPECT_EQ(tables.ReflectYosoOddsRecord(yoso("202413060511", "01003501"), "YOSOU"), rc::Invalid);
  EXPECT_EQ(tables.ReflectYosoOddsRecord("20240106", "YOSOU"), rc::Invalid);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(processes(), std::vector<std::string>(3, "ClassTablesJV - ReflectYosoOddsRecord"));
  // The detail is the first 12 characters of the downloaded line, and a log line with it follows.
  const auto& l = log.lines();
  const auto entry = std::find_if(
      l.begin(), l.end(), [](const std::string& s) { return s.find("詳細 : 202413060511") != std::string::npos; });
  ASSERT_NE(entry, l.end());
  EXPECT_NE((entry + 1)->find(yoso("202413060511", "01003501")), std::string::npos);
}

TEST(YosoOddsToO1Line, LayoutOfTheConvertedLine) {
  const std::string line = yoso("202401060511", "0100350102009902");
  const std::string out = YosoOddsToO1Line(line, Date{2024, 1, 8});
  ASSERT_EQ(out.size(), 960u);
  // The header adds up to 43 characters, the entries take 144 more up to 187, and 773 blanks fill
  // the line to 960, the length of an O1 line without CR LF.
  EXPECT_EQ(out.substr(0, 43),
            "O1"
            "8"
            "20240108"
            "20240106"
            "05"
            "0000"
            "11"
            "00000000"
            "0000"
            "0000");
  EXPECT_EQ(out.substr(43, 144), line.substr(12, 144));
  EXPECT_EQ(out.substr(187), std::string(773, ' '));
  // A short line is padded, so the layout holds.
  EXPECT_EQ(YosoOddsToO1Line("2024010605110100", Date{2024, 1, 8}).size(), 960u);
}

}  // namespace
