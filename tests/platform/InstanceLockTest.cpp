#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/InstanceLock.h"
#include "support/LockHolder.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

const int kHeld = lockState(InstanceLock::State::Held);
const int kBusy = lockState(InstanceLock::State::Busy);

}  // namespace

TEST(InstanceLock, OneHolderAtATime) {
  TempDir dir;
  const std::string path = dir.file("twrt.lock");
  auto first = InstanceLock::Acquire(path);
  ASSERT_TRUE(first->held());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(InstanceLock::Acquire(path)->state(), InstanceLock::State::Busy);
  EXPECT_EQ(lockStateInChild(path), kBusy);
  first.reset();
  EXPECT_EQ(lockStateInChild(path), kHeld);
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
}

// A holder that is killed leaves the lock free.
TEST(InstanceLock, AKilledHolderLeavesNoStaleLock) {
  TempDir dir;
  const std::string path = dir.file("twrt.lock");
  LockHolderChild other(path);
  ASSERT_TRUE(other.held());
  EXPECT_EQ(InstanceLock::Acquire(path)->state(), InstanceLock::State::Busy);
  other.kill();
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
}

TEST(InstanceLock, NoFileNoLock) {
  TempDir dir;
  auto lock = InstanceLock::Acquire(dir.file("missing/twrt.lock"));
  EXPECT_EQ(lock->state(), InstanceLock::State::Unavailable);
  EXPECT_EQ(lock->reason(), "フォルダがありません");
  EXPECT_FALSE(fs::exists(dir.file("missing")));
}

// Only a regular file is locked: what stands at the lock path otherwise is refused, never followed or replaced,
// and a child process meets the same refusal (the lock is not taken by the attempt).
TEST(InstanceLock, AnythingButARegularFileIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const TempDir&, const std::string&);
    std::string reason;
  };
  const Case cases[] = {
      {"folder", [](const TempDir&, const std::string& p) { fs::create_directory(p); }, "通常のファイルではありません"},
      {"fifo", [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "通常のファイルではありません"},
      {"link to a file",
       [](const TempDir& d, const std::string& p) {
         writeFile(d.file("elsewhere"), "");
         fs::create_symlink(d.file("elsewhere"), p);
       },
       "シンボリックリンクです"},
      {"dangling link", [](const TempDir& d, const std::string& p) { fs::create_symlink(d.file("target"), p); },
       "シンボリックリンクです"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("twrt.lock");
    c.make(dir, path);
    auto lock = InstanceLock::Acquire(path);
    EXPECT_EQ(lock->state(), InstanceLock::State::Unavailable);
    EXPECT_FALSE(lock->held());
    EXPECT_EQ(lock->reason(), c.reason);
    EXPECT_EQ(lockStateInChild(path), lockState(InstanceLock::State::Unavailable));
    // The link's target is neither made nor locked.
    EXPECT_FALSE(fs::exists(dir.file("target")));
    if (fs::exists(dir.file("elsewhere"))) {
      EXPECT_TRUE(InstanceLock::Acquire(dir.file("elsewhere"))->held());
    }
  }
}

TEST(InstanceLock, AHeldOrBusyLockHasNoReason) {
  TempDir dir;
  auto first = InstanceLock::Acquire(dir.file("twrt.lock"));
  ASSERT_TRUE(first->held());
  EXPECT_EQ(first->reason(), "");
  auto second = InstanceLock::Acquire(dir.file("twrt.lock"));
  EXPECT_EQ(second->state(), InstanceLock::State::Busy);
  EXPECT_EQ(second->reason(), "");
}
