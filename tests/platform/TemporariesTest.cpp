// Temporaries that writes of ended processes left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/IniFile.h"
#include "platform/Protector.h"
#include "platform/Temporaries.h"
#include "support/EndedProcess.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder and a suffix such as ".tmp4321", where the number is the id of a
// process that has already ended. Appended to a file's name, it forms the name of a temporary that
// nobody will finish.
struct TemporariesTest : ::testing::Test {
  TempDir dir;
  const std::string ended = ".tmp" + std::to_string(endedProcessId());
  std::string file(const std::string& rel) const { return dir.file(rel); }
};

TEST_F(TemporariesTest, TheNextWriteOfTheFileRemovesThoseOfEndedProcesses) {
  // The parent process is alive while the test runs, so a temporary bearing its id counts as in
  // use and must survive.
  const std::string running = ".tmp" + std::to_string(::getppid());
  writeFile(file("odds.dat" + ended), std::string(1 << 16, 'o'));
  writeFile(file("odds.dat" + running), "in use");
  writeFile(file("other.dat" + ended), "another file's");
  writeFile(file("odds.dat.tmp"), "no pid");
  writeFile(file("odds.dat.tmp0"), "no pid");
  writeFile(file("odds.dat" + ended + "x"), "no pid");
  writeFile(file("xodds.dat" + ended), "another name");
  // With 4321 as the ended id, this is a folder named odds.dat.tmp43210. Only digits follow
  // ".tmp", so the name alone does not rule it out, yet a folder must stay.
  fs::create_directory(file("odds.dat" + ended + "0"));

  // A single write both replaces odds.dat and sweeps its leftovers. The sweep has to match the
  // exact file name followed by ".tmp" and a process id, since near misses may belong to somebody
  // else.
  writeFileAtomically(file("odds.dat"), "new", 0644);

  EXPECT_EQ(readFile(file("odds.dat")), "new");
  EXPECT_FALSE(fs::exists(file("odds.dat" + ended)));
  EXPECT_TRUE(fs::exists(file("odds.dat" + running)));
  EXPECT_TRUE(fs::exists(file("other.dat" + ended)));
  EXPECT_TRUE(fs::exists(file("odds.dat.tmp")));
  EXPECT_TRUE(fs::exists(file("odds.dat.tmp0")));
  EXPECT_TRUE(fs::exists(file("odds.dat" + ended + "x")));
  EXPECT_TRUE(fs::exists(file("xodds.dat" + ended)));
  EXPECT_TRUE(fs::is_directory(file("odds.dat" + ended + "0")));
  // Nothing of this process's own write stays.
  EXPECT_FALSE(fs::exists(temporaryName(file("odds.dat"))));
}

TEST_F(TemporariesTest, AFolderTreeIsSweptWithoutFollowingLinks) {
  TempDir outside;
  writeFile(file("db/JRA/ODDS/2024/O1.dat" + ended), "left");
  writeFile(file("twrt.ini" + ended), "left");
  writeFile(outside.file("elsewhere.dat" + ended), "not ours");
  // The link needs the db folder to exist, which the first write above has seen to. A sweep that
  // entered the link would delete a file outside the tree.
  fs::create_directory_symlink(outside.path(), file("db/link"));
  fs::create_symlink(outside.file("elsewhere.dat" + ended), file("db/linked.dat" + ended));

  // The count covers the two regular files left under the folder. The link named like a leftover
  // is neither removed nor counted, and its target stays too.
  EXPECT_EQ(removeStaleTemporariesUnder(dir.path()), 2);
  EXPECT_FALSE(fs::exists(file("db/JRA/ODDS/2024/O1.dat" + ended)));
  EXPECT_FALSE(fs::exists(file("twrt.ini" + ended)));
  EXPECT_TRUE(fs::exists(outside.file("elsewhere.dat" + ended)));
  EXPECT_TRUE(fs::is_symlink(file("db/linked.dat" + ended)));
  // A missing folder holds nothing to sweep, so the result is 0 and not an error.
  EXPECT_EQ(removeStaleTemporariesUnder(file("missing")), 0);
}

TEST_F(TemporariesTest, MakingTheKeyFileRemovesAnEndedProcesssTemporary) {
  const std::string key = file("secret/key");
  // The leftover lies beside a key that does not exist yet. The first protect then makes the key,
  // and that write has to clear the leftover without taking its content for the key.
  writeFile(key + ended, "half a key");
  Protector p(key);
  const std::string sealed = p.protect("text");
  EXPECT_EQ(p.reveal(sealed), "text");
  EXPECT_TRUE(fs::exists(key));
  EXPECT_FALSE(fs::exists(key + ended));
}

}  // namespace
