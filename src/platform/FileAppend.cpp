#include "platform/FileAppend.h"

#include "platform/RegularFile.h"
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

FileFault& fileFault() {
  static FileFault fault;
  return fault;
}

// The error the test seam gives the call, 0 to make it.
int faultAt(FileCall call, const std::string& path) { return fileFault() ? fileFault()(call, path) : 0; }

int openFile(const std::string& path, int flags, mode_t mode = 0) {
  if (const int err = faultAt(FileCall::Open, path)) {
    errno = err;
    return -1;
  }
  return openRegularFile(path, flags, mode);
}

ssize_t writeSome(int fd, const std::string& path, const char* data, std::size_t size) {
  if (const int err = faultAt(FileCall::Write, path)) {
    errno = err;
    return -1;
  }
  if (writeCall()) return writeCall()(fd, data, size);
  return ::write(fd, data, size);
}

// 0, or the error of the file's sync.
int syncFile(int fd, const std::string& path) {
  if (const int err = faultAt(FileCall::SyncFile, path)) return err;
  return ::fdatasync(fd) == 0 ? 0 : errno;
}

// 0, or the error of the close; the descriptor is released either way.
int closeFile(int fd, const std::string& path) {
  const int err = faultAt(FileCall::Close, path);
  const int closed = ::close(fd) == 0 ? 0 : errno;
  return err ? err : closed;
}

std::runtime_error failure(const std::string& path, int err) {
  return std::runtime_error(path + ": ファイルに書き込めません（" + twrt::systemErrorText(err) + "）");
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new or removed directory entry reaches the device with its folder: 0, or the error that kept it from it.
int syncFolder(const std::string& folder) {
  if (const int err = faultAt(FileCall::SyncFolder, folder)) return err;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  return ::close(fd) == 0 || err ? err : errno;
}

// A file this call made goes again, as far as the system lets it.
void unmake(const std::string& path) {
  if (::unlink(path.c_str()) == 0) [[maybe_unused]] const int synced = syncFolder(parentOf(path));
}

// A file appended to is cut back to its length before, as far as the system lets it.
void cutBack(const std::string& path, off_t length) {
  const int fd = openRegularFile(path, O_WRONLY | O_NOFOLLOW);
  if (fd < 0) return;
  if (::ftruncate(fd, length) == 0) [[maybe_unused]] const int synced = ::fdatasync(fd);
  ::close(fd);
}

}  // namespace

void setAppendWriteForTest(WriteCall call) { writeCall() = std::move(call); }

void setFileFaultForTest(FileFault fault) { fileFault() = std::move(fault); }

void appendWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  bool made = false;
  int fd = openFile(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    fd = openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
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
    const ssize_t n = writeSome(fd, path, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!err) err = syncFile(fd, path);
  if (err) {
    // Nothing of a row that did not go in whole stays behind.
    [[maybe_unused]] const int cut = ::ftruncate(fd, before);
    ::close(fd);
    if (made) unmake(path);
    throw failure(path, err);
  }
  // The bytes count once the file is closed and, for a file made here, its entry is on the device.
  err = closeFile(fd, path);
  if (!err && made) err = syncFolder(parentOf(path));
  if (err) {
    if (made)
      unmake(path);
    else
      cutBack(path, before);
    throw failure(path, err);
  }
}

void makeFolderWhole(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw std::runtime_error(folder + ": フォルダを作成できません（同じ名前のファイルがあります）");
  }
  const int fault = faultAt(FileCall::MakeFolder, folder);
  if (fault || (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST))
    throw std::runtime_error(folder + ": フォルダを作成できません（" + twrt::systemErrorText(fault ? fault : errno) +
                             "）");
  if (const int err = syncFolder(parentOf(folder))) {
    // A folder whose entry may not be on the device is not used.
    if (::rmdir(folder.c_str()) == 0) [[maybe_unused]] const int synced = syncFolder(parentOf(folder));
    throw std::runtime_error(folder + ": フォルダを作成できません（" + twrt::systemErrorText(err) + "）");
  }
}

void makeFoldersWhole(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    struct stat st {};
    if (!part.empty() && (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) makeFolderWhole(part);
    if (at == std::string::npos) return;
  }
}

void removeWhole(const std::string& path) {
  const int fault = faultAt(FileCall::Remove, path);
  if (fault || ::unlink(path.c_str()) != 0) {
    const int err = fault ? fault : errno;
    if (err == ENOENT) return;
    throw std::runtime_error(path + ": ファイルを削除できません（" + twrt::systemErrorText(err) + "）");
  }
  if (const int err = syncFolder(parentOf(path)))
    throw std::runtime_error(path + ": ファイルを削除できません（" + twrt::systemErrorText(err) + "）");
}

void moveWhole(const std::string& from, const std::string& to) {
  int failed = faultAt(FileCall::Rename, from);
  struct stat st {};
  if (!failed && ::lstat(to.c_str(), &st) == 0) failed = EEXIST;  // never over another entry
  if (!failed && ::rename(from.c_str(), to.c_str()) != 0) failed = errno;
  if (failed) throw std::runtime_error(from + ": 移動できません（" + twrt::systemErrorText(failed) + "）");
  int err = syncFolder(parentOf(to));
  if (const int e = syncFolder(parentOf(from)); e && !err) err = e;
  if (err) throw std::runtime_error(from + ": 移動できません（" + twrt::systemErrorText(err) + "）");
}

void cutFileBack(const std::string& path, off_t length) {
  const int fd = openFile(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw failure(path, errno);
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
  if (!err && st.st_size > length) err = ::ftruncate(fd, length) != 0 ? errno : syncFile(fd, path);
  if (const int closed = closeFile(fd, path); closed && !err) err = closed;
  if (err) throw failure(path, err);
}

}  // namespace twrt
