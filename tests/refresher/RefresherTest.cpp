// The refresher run in process: a fake clock, a waiter that moves it, and a file link whose journal
// records every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileDataLink.h"
#include "refresher/FormInitJVLink.h"
#include "refresher/FormMain.h"
#include "refresher/RefresherExitCodes.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/LinkFolderBuilder.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;

namespace {

// The journal's text for one successful init. A Saturday run writes it once before the kinds and
// then again at the start of each kind, so the expected lists begin with two of them.
const std::string kInit = "init(SA302918/SD470359/TURFWRIGHT/Ver.1.0.0) = 0";
const std::string kFrom = "20240106060000";  // seven days before Saturday 2024-01-13 06:00:00

// The journal's text of an open that returned, with the start of the period and the option 1
// fixed. A call that raised has no " = " in its line, so the cases with a fault spell that line
// out by hand.
std::string openCall(const std::string& kind, const std::string& answer) {
  return "open(" + kind + "," + kFrom + ",1) = " + answer;
}

// The calls of the kinds after the first when the link has no data for them.
std::vector<std::string> emptyKindsAfterToku() {
  // Gives twelve lines, three for each of four kinds in the order the run takes them. The close is
  // expected even after an open that answered -1, and each kind begins with an init of its own.
  std::vector<std::string> calls;
  for (const char* kind : {"BLOD", "MING", "SLOP", "YSCH"}) {
    calls.push_back(kInit);
    calls.push_back(openCall(kind, "-1"));
    calls.push_back("close() = 0");
  }
  return calls;
}

// The members depend on their order: the waiter holds the address of the clock it moves, and the
// link's folder lies below the home, so both must be declared after what they use.
struct RefresherTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 13, 6, 0, 0)};
  FakeWaiter waiter{&clock};
  LinkFolderBuilder link{home.root() + "/jvlink"};
  std::ostringstream errors;

  // Stored before each test so that a run finds the file link. Tests of a missing link store
  // another folder over it.
  void SetUp() override { storeLinkFolder(LinkKind::JVLink, link.folder()); }

  // Each call makes a new TfrmMain, so a test can run several days or cases in turn. They all
  // write to the same `errors`, which a test empties between runs when it looks at one run's
  // lines.
  int run() {
    refresher::TfrmMain main(errors);
    return main.FormCreate();
  }

  // Two TOKU files after the start of the period, one at it and one before it.
  void tokuFiles() {
    link.stored("TOKU", "20240105120000", "TOKU1.txt", {"TK old"});
    // A file at exactly kFrom does not count: the open of these four answers read=2 with the last
    // at 20240110120000, so only files later than the start are taken.
    link.stored("TOKU", kFrom, "TOKU2.txt", {"TK at the start"});
    link.stored("TOKU", "20240108120000", "TOKU3.txt", {"TK 1"});
    link.stored("TOKU", "20240110120000", "TOKU4.txt", {"TK 2"});
  }

  // The journal's calls without their date and time.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::istringstream in(link.journal());
    for (std::string line; std::getline(in, line);) {
      // A line reads like "2024/01/13 6:10:00 status() = 0". The first space ends the date and the
      // second the time; what follows is kept whole, including its own spaces.
      size_t date = line.find(' ');
      size_t time = line.find(' ', date + 1);
      out.push_back(line.substr(time + 1));
    }
    return out;
  }

  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    std::istringstream in(errors.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(RefresherTest, SundayToFridayOnlyCreatesTheLink) {
  for (int day = 7; day <= 12; ++day) {  // 2024-01-07 is a Sunday
    SCOPED_TRACE(day);
    clock.set(at(2024, 1, day, 6, 0, 0));
    EXPECT_EQ(run(), refresher::ExitNormal);
  }
  // Empty even of an init: on these days the link is created but not called, and the run still
  // ends as normal.
  EXPECT_EQ(link.journal(), "");
  EXPECT_TRUE(waiter.waits.empty());
  EXPECT_EQ(errors.str(), "");
}

TEST_F(RefresherTest, SaturdayFetchesFiveKindsOfTheLastSevenDays) {
  tokuFiles();
  link.stored("YSCH", "20240112000000", "YSCH1.txt", {"YS 1"});
  link.script("open", "Downloads", "2");  // TOKU: two files still to download; YSCH: clipped to its one

  EXPECT_EQ(run(), refresher::ExitNormal);

  // The first init belongs to the run, the second to TOKU. TOKU's status gives 1 of 2, the run
  // waits and asks again, gets 2 and closes. YSCH has one file, so its first status already equals
  // the count and no wait follows.
  std::vector<std::string> expected = {
      kInit,
      kInit,
      openCall("TOKU", "0 read=2 download=2 last=20240110120000"),
      "status() = 1",
      "status() = 2",
      "close() = 0",
      kInit,
      openCall("BLOD", "-1"),
      "close() = 0",
      kInit,
      openCall("MING", "-1"),
      "close() = 0",
      kInit,
      openCall("SLOP", "-1"),
      "close() = 0",
      kInit,
      openCall("YSCH", "0 read=1 download=1 last=20240112000000"),
      "status() = 1",
      "close() = 0",
  };
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(waiter.waits, std::vector<int>{500});  // one sleep, after TOKU's first poll
  EXPECT_EQ(errors.str(), "");
}

TEST_F(RefresherTest, OpenWithoutDownloadsDoesNotPoll) {
  tokuFiles();
  EXPECT_EQ(run(), refresher::ExitNormal);
  // Two files are read but none is left to download, so the close follows the open with no status
  // call and no wait between them.
  std::vector<std::string> expected = {kInit, kInit, openCall("TOKU", "0 read=2 download=0 last=20240110120000"),
                                       "close() = 0"};
  auto rest = emptyKindsAfterToku();
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(calls(), expected);
  EXPECT_TRUE(waiter.waits.empty());
}

TEST_F(RefresherTest, NoDataForEveryKindIsANormalRun) {
  EXPECT_EQ(run(), refresher::ExitNormal);
  // An open that answers -1 means no data for the kind. It is closed like any other and leaves
  // neither an error line nor a failed exit code.
  std::vector<std::string> expected = {kInit, kInit, openCall("TOKU", "-1"), "close() = 0"};
  auto rest = emptyKindsAfterToku();
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(errors.str(), "");
}

// One way for TOKU to fail: the script that causes it, the calls it must leave in the journal and
// the line it must write, here without the program's name, which the test puts in front.
struct Failure {
  const char* name;
  std::vector<std::vector<std::string>> script;  // call, key, value
  std::vector<std::string> tokuCalls;            // after the init of the kind
  std::string errorLine;
};

TEST_F(RefresherTest, AFailedKindGivesTempFailAndTheLaterKindsAreStillFetched) {
  const std::string opened = openCall("TOKU", "0 read=2 download=2 last=20240110120000");
  // Open's -111, a status of -1 and a status above the count become -900, -502 becomes -905 from
  // either call, and an exception becomes -999. "Times" of 1 confines an open's answer to TOKU; a
  // status needs no such limit, since the later kinds have no data and are not polled. After an
  // open that raised, one more init comes before the close.
  const Failure cases[] = {
      {"open error",
       {{"open", "Result", "-111"}, {"open", "Times", "1"}},
       {"open(TOKU," + kFrom + ",1) = -111"},
       "TOKU: -900 (open -111)"},
      {"download error at the open",
       {{"open", "Result", "-502"}, {"open", "Times", "1"}},
       {"open(TOKU," + kFrom + ",1) = -502"},
       "TOKU: -905 (open -502)"},
      {"negative status",
       {{"open", "Downloads", "2"}, {"status", "Result", "-502"}},
       {opened, "status() = -502"},
       "TOKU: -905 (status -502)"},
      {"status of -1",
       {{"open", "Downloads", "2"}, {"status", "Result", "-1"}},
       {opened, "status() = -1"},
       "TOKU: -900 (status -1)"},
      {"status above the count",
       {{"open", "Downloads", "2"}, {"status", "Result", "3"}},
       {opened, "status() = 3"},
       "TOKU: -900 (status 3 of 2 files)"},
      {"open raises",
       {{"open", "Fault", "class not registered"}, {"open", "Times", "1"}},
       {"open(TOKU," + kFrom + ",1) raised class not registered", kInit},
       "TOKU: -999 (exception: class not registered)"},
      {"status raises",
       {{"open", "Downloads", "2"}, {"status", "Fault", "lost"}},
       {opened, "status() raised lost"},
       "TOKU: -999 (exception: lost)"},
  };
  tokuFiles();
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    // The journal, the error text and the script are all cleared, so that each case sees its own
    // run alone.
    std::remove(link.file("journal.log").c_str());
    errors.str("");
    link.clearScript();
    for (const auto& s : c.script) link.script(s[0], s[1], s[2]);

    EXPECT_EQ(run(), refresher::ExitKindFailed);

    std::vector<std::string> expected = {kInit, kInit};
    expected.insert(expected.end(), c.tokuCalls.begin(), c.tokuCalls.end());
    // Expected in every case: the kind is closed after a bad answer and after an exception alike,
    // before BLOD begins.
    expected.push_back("close() = 0");
    auto rest = emptyKindsAfterToku();
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(errorLines(), std::vector<std::string>{"TurfwrightService: " + c.errorLine});
  }
}

TEST_F(RefresherTest, EveryFailedKindWritesItsLine) {
  // Without "Times" the answer holds for all five opens, so each kind must fail by itself and
  // write its line in the order of the run.
  link.script("open", "Result", "-503");
  EXPECT_EQ(run(), refresher::ExitKindFailed);
  EXPECT_EQ(errorLines(), (std::vector<std::string>{
                              "TurfwrightService: TOKU: -905 (open -503)", "TurfwrightService: BLOD: -905 (open -503)",
                              "TurfwrightService: MING: -905 (open -503)", "TurfwrightService: SLOP: -905 (open -503)",
                              "TurfwrightService: YSCH: -905 (open -503)"}));
}

TEST_F(RefresherTest, AStuckDownloadIsCancelledAfterTenMinutes) {
  tokuFiles();
  // A status that stays at 0 never reaches the 2 files to download, so only the time limit can end
  // the polling. The waiter moves the clock, which makes ten minutes of 500 ms waits pass at once.
  link.script("open", "Downloads", "2").script("status", "Result", "0");

  EXPECT_EQ(run(), refresher::ExitKindFailed);

  // Polled every 500 ms until ten minutes had passed by the clock, then cancelled and closed.
  EXPECT_EQ(clock.now(), at(2024, 1, 13, 6, 10, 0));
  ASSERT_FALSE(waiter.waits.empty());
  for (int ms : waiter.waits) ASSERT_EQ(ms, 500);
  std::string journal = link.journal();
  // The order matters: a last status at the limit, then the cancel, then the close. The check
  // after it shows that the run still goes on to YSCH.
  EXPECT_NE(
      journal.find("2024/01/13 6:10:00 status() = 0\n2024/01/13 6:10:00 cancel()\n2024/01/13 6:10:00 close() = 0\n"),
      std::string::npos);
  EXPECT_NE(journal.find("6:10:00 " + openCall("YSCH", "-1")), std::string::npos);
  EXPECT_EQ(errorLines(),
            std::vector<std::string>{"TurfwrightService: TOKU: -901 (download not finished after 10 minutes)"});
}

TEST_F(RefresherTest, ALinkThatCannotBeInitialisedFailsTheRun) {
  // The run's first init raises, so no kind is tried: the journal holds a single call and the
  // error line names JV-Link instead of a kind.
  link.script("init", "Fault", "no control");
  EXPECT_EQ(run(), refresher::ExitKindFailed);
  EXPECT_EQ(calls(), std::vector<std::string>{"init(SA302918/SD470359/TURFWRIGHT/Ver.1.0.0) raised no control"});
  EXPECT_EQ(errorLines(), std::vector<std::string>{"TurfwrightService: JV-Link: -999 (exception: no control)"});
}

TEST_F(RefresherTest, WithoutTheLinkEveryDayGivesUnavailable) {
  storeLinkFolder(LinkKind::JVLink, home.root() + "/no-such-folder");
  for (int day : {10, 13}) {  // a Wednesday and a Saturday
    SCOPED_TRACE(day);
    clock.set(at(2024, 1, day, 6, 0, 0));
    errors.str("");
    EXPECT_EQ(run(), refresher::ExitLinkUnavailable);
    EXPECT_EQ(errorLines().size(), 1u);
  }

  // A second way to lack the link: the folder is there again, but creating the link throws. The
  // text of the exception becomes the error line.
  struct Refusing : DataLinkFactory {
    std::unique_ptr<DataLink> create(LinkKind) override { throw std::runtime_error("class not registered"); }
  } refusing;
  storeLinkFolder(LinkKind::JVLink, link.folder());
  setDataLinks(&refusing);
  errors.str("");
  EXPECT_EQ(run(), refresher::ExitLinkUnavailable);
  // Put back before the checks, because `refusing` is a local of this test and the factory pointer
  // must not outlive it.
  setDataLinks(nullptr);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"TurfwrightService: class not registered"});
  EXPECT_EQ(link.journal(), "");
  EXPECT_EQ(waiter.waits.size(), 0u);
}

}  // namespace
