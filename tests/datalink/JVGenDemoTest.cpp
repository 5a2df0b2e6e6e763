// The demo set-up of a new user: every folder that is nowhere set gets its demo folder, and a folder that is
// set, whether there or missing, is never replaced and gets no demo folder beside it.
#include "Demo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"
#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;
using jvgen::DemoOutcome;

namespace {

enum Folder { JraLink, LocalLink, Service };
constexpr std::array<Folder, 3> kFolders{JraLink, LocalLink, Service};
const char* const kSection[] = {"JVLink", "NVLink", "JRABet"};
const char* const kVariable[] = {"TWRT_JVLINK_DIR", "TWRT_NVLINK_DIR", "TWRT_JRABET_DIR"};

std::string demoFolder(Folder f) {
  return f == Service ? jvgen::demoServiceFolder()
                      : jvgen::demoLinkFolder(f == JraLink ? LinkKind::JVLink : LinkKind::NVLink);
}

void unsetFolderVariables() {
  for (const char* v : kVariable) unsetenv(v);
}

// What ./run.sh runs: the two demo links (three days each here) and the demo service folder.
std::array<DemoOutcome, 3> runDemoSetUp(std::ostream& out) {
  return {jvgen::makeDemoLink(LinkKind::JVLink, 1, 3, out), jvgen::makeDemoLink(LinkKind::NVLink, 1, 3, out),
          jvgen::makeDemoService(out)};
}

std::string storedFolder(Folder f) {
  return IniFile(dataLinkSettingsFile(), IniFile::Options{0600, false}).readString(kSection[f], "Folder", "");
}

std::map<std::string, std::string> folderFiles(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readFile(e.path().string());
  return out;
}

TEST(JVGenDemo, ANewUserGetsAllThreeDemoFolders) {
  unsetFolderVariables();
  TempHome home;
  FakeClock clock{at(2024, 3, 6, 8)};
  std::ostringstream out;
  EXPECT_EQ(runDemoSetUp(out), (std::array<DemoOutcome, 3>{DemoOutcome::Made, DemoOutcome::Made, DemoOutcome::Made}));
  for (Folder f : kFolders) {
    SCOPED_TRACE(kSection[f]);
    EXPECT_EQ(demoFolder(f).rfind(home.data() + "/turfwright/", 0), 0u);
    EXPECT_EQ(storedFolder(f), demoFolder(f));
  }
  EXPECT_TRUE(fs::is_directory(demoFolder(JraLink) + "/stored"));
  EXPECT_TRUE(fs::is_directory(demoFolder(LocalLink) + "/realtime"));
  EXPECT_TRUE(fs::is_regular_file(demoFolder(Service) + "/accounts.ini"));

  // The next start keeps the demo folders set and renews their real-time day.
  std::ostringstream again;
  EXPECT_EQ(runDemoSetUp(again),
            (std::array<DemoOutcome, 3>{DemoOutcome::Renewed, DemoOutcome::Renewed, DemoOutcome::Renewed}));
  for (Folder f : kFolders) EXPECT_EQ(storedFolder(f), demoFolder(f));
}

// One folder set (in datalink.ini or by its variable), there or missing; the other two set nowhere.
TEST(JVGenDemo, AFolderThatIsSetIsNeverReplaced) {
  struct Case {
    Folder folder;
    bool byVariable;
    bool present;
  };
  std::vector<Case> cases;
  for (Folder f : kFolders)
    for (bool byVariable : {false, true})
      for (bool present : {false, true}) cases.push_back({f, byVariable, present});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kSection[c.folder]) + (c.byVariable ? " by variable" : " in datalink.ini") +
                 (c.present ? ", present" : ", missing"));
    unsetFolderVariables();
    TempHome home;
    FakeClock clock{at(2024, 3, 6, 8)};
    const std::string own = home.root() + "/mnt/races";
    if (c.present) writeFile(own + "/mine.txt", "the user's own");
    if (c.byVariable) {
      setenv(kVariable[c.folder], own.c_str(), 1);
    } else if (c.folder == Service) {
      storeIpatServiceFolder(own);
    } else {
      storeLinkFolder(c.folder == JraLink ? LinkKind::JVLink : LinkKind::NVLink, own);
    }

    std::ostringstream out;
    const auto outcome = runDemoSetUp(out);
    unsetFolderVariables();

    EXPECT_EQ(outcome[c.folder], c.present ? DemoOutcome::InUse : DemoOutcome::Missing) << out.str();
    EXPECT_EQ(storedFolder(c.folder), c.byVariable ? "" : own);
    EXPECT_FALSE(fs::exists(demoFolder(c.folder)));
    if (c.present) {
      EXPECT_EQ(folderFiles(own), (std::map<std::string, std::string>{{"mine.txt", "the user's own"}}));
    } else {
      EXPECT_FALSE(fs::exists(own));
      // The tool names the folder and where it is set.
      const std::string said = out.str();
      const std::string where = c.byVariable ? std::string(kVariable[c.folder])
                                             : dataLinkSettingsFile() + " [" + kSection[c.folder] + "] Folder";
      EXPECT_NE(said.find(own + " is missing (set " + (c.byVariable ? "by " : "in ") + where + ")"), std::string::npos)
          << said;
    }
    // The folders set nowhere still get their demo.
    for (Folder f : kFolders) {
      if (f == c.folder) continue;
      EXPECT_EQ(outcome[f], DemoOutcome::Made) << kSection[f];
      EXPECT_EQ(storedFolder(f), demoFolder(f)) << kSection[f];
    }
  }
}

// The days each demo link serves as real-time data, from Monday 2026-12-14 to Sunday 2026-12-20: local racing
// today and tomorrow, the JRA its weekend days among them (the next Saturday from Monday to Thursday).
TEST(JVGenDemo, RealtimeDaysOfEachWeekday) {
  const Date monday{2026, 12, 14};
  const Date saturday = monday.addDays(5), sunday = monday.addDays(6);
  for (int d = 0; d < 7; ++d) {
    const Date today = monday.addDays(d);
    SCOPED_TRACE(fmt::ymd(today));
    EXPECT_EQ(jvgen::demoRealtimeDays(LinkKind::NVLink, today), (std::vector<Date>{today, today.addDays(1)}));
    const std::vector<Date> jra = d < 4 ? std::vector<Date>{saturday}
                                  : d == 4 ? std::vector<Date>{saturday}
                                  : d == 5 ? std::vector<Date>{saturday, sunday}
                                           : std::vector<Date>{sunday};
    EXPECT_EQ(jvgen::demoRealtimeDays(LinkKind::JVLink, today), jra);
  }
}

std::string realtimeResults(Folder f, const Date& day) {
  return demoFolder(f) + "/realtime/0B12/" + fmt::ymd(day);
}

// Each ./run.sh serves its own today and tomorrow: a Thursday's set-up, then a later one on the Saturday.
TEST(JVGenDemo, EachLaterStartServesItsOwnDays) {
  unsetFolderVariables();
  TempHome home;
  const Date thursday{2026, 12, 17};
  FakeClock clock{DateTime{thursday, 8, 0, 0, 0}};
  std::ostringstream out;
  runDemoSetUp(out);
  for (const Date& d : {thursday, thursday.addDays(1)}) EXPECT_TRUE(fs::is_directory(realtimeResults(LocalLink, d)));
  EXPECT_TRUE(fs::is_directory(realtimeResults(JraLink, thursday.addDays(2))));
  EXPECT_FALSE(fs::exists(realtimeResults(JraLink, thursday.addDays(3))));
  EXPECT_NE(out.str().find("real-time days 20261217 20261218"), std::string::npos) << out.str();

  clock.set(DateTime{thursday.addDays(2), 7, 0, 0, 0});
  std::ostringstream again;
  EXPECT_EQ(runDemoSetUp(again),
            (std::array<DemoOutcome, 3>{DemoOutcome::Renewed, DemoOutcome::Renewed, DemoOutcome::Renewed}));
  for (Folder f : {JraLink, LocalLink})
    for (const Date& d : {thursday.addDays(2), thursday.addDays(3)})
      EXPECT_TRUE(fs::is_directory(realtimeResults(f, d))) << kSection[f] << " " << fmt::ymd(d);
  // The cards of the new days are delivered as stored files too.
  int sundayCards = 0;
  for (const auto& e : fs::directory_iterator(demoFolder(JraLink) + "/stored/RACE"))
    sundayCards += e.path().filename().string().find("-RA20261220.jvd") != std::string::npos;
  EXPECT_EQ(sundayCards, 2);
}

// The local demo folder gets one betting account when it is made or lacks one; the account logs in and buys
// through the link's stand-in with the codes the README names, and a later start keeps its balance.
TEST(JVGenDemo, TheLocalDemoFolderGetsOneBettingAccount) {
  unsetFolderVariables();
  TempHome home;
  FakeClock clock{at(2026, 12, 17, 8)};
  std::ostringstream out;
  runDemoSetUp(out);
  using A = jvgen::DemoLinkAccount;
  const std::string accounts = demoFolder(LocalLink) + "/accounts.ini";
  ASSERT_TRUE(fs::is_regular_file(accounts));
  EXPECT_EQ(fs::status(accounts).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  IniFile ini(accounts);
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{A::kSection}));
  EXPECT_EQ(ini.readString(A::kSection, "LoginId", ""), A::kLoginId);
  EXPECT_EQ(ini.readInteger(A::kSection, "Balance", -1), A::kBalance);
  EXPECT_EQ(ini.readInteger(A::kSection, "Deposit", -1), A::kDeposit);
  // The secrets are kept only as their hashes.
  const std::string text = readFile(accounts);
  EXPECT_EQ(text.find(std::string("=") + A::kPassword), std::string::npos);
  EXPECT_EQ(text.find(std::string("=") + A::kCode + "\r"), std::string::npos);
  // The JRA link folder holds none.
  EXPECT_FALSE(fs::exists(demoFolder(JraLink) + "/accounts.ini"));

  {
    FileDataLink link(LinkKind::NVLink, demoFolder(LocalLink));
    EXPECT_NE(link.login(A::kLoginId, "wrong"), 0);
    ASSERT_EQ(link.login(A::kLoginId, A::kPassword), 0);
    // 単勝 of horse 1 in race 1 at 大井, 300 yen.
    const std::string line = narVoteLine("12174401", NarKakeshiki::Tansho, '0', {1}, {}, {}, 3);
    int amount = 0, purchasable = 0, balance = 0;
    std::string marks;
    EXPECT_EQ(link.vote(A::kCode, line, 1, amount, purchasable, balance, marks), 0);
    EXPECT_EQ(amount, 300);
    EXPECT_EQ(balance, A::kBalance - 300);
    EXPECT_EQ(link.vote("0000", line, 1, amount, purchasable, balance, marks), -15807);
    link.logout();
  }
  {
    IniFile spent(accounts);
    spent.writeInteger(A::kSection, "Balance", 12300);
    spent.flush();
  }

  // A later start keeps the account as it stands; a demo folder that lost its accounts.ini gets one again.
  std::ostringstream again;
  runDemoSetUp(again);
  EXPECT_EQ(IniFile(accounts).readInteger(A::kSection, "Balance", -1), 12300);
  fs::remove(accounts);
  std::ostringstream third;
  runDemoSetUp(third);
  EXPECT_EQ(IniFile(accounts).readInteger(A::kSection, "Balance", -1), A::kBalance);
}

}  // namespace
