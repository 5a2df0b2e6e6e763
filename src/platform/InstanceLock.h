#pragma once
#include <memory>
#include <string>

namespace twrt {

// An advisory lock on a file, held while the object lives. The kernel drops it when the process ends, however
// it ends, so a crash never leaves a stale lock. Not inherited by programs the process starts.
class InstanceLock {
 public:
  enum class State {
    Held,        // this object holds the lock
    Busy,        // another holder has it
    Unavailable  // the file cannot be opened or locked: nothing is held
  };

  // Takes the lock on `path` without waiting; the file is made when missing and never written.
  static std::unique_ptr<InstanceLock> Acquire(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }

 private:
  InstanceLock(int fd, State state) : fd_(fd), state_(state) {}
  int fd_;
  State state_;
};

}  // namespace twrt
