// Cases every data link must pass, written against the DataLink interface and run for each way of
// making a link over a link folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/DataLink.h"
#include "platform/FileDataLink.h"
#include "support/FakeClock.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::LinkFolderBuilder;
using twrt::test::LinkRead;
using twrt::test::openLink;
using twrt::test::readAllLink;
using twrt::test::readLink;

namespace {

// The name becomes the suffix of the test names, so it must be unique and made of letters, digits
// or underscores.
struct LinkMaker {
  std::string name;
  std::function<std::unique_ptr<DataLink>(LinkKind, const std::string&)> make;
};

std::unique_ptr<DataLink> makeDirect(LinkKind kind, const std::string& folder) {
  return std::make_unique<FileDataLink>(kind, folder);
}

// Through the real factory, with the folder given by the environment override.
std::unique_ptr<DataLink> makeThroughFactory(LinkKind kind, const std::string& folder) {
  // The variable is set only around create, so the link has to take its folder during that call.
  // Left set, it would lead later links of the same process to this test's folder.
  const char* env = kind == LinkKind::JVLink ? "TWRT_JVLINK_DIR" : "TWRT_NVLINK_DIR";
  setenv(env, folder.c_str(), 1);
  auto link = dataLinks().create(kind);
  unsetenv(env);
  return link;
}

// googletest finds this function through the namespace of LinkMaker and uses it to print the
// parameter; otherwise it would fall back to a dump of the object's bytes.
void PrintTo(const LinkMaker& maker, std::ostream* os) { *os << maker.name; }

// A local vote line: bet type (local numbering), method, legs as horse lists, 100-yen units.
std::string voteLine(char betType, char method, const std::vector<std::vector<int>>& legs, int units) {
  // A line comes to 90 characters: 9 fixed ones, bet type, method, three legs of 24 flags, 5
  // digits of units and 2 closing zeros. Tests that join lines or cut them apart rely on this
  // length.
  std::string line =
      "0030244"
      "11";
  line += betType;
  line += method;
  // All three legs are written, an unused one as zeros. Horse h sets flag h - 1, so {6, 8} sets
  // the sixth and the eighth; numbers must lie in 1 to 24 to stay within the string.
  for (size_t leg = 0; leg < 3; ++leg) {
    std::string flags(24, '0');
    if (leg < legs.size())
      for (int h : legs[leg]) flags[h - 1] = '1';
    line += flags;
  }
  // Zero padding keeps the field at five digits: 3 units become 00003. Units above 99999 would
  // make the line longer than 90.
  char units5[8];
  std::snprintf(units5, sizeof units5, "%05d", units);
  line += units5;
  line += "00";
  return line;
}

// Each test gets its own pair of link folders, a clock fixed at 2024-03-02 09:30 and scripted
// dialogs, and runs once for each LinkMaker. The tests fill the folders through jv and nv, then
// act on the link through its interface alone, so they hold for any way of making it.
class DataLinkConformance : public ::testing::TestWithParam<LinkMaker> {
 protected:
  DataLinkConformance() : clock(test::at(2024, 3, 2, 9, 30)), jv(dir.file("jv")), nv(dir.file("nv")) {}

  std::unique_ptr<DataLink> make(LinkKind kind) {
    // The JRA kind works on the jv folder and the other on nv. EXPECT is used since ASSERT cannot
    // stand in a function that returns a value.
    auto link = GetParam().make(kind, kind == LinkKind::JVLink ? jv.folder() : nv.folder());
    EXPECT_NE(link, nullptr);
    return link;
  }
  std::unique_ptr<DataLink> initialised(LinkKind kind) {
    // Opening needs a successful init first; tests of the state before it use make instead.
    auto link = make(kind);
    EXPECT_EQ(link->init(linkInitText(kind)), 0);
    return link;
  }
  // Three stored RACE files of the JRA folder.
  void threeFiles() {
    // The files hold 70, 30 and 80 bytes in order of time, the figures behind the size checks in
    // the tests.
    jv.stored("RACE", "20240301120000", "RAVM2024A.txt", {rec("RA1", 30), rec("SE1", 20), rec("SE2", 20)});
    jv.stored("RACE", "20240302080000", "RAVM2024B.txt", {rec("RA2", 30)});
    jv.stored("RACE", "20240302100000", "RAVM2024C.txt", {rec("HR1", 40), rec("HR2", 40)});
  }
  static std::string rec(const std::string& head, size_t length) { return LinkFolderBuilder::record(head, length); }

  test::TempHome home;
  // Must stay ahead of jv and nv: members are built in the order of declaration, and both builders
  // take their paths from dir.
  test::TempDir dir;
  test::FakeClock clock;
  test::ScriptedDialogs dialogs;  // the service's own forms and boxes
  LinkFolderBuilder jv, nv;
};

TEST_P(DataLinkConformance, OpenSelectsLaterFilesAndReadsThemInOrder) {
  threeFiles();
  auto link = initialised(LinkKind::JVLink);
  auto o = openLink(*link, "RACE", "20240301120000");
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(o.readCount, 2);  // the file at exactly the from-time is not new
  EXPECT_EQ(o.downloadCount, 0);
  EXPECT_EQ(o.lastFileTimestamp, "20240302100000");
  // The total covers only the selected files: 30 bytes of the second and twice 40 of the third.
  EXPECT_EQ(link->totalReadSize(), 30 + 80);

  // Each file closes with a -1 that still carries its name and no record. Only after the last
  // file's -1 comes 0, with neither name nor record.
  const std::vector<LinkRead> want = {
      {30, rec("RA2", 30), "RAVM2024B.txt"}, {-1, "", "RAVM2024B.txt"}, {40, rec("HR1", 40), "RAVM2024C.txt"},
      {40, rec("HR2", 40), "RAVM2024C.txt"}, {-1, "", "RAVM2024C.txt"}, {0, "", ""},
  };
  EXPECT_EQ(readAllLink(*link), want);
  EXPECT_EQ(readLink(*link).rc, 0);  // and stays at the end
  EXPECT_EQ(link->close(), 0);
}

TEST_P(DataLinkConformance, SetupOptionsTakeTheFromTimeOn) {
  threeFiles();
  // With options 3 and 4 the from-time is inclusive: the file stamped exactly 20240302080000 is
  // taken, so RA2 is read first and two files are counted.
  for (int option : {3, 4}) {
    auto link = initialised(LinkKind::JVLink);
    auto o = openLink(*link, "RACE", "20240302080000", option);
    ASSERT_EQ(o.rc, 0) << option;
    EXPECT_EQ(o.readCount, 2) << option;
    EXPECT_EQ(o.lastFileTimestamp, "20240302100000");
    EXPECT_EQ(readLink(*link).record, rec("RA2", 30));
    link->close();
  }
}

TEST_P(DataLinkConformance, NothingNewGivesMinusOneAndLeavesTheLinkClosed) {
  threeFiles();
  auto link = initialised(LinkKind::JVLink);
  auto o = openLink(*link, "RACE", "20240302100000");
  EXPECT_EQ(o.rc, -1);
  EXPECT_EQ(o.readCount, 0);
  EXPECT_EQ(o.lastFileTimestamp, "");
  // That this open and the next answer -1 and 0 rather than -202 shows that an open which found
  // nothing needs no close.
  EXPECT_EQ(openLink(*link, "TOKU", "20000101000000").rc, -1);  // no such spec folder
  o = openLink(*link, "RACE", "20240101000000");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.readCount, 3);
}

TEST_P(DataLinkConformance, SecondOpenBeforeCloseGives202) {
  threeFiles();
  jv.realtime("0B15", "20240302", "RT.txt", {rec("RA7", 30)});
  auto link = initialised(LinkKind::JVLink);
  ASSERT_EQ(openLink(*link, "RACE", "20240101000000").rc, 0);
  // Stored and real-time data share one open state: whichever was opened first blocks both kinds
  // of open with -202 until close is called.
  EXPECT_EQ(openLink(*link, "RACE", "20240101000000").rc, -202);
  EXPECT_EQ(link->rtOpen("0B15", "20240302"), -202);
  EXPECT_EQ(link->close(), 0);
  EXPECT_EQ(link->rtOpen("0B15", "20240302"), 0);
  EXPECT_EQ(openLink(*link, "RACE", "20240101000000").rc, -202);
  link->close();
  EXPECT_EQ(openLink(*link, "RACE", "20240101000000").rc, 0);
}

TEST_P(DataLinkConformance, SkipContinuesWithTheNextFile) {
  threeFiles();
  auto link = initialised(LinkKind::JVLink);
  ASSERT_EQ(openLink(*link, "RACE", "20240101000000").rc, 0);
  EXPECT_EQ(readLink(*link), (LinkRead{30, rec("RA1", 30), "RAVM2024A.txt"}));
  // This drops SE1 and SE2. The skipped file gives no -1 of its own; the next read goes straight
  // to RA2.
  link->skip();
  EXPECT_EQ(link->currentFileSize(), 70);  // still the skipped file until the next read
  EXPECT_EQ(readLink(*link), (LinkRead{30, rec("RA2", 30), "RAVM2024B.txt"}));
  EXPECT_EQ(link->currentFileSize(), 30);
  EXPECT_EQ(readLink(*link).rc, -1);
  EXPECT_EQ(link->currentFileSize(), 30);  // the file that just ended
  // The second file has already given its -1 here. If this skip counted against the third file,
  // HR1 would be lost.
  link->skip();                            // at the end of a file, skip moves no further than the next file
  EXPECT_EQ(readLink(*link), (LinkRead{40, rec("HR1", 40), "RAVM2024C.txt"}));
}

TEST_P(DataLinkConformance, RecordsStayRawBytesWithCrLf) {
  std::string sjis = "RA\x93\x8c\x8b\x9e";  // 東京 in CP932
  test::writeFile(jv.file("stored/RACE/20240301000000-MIX.txt"), sjis + "\r\nLF-only\n\r\n\r\nlast-no-newline");
  auto link = initialised(LinkKind::JVLink);
  ASSERT_EQ(openLink(*link, "RACE", "20240101000000").rc, 0);
  // A bare LF is delivered as CR LF, empty lines are dropped, and a missing last line end is
  // supplied. The lengths include those two bytes: 7 + 2 = 9 for LF-only, 15 + 2 = 17 for the last
  // line. The file name comes without its timestamp prefix.
  const std::vector<LinkRead> want = {{8, sjis + "\r\n", "MIX.txt"},
                                      {9, "LF-only\r\n", "MIX.txt"},
                                      {17, "last-no-newline\r\n", "MIX.txt"},
                                      {-1, "", "MIX.txt"},
                                      {0, "", ""}};
  EXPECT_EQ(readAllLink(*link), want);
}

TEST_P(DataLinkConformance, AnEmptyFileEndsAtOnce) {
  jv.stored("RACE", "20240301000000", "EMPTY.txt", {});
  auto link = initialised(LinkKind::JVLink);
  ASSERT_EQ(openLink(*link, "RACE", "20240101000000").rc, 0);
  // A file without records is still selected, so open succeeds, and the first read is already its
  // end mark.
  const std::vector<LinkRead> want = {{-1, "", "EMPTY.txt"}, {0, "", ""}};
  EXPECT_EQ(readAllLink(*link), want);
}

TEST_P(DataLinkConformance, OnlyWellNamedRegularFilesAreDelivered) {
  threeFiles();
  test::writeFile(jv.file("stored/RACE/README"), "not a delivery\r\n");
  test::writeFile(jv.file("stored/RACE/2024030212000-short.txt"), "x\r\n");
  test::writeFile(jv.file("stored/RACE/20241340000000-baddate.txt"), "x\r\n");
  test::writeFile(dir.file("outside.txt"), "secret\r\n");
  // This name is well formed and its stamp is the newest of all, so following the symbolic link
  // would change both the read count and the last timestamp.
  ASSERT_EQ(::symlink(dir.file("outside.txt").c_str(), jv.file("stored/RACE/20240303000000-link.txt").c_str()), 0);
  auto link = initialised(LinkKind::JVLink);
  auto o = openLink(*link, "RACE", "20240101000000");
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(o.readCount, 3);
  EXPECT_EQ(o.lastFileTimestamp, "20240302100000");
}

TEST_P(DataLinkConformance, BadArgumentsGiveErrorCodes) {
  threeFiles();
  struct Case {
    std::string spec, from;
    int option, rc;
  };
  // Each case has a single bad argument, and the code tells which: -111 for the data spec, -112
  // for the from-time, -115 for the option. A from-time needs 14 digits that form a real date, so
  // month 13 fails though its length is right.
  const std::vector<Case> cases = {
      {"race", "20240101000000", 1, -111}, {"RAC", "20240101000000", 1, -111},  {"../RACE", "20240101000000", 1, -111},
      {"RA/E", "20240101000000", 1, -111}, {"RACE", "2024010100000", 1, -112},  {"RACE", "2024010100000a", 1, -112},
      {"RACE", "20241301000000", 1, -112}, {"RACE", "20240101000000", 0, -115}, {"RACE", "20240101000000", 5, -115},
  };
  auto link = initialised(LinkKind::JVLink);
  // One link serves all the cases: a refused open must not leave it open, or the following case
  // would answer -202.
  for (const auto& c : cases) {
    auto o = openLink(*link, c.spec, c.from, c.option);
    EXPECT_EQ(o.rc, c.rc) << c.spec << " " << c.from << " " << c.option;
    EXPECT_EQ(o.readCount, 0);
  }
  // The arguments are good here, so -201 comes from the missing init alone. An init text may be
  // neither empty nor as long as 65 characters.
  auto fresh = make(LinkKind::JVLink);
  EXPECT_EQ(openLink(*fresh, "RACE", "20240101000000").rc, -201);
  EXPECT_EQ(fresh->rtOpen("0B15", "20240302"), -201);
  EXPECT_EQ(fresh->init(""), -101);
  EXPECT_EQ(fresh->init(std::string(65, 'S')), -102);
}

TEST_P(DataLinkConformance, StatusCountsOneFilePerPoll) {
  threeFiles();
  jv.script("open", "Downloads", "2");
  auto link = initialised(LinkKind::JVLink);
  auto o = openLink(*link, "RACE", "20240101000000");
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(o.readCount, 3);
  EXPECT_EQ(o.downloadCount, 2);
  // The first file is in the cache already; the other two arrive one per poll.
  for (int rc : {30, 20, 20, -1}) EXPECT_EQ(readLink(*link).rc, rc);
  // -3 names the file still to arrive and does not pass over it: after a poll of status has
  // brought the file, the next read gives its 30-byte record. A reader therefore has to poll
  // status and try again, not treat -3 as the end.
  EXPECT_EQ(readLink(*link), (LinkRead{-3, "", "RAVM2024B.txt"}));
  EXPECT_EQ(link->status(), 1);
  EXPECT_EQ(readLink(*link).rc, 30);
  EXPECT_EQ(readLink(*link).rc, -1);
  EXPECT_EQ(readLink(*link).rc, -3);
  EXPECT_EQ(link->status(), 2);
  EXPECT_EQ(link->status(), 2);  // stays at the download count
  EXPECT_EQ(readLink(*link).rc, 40);
  link->close();
  EXPECT_LT(link->status(), 0);  // nothing open
}

TEST_P(DataLinkConformance, CancelStopsTheDownload) {
  threeFiles();
  jv.script("open", "Downloads", "3");
  auto link = initialised(LinkKind::JVLink);
  ASSERT_EQ(openLink(*link, "RACE", "20240101000000").rc, 0);
  EXPECT_EQ(link->status(), 1);
  link->cancel();
  // Without the cancel this second poll would have counted 2 of the 3 downloads.
  EXPECT_EQ(link->status(), 1);
  EXPECT_EQ(link->close(), 0);
}

TEST_P(DataLinkConformance, RealTimeOpenServesTheKeysFiles) {
  nv.realtime("0B15", "20240302", "b.txt", {rec("SE1", 20)});
  nv.realtime("0B15", "20240302", "a.txt", {rec("RA1", 30)});
  nv.realtime("0B30", "202403024405", "o.txt", {rec("O1", 50)});
  auto link = initialised(LinkKind::NVLink);
  ASSERT_EQ(link->rtOpen("0B15", "20240302"), 0);
  EXPECT_EQ(link->totalReadSize(), 50);
  // The files were written with b.txt first, so this order shows that real-time files are read by
  // name. Each has its own end mark, as stored files do.
  const std::vector<LinkRead> want = {
      {30, rec("RA1", 30), "a.txt"}, {-1, "", "a.txt"}, {20, rec("SE1", 20), "b.txt"}, {-1, "", "b.txt"}, {0, "", ""}};
  EXPECT_EQ(readAllLink(*link), want);
  EXPECT_EQ(link->close(), 0);

  // A key without data and a spec without a folder both answer -1 and leave the link closed, as
  // the successful open after them shows.
  EXPECT_EQ(link->rtOpen("0B15", "20240303"), -1);
  EXPECT_EQ(link->rtOpen("0B12", "20240302"), -1);
  ASSERT_EQ(link->rtOpen("0B30", "202403024405"), 0);
  EXPECT_EQ(readLink(*link).record, rec("O1", 50));
  link->close();
}

TEST_P(DataLinkConformance, BadRealTimeKeysNeverBecomePaths) {
  // A folder a bad key would reach if it became a path.
  nv.realtime("0B15", "20240302", "a.txt", {rec("RA1", 30)});
  test::writeFile(nv.file("realtime/0B15/x.txt"), "RA\r\n");
  struct Case {
    std::string spec, key;
    int rc;
  };
  // The length of a key depends on its spec: 0B15 takes 8 digits and 0B30 takes 12, so 20240302 is
  // good for the first and refused for the second. Digits alone are not enough: 20241302 has month
  // 13. A bad spec gives -111 even with a good key.
  const std::vector<Case> cases = {
      {"0B15", "..", -114},           {"0B15", "20240302/..", -114}, {"0B15", "", -114},
      {"0B15", "2024030", -114},      {"0B15", "202403021", -114},   {"0B15", "2024030a", -114},
      {"0B15", "20241302", -114},     {"0B30", "20240302", -114},    {"0B30", "2024030244051", -114},
      {"0B30", "20240302440/", -114}, {"0B15", "/tmp", -114},        {"../0", "20240302", -111},
      {"0b15", "20240302", -111},
  };
  auto link = initialised(LinkKind::NVLink);
  for (const auto& c : cases) EXPECT_EQ(link->rtOpen(c.spec, c.key), c.rc) << c.spec << " " << c.key;
  EXPECT_EQ(link->rtOpen("0B15", "20240302"), 0);  // still not open after all those
}

TEST_P(DataLinkConformance, VersionAndSaveFolder) {
  auto link = make(LinkKind::JVLink);
  EXPECT_EQ(link->version(), "0410");
  EXPECT_EQ(link->saveFolder(), "");
  EXPECT_EQ(make(LinkKind::NVLink)->version(), "0203");
  // The same link is asked again after the folder has changed, so version and save folder must be
  // looked up at each call and not kept from the time the link was made. The line end is not part
  // of the version.
  jv.version("0200\r\n").saveFolder();
  EXPECT_EQ(link->version(), "0200");
  EXPECT_EQ(link->saveFolder(), jv.file("save"));
  jv.version("4.1");
  EXPECT_EQ(link->version(), "0410");
}

TEST_P(DataLinkConformance, LoginOnceThen202) {
  nv.account("A1", "user1", "pw-one", "c3-one", 10000);
  auto link = make(LinkKind::NVLink);
  EXPECT_NE(link->login("user1", "wrong"), 0);
  EXPECT_NE(link->login("nobody", "pw-one"), 0);
  EXPECT_NE(link->login("", ""), 0);
  // Answering 0 here, not -202, shows that the failed attempts before it left no login open.
  EXPECT_EQ(link->login("user1", "pw-one"), 0);
  EXPECT_EQ(link->login("user1", "pw-one"), -202);
  EXPECT_EQ(link->logout(), 0);
  EXPECT_EQ(link->login("user1", "pw-one"), 0);
}

// The account form logs in with what is typed there; a cancelled form or a wrong pair opens no login.
TEST_P(DataLinkConformance, AccountFormLogsInWithWhatIsTyped) {
  nv.account("A1", "user1", "pw-one", "c3-one", 10000, 2500);
  auto link = make(LinkKind::NVLink);
  dialogs.answerLogin(std::nullopt);
  // This pair of arguments brings up the account form instead of being taken as an id and a
  // password. Cancelling the form has its own code and shows no message box.
  EXPECT_EQ(link->login("show", "form"), -12901);
  EXPECT_TRUE(dialogs.prompts.empty());
  struct Wrong {
    const char* id;
    const char* password;
  } wrongs[] = {{"user1", "wrong"}, {"nobody", "pw-one"}, {"", ""}, {"user1", ""}};
  for (const Wrong& w : wrongs) {
    dialogs.answerLogin(LoginInput{w.id, w.password});
    EXPECT_NE(link->login("show", "form"), 0) << w.id << "/" << w.password;
    // Guards the back() calls below, which need at least one prompt.
    ASSERT_FALSE(dialogs.prompts.empty());
    EXPECT_EQ(dialogs.prompts.back().type, MsgType::Error);
    EXPECT_EQ(dialogs.prompts.back().text, "ログインIDまたはパスワードが正しくありません。");
    EXPECT_EQ(dialogs.prompts.back().caption, "楽天アカウント");
  }
  EXPECT_EQ(dialogs.prompts.size(), std::size(wrongs));
  // Nothing of that opened a login.
  EXPECT_EQ(link->deposit(), -31005);
  // The account has a deposit amount of 2500, so a deposit that went through would show here as
  // 12500.
  EXPECT_EQ(nv.balance("A1"), 10000);

  dialogs.answerLogin(LoginInput{"user1", "pw-one"});
  EXPECT_EQ(link->login("show", "form"), 0);
  EXPECT_EQ(link->deposit(), 0);
  EXPECT_EQ(nv.balance("A1"), 12500);
  EXPECT_EQ(link->login("user1", "pw-one"), -202);
  // An open login answers -202 before any form.
  EXPECT_EQ(link->login("show", "form"), -202);
  // One cancelled form, the four wrong pairs and the one that succeeded make six. The two calls
  // answered with -202 add none.
  EXPECT_EQ(dialogs.loginForms.size(), 1u + std::size(wrongs) + 1u);
  for (const auto& form : dialogs.loginForms) {
    EXPECT_EQ(form.caption, "楽天アカウント");
    EXPECT_EQ(form.text, "楽天競馬のログインIDとパスワードを入力してください。");
  }
  EXPECT_EQ(dialogs.unanswered, 0);
}

TEST_P(DataLinkConformance, VoteDebitsTheBatchTotal) {
  nv.account("A1", "user1", "pw-one", "c3-one", 10000);
  auto link = make(LinkKind::NVLink);
  ASSERT_EQ(link->login("user1", "pw-one"), 0);
  std::string lines = voteLine('1', '0', {{6}}, 3)                     // 単勝 6, 300 yen
                      + voteLine('5', '1', {{4}, {6, 8}}, 2)           // 馬連 4-6 and 4-8, 200 yen each
                      + voteLine('9', '6', {{1}, {2}, {3, 7, 9}}, 1);  // ３連単 1>2>3,7,9, 100 yen each
  // The outputs start with values the call cannot rightly leave, so each check proves that vote
  // has written them.
  int amount = -1, purchasable = -1, balance = -1;
  std::string result = "stale";
  EXPECT_EQ(link->vote("c3-one", lines, 1, amount, purchasable, balance, result), 0);
  EXPECT_EQ(result, "000");
  // Stake times tickets for each line: one at 300, two at 200 and three at 100, 1000 yen together.
  // The result string holds one digit for each line, 0 for accepted.
  EXPECT_EQ(amount, 300 + 400 + 300);
  EXPECT_EQ(balance, 9000);
  // Counted in units of 100 yen: the 9000 left buy 90.
  EXPECT_EQ(purchasable, 90);
  EXPECT_EQ(nv.balance("A1"), 9000);
}

TEST_P(DataLinkConformance, VoteRefusedWhenTheBalanceIsShort) {
  nv.account("A1", "user1", "pw-one", "c3-one", 500);
  auto link = make(LinkKind::NVLink);
  ASSERT_EQ(link->login("user1", "pw-one"), 0);
  // Each line costs 300 and would fit the 500 alone; together they need 600. The batch is refused
  // as a whole, with a 2 for each line, and nothing is debited.
  std::string lines = voteLine('1', '0', {{6}}, 3) + voteLine('1', '0', {{7}}, 3);
  int amount = -1, purchasable = -1, balance = -1;
  std::string result;
  int rc = link->vote("c3-one", lines, 1, amount, purchasable, balance, result);
  EXPECT_NE(rc, 0);
  // Takes the hundreds digit whatever the sign of the code, so a code whose last three digits are
  // 800 to 899 passes.
  EXPECT_EQ(std::abs(rc) % 1000 / 100, 8);  // a reason of the 800s: the purchase stops
  EXPECT_EQ(result, "22");
  EXPECT_EQ(amount, 0);
  EXPECT_EQ(balance, 500);
  EXPECT_EQ(nv.balance("A1"), 500);
  // Exactly the balance is enough.
  EXPECT_EQ(link->vote("c3-one", voteLine('2', '0', {{1}}, 5), 1, amount, purchasable, balance, result), 0);
  EXPECT_EQ(amount, 500);
  EXPECT_EQ(balance, 0);
}

TEST_P(DataLinkConformance, MalformedLinesAreRefusedOneByOne) {
  nv.account("A1", "user1", "pw-one", "c3-one", 10000);
  auto link = make(LinkKind::NVLink);
  ASSERT_EQ(link->login("user1", "pw-one"), 0);
  std::string good = voteLine('1', '0', {{6}}, 1);
  // Every entry has the full 90 characters, so it is refused for its content and not for its
  // length.
  const std::vector<std::string> bad = {
      voteLine('1', '0', {{6}}, 0),       // no stake
      voteLine('0', '0', {{6}}, 1),       // no such bet type
      voteLine('5', '0', {{4}}, 1),       // 馬連 without its second horse
      voteLine('1', '0', {{6, 7}}, 1),    // a single ticket with two horses
      voteLine('1', '1', {{6}}, 1),       // multi-selection on a one-horse type
      voteLine('1', '0', {{6}, {7}}, 1),  // a leg the bet type does not use
      std::string(89, '0') + "x",         // not digits
  };
  // A good line goes ahead of each bad one. The good one is bought for 100 yen although the call
  // returns an error, so a caller must read the result string line by line and cannot take a
  // non-zero return for nothing bought.
  for (const auto& line : bad) {
    int amount = 0, purchasable = 0, balance = 0;
    std::string result;
    int rc = link->vote("c3-one", good + line, 1, amount, purchasable, balance, result);
    EXPECT_NE(rc, 0) << line;
    EXPECT_EQ(result, "01") << line;
    EXPECT_EQ(amount, 100) << line;
  }
  // Seven calls, each debiting only its good line, leave 9300.
  EXPECT_EQ(nv.balance("A1"), 10000 - 100 * static_cast<int64_t>(bad.size()));
}

TEST_P(DataLinkConformance, VoteCallsThatFailAsAWhole) {
  nv.account("A1", "user1", "pw-one", "c3-one", 10000);
  auto link = make(LinkKind::NVLink);
  std::string line = voteLine('1', '0', {{6}}, 1);
  int amount = 0, purchasable = 0, balance = 0;
  std::string result;
  EXPECT_NE(link->vote("c3-one", line, 1, amount, purchasable, balance, result), 0);  // not logged in
  // 9 marks a line that was never judged because the call failed as a whole, unlike the 1 of a
  // line refused by itself.
  EXPECT_EQ(result, "9");
  ASSERT_EQ(link->login("user1", "pw-one"), 0);
  EXPECT_NE(link->vote("c3-bad", line, 1, amount, purchasable, balance, result), 0);
  EXPECT_NE(link->vote("c3-one", line, 2, amount, purchasable, balance, result), 0);
  EXPECT_NE(link->vote("c3-one", "", 1, amount, purchasable, balance, result), 0);
  // With no lines there is no digit to give, so the result is empty.
  EXPECT_EQ(result, "");
  // One character too many makes the text no multiple of 90, and the whole call fails.
  EXPECT_NE(link->vote("c3-one", line + "0", 1, amount, purchasable, balance, result), 0);
  std::string fiftyOne;
  for (int i = 0; i < 51; ++i) fiftyOne += line;
  EXPECT_NE(link->vote("c3-one", fiftyOne, 1, amount, purchasable, balance, result), 0);
  EXPECT_EQ(result, std::string(51, '9'));
  EXPECT_EQ(amount, 0);
  EXPECT_EQ(nv.balance("A1"), 10000);
  // Dropping the first 90 characters leaves 50 lines, the most one call takes; at 100 yen each
  // they halve the balance.
  std::string fifty = fiftyOne.substr(90);
  EXPECT_EQ(link->vote("c3-one", fifty, 1, amount, purchasable, balance, result), 0);
  EXPECT_EQ(result, std::string(50, '0'));
  EXPECT_EQ(nv.balance("A1"), 5000);
}

TEST_P(DataLinkConformance, DepositAddsToTheLoggedInAccount) {
  // The last two figures of each account are its balance and the amount one deposit adds.
  nv.account("A1", "user1", "pw-one", "c3-one", 1000, 20000);
  nv.account("A2", "user2", "pw-two", "c3-two", 700, 5000);
  nv.account("A3", "user3", "pw-three", "c3-three", 1234567, 0);
  auto link = make(LinkKind::NVLink);
  EXPECT_EQ(link->deposit(), -31005);
  EXPECT_EQ(nv.balance("A1"), 1000);
  ASSERT_EQ(link->login("user2", "pw-two"), 0);
  EXPECT_EQ(link->deposit(), 0);
  EXPECT_EQ(nv.balance("A1"), 1000);
  EXPECT_EQ(nv.balance("A2"), 5700);
  // Each answer is told in a box, as the service tells it.
  struct Box {
    MsgType type;
    std::string text;
  };
  const Box boxes[] = {
      {MsgType::Error, "ログインしていないため入金できません。\r\n\r\nエラーコード：-31005"},
      {MsgType::Information, "入金しました。\r\n\r\n入金額：5,000円\r\n残高：5,700円"},
  };
  // Two deposit calls have been made so far, and the one refused for want of a login must tell its
  // answer as well.
  ASSERT_EQ(dialogs.prompts.size(), std::size(boxes));
  for (std::size_t i = 0; i < std::size(boxes); ++i) {
    EXPECT_EQ(dialogs.prompts[i].type, boxes[i].type) << i;
    EXPECT_EQ(dialogs.prompts[i].text, boxes[i].text) << i;
    EXPECT_EQ(dialogs.prompts[i].caption, "楽天入金") << i;
  }
  // The next vote sees the new balance.
  int amount = 0, purchasable = 0, balance = 0;
  std::string result;
  EXPECT_EQ(link->vote("c3-two", voteLine('1', '0', {{1}}, 2), 1, amount, purchasable, balance, result), 0);
  // The 200 yen staked come off the 5700 left by the deposit.
  EXPECT_EQ(balance, 5500);

  // An account without a deposit amount: nothing added, the balance told with its separators.
  ASSERT_EQ(link->logout(), 0);
  // The logout before this is needed: with user2 still logged in, this would answer -202.
  ASSERT_EQ(link->login("user3", "pw-three"), 0);
  EXPECT_EQ(link->deposit(), 0);
  EXPECT_EQ(dialogs.prompts.back().text, "入金しました。\r\n\r\n入金額：0円\r\n残高：1,234,567円");
  // A scripted answer is the call's only effect: no box.
  const std::size_t shown = dialogs.prompts.size();
  // The count of prompts is taken before this, so that a box shown by the scripted call would be
  // noticed.
  nv.script("deposit", "Result", "-32800");
  EXPECT_EQ(link->deposit(), -32800);
  EXPECT_EQ(dialogs.prompts.size(), shown);
}

TEST_P(DataLinkConformance, JournalKeepsNoSecret) {
  threeFiles();
  nv.account("A1", "login-id-XYZ", "password-QWE", "code-RTY", 10000);
  auto link = initialised(LinkKind::NVLink);
  link->setParentWindow(4242);
  // The same id and password go through this direct login and later through the form, so a journal
  // entry that held them would be found for either way.
  link->login("login-id-XYZ", "password-QWE");
  int amount = 0, purchasable = 0, balance = 0;
  std::string result;
  link->vote("code-RTY", voteLine('1', '0', {{6}}, 1), 1, amount, purchasable, balance, result);
  link->deposit();
  link->logout();
  dialogs.answerLogin(LoginInput{"login-id-XYZ", "password-QWE"});
  EXPECT_EQ(link->login("show", "form"), 0);
  link->logout();
  link->rtOpen("0B15", "20240302");
  std::string journal = nv.journal();
  // The journal notes each call with its return value. Login entries leave out the arguments, and
  // a vote is noted by its line count and mode alone.
  EXPECT_NE(journal.find("init(SA580214/SD926048/TURFWRIGHT/Ver.2.0.0) = 0"), std::string::npos) << journal;
  EXPECT_NE(journal.find("parentWindow(4242)"), std::string::npos);
  EXPECT_NE(journal.find("login() = 0"), std::string::npos);
  EXPECT_NE(journal.find("login(form) = 0"), std::string::npos);
  EXPECT_NE(journal.find("vote(lines=1,mode=1) = 0"), std::string::npos);
  // Calls that find nothing are noted too: this folder has no real-time data, hence -1.
  EXPECT_NE(journal.find("rtopen(0B15,20240302) = -1"), std::string::npos);
  for (const char* secret : {"login-id-XYZ", "password-QWE", "code-RTY"})
    EXPECT_EQ(journal.find(secret), std::string::npos) << secret;
  // The service side keeps the password and the code only as hashes.
  std::string accounts = test::readFile(nv.file("accounts.ini"));
  EXPECT_EQ(accounts.find("password-QWE"), std::string::npos);
  EXPECT_EQ(accounts.find("code-RTY"), std::string::npos);
}

TEST_P(DataLinkConformance, JraLinkHasNoBettingCalls) {
  auto link = make(LinkKind::JVLink);
  int a = 0, b = 0, c = 0;
  std::string text;
  // On this kind the betting calls throw instead of returning a negative code, so a caller that
  // only checks return values would not catch it. No account is needed for the test, as the kind
  // alone decides.
  EXPECT_THROW(link->login("u", "p"), DataLinkFault);
  EXPECT_THROW(link->logout(), DataLinkFault);
  EXPECT_THROW(link->vote("c", "", 1, a, b, c, text), DataLinkFault);
  EXPECT_THROW(link->deposit(), DataLinkFault);
}

// Runs every case above once for each maker, with its name at the end of the test name, as in
// LoginOnceThen202/Factory. Another way of making a link is put under the same cases by adding an
// entry here.
INSTANTIATE_TEST_SUITE_P(Links, DataLinkConformance,
                         ::testing::Values(LinkMaker{"FileDataLink", makeDirect},
                                           LinkMaker{"Factory", makeThroughFactory}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
