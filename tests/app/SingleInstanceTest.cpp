#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "app/FormMain.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/InstanceLock.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/LockHolder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

// Every file and folder under a folder: kind, bytes and time of the last change.
using Tree = std::map<std::string, std::tuple<bool, std::string, fs::file_time_type>>;
Tree treeOf(const std::string& folder) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const bool dir = e.is_directory();
    tree[fs::relative(e.path(), folder).string()] = {dir, dir ? std::string() : readFile(e.path().string()),
                                                    fs::last_write_time(e.path())};
  }
  return tree;
}

struct SingleInstanceTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 15, 9, 3, 7)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  std::unique_ptr<TempDataModule> data;
  std::string lockFile = home.appFile(kInstanceLockFile);

  void SetUp() override {
    data = std::make_unique<TempDataModule>(home.app());
    const std::string jv = home.root() + "/jvlink", nv = home.root() + "/nvlink";
    fs::create_directories(jv);
    fs::create_directories(nv);
    setenv("TWRT_JVLINK_DIR", jv.c_str(), 1);
    setenv("TWRT_NVLINK_DIR", nv.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
    data.reset();
  }
};

}  // namespace

TEST_F(SingleInstanceTest, ASecondStartSaysSoAndTouchesNoFile) {
  // The folder of a program that ran before: its settings and log.
  {
    TfrmMain first(nullptr, 0);
    ASSERT_EQ(first.startup(), TfrmMain::Startup::Running);
    Config->LogHozonKikan = 30;
    first.close();
  }
  ASSERT_TRUE(fs::exists(home.appFile("twrt.ini")));
  // Another program on the same folder.
  LockHolderChild other(lockFile);
  ASSERT_TRUE(other.held());
  const Tree before = treeOf(home.root());
  dialogs.prompts.clear();

  {
    clock.advanceSeconds(90);
    TfrmMain second(nullptr, 0);
    EXPECT_EQ(second.startup(), TfrmMain::Startup::AlreadyRunning);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Turfwright（TWRT）は既に起動しています"});
    EXPECT_EQ(Config, nullptr);
    EXPECT_EQ(ErrorLog, nullptr);
    second.close();
  }
  EXPECT_EQ(treeOf(home.root()), before);

  // Once the other program has ended, however it ended, the program starts.
  other.kill();
  TfrmMain third(nullptr, 0);
  EXPECT_EQ(third.startup(), TfrmMain::Startup::Running);
  ASSERT_NE(Config, nullptr);
  EXPECT_EQ(Config->LogHozonKikan, 30);
  third.close();
}

TEST_F(SingleInstanceTest, ARunningProgramHoldsTheLockUntilItEnds) {
  auto* w = new TfrmMain(nullptr, 0);
  ASSERT_EQ(w->startup(), TfrmMain::Startup::Running);
  EXPECT_EQ(lockStateInChild(lockFile), lockState(InstanceLock::State::Busy));
  w->close();
  delete w;
  EXPECT_EQ(lockStateInChild(lockFile), lockState(InstanceLock::State::Held));
}

// A working window destroyed unclosed (the program ended through its menu) still saves under the lock.
TEST_F(SingleInstanceTest, WindowsDestroyedAtTheEndGoWhileTheLockIsHeld) {
  struct Probe : QWidget {
    std::string lock;
    int* seen;
    Probe(std::string l, int* s) : lock(std::move(l)), seen(s) {}
    ~Probe() override { *seen = lockStateInChild(lock); }
  };
  int seen = -2;
  auto* w = new TfrmMain(nullptr, 0);
  ASSERT_EQ(w->startup(), TfrmMain::Startup::Running);
  w->SetChildFactory("frmShushiKanri", [&](TfrmMain&) { return new Probe(lockFile, &seen); });
  ASSERT_NE(w->ShowChild("frmShushiKanri"), nullptr);
  delete w;
  EXPECT_EQ(seen, lockState(InstanceLock::State::Busy));
  EXPECT_EQ(lockStateInChild(lockFile), lockState(InstanceLock::State::Held));
}

// A lock path that cannot be locked (what a user without write rights or a planted link meets) ends the start
// with one box that names the file and the reason, before any file is read or written. So does a program
// folder that cannot be written to, with the lock file of an earlier run in it.
TEST_F(SingleInstanceTest, ALockThatCannotBeTakenEndsTheStart) {
  enum class Make { Folder, Link, ReadOnlyProgramFolder };
  struct Case {
    const char* what;
    Make make;
    std::string reason;
  };
  for (const Case& c : {Case{"folder", Make::Folder, "通常のファイルではありません"},
                        Case{"link", Make::Link, "シンボリックリンクです"},
                        Case{"read-only program folder", Make::ReadOnlyProgramFolder,
                             "フォルダに書き込めません（読み取り専用です）"}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lockFile);
    switch (c.make) {
      case Make::Link:
        writeFile(home.root() + "/elsewhere.lock", "kept");
        fs::create_symlink(home.root() + "/elsewhere.lock", lockFile);
        break;
      case Make::Folder: fs::create_directory(lockFile); break;
      case Make::ReadOnlyProgramFolder:
        writeFile(lockFile, "");
        ASSERT_EQ(::chmod(home.app().c_str(), 0555), 0);
        break;
    }
    const Tree before = treeOf(home.root());
    dialogs.prompts.clear();
    // Neither shared object is made (another test of this process may have left its own).
    TConfig* const config = Config;
    TErrorLog* const errorLog = ErrorLog;
    {
      TfrmMain w(nullptr, 0);
      EXPECT_EQ(w.startup(), TfrmMain::Startup::LockUnavailable);
      ASSERT_EQ(dialogs.prompts.size(), 1u);
      EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
      EXPECT_EQ(dialogs.texts(), std::vector<std::string>{LockUnavailableText(lockFile, c.reason)});
      EXPECT_NE(dialogs.texts()[0].find(lockFile), std::string::npos);
      EXPECT_EQ(Config, config);
      EXPECT_EQ(ErrorLog, errorLog);
      w.close();
    }
    EXPECT_EQ(treeOf(home.root()), before);
    ASSERT_EQ(::chmod(home.app().c_str(), 0755), 0);
  }
  // With a lock file in its place the program starts.
  fs::remove_all(lockFile);
  TfrmMain w(nullptr, 0);
  EXPECT_EQ(w.startup(), TfrmMain::Startup::Running);
  w.close();
}
