// Screen log of the automatic mode and its incremental save.
#include "autovote/ClassAutoLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "frame/ClassErrorLog.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"

namespace {

constexpr mode_t kLogFileMode = 0644;

// The parts of a text between its line breaks (CR LF, LF or CR); one empty part for an empty text.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    parts.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The file bytes of one line.
std::string fileLine(const std::string& line) { return twrt::cp932::fromUtf8(line) + "\r\n"; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close is seen.
  void close(const std::string& path) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw std::runtime_error(path + " に書き込めません（" + std::strerror(errno) + "）");
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& path) { throw std::runtime_error(path + " に書き込めません（" + std::strerror(errno) + "）"); }

}  // namespace

TAutoLog::TAutoLog(std::function<std::string()> fileName) : fileName_(std::move(fileName)) {}

void TAutoLog::WriteAutoLog(const std::string& text, int emptyLinesBefore, bool timeStamp, bool indent) {
  const std::size_t first = lines_.size();
  for (int i = 0; i < emptyLinesBefore; ++i) addLine(std::string());
  std::string head;
  if (timeStamp) {
    const twrt::DateTime t = twrt::now();
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%.2d:%.2d:%.2d ", t.hour, t.minute, t.second);
    head += stamp;
  }
  if (indent) head += std::string(9, ' ');
  const std::vector<std::string> parts = splitLines(text);
  addLine(head + parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) addLine(parts[i]);
  changed(first);
}

void TAutoLog::AppendAutoLog(const std::string& text) {
  if (lines_.empty()) {
    WriteAutoLog(text, 0, false, false);
  } else {
    const std::size_t last = lines_.size() - 1;
    const std::vector<std::string> parts = splitLines(text);
    lines_[last] += " " + parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) addLine(parts[i]);
    dirtyFrom_ = std::min(dirtyFrom_, last);
    changed(last);
  }
  SaveAutoLog();
}

void TAutoLog::addLine(std::string line) {
  dirtyFrom_ = std::min(dirtyFrom_, lines_.size());
  lines_.push_back(std::move(line));
}

void TAutoLog::changed(std::size_t first) {
  if (OnChanged) OnChanged(first);
}

void TAutoLog::SaveAutoLog() {
  try {
    const std::string path = fileName_();
    const bool sameFile = !savedPath_.empty() && path == savedPath_;
    if (sameFile && dirtyFrom_ >= lines_.size()) return;  // the file already holds every line
    if (sameFile && dirtyFrom_ + 1 >= savedLines_) {
      // Only lines after the saved ones, or the last saved line and those after it, have changed.
      const bool lastChanged = dirtyFrom_ < savedLines_;
      const std::size_t offset = lastChanged ? lastLineStart_ : savedBytes_;
      savedPath_.clear();  // unknown until this save has succeeded
      if (writeTail(path, dirtyFrom_, offset)) return;
    }
    savedPath_.clear();
    rewrite(path);
  } catch (const std::exception& e) {
    savedPath_.clear();
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 画面ログファイル出力", twrt::errorText(e), "");
  }
}

void TAutoLog::rewrite(const std::string& path) {
  std::string bytes;
  std::size_t lastStart = 0;
  for (const std::string& line : lines_) {
    lastStart = bytes.size();
    bytes += fileLine(line);
  }
  twrt::writeFileAtomically(path, bytes, kLogFileMode);
  savedPath_ = path;
  savedLines_ = lines_.size();
  savedBytes_ = bytes.size();
  lastLineStart_ = lastStart;
  dirtyFrom_ = lines_.size();
}

bool TAutoLog::writeTail(const std::string& path, std::size_t first, std::size_t offset) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ELOOP) return false;
    fail(path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(path);
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != savedBytes_) return false;

  std::string bytes;
  std::size_t lastStart = offset;
  for (std::size_t i = first; i < lines_.size(); ++i) {
    lastStart = offset + bytes.size();
    bytes += fileLine(lines_[i]);
  }
  if (offset < savedBytes_ && ::ftruncate(fd.get(), static_cast<off_t>(offset)) != 0) fail(path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    done += static_cast<std::size_t>(n);
  }
  fd.close(path);
  savedPath_ = path;
  savedLines_ = lines_.size();
  savedBytes_ = offset + bytes.size();
  lastLineStart_ = lastStart;
  dirtyFrom_ = lines_.size();
  return true;
}
