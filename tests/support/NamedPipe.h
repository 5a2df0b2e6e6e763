#pragma once
// A named pipe where the program expects one of its files, with a watch that frees whatever waits on the pipe,
// so a reader or writer that would block in its open ends the test instead of hanging it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace twrt::test {

class NamedPipe {
 public:
  // Makes the pipe at `path` (its folder must exist). Once `patience` has passed, the watch opens the pipe both
  // ways again and again (never waiting itself), which lets any open of it go on; waited() then tells so.
  explicit NamedPipe(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(10))
      : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    watch_ = std::thread([this, patience] {
      const auto until = std::chrono::steady_clock::now() + patience;
      while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      while (!stop_) {
        waited_ = true;
        if (const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~NamedPipe() {
    stop_ = true;
    watch_.join();
    // Only the pipe goes: a file the program put in its place stays.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) ::unlink(path_.c_str());
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  // Whether something was still waiting on the pipe when the patience ran out (the watch had to free it).
  bool waited() const { return waited_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false}, waited_{false};
  std::thread watch_;
};

}  // namespace twrt::test
