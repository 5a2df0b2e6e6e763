#pragma once
// A full disk for the writes through appendWhole: while a FullDisk lives, a write into a file that it picks by the
// file's path fails as on a full device (ENOSPC); the others are written.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/FileAppend.h"

namespace twrt::test {

class FullDisk {
 public:
  using Picker = std::function<bool(const std::string& path)>;

  explicit FullDisk(Picker full) {
    setAppendWriteForTest([full = std::move(full)](int fd, const void* p, std::size_t n) -> ssize_t {
      std::error_code ec;
      const std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
      if (full(path)) {
        errno = ENOSPC;
        return -1;
      }
      return ::write(fd, p, n);
    });
  }
  ~FullDisk() { setAppendWriteForTest(nullptr); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Whether `path` (as the system names an open file) lies under `folder`.
  static bool under(const std::string& path, const std::string& folder) {
    const std::string f = std::filesystem::weakly_canonical(folder).string() + "/";
    return path.compare(0, f.size(), f) == 0;
  }
  // The files under `folder`.
  static Picker folder(std::string folder) {
    return [folder = std::move(folder)](const std::string& path) { return under(path, folder); };
  }
};

}  // namespace twrt::test
