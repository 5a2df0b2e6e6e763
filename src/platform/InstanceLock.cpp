#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace twrt {
namespace {

std::string openFailure(int err) {
  switch (err) {
    case ELOOP: return "シンボリックリンクです";
    case ENOENT:
    case ENOTDIR: return "フォルダがありません";
    case EACCES:
    case EPERM:
    case EROFS: return "ファイルを作成できません（" + std::string(std::strerror(err)) + "）";
    default: return "ファイルを開けません（" + std::string(std::strerror(err)) + "）";
  }
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
  const int openErr = errno;
  // A folder the user may not write to still has a lock when the file is there.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | flags);
  if (fd < 0) return std::unique_ptr<InstanceLock>(new InstanceLock(-1, State::Unavailable, openFailure(openErr)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unique_ptr<InstanceLock>(new InstanceLock(-1, State::Unavailable, "通常のファイルではありません"));
  }
  // flock belongs to this open file: a second open in the same process is refused as another process is.
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return std::unique_ptr<InstanceLock>(new InstanceLock(fd, State::Held));
  const int lockErr = errno;
  ::close(fd);
  if (lockErr == EWOULDBLOCK) return std::unique_ptr<InstanceLock>(new InstanceLock(-1, State::Busy));
  return std::unique_ptr<InstanceLock>(
      new InstanceLock(-1, State::Unavailable, "ロックできません（" + std::string(std::strerror(lockErr)) + "）"));
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace twrt
