#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemErrorText.h"

namespace twrt {
namespace {

std::string openFailure(int err) {
  switch (err) {
    case ELOOP: return "シンボリックリンクです";
    case ENOENT:
    case ENOTDIR: return "フォルダがありません";
    case EACCES:
    case EPERM:
    case EROFS: return "ファイルを作成できません（" + systemErrorText(err) + "）";
    default: return "ファイルを開けません（" + systemErrorText(err) + "）";
  }
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the folder of the lock is no place for the program to work in; empty when it is one. A folder without
// any write permission counts as read-only for root as well, as a read-only file does for the settings.
std::string folderFailure(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return openFailure(errno);
  if (!S_ISDIR(st.st_mode)) return openFailure(ENOTDIR);
  if ((st.st_mode & 0222) == 0) return "フォルダに書き込めません（読み取り専用です）";
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "フォルダに書き込めません（" + systemErrorText(errno) + "）";
  return {};
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& path) {
  // A program folder it cannot write to is refused whether or not the lock file is there: the program would
  // run and then fail on every database and settings write.
  if (std::string failure = folderFailure(folderOf(path)); !failure.empty())
    return std::unique_ptr<InstanceLock>(new InstanceLock(-1, State::Unavailable, std::move(failure)));
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
  const int openErr = errno;
  // A lock file the user may not write to (another user's, in a shared folder) still takes the lock.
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
      new InstanceLock(-1, State::Unavailable, "ロックできません（" + systemErrorText(lockErr) + "）"));
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace twrt
