#include <gtest/gtest.h>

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
  EXPECT_EQ(InstanceLock::Acquire(dir.file("missing/twrt.lock"))->state(), InstanceLock::State::Unavailable);
  EXPECT_FALSE(fs::exists(dir.file("missing")));
}
