#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/InstanceLock.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

// The state a child process gets for the lock on `path`, as its exit code.
int stateInChild(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) _exit(static_cast<int>(InstanceLock::Acquire(path)->state()));
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int kHeld = static_cast<int>(InstanceLock::State::Held);
constexpr int kBusy = static_cast<int>(InstanceLock::State::Busy);

}  // namespace

TEST(InstanceLock, OneHolderAtATime) {
  TempDir dir;
  const std::string path = dir.file("twrt.lock");
  auto first = InstanceLock::Acquire(path);
  ASSERT_TRUE(first->held());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(InstanceLock::Acquire(path)->state(), InstanceLock::State::Busy);
  EXPECT_EQ(stateInChild(path), kBusy);
  first.reset();
  EXPECT_EQ(stateInChild(path), kHeld);
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
}

// A holder that is killed leaves the lock free.
TEST(InstanceLock, AKilledHolderLeavesNoStaleLock) {
  TempDir dir;
  const std::string path = dir.file("twrt.lock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = InstanceLock::Acquire(path);
    const char c = lock->held() ? 1 : 0;
    if (::write(ready[1], &c, 1) != 1) _exit(2);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  EXPECT_EQ(InstanceLock::Acquire(path)->state(), InstanceLock::State::Busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
}

TEST(InstanceLock, NoFileNoLock) {
  TempDir dir;
  EXPECT_EQ(InstanceLock::Acquire(dir.file("missing/twrt.lock"))->state(), InstanceLock::State::Unavailable);
  EXPECT_FALSE(fs::exists(dir.file("missing")));
}
