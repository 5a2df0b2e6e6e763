/*
 * Opens first and then judges the open descriptor with fstat, so the file that was checked is the
 * one returned even if the path is replaced in between.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace twrt {

int openRegularFile(const std::string& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (!err && !(flags & O_NONBLOCK)) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err) {
    ::close(fd);
    // close may change errno, so the first error is put back after it.
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace twrt
