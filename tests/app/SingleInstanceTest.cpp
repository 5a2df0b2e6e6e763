#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// The state a child process gets for the lock file, as its exit code.
int childState(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) _exit(static_cast<int>(InstanceLock::Acquire(path)->state()));
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct SingleInstanceTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 15, 9, 3, 7)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  std::unique_ptr<TempDataModule> data;
  std::string lockFile = home.appFile(kInstanceLockFile);
  pid_t holder = -1;

  void SetUp() override {
    data = std::make_unique<TempDataModule>(home.app());
    const std::string jv = home.root() + "/jvlink", nv = home.root() + "/nvlink";
    fs::create_directories(jv);
    fs::create_directories(nv);
    setenv("TWRT_JVLINK_DIR", jv.c_str(), 1);
    setenv("TWRT_NVLINK_DIR", nv.c_str(), 1);
  }
  void TearDown() override {
    release();
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
    data.reset();
  }
  // Another program on the same folder: a child process that holds the lock until it is killed.
  void holdInChild() {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      auto lock = InstanceLock::Acquire(lockFile);
      const char c = lock->held() ? 1 : 0;
      if (::write(ready[1], &c, 1) != 1) _exit(2);
      for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(c, 1);
  }
  void release() {
    if (holder <= 0) return;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    holder = -1;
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
  holdInChild();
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
  release();
  TfrmMain third(nullptr, 0);
  EXPECT_EQ(third.startup(), TfrmMain::Startup::Running);
  ASSERT_NE(Config, nullptr);
  EXPECT_EQ(Config->LogHozonKikan, 30);
  third.close();
}

TEST_F(SingleInstanceTest, ARunningProgramHoldsTheLockUntilItEnds) {
  auto* w = new TfrmMain(nullptr, 0);
  ASSERT_EQ(w->startup(), TfrmMain::Startup::Running);
  EXPECT_EQ(childState(lockFile), static_cast<int>(InstanceLock::State::Busy));
  w->close();
  delete w;
  EXPECT_EQ(childState(lockFile), static_cast<int>(InstanceLock::State::Held));
}
