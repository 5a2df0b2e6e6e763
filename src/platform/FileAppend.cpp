#include "platform/FileAppend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/SystemErrorText.h"

namespace twrt {

namespace {

WriteCall& writeCall() {
  static WriteCall call;
  return call;
}

ssize_t writeSome(int fd, const char* data, std::size_t size) {
  if (writeCall()) return writeCall()(fd, data, size);
  return ::write(fd, data, size);
}

std::runtime_error failure(const std::string& path, int err) {
  return std::runtime_error(path + ": ファイルに書き込めません（" + twrt::systemErrorText(err) + "）");
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new directory entry reaches the device with its folder.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void setAppendWriteForTest(WriteCall call) { writeCall() = std::move(call); }

void appendWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  bool made = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    made = fd >= 0;
  }
  if (fd < 0) throw failure(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    throw failure(path, err);
  }
  const off_t before = st.st_size;
  int err = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = writeSome(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!err && ::fdatasync(fd) != 0) err = errno;
  if (err) {
    // Nothing of a row that did not go in whole stays behind.
    [[maybe_unused]] const int cut = ::ftruncate(fd, before);
    ::close(fd);
    if (made) ::unlink(path.c_str());
    throw failure(path, err);
  }
  if (::close(fd) != 0) throw failure(path, errno);
  if (made) syncFolder(parentOf(path));
}

void makeFolderWhole(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw std::runtime_error(folder + ": フォルダを作成できません（同じ名前のファイルがあります）");
  }
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    throw std::runtime_error(folder + ": フォルダを作成できません（" + twrt::systemErrorText(errno) + "）");
  syncFolder(parentOf(folder));
}

void removeWhole(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return;
    throw std::runtime_error(path + ": ファイルを削除できません（" + twrt::systemErrorText(errno) + "）");
  }
  syncFolder(parentOf(path));
}

void cutFileBack(const std::string& path, off_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw failure(path, errno);
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
  if (!err && st.st_size > length && (::ftruncate(fd, length) != 0 || ::fdatasync(fd) != 0)) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) throw failure(path, err);
}

}  // namespace twrt
