// The file link's own parts: scripted answers, identifiers, the link folder settings and the factory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FileDataLink.h"
#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::LinkFolderBuilder;
using twrt::test::openLink;
using twrt::test::readLink;

namespace {

// A record of size 20, which is also the result a read of it is expected to return.
std::string rec(const std::string& head) { return LinkFolderBuilder::record(head, 20); }

// Builds a 90 character bet line: 11 fixed digits, three fields of 24, five digits of units and a
// closing 00. horse counts from 1 and must not pass 24; units must fit in five digits, or the
// unsigned padding length 5 - u.size() wraps round.
std::string singleWin(int horse, int units) {
  std::string line =
      "0030244111"
      "0";
  std::string leg(24, '0');
  // Horse 3 sets the third digit, giving 001 and 21 zeros. The other two fields stay all zero.
  leg[horse - 1] = '1';
  line += leg + std::string(48, '0');
  std::string u = std::to_string(units);
  line += std::string(5 - u.size(), '0') + u + "00";
  return line;
}

// Gives each test a temporary home, two link folders and a clock set to 2024-03-02 9:30:05.
// Members are built in the order they are declared, so dir must stay above jv and nv, which take
// their paths from it.
class FileDataLinkTest : public ::testing::Test {
 protected:
  FileDataLinkTest() : clock(test::at(2024, 3, 2, 9, 30, 5)), jv(dir.file("jv")), nv(dir.file("nv")) {}
  test::TempHome home;
  test::TempDir dir;
  test::FakeClock clock;
  LinkFolderBuilder jv, nv;
};

TEST_F(FileDataLinkTest, IdentifiersOfTheTwoLinks) {
  EXPECT_EQ(linkInitText(LinkKind::JVLink), "SA302918/SD470359/TURFWRIGHT/Ver.2.0.0");
  EXPECT_EQ(linkInitText(LinkKind::NVLink), "SA580214/SD926048/TURFWRIGHT/Ver.2.0.0");
  // A second argument replaces only the last part, which is otherwise Ver.2.0.0.
  EXPECT_EQ(linkInitText(LinkKind::JVLink, "Ver.1.0.0"), "SA302918/SD470359/TURFWRIGHT/Ver.1.0.0");
  EXPECT_STREQ(linkIdentity(LinkKind::JVLink).progId, "JVDTLab.JVLink");
  EXPECT_STREQ(linkIdentity(LinkKind::NVLink).progId, "NVDTLablib.NVLink");
  EXPECT_STREQ(linkIdentity(LinkKind::JVLink).wrapper, "TJVLink");
  EXPECT_STREQ(linkIdentity(LinkKind::NVLink).wrapper, "TNVLink");
}

TEST_F(FileDataLinkTest, ScriptedResultAnswersInsteadOfWorking) {
  jv.stored("RACE", "20240301000000", "A.txt", {rec("RA")});
  jv.script("open", "Result", "-301");
  FileDataLink link(LinkKind::JVLink, jv.folder());
  link.init(linkInitText(LinkKind::JVLink));
  auto o = openLink(link, "RACE", "20240101000000");
  // A.txt would match this open, yet the scripted result comes back alone and no file is counted.
  EXPECT_EQ(o.rc, -301);
  EXPECT_EQ(o.readCount, 0);
  jv.clearScript();
  // The same link object now opens normally, so a script is not fixed when the link is
  // constructed.
  EXPECT_EQ(openLink(link, "RACE", "20240101000000").rc, 0);  // nothing was left open
}

TEST_F(FileDataLinkTest, ScriptedFaultRaises) {
  jv.script("rtopen", "Fault", "オートメーション エラー");
  FileDataLink link(LinkKind::JVLink, jv.folder());
  link.init(linkInitText(LinkKind::JVLink));
  try {
    link.rtOpen("0B15", "20240302");
    FAIL() << "no fault";
  } catch (const DataLinkFault& e) {
    EXPECT_STREQ(e.what(), "オートメーション エラー");
  }
  // A call that raises is journalled too, with its arguments and the word raised in place of a
  // result.
  EXPECT_NE(jv.journal().find("rtopen(0B15,20240302) raised"), std::string::npos);
  jv.script("skip", "Fault", "");
  EXPECT_THROW(link.skip(), DataLinkFault);
}

TEST_F(FileDataLinkTest, AfterAndTimesPickTheCallsAScriptApplies) {
  jv.stored("RACE", "20240301000000", "A.txt", {rec("R1"), rec("R2"), rec("R3")});
  // After lets one read work normally, and Times then gives the scripted -3 to the next two.
  jv.script("read", "After", "1").script("read", "Times", "2").script("read", "Result", "-3");
  FileDataLink link(LinkKind::JVLink, jv.folder());
  link.init(linkInitText(LinkKind::JVLink));
  ASSERT_EQ(openLink(link, "RACE", "20240101000000").rc, 0);
  std::vector<std::pair<int, std::string>> got;
  for (int i = 0; i < 6; ++i) {
    auto r = readLink(link);
    got.emplace_back(r.rc, r.record);
  }
  // Read 1 returns R1, reads 2 and 3 return -3, reads 4 and 5 go on with R2 and R3, and read 6
  // returns -1 for the end of the file.
  const std::vector<std::pair<int, std::string>> want = {{20, rec("R1")}, {-3, ""},        {-3, ""},
                                                         {20, rec("R2")}, {20, rec("R3")}, {-1, ""}};
  EXPECT_EQ(got, want);  // a scripted failure loses no record
}

TEST_F(FileDataLinkTest, EveryRecordEndsInOneCrLf) {
  // A record keeps its bytes, a stray CR inside included; only the line end is made CR LF.
  test::writeFile(jv.file("stored/RACE/20240301000000-ENDS.txt"), "cr\r\r\nlf\n\nlast-cr\r");
  test::writeFile(jv.file("stored/RACE/20240302000000-BIG.txt"), std::string(70000, 'x') + "\r\n");
  FileDataLink link(LinkKind::JVLink, jv.folder());
  link.init(linkInitText(LinkKind::JVLink));
  ASSERT_EQ(openLink(link, "RACE", "20240101000000").rc, 0);
  std::vector<std::string> got;
  // A result of -1 ends one file and 0 ends them all, so six results are kept and the seventh read
  // leaves the loop. The bound of 8 stops a link that never returns 0.
  for (int i = 0; i < 8; ++i) {
    auto r = readLink(link);
    if (r.rc == 0) break;
    got.push_back(std::to_string(r.rc) + ":" + r.record.substr(0, 8));
  }
  // The empty line gives no record. The last line has a CR but no LF; that CR counts as its line
  // end, so the size is 7 + 2 = 9.
  const std::vector<std::string> want = {"5:cr\r\r\n", "4:lf\r\n", "9:last-cr\r", "-1:", "70002:xxxxxxxx", "-1:"};
  EXPECT_EQ(got, want);
  // The total counts bytes as stored, not as returned: the first file holds 5 + 3 + 1 + 8 = 17
  // bytes, while its records were returned as 5 + 4 + 9 = 18.
  EXPECT_EQ(link.totalReadSize(), 17 + 70002);
}

TEST_F(FileDataLinkTest, ScriptedVoteMarksAndResult) {
  nv.account("A1", "user1", "pw", "c3", 10000);
  FileDataLink link(LinkKind::NVLink, nv.folder());
  ASSERT_EQ(link.login("user1", "pw"), 0);
  // Units of 1, 2 and 4 give each choice of lines a different sum, so the amount shows which ones
  // were bought.
  std::string lines = singleWin(1, 1) + singleWin(2, 2) + singleWin(3, 4);
  int amount = 0, purchasable = 0, balance = 0;
  std::string result;

  nv.script("vote", "Result", "-17898").script("vote", "Times", "1");
  EXPECT_EQ(link.vote("c3", lines, 1, amount, purchasable, balance, result), -17898);
  // With a failing result and no marks scripted, each of the three lines is marked 9 and nothing
  // is charged.
  EXPECT_EQ(result, "999");
  EXPECT_EQ(amount, 0);
  EXPECT_EQ(nv.balance("A1"), 10000);

  nv.clearScript().script("vote", "Marks", "010").script("vote", "Result", "-15804");
  EXPECT_EQ(link.vote("c3", lines, 1, amount, purchasable, balance, result), -15804);
  EXPECT_EQ(result, "010");
  // Mark 0 is a bought line and 1 a refused one, so 010 buys the first and third: 100 + 400 = 500,
  // leaving 9500. purchasable counts units of 100, hence 95. The negative result does not undo
  // these purchases.
  EXPECT_EQ(amount, 100 + 400);
  EXPECT_EQ(balance, 9500);
  EXPECT_EQ(purchasable, 95);
  EXPECT_EQ(nv.balance("A1"), 9500);
}

TEST_F(FileDataLinkTest, JournalLinesCarryTheClockTime) {
  FileDataLink link(LinkKind::JVLink, jv.folder());
  link.init("SID");
  clock.advanceSeconds(60);
  link.close();
  // Each line takes the time of its own call, and the hour has no leading zero.
  EXPECT_EQ(jv.journal(), "2024/03/02 9:30:05 init(SID) = 0\n2024/03/02 9:31:05 close() = 0\n");
}

TEST_F(FileDataLinkTest, SecretsAreKeptAsHashes) {
  std::string hash = hashLinkSecret("pass-1234");
  EXPECT_EQ(hash.find("pass-1234"), std::string::npos);
  EXPECT_TRUE(linkSecretMatches(hash, "pass-1234"));
  EXPECT_FALSE(linkSecretMatches(hash, "pass-1235"));
  EXPECT_FALSE(linkSecretMatches("pass-1234", "pass-1234"));  // a value in the clear never matches
  // Two hashes of one secret differ, so a stored hash has to be checked with linkSecretMatches and
  // not by comparing hashes.
  EXPECT_NE(hashLinkSecret("pass-1234"), hash);               // salted
}

TEST_F(FileDataLinkTest, FactoryCreatesOnlyInstalledLinks) {
  EXPECT_THROW(dataLinks().create(LinkKind::JVLink), DataLinkUnavailable);
  EXPECT_FALSE(canCreateDataLink(LinkKind::JVLink));
  storeLinkFolder(LinkKind::JVLink, jv.folder());
  // A stored folder that does not exist on disk does not count as installed.
  storeLinkFolder(LinkKind::NVLink, dir.file("missing"));
  EXPECT_TRUE(canCreateDataLink(LinkKind::JVLink));
  EXPECT_FALSE(canCreateDataLink(LinkKind::NVLink));
  auto link = dataLinks().create(LinkKind::JVLink);
  EXPECT_EQ(link->kind(), LinkKind::JVLink);
  EXPECT_EQ(dynamic_cast<FileDataLink&>(*link).folder(), jv.folder());

  // The environment variable wins over the stored folder without changing it. It belongs to the
  // whole process, so it must be unset before the test ends; the EXPECT checks between let the
  // test run on to that point.
  setenv("TWRT_NVLINK_DIR", nv.folder().c_str(), 1);
  EXPECT_TRUE(canCreateDataLink(LinkKind::NVLink));
  EXPECT_EQ(linkFolder(LinkKind::NVLink), nv.folder());
  EXPECT_EQ(storedLinkFolder(LinkKind::NVLink), dir.file("missing"));
  unsetenv("TWRT_NVLINK_DIR");
  EXPECT_FALSE(canCreateDataLink(LinkKind::NVLink));
}

TEST_F(FileDataLinkTest, AnInstalledFactoryReplacesTheRealOne) {
  // Stands in for a factory whose link cannot be created. It throws a plain runtime_error, which
  // canCreateDataLink must also turn into false.
  struct Refusing : DataLinkFactory {
    int calls = 0;
    std::unique_ptr<DataLink> create(LinkKind) override {
      ++calls;
      throw std::runtime_error("class not registered");
    }
  } refusing;
  storeLinkFolder(LinkKind::JVLink, jv.folder());
  setDataLinks(&refusing);
  EXPECT_FALSE(canCreateDataLink(LinkKind::JVLink));
  EXPECT_EQ(refusing.calls, 1);
  // refusing is a local object, so it must be uninstalled before it goes out of scope; a null
  // pointer brings the real factory back.
  setDataLinks(nullptr);
  EXPECT_TRUE(canCreateDataLink(LinkKind::JVLink));
}

TEST_F(FileDataLinkTest, SettingsDialogChoosesTheFolder) {
  test::ScriptedDialogs dialogs;
  jv.stored("RACE", "20240301000000", "OLD.txt", {rec("RA")});
  LinkFolderBuilder other(dir.file("other"));
  other.stored("RACE", "20240301000000", "NEW.txt", {rec("SE")});
  FileDataLink link(LinkKind::JVLink, jv.folder());
  link.init("SID");

  // No chosen folder means the dialog was cancelled: the result is -2 and no setting is written.
  dialogs.answerFile(std::nullopt);
  EXPECT_EQ(link.settingsDialog(), -2);
  EXPECT_EQ(storedLinkFolder(LinkKind::JVLink), "");

  dialogs.answerFile(other.folder());
  EXPECT_EQ(link.settingsDialog(), 0);
  EXPECT_EQ(dialogs.fileTitles.back(), "JV-Linkのデータフォルダを選択");
  EXPECT_EQ(storedLinkFolder(LinkKind::JVLink), other.folder());
  EXPECT_EQ(storedLinkFolder(LinkKind::NVLink), "");
  // The link was built on the folder with OLD.txt. Both records carry the same time, so reading
  // NEW.txt shows that the open link object itself moved to the chosen folder.
  ASSERT_EQ(openLink(link, "RACE", "20240101000000").rc, 0);
  EXPECT_EQ(readLink(link).fileName, "NEW.txt");
}

}  // namespace
