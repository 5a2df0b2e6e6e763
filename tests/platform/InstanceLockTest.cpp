#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/InstanceLock.h"
#include "support/LockHolder.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

const int kHeld = lockState(InstanceLock::State::Held);
const int kBusy = lockState(InstanceLock::State::Busy);
const int kUnavailable = lockState(InstanceLock::State::Unavailable);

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

// A folder that cannot be written to is refused with or without the lock file in it: the program would run and
// fail on every write. A folder without any write permission is read-only for root as well.
TEST(InstanceLock, AReadOnlyFolderIsRefusedEvenWithTheFileThere) {
  const std::string reason = "フォルダに書き込めません（読み取り専用です）";
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "with the file" : "without the file");
    TempDir dir;
    const std::string folder = dir.file("app"), path = folder + "/twrt.lock";
    fs::create_directory(folder);
    if (withFile) writeFile(path, "");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    auto lock = InstanceLock::Acquire(path);
    EXPECT_EQ(lock->state(), InstanceLock::State::Unavailable);
    EXPECT_EQ(lock->reason(), reason);
    EXPECT_EQ(lockInChild(path), std::make_pair(kUnavailable, reason));
    EXPECT_EQ(fs::exists(path), withFile);
    // Writable again, the same folder takes the lock.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(InstanceLock::Acquire(path)->held());
  }
}

// Another user's folder, writable by its owner only, is refused to a user who may not write to it; root may.
TEST(InstanceLock, AFolderTheUserMayNotWriteToIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
  const uid_t nobody = 65534;
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "with the file" : "without the file");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("app"), path = folder + "/twrt.lock";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    if (withFile) {
      writeFile(path, "");
      ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    }
    EXPECT_EQ(lockInChild(path, nobody),
              std::make_pair(kUnavailable, std::string("フォルダに書き込めません（アクセス権がありません）")));
    EXPECT_EQ(fs::exists(path), withFile);
    EXPECT_EQ(lockInChild(path), std::make_pair(kHeld, std::string()));
  }
}
