// Another process and the lock of a file: a child that takes it and keeps it until it is killed, and the state a
// child would get for it.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "platform/InstanceLock.h"

namespace twrt::test {

// The state and the reason a child process gets for the lock on `path`, as the user `uid` when one is given
// (state -1 when the child could not be run).
inline std::pair<int, std::string> lockInChild(const std::string& path, std::optional<uid_t> uid = std::nullopt) {
  int out[2];
  if (::pipe(out) != 0) return {-1, {}};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) _exit(100);
    auto lock = InstanceLock::Acquire(path);
    const std::string& reason = lock->reason();
    if (::write(out[1], reason.data(), reason.size()) != static_cast<ssize_t>(reason.size())) _exit(101);
    _exit(static_cast<int>(lock->state()));
  }
  ::close(out[1]);
  std::string reason;
  char buf[256];
  for (ssize_t n; child > 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) reason.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {-1, reason};
  return {WEXITSTATUS(status), reason};
}

// The state a child process gets for the lock on `path` (-1 when the child could not be run).
inline int lockStateInChild(const std::string& path) { return lockInChild(path).first; }

inline int lockState(InstanceLock::State s) { return static_cast<int>(s); }

// A child process that holds the lock on `path` from its construction until kill().
class LockHolderChild {
 public:
  explicit LockHolderChild(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      auto lock = InstanceLock::Acquire(path);
      const char c = lock->held() ? 1 : 0;
      if (::write(ready[1], &c, 1) != 1) _exit(2);
      for (;;) ::pause();
    }
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 1;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolderChild() { kill(); }
  LockHolderChild(const LockHolderChild&) = delete;
  LockHolderChild& operator=(const LockHolderChild&) = delete;

  // The child took the lock.
  bool held() const { return held_; }
  // Ends the child as a crash would: SIGKILL.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace twrt::test
