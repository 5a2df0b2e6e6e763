#pragma once
#include <memory>
#include <string>
#include <utility>

namespace twrt {

// An advisory lock on a file, held while the object lives. The kernel drops it when the process ends, however
// it ends, so a crash never leaves a stale lock. Not inherited by programs the process starts.
class InstanceLock {
 public:
  enum class State {
    Held,        // this object holds the lock
    Busy,        // another holder has it
    Unavailable  // the file cannot be opened or locked: nothing is held (see reason())
  };

  // Takes the lock on `path` without waiting; the file is made when missing and never written. Only a regular
  // file is locked: a symbolic link is not followed, and a folder, a FIFO or a device is refused. So is a
  // lock in a folder that cannot be written to, even with the file there.
  static std::unique_ptr<InstanceLock> Acquire(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  // Why the lock is unavailable, for a user; empty otherwise.
  const std::string& reason() const { return reason_; }

 private:
  InstanceLock(int fd, State state, std::string reason = {}) : fd_(fd), state_(state), reason_(std::move(reason)) {}
  int fd_;
  State state_;
  std::string reason_;
};

}  // namespace twrt
