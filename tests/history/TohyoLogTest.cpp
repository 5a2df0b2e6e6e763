#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoLog.h"
#include "platform/CommaText.h"
#include "platform/FileAppend.h"
#include "platform/ResultCodes.h"
#include "history/UnitTohyoTaihi.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/KillPoints.h"
#include "support/TempHome.h"
#include "support/TohyoLogRows.h"
#include "support/VoteLines.h"

using namespace twrt;
using namespace twrt::test;
using namespace twrt::test::tohyolog;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

struct TohyoLogTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 15, 38, 0)};
  TErrorLog errors{false};
  TConfig config;

  TohyoLogTest() {
    errors.SetShowDialog(false);
    ErrorLog = &errors;
    Config = &config;
  }
  ~TohyoLogTest() override {
    Config = nullptr;
    ErrorLog = nullptr;
  }

  std::string logFolder() const { return home.appFile("TohyoLog"); }
  std::string tohyoFile(const std::string& rel) const { return logFolder() + "/" + rel; }
};

// A purchase call of account 2 whose one JRA line of `units` was accepted.
TohyoLogCall jraCall(int units) {
  TohyoLogCall call;
  call.kekka = u"0";
  call.lines = {jraLine(units)};
  call.marker = "KPBETLOG001_093015_008";
  call.runDate = Date{2024, 3, 2};
  call.inetId = "AB123456";
  call.account = 2;
  return call;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows and markers

TEST(TohyoLogRows, MarkersAndRows) {
  EXPECT_EQ(TohyoLogMarker(kIpatLogMarker, true, 93015, 7), "KPBETLOG001_093015_007");
  EXPECT_EQ(TohyoLogMarker(kRakutenLogMarker, true, 0, 123), "XRAKULOG001_000000_123");
  EXPECT_EQ(TohyoLogMarker(kIpatLogMarker, false, 93015, 7), "KPBETLOG001");

  const DateTime written = at(2024, 3, 2, 15, 38, 59);
  const std::string marker = "KPBETLOG001_093015_007";
  EXPECT_EQ(IpatTohyoLogRow(marker, jraLine(), written, Date{2024, 3, 2}, "AB123456", 2), kJraRow);
  EXPECT_EQ(RakutenTohyoLogRow("XRAKULOG001_093015_007", narLine(), written, Date{2024, 3, 2}, 1), kNarRow);
  // A short INET-ID keeps what it has.
  EXPECT_NE(IpatTohyoLogRow(marker, jraLine(), written, Date{2024, 3, 2}, "A", 3).find(",A*****,3"), std::string::npos);
  EXPECT_THROW(IpatTohyoLogRow(marker, narLine(), written, Date{2024, 3, 2}, "AB123456", 2), std::invalid_argument);
  EXPECT_THROW(RakutenTohyoLogRow(marker, jraLine(), written, Date{2024, 3, 2}, 1), std::invalid_argument);
}

TEST(TohyoLogRows, LocalMergedLinesComeBackInTheProgramsCodes) {
  const DateTime written = at(2024, 3, 2, 15, 38, 0);
  // A merged local 馬連 line collects its partners in leg 2; the row has them in leg 3 with method 3.
  const std::string umaren = narVoteLine("03024411", NarKakeshiki::Umaren, '1', {3}, {1, 5, 16}, {}, 2);
  auto fields = commatext::split(RakutenTohyoLogRow("XRAKULOG001", umaren, written, Date{2024, 3, 2}, 1));
  ASSERT_EQ(fields.size(), 15u);
  EXPECT_EQ(fields[8], "4");
  EXPECT_EQ(fields[9], "3");
  EXPECT_EQ(fields[10], legOf(18, {3}) + legOf(18, {}) + legOf(18, {1, 5, 16}));
  EXPECT_EQ(fields[12], "00002");
  // ３連単 (local 9) with method 6 keeps its legs in order.
  const std::string sanrentan = narVoteLine("03024411", NarKakeshiki::Sanrentan, '6', {1}, {2}, {3, 7, 9}, 1);
  fields = commatext::split(RakutenTohyoLogRow("XRAKULOG001", sanrentan, written, Date{2024, 3, 2}, 1));
  EXPECT_EQ(fields[8], "8");
  EXPECT_EQ(fields[9], "6");
  EXPECT_EQ(fields[10], legOf(18, {1}) + legOf(18, {2}) + legOf(18, {3, 7, 9}));
}

// Two calls within one second share a log; a full disk while the second writes leaves the first whole and no part
// of the second.
TEST_F(TohyoLogTest, AFailedWriteLeavesTheLogAsItWas) {
  TohyoLogCall call;
  call.kekka = u"00";
  call.lines = {jraLine(3), jraLine(5)};
  call.marker = "KPBETLOG001_093015_007";
  call.runDate = Date{2024, 3, 2};
  call.inetId = "AB123456";
  call.account = 2;
  const std::string path = WriteTohyoLog(home.app(), call);
  ASSERT_EQ(path, tohyoFile("ipat240302153800.log"));
  const std::string first = readFile(path);
  ASSERT_EQ(ReadTohyoFileLines(path).size(), 2u);

  int calls = 0;
  setAppendWriteForTest([&](int fd, const void* p, std::size_t n) -> ssize_t {
    if (++calls > 1) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, p, n / 3);
  });
  EXPECT_THROW(WriteTohyoLog(home.app(), call), std::runtime_error);
  setAppendWriteForTest(nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(readFile(path), first);
  EXPECT_EQ(WriteTohyoLog(home.app(), call), path);
  EXPECT_EQ(ReadTohyoFileLines(path).size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Distribution into the day files

struct FuriwakeTest : TohyoLogTest {
  FuriwakeTest() { fs::create_directories(logFolder()); }
  void log(const std::string& name, const Lines& rows) { writeFile(tohyoFile(name), cp932Lines(rows)); }
  // A JRA row of the given run date (field 5) and units.
  static std::string jraRow(const std::string& ymd, const std::string& units = "00003") {
    return "KPBETLOG001_093015_007,20240302,0000,15:38,00," + ymd + ",05,11,4,0," + kLegs + ",0," + units +
           ",AB1*****,2";
  }
};

TEST_F(FuriwakeTest, RowsGoToTheDayFilesOfTheirKind) {
  const std::string win5 = "KPBETWIN5LOG_1,20240302,0000,15:38,00,20240302,05,11,9,0,x,0,00001,AB1*****,2";
  const std::string foreign = "OTHERLOG001_093015_007,20240302,0000,15:38,00,20240302,05,11,4,0,x,0,00003,x,2";
  log("ipat240302153800.log", {kJraRow, foreign, win5});
  log("nar240302153800.log", {kNarRow});
  log("ipat090105120000.log", {jraRow("2009105")});
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);

  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), kJraRow + "\r\n");
  EXPECT_EQ(readFile(tohyoFile("2024/03/sknar20240302.txt")), kNarRow + "\r\n");
  EXPECT_EQ(readFile(tohyoFile("2024/03/skwin5"
                               "20240302.txt")),
            win5 + "\r\n");
  EXPECT_EQ(readFile(tohyoFile("2009/01/skjra20090105.txt")), jraRow("20090105") + "\r\n");
  EXPECT_EQ(filesUnder(logFolder()),
            (std::set<std::string>{"2024/03/skjra20240302.txt", "2024/03/sknar20240302.txt",
                                   "2024/03/skwin520240302.txt", "2009/01/skjra20090105.txt"}));
  EXPECT_EQ(errors.lines().size(), 0u);
}

TEST_F(FuriwakeTest, LogsAreTakenInTimeOrderAndAppended) {
  writeFile(tohyoFile("2024/03/skjra20240302.txt"), cp932Lines({jraRow("20240302", "00001")}));
  log("ipat240302160000.log", {jraRow("20240302", "00004")});
  log("ipat240302150000.log", {jraRow("20240302", "00002"), jraRow("20240302", "00003")});
  log("notes.txt", {jraRow("20240302", "00009")});
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")),
            cp932Lines({jraRow("20240302", "00001"), jraRow("20240302", "00002"), jraRow("20240302", "00003"),
                        jraRow("20240302", "00004")}));
  EXPECT_TRUE(fs::exists(tohyoFile("notes.txt")));  // not a vote log
}

TEST_F(FuriwakeTest, DayFileWithoutAFinalLineBreakGetsOne) {
  writeFile(tohyoFile("2024/03/skjra20240302.txt"), jraRow("20240302", "00001"));
  log("ipat240302150000.log", {jraRow("20240302", "00002")});
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")),
            cp932Lines({jraRow("20240302", "00001"), jraRow("20240302", "00002")}));
}

TEST_F(FuriwakeTest, RowsWithoutAValidRaceDayAreSetAside) {
  const Lines bad = {jraRow("../../x"), jraRow("2024133"), jraRow(""), "KPBETLOG001_1,20240302"};
  Lines rows = bad;
  rows.insert(rows.begin() + 1, kJraRow);
  log("ipat240302153800.log", rows);
  const std::set<std::string> before = filesUnder(home.root());
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);

  EXPECT_EQ(readFile(tohyoFile("rejectedipat240302153800.log")), cp932Lines(bad));
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), kJraRow + "\r\n");
  EXPECT_EQ(entries(errors, "処理 : 投票関連処理 - 投票履歴データ振分"), 4);
  // Nothing new outside the vote-log folder, apart from the event log.
  for (const std::string& f : filesUnder(home.root()))
    if (!before.count(f)) {
      EXPECT_TRUE(f.starts_with("app/TohyoLog/") || f.starts_with("app/Log/")) << f;
    }

  // The rows set aside are not collected again.
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("rejectedipat240302153800.log")), cp932Lines(bad));
  EXPECT_EQ(entries(errors, "処理 : 投票関連処理 - 投票履歴データ振分"), 4);
}

TEST_F(FuriwakeTest, StopMidwayKeepsTheLogAndFilesNoRowTwice) {
  writeFile(tohyoFile("2024/03"), "a file where a month folder should be");
  const std::string feb1 = jraRow("20240228", "00001"), mar = jraRow("20240302", "00002"),
                    feb2 = jraRow("20240229", "00003");
  log("ipat240302150000.log", {feb1, mar, feb2});
  log("nar240302150000.log", {kNarRow});
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Exception);
  EXPECT_EQ(entries(errors, "エラー : -999\r\n処理 : 投票関連処理 - 投票履歴データ振分"), 1);
  EXPECT_EQ(readFile(tohyoFile("ipat240302150000.log")), cp932Lines({feb1, mar, feb2}));
  EXPECT_EQ(readFile(tohyoFile("2024/02/skjra20240228.txt")), feb1 + "\r\n");
  EXPECT_FALSE(fs::exists(tohyoFile("2024/02/skjra20240229.txt")));
  EXPECT_EQ(readFile(tohyoFile("nar240302150000.log")), kNarRow + "\r\n");

  // The next time files what is missing and nothing twice.
  fs::remove(tohyoFile("2024/03"));
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("2024/02/skjra20240228.txt")), feb1 + "\r\n");
  EXPECT_EQ(readFile(tohyoFile("2024/02/skjra20240229.txt")), feb2 + "\r\n");
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), mar + "\r\n");
  EXPECT_EQ(readFile(tohyoFile("2024/03/sknar20240302.txt")), kNarRow + "\r\n");
  EXPECT_FALSE(fs::exists(tohyoFile("ipat240302150000.log")));
}

TEST_F(FuriwakeTest, RowsAlreadyFiledAreRecognisedAlsoWhenSettled) {
  const std::string a = jraRow("20240302", "00001"), b = jraRow("20240302", "00002");
  // The settlement padded the filed row to 24 fields and quoted nothing differently.
  const std::string settled = a + ",1,100,1,0,0,0,0,0,0";
  writeFile(tohyoFile("2024/03/skjra20240302.txt"), cp932Lines({settled}));
  // Two alike rows of one purchase call are two tickets; the file holds one of them.
  log("ipat240302150000.log", {a, a, b});
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), cp932Lines({settled, a, b}));
  EXPECT_FALSE(fs::exists(tohyoFile("ipat240302150000.log")));
}

TEST(TohyoRowsNotFiled, ComparesTheFirstFifteenFieldsAndCountsAlikeRows) {
  const std::string row = kJraRow, other = kNarRow;
  struct Case {
    Lines filed, rows, expected;
  } cases[] = {
      {{}, {row, other}, {row, other}},
      {{row}, {row, other}, {other}},
      {{row + ",1,300,1,0,0,0,0,0,0"}, {row}, {}},
      {{row}, {row, row}, {row}},
      {{row, row}, {row}, {}},
      // One field of the row's own differs: another row.
      {{row.substr(0, row.size() - 1) + "3"}, {row}, {row}},
      // A torn line holds no row.
      {{row.substr(0, 40)}, {row}, {row}},
  };
  for (const Case& c : cases) EXPECT_EQ(TohyoRowsNotFiled(c.filed, c.rows), c.expected) << c.filed.size();
}

// ---------------------------------------------------------------------------------------------
// A kill or a full disk at any write of the distribution

namespace {

struct FuriwakeFaultTest : FuriwakeTest {
  ~FuriwakeFaultTest() override { setAppendWriteForTest(nullptr); }

  // Three logs: a filed row already in its day file, two alike rows, a row without a valid race day, a local row.
  void fixture() {
    fs::remove_all(logFolder());
    fs::create_directories(logFolder());
    writeFile(tohyoFile("2024/03/skjra20240302.txt"), cp932Lines({jraRow("20240302", "00001")}));
    log("ipat240302150000.log", {jraRow("20240302", "00001"), jraRow("20240228", "00002"), jraRow("20240302", "00003"),
                                 jraRow("20240302", "00003")});
    log("ipat240302160000.log", {jraRow("2024133", "00004"), jraRow("20240302", "00005")});
    log("nar240302150000.log", {kNarRow});
  }
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& f : filesUnder(logFolder())) files[f] = readFile(tohyoFile(f));
    return files;
  }
  // The folder after a clean distribution, and the number of writes it takes.
  std::map<std::string, std::string> reference(int& writes) {
    fixture();
    writes = 0;
    setAppendWriteForTest([&](int fd, const void* p, std::size_t n) {
      ++writes;
      return ::write(fd, p, n);
    });
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    setAppendWriteForTest(nullptr);
    return snapshot();
  }
};

}  // namespace

TEST_F(FuriwakeFaultTest, AKillBeforeAnyWriteLeavesWhatTheNextTimeCompletes) {
  int writes = 0;
  const auto clean = reference(writes);
  ASSERT_EQ(writes, 6);  // 03/02 and 02/28; the set-aside's record, the rows set aside and 03/02; the local day file
  for (int killAt = 1; killAt <= writes; ++killAt) {
    fixture();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int calls = 0;
      setAppendWriteForTest([&](int fd, const void* p, std::size_t n) {
        if (++calls == killAt) _exit(0);
        return ::write(fd, p, n);
      });
      FuriwakeTohyoRireki(home.app());
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << killAt;
    EXPECT_NE(snapshot(), clean) << killAt;
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok) << killAt;
    EXPECT_EQ(snapshot(), clean) << killAt;
  }
}

TEST_F(FuriwakeFaultTest, AFullDiskInTheMiddleOfARowLeavesNoPartOfIt) {
  int writes = 0;
  const auto clean = reference(writes);
  const int rejectedBefore = entries(errors, "投票日が不正です");
  for (int failAt = 1; failAt <= writes; ++failAt) {
    fixture();
    int calls = 0;
    setAppendWriteForTest([&](int fd, const void* p, std::size_t n) -> ssize_t {
      if (++calls != failAt) return ::write(fd, p, n);
      // Half the bytes go in, then the disk is full.
      if (::write(fd, p, n / 2) < 0) return -1;
      errno = ENOSPC;
      return -1;
    });
    const int entriesBefore = entries(errors, "投票日が不正です");
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Exception) << failAt;
    setAppendWriteForTest(nullptr);
    for (const auto& [file, bytes] : snapshot())
      if (file.ends_with(".txt") || file.starts_with("rejected")) {
        EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << failAt << " " << file;
      }
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok) << failAt;
    EXPECT_EQ(snapshot(), clean) << failAt;
    // The row set aside is reported once, whenever it is filed.
    EXPECT_EQ(entries(errors, "投票日が不正です") - entriesBefore, 1) << failAt;
  }
  EXPECT_EQ(rejectedBefore, 1);
}

TEST_F(FuriwakeTest, NoFolderOrNoLogIsNothingToDo) {
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  fs::remove(logFolder());
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_FALSE(fs::exists(logFolder()));
  // An empty log is deleted too.
  fs::create_directories(logFolder());
  writeFile(tohyoFile("nar240302150000.log"), "");
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_FALSE(fs::exists(tohyoFile("nar240302150000.log")));
}

// ---------------------------------------------------------------------------------------------
// Torn rows: set aside before rows are appended, never buried under them

namespace {

// The row cut after its first `n` fields.
std::string firstFields(const std::string& row, std::size_t n) {
  const Lines f = commatext::split(row);
  return commatext::join(Lines(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n)));
}

// The row with 12R for its race.
std::string otherRace(const std::string& row) {
  Lines f = commatext::split(row);
  f[7] = "12";
  return commatext::join(f);
}

}  // namespace

TEST_F(FuriwakeTest, TornRowsAtTheEndOfADayFileAreSetAsideBeforeRowsGoIn) {
  const std::string a = jraRow("20240302", "00001"), b = jraRow("20240302", "00002"), c = jraRow("20240302", "00003");
  // Torn rows of 12R, which no log holds (the start of a row filed then would be dropped instead).
  const std::string other = otherRace(jraRow("20240302", "00002"));
  const std::string torn = other.substr(0, 70), torn2 = firstFields(other, 11);
  struct Case {
    std::string bytes, setAside;
  } cases[] = {
      {a + "\r\n" + torn, torn + "\r\n"},
      {a + "\r\n" + torn + "\r\n" + torn2 + "\r\n", torn + "\r\n" + torn2 + "\r\n"},
      {a + "\r", ""},  // whole: it only lacks the LF of its line end
  };
  const std::string day = tohyoFile("2024/03/skjra20240302.txt");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    fs::remove_all(logFolder());
    fs::create_directories(logFolder() + "/2024/03");
    writeFile(day, k.bytes);
    const int before = entries(errors, "内容 : 壊れた最終行を退避しました");
    log("ipat240302150000.log", {b, c});
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    EXPECT_EQ(readFile(day), cp932Lines({a, b, c}));
    EXPECT_EQ(fs::exists(day + ".damaged"), !k.setAside.empty());
    if (!k.setAside.empty()) {
      EXPECT_EQ(readFile(day + ".damaged"), k.setAside);
    }
    EXPECT_EQ(entries(errors, "内容 : 壊れた最終行を退避しました") - before, k.setAside.empty() ? 0 : 1);
    // The next log of the day follows the whole rows.
    log("ipat240302160000.log", {jraRow("20240302", "00004")});
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    EXPECT_EQ(readFile(day), cp932Lines({a, b, c, jraRow("20240302", "00004")}));
    EXPECT_EQ(entries(errors, "内容 : 壊れた最終行を退避しました") - before, k.setAside.empty() ? 0 : 1);
  }
  EXPECT_EQ(entries(errors, "処理 : 投票関連処理 - 投票履歴データ振分"), 2);
}

TEST_F(FuriwakeTest, RowsCutShortAfterTheirRaceDayAreSetAsideAsTheyWere) {
  const std::string a = jraRow("20240302", "00001"), b = jraRow("20240302", "00002");
  const Lines cut = {firstFields(b, 6), firstFields(b, 11), firstFields(b, 14), firstFields(jraRow("2024302"), 9)};
  log("ipat240302150000.log", {a, cut[0], cut[1], cut[2], cut[3]});
  log("ipat240302160000.log", {b});
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), cp932Lines({a, b}));
  EXPECT_EQ(readFile(tohyoFile("rejectedipat240302150000.log")), cp932Lines(cut));
  EXPECT_FALSE(fs::exists(tohyoFile("rejectedipat240302160000.log")));
  for (const char* what : {"項目数が不足しています (6)", "項目数が不足しています (11)", "項目数が不足しています (14)",
                           "項目数が不足しています (9)"})
    EXPECT_EQ(entries(errors, what), 1) << what;
  EXPECT_EQ(entries(errors, "処理 : 投票関連処理 - 投票履歴データ振分"), 4);
  EXPECT_EQ(TohyoDayRows(home.app(), TohyoLogKind::Ipat, "20240302"), (Lines{a, b}));
}

TEST_F(TohyoLogTest, ATornRowAtTheEndOfTheVoteLogIsSetAsideBeforeTheNewRows) {
  const std::string path = tohyoFile("ipat240302153800.log");
  const std::string torn = kJraRow.substr(0, 90);
  fs::create_directories(logFolder());
  writeFile(path, kJraRow + "\r\n" + torn);
  const TohyoLogCall call = jraCall(5);
  ASSERT_EQ(WriteTohyoLog(home.app(), call), path);
  const std::string fresh =
      IpatTohyoLogRow(call.marker, jraLine(5), clock.now(), call.runDate, call.inetId, call.account);
  EXPECT_EQ(readFile(path), cp932Lines({kJraRow, fresh}));
  EXPECT_EQ(readFile(tohyoFile("rejectedipat240302153800.log")), torn + "\r\n");
  EXPECT_EQ(entries(errors, "処理 : 自動運転 - 中央投票ログ出力\r\n内容 : 壊れた最終行を退避しました"), 1);

  // Distributed, the log files its whole rows and sets nothing aside twice.
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), cp932Lines({kJraRow, fresh}));
  EXPECT_EQ(readFile(tohyoFile("rejectedipat240302153800.log")), torn + "\r\n");
  EXPECT_EQ(entries(errors, "壊れた最終行を退避しました"), 1);
  EXPECT_EQ(errors.lines().size(), 1u);
}

namespace {

// A kill at any write or set-aside step of the distribution: a day file with torn rows at its end, a log with a row
// without a valid race day and one cut short.
struct FuriwakeSetAsideKillTest : FuriwakeTest {
  ~FuriwakeSetAsideKillTest() override {
    setAppendWriteForTest(nullptr);
    setTohyoTaihiStepForTest(nullptr);
  }
  void fixture() {
    fs::remove_all(logFolder());
    fs::create_directories(logFolder() + "/2024/03");
    writeFile(tohyoFile("2024/03/skjra20240302.txt"),
              jraRow("20240302", "00001") + "\r\n" + otherRace(jraRow("20240302", "00002")).substr(0, 70));
    log("ipat240302150000.log", {jraRow("2024133", "00003"), jraRow("20240302", "00004"),
                                 firstFields(jraRow("20240302", "00005"), 12), jraRow("20240302", "00006")});
  }
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& f : filesUnder(logFolder())) files[f] = readFile(tohyoFile(f));
    return files;
  }
};

}  // namespace

TEST_F(FuriwakeSetAsideKillTest, EachRowIsSetAsideOnceAndLoggedOnce) {
  const Lines what = {"投票日が不正です", "項目数が不足しています (12)", "壊れた最終行を退避しました"};
  fixture();
  const int points = killPoints([&] { EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok); });
  // The day file's tail: record, rows, cut, entry; the rows of the log: record, rows, entries; the day file.
  ASSERT_EQ(points, 8);
  const auto clean = snapshot();
  ASSERT_EQ(clean.size(), 3u);
  for (const bool half : {false, true})
    for (int killAt = 1; killAt <= points; ++killAt) {
      SCOPED_TRACE(std::to_string(killAt) + (half ? " half" : ""));
      fixture();
      std::vector<int> before;
      for (const std::string& w : what) before.push_back(entriesInLogFile(errors, w));
      ASSERT_TRUE(killedAt(killAt, half, [&] { FuriwakeTohyoRireki(home.app()); }));
      EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
      EXPECT_EQ(snapshot(), clean);
      for (std::size_t k = 0; k < what.size(); ++k) EXPECT_EQ(entriesInLogFile(errors, what[k]) - before[k], 1) << what[k];
    }
}

// ---------------------------------------------------------------------------------------------
// A kill at every byte of an append, with or without NUL bytes after it

namespace {

// Some cuts of a row at `from` of `size` bytes: in its marker, at its middle, right before its account, and with
// the row whole, without and with its line end.
bool nulCut(std::size_t n, std::size_t from, std::size_t size) {
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, size / 2, size - 1, size, size + 1})
    if (n == from + at) return true;
  return false;
}

struct FuriwakeByteKillTest : FuriwakeTest {
  const std::string a = jraRow("20240302", "00001"), b = jraRow("20240302", "00002"), c = jraRow("20240302", "00003");
  std::string day() const { return tohyoFile("2024/03/skjra20240302.txt"); }
};

}  // namespace

// The distribution killed at any byte of its append files every row once at the next time, without reporting
// damage: the fragment, even one cut right before its account, is the start of a row filed whole then.
TEST_F(FuriwakeByteKillTest, ADistributionKilledAtAnyByteIsCompletedWithoutDamage) {
  const std::string appended = b + "\r\n" + c + "\r\n";
  for (std::size_t n = 0; n < appended.size(); ++n)
    for (const bool nuls : {false, true}) {
      // Every byte of the last row; in the first, as many cuts as the NUL bytes get.
      if ((nuls || n < b.size() + 2) && !nulCut(n, 0, b.size()) && !nulCut(n, b.size() + 2, c.size())) continue;
      SCOPED_TRACE(std::to_string(n) + (nuls ? " with NULs" : ""));
      fs::remove_all(logFolder());
      fs::create_directories(logFolder() + "/2024/03");
      writeFile(day(), a + "\r\n");
      log("ipat240302150000.log", {b, c});
      ASSERT_TRUE(killedAfterBytes(1, n, [&] { FuriwakeTohyoRireki(home.app()); }));
      ASSERT_EQ(readFile(day()), a + "\r\n" + appended.substr(0, n));
      if (nuls) writeFile(day(), readFile(day()) + std::string(64, '\0'));
      EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
      EXPECT_EQ(filesUnder(logFolder()), std::set<std::string>{"2024/03/skjra20240302.txt"});
      EXPECT_EQ(ReadTohyoFileLines(day()), (Lines{a, b, c}));
      // With a row appended the file is as a clean distribution leaves it; with every row in, as the kill left it.
      if (n < appended.size() - 2) {
        EXPECT_EQ(readFile(day()), cp932Lines({a, b, c}));
      }
      EXPECT_EQ(TohyoDayRows(home.app(), TohyoLogKind::Ipat, "20240302"), (Lines{a, b, c}));
    }
  EXPECT_EQ(errors.lines().size(), 0u);
}

// A vote log killed at any byte of a row: the row is filed when every field of it went in; else its fragment is
// set aside with one entry when the log is distributed, never filed.
TEST_F(FuriwakeByteKillTest, AVoteLogKilledAtAnyByteFilesNoFragment) {
  const TohyoLogCall call = jraCall(2);
  const std::string path = tohyoFile("ipat240302153800.log");
  const std::string fresh = IpatTohyoLogRow(call.marker, jraLine(2), clock.now(), call.runDate, call.inetId, 2);
  for (std::size_t n = 1; n < fresh.size() + 2; ++n)
    for (const bool nuls : {false, true}) {
      if (nuls && !nulCut(n, 0, fresh.size())) continue;
      SCOPED_TRACE(std::to_string(n) + (nuls ? " with NULs" : ""));
      fs::remove_all(logFolder());
      fs::create_directories(logFolder());
      writeFile(path, kJraRow + "\r\n");
      ASSERT_TRUE(killedAfterBytes(1, n, [&] { WriteTohyoLog(home.app(), call); }));
      ASSERT_EQ(readFile(path), kJraRow + "\r\n" + (fresh + "\r\n").substr(0, n));
      if (nuls) writeFile(path, readFile(path) + std::string(64, '\0'));
      const std::size_t before = errors.lines().size();
      EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
      const bool whole = n >= fresh.size();
      EXPECT_EQ(readFile(tohyoFile("2024/03/skjra20240302.txt")), whole ? cp932Lines({kJraRow, fresh}) : kJraRow + "\r\n");
      std::set<std::string> files = {"2024/03/skjra20240302.txt"};
      if (!whole) files.insert("rejectedipat240302153800.log");
      EXPECT_EQ(filesUnder(logFolder()), files);
      if (!whole) {
        EXPECT_EQ(readFile(tohyoFile("rejectedipat240302153800.log")), fresh.substr(0, n) + "\r\n");
      }
      EXPECT_EQ(errors.lines().size() - before, whole ? 0u : 1u);
    }
  EXPECT_EQ(entries(errors, "口座番号がありません"), 2);  // the cut before the account, without and with NULs
}

// ---------------------------------------------------------------------------------------------
// Rows of two calls alike

namespace {

struct AlikeRowsTest : FuriwakeTest {
  const TohyoLogCall call = jraCall(2);
  std::string day() const { return tohyoFile("2024/03/skjra20240302.txt"); }
  std::string row() const {
    return IpatTohyoLogRow(call.marker, jraLine(2), clock.now(), call.runDate, call.inetId, 2);
  }
  Lines dayRows() const { return TohyoDayRows(home.app(), TohyoLogKind::Ipat, "20240302"); }
  // The first call's row filed, the second call's log waiting with its record.
  void secondLogWaiting() {
    fs::remove_all(logFolder());
    clock.set(at(2024, 3, 2, 15, 38, 0));
    WriteTohyoLog(home.app(), call);
    ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    clock.advanceSeconds(10);
    WriteTohyoLog(home.app(), call);
  }
};

}  // namespace

// Two calls buy the same ticket in one minute, ten seconds apart: the second's row is alike to the first's, so
// its vote log gets its distribution record, and each row is filed, whether the first log was distributed before
// the second was written or both wait.
TEST_F(AlikeRowsTest, TheRowOfASecondCallAlikeToTheFirstsIsFiledToo) {
  for (const bool distributedBetween : {true, false}) {
    SCOPED_TRACE(distributedBetween ? "distributed between" : "both waiting");
    fs::remove_all(logFolder());
    clock.set(at(2024, 3, 2, 15, 38, 0));
    WriteTohyoLog(home.app(), call);
    EXPECT_FALSE(fs::exists(tohyoFile("furiwake_ipat240302153800.log")));
    if (distributedBetween) {
      ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    }
    clock.advanceSeconds(10);
    WriteTohyoLog(home.app(), call);
    EXPECT_EQ(readFile(tohyoFile("furiwake_ipat240302153810.log")), "TWRTFURIWAKE1\n");
    EXPECT_EQ(dayRows(), (Lines{row(), row()}));
    ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    EXPECT_EQ(ReadTohyoFileLines(day()), (Lines{row(), row()}));
    EXPECT_EQ(filesUnder(logFolder()), std::set<std::string>{"2024/03/skjra20240302.txt"});
    EXPECT_EQ(dayRows(), (Lines{row(), row()}));
  }
}

// The distribution of the second log killed at any write or step, also in the middle of a write, is completed the
// next time with each row once: its record says which lines of the day file are its own.
TEST_F(AlikeRowsTest, ADistributionOfTheSecondLogKilledAnywhereFilesItsRowOnce) {
  secondLogWaiting();
  const int points = killPoints([&] { FuriwakeTohyoRireki(home.app()); });
  ASSERT_GE(points, 2);
  for (int k = 1; k <= points; ++k)
    for (const bool half : {false, true}) {
      SCOPED_TRACE("kill at " + std::to_string(k) + (half ? " after half its bytes" : ""));
      secondLogWaiting();
      ASSERT_TRUE(killedAt(k, half, [&] { FuriwakeTohyoRireki(home.app()); }));
      // The whole rows the history holds meanwhile (a fragment the kill left is no row).
      Lines whole = dayRows();
      std::erase_if(whole, [](const std::string& r) { return TohyoRowCutShort(r); });
      EXPECT_EQ(whole, (Lines{row(), row()}));
      EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
      EXPECT_EQ(ReadTohyoFileLines(day()), (Lines{row(), row()}));
      EXPECT_EQ(filesUnder(logFolder()), std::set<std::string>{"2024/03/skjra20240302.txt"});
    }
}

// A log without a record is matched with every line of its day file, as a log left behind by an earlier version
// of the program is; a record whose log is gone goes at the next distribution.
TEST_F(AlikeRowsTest, WithoutARecordAFiledRowIsHeldAndARecordWithoutItsLogGoes) {
  WriteTohyoLog(home.app(), call);
  ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  log("ipat240302153810.log", {row()});
  EXPECT_EQ(dayRows(), Lines{row()});
  writeFile(tohyoFile("furiwake_ipat240302153900.log"), "TWRTFURIWAKE1\n");
  ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  EXPECT_EQ(ReadTohyoFileLines(day()), Lines{row()});
  EXPECT_EQ(filesUnder(logFolder()), std::set<std::string>{"2024/03/skjra20240302.txt"});
}

// ---------------------------------------------------------------------------------------------
// The program folder reached another way

namespace {

// A way to reach the program folder other than the one the history was written under: `reach` makes it and gives
// the folder's name, `undo` puts things back.
struct Spelling {
  const char* what;
  std::function<std::string()> reach;
  std::function<void()> undo;
};

std::vector<Spelling> otherSpellings(const TempHome& home) {
  const std::string app = home.app(), root = home.root();
  return {
      {"through a symbolic link",
       [=] {
         fs::remove(root + "/link");
         fs::create_directory_symlink(app, root + "/link");
         return root + "/link";
       },
       [] {}},
      {"with \"..\" in it", [=] { return app + "/../" + fs::path(app).filename().string(); }, [] {}},
      {"moved",
       [=] {
         fs::rename(app, root + "/moved");
         return root + "/moved";
       },
       [=] { fs::rename(root + "/moved", app); }},
      {"copied",
       [=] {
         fs::copy(app, root + "/copy", fs::copy_options::recursive);
         return root + "/copy";
       },
       [=] { fs::remove_all(root + "/copy"); }},
  };
}

const char kDayFile[] = "2024/03/skjra20240302.txt";

}  // namespace

// The distribution of the second log is killed anywhere, also after its row went into the day file and before the
// log went (a kill or a power cut there); the next start reaches the program folder another way. Its record still
// names the day file, so the history holds each row once meanwhile and the distribution files none twice.
TEST_F(AlikeRowsTest, AKilledDistributionIsCompletedWhereverTheProgramFolderIsReachedFrom) {
  const auto distribute = [&] { FuriwakeTohyoRireki(home.app()); };
  struct Kill {
    std::string what;
    std::function<bool()> kill;
  };
  std::vector<Kill> kills;
  secondLogWaiting();
  const int points = killPoints(distribute);
  ASSERT_GE(points, 2);
  for (int k = 1; k <= points; ++k)
    for (const bool half : {false, true})
      kills.push_back({"at " + std::to_string(k) + (half ? " after half its bytes" : ""),
                       [=] { return killedAt(k, half, distribute); }});
  const std::string day = this->day();
  kills.push_back(
      {"after the day file took the row", [=] { return killedAtCall(FileCall::Close, day, distribute); }});
  for (const Spelling& spelling : otherSpellings(home))
    for (const Kill& kill : kills) {
      SCOPED_TRACE(std::string(spelling.what) + ", killed " + kill.what);
      secondLogWaiting();
      ASSERT_TRUE(kill.kill());
      if (kill.what.starts_with("after")) {
        ASSERT_EQ(ReadTohyoFileLines(day), (Lines{row(), row()}));
        ASSERT_TRUE(fs::exists(tohyoFile("ipat240302153810.log")));
        EXPECT_EQ(readFile(tohyoFile("furiwake_ipat240302153810.log")),
                  "TWRTFURIWAKE1\n1 TohyoLog/2024/03/skjra20240302.txt\n");
      }
      const std::string app = spelling.reach();
      Lines whole = TohyoDayRows(app, TohyoLogKind::Ipat, "20240302");
      std::erase_if(whole, [](const std::string& r) { return TohyoRowCutShort(r); });
      EXPECT_EQ(whole, (Lines{row(), row()}));
      EXPECT_EQ(FuriwakeTohyoRireki(app), rc::Ok);
      EXPECT_EQ(ReadTohyoFileLines(app + "/TohyoLog/" + kDayFile), (Lines{row(), row()}));
      EXPECT_EQ(filesUnder(app + "/TohyoLog"), std::set<std::string>{kDayFile});
      EXPECT_EQ(TohyoDayRows(app, TohyoLogKind::Ipat, "20240302"), (Lines{row(), row()}));
      spelling.undo();
    }
}

// A record of an earlier version names each day file by its whole path as the program folder was spelt when it was
// written: it is read as naming that file of the folder it lies in, also after the folder was moved.
TEST_F(AlikeRowsTest, ARecordOfAnEarlierVersionNamesItsDayFileWhereverTheFolderWasSpelt) {
  const std::string file = std::string("/TohyoLog/") + kDayFile;
  struct Case {
    const char* what;
    std::string record;
    Lines filed, expected;
  } cases[] = {
      {"as the folder is spelt now", "TWRTFURIWAKE1\n1 " + day() + "\n", {row(), row()}, {row(), row()}},
      {"through a link since gone", "TWRTFURIWAKE1\n1 " + home.root() + "/link" + file + "\n", {row(), row()},
       {row(), row()}},
      {"with \"..\" in it", "TWRTFURIWAKE1\n1 " + home.app() + "/../app" + file + "\n", {row(), row()},
       {row(), row()}},
      // The day file's row is the log's own, written there before the folder moved.
      {"in a folder since moved", "TWRTFURIWAKE1\n0 /media/old/Turfwright" + file + "\n", {row()}, {row()}},
      {"written twice, under two spellings",
       "TWRTFURIWAKE1\n1 /media/old/Turfwright" + file + "\n2 " + day() + "\n", {row(), row(), row()},
       {row(), row(), row()}},
      // Only another day file: the log's row has not gone into this one.
      {"another day", "TWRTFURIWAKE1\n0 /media/old/Turfwright/TohyoLog/2024/03/skjra20240303.txt\n", {row()},
       {row(), row()}},
      {"cut short", "TWRTFURIWAKE1\n0 /media/old/Turfwright/TohyoLog/2024/0", {row()}, {row(), row()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(logFolder());
    fs::create_directories(logFolder());
    writeFile(day(), cp932Lines(c.filed));  // (the folders made)
    log("ipat240302153810.log", {row()});
    writeFile(tohyoFile("furiwake_ipat240302153810.log"), c.record);
    EXPECT_EQ(dayRows(), c.expected);
    ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    EXPECT_EQ(ReadTohyoFileLines(day()), c.expected);
    EXPECT_EQ(filesUnder(logFolder()), std::set<std::string>{kDayFile});
  }
}
