#pragma once
// Kills at every write: an action run in a child process that ends at its n-th write through appendWhole, step
// of a set-aside or step of a purchase record, before that write or step is done (or after half the bytes of the
// write).
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "autovote/UnitKonyuKiroku.h"
#include "history/UnitTohyoTaihi.h"
#include "platform/FileAppend.h"

namespace twrt::test {

// The writes and set-aside steps that `action` takes, run here.
inline int killPoints(const std::function<void()>& action) {
  int points = 0;
  setAppendWriteForTest([&](int fd, const void* p, std::size_t n) {
    ++points;
    return ::write(fd, p, n);
  });
  setTohyoTaihiStepForTest([&](std::string_view) { ++points; });
  setKonyuKirokuStepForTest([&](std::string_view) { ++points; });
  action();
  setAppendWriteForTest(nullptr);
  setTohyoTaihiStepForTest(nullptr);
  setKonyuKirokuStepForTest(nullptr);
  return points;
}

// Runs `body` in a child, which ends with status 0 where it is killed and 1 when `body` returns. True when the
// child was killed.
inline bool killedInChild(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    body();
    ::_exit(1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `action` in a child that ends at point `killAt` (counted as killPoints counts them); with `half`, a write
// there puts half its bytes in first. True when the child ended there.
inline bool killedAt(int killAt, bool half, const std::function<void()>& action) {
  return killedInChild([&] {
    int points = 0;
    setAppendWriteForTest([&](int fd, const void* p, std::size_t n) -> ssize_t {
      if (++points == killAt) {
        if (half) [[maybe_unused]] const ssize_t w = ::write(fd, p, n / 2);
        ::_exit(0);
      }
      return ::write(fd, p, n);
    });
    const auto stepAt = [&](std::string_view) {
      if (++points == killAt) ::_exit(0);
    };
    setTohyoTaihiStepForTest(stepAt);
    setKonyuKirokuStepForTest(stepAt);
    action();
  });
}

// Runs `action` in a child that ends at its first file call `call` on `path` (FileAppend), before that call is made:
// after a whole append, FileCall::Close of the file is a kill once its bytes are on the device. True when the child
// ended there.
inline bool killedAtCall(FileCall call, const std::string& path, const std::function<void()>& action) {
  return killedInChild([&] {
    setFileFaultForTest([&](FileCall c, const std::string& p) {
      if (c == call && p == path) ::_exit(0);
      return 0;
    });
    action();
  });
}

// Runs `action` in a child that ends at its `write`-th write through appendWhole after the first `bytes` bytes of it
// went in, as a kill or a power cut in the middle of a write leaves the file. True when the child ended there.
inline bool killedAfterBytes(int write, std::size_t bytes, const std::function<void()>& action) {
  return killedInChild([&] {
    int writes = 0;
    setAppendWriteForTest([&](int fd, const void* p, std::size_t n) -> ssize_t {
      if (++writes == write) {
        if (bytes > 0) [[maybe_unused]] const ssize_t w = ::write(fd, p, bytes < n ? bytes : n);
        ::_exit(0);
      }
      return ::write(fd, p, n);
    });
    action();
  });
}

}  // namespace twrt::test
