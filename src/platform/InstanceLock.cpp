#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace twrt {

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A folder the user may not write to still has a lock when the file is there.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unique_ptr<InstanceLock>(new InstanceLock(-1, State::Unavailable));
  // flock belongs to this open file: a second open in the same process is refused as another process is.
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return std::unique_ptr<InstanceLock>(new InstanceLock(fd, State::Held));
  const State state = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
  ::close(fd);
  return std::unique_ptr<InstanceLock>(new InstanceLock(-1, state));
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace twrt
