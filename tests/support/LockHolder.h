// Another process and the lock of a file: a child that takes it and keeps it until it is killed, and the state a
// child would get for it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/InstanceLock.h"

namespace twrt::test {

// The state a child process gets for the lock on `path` (-1 when the child could not be run).
inline int lockStateInChild(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) _exit(static_cast<int>(InstanceLock::Acquire(path)->state()));
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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
