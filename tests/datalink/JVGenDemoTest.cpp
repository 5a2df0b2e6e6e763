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

#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"
#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"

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

}  // namespace
