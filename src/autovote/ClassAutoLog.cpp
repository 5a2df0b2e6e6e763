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
#include "platform/RegularFile.h"
#include "platform/ResultCodes.h"
#include "platform/SystemErrorText.h"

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
    if (::close(fd) != 0) throw std::runtime_error(path + " に書き込めません（" + twrt::systemErrorText(errno) + "）");
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& path) { throw std::runtime_error(path + " に書き込めません（" + twrt::systemErrorText(errno) + "）"); }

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
    if (path.empty()) return;  // no file yet: the lines wait for the first save that has one
    const bool sameFile = !savedPath_.empty() && path == savedPath_;
    if (sameFile && dirtyFrom_ >= lines_.size()) return;  // the file already holds every line
    if (sameFile && dirtyFrom_ + 1 >= savedLines_) {
      // Only lines after the saved ones, or the last saved line and those after it, have changed.
      savedPath_.clear();  // unknown until this save has succeeded
      if (writeTail(path, dirtyFrom_)) return;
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
  for (const std::string& line : lines_) bytes += fileLine(line);
  twrt::writeFileAtomically(path, bytes, kLogFileMode);
  saved(path, bytes.size(), lines_.empty() ? std::string() : fileLine(lines_.back()));
}

void TAutoLog::saved(const std::string& path, std::size_t bytes, std::string lastLine) {
  savedPath_ = path;
  savedLines_ = lines_.size();
  savedBytes_ = bytes;
  savedLastLine_ = std::move(lastLine);
  dirtyFrom_ = lines_.size();
}

bool TAutoLog::writeTail(const std::string& path, std::size_t first) {
  // The saved bytes stay as they are: only the line end of a changed last line is written over, so a save cut
  // off anywhere leaves every saved line. A last line that changed otherwise than at its end needs a rewrite.
  std::string bytes;
  for (std::size_t i = first; i < lines_.size(); ++i) bytes += fileLine(lines_[i]);
  std::size_t offset = savedBytes_;  // where the new tail starts in the file
  std::size_t keep = 0;              // its bytes that the file holds already
  if (first < savedLines_) {
    offset -= savedLastLine_.size();
    keep = savedLastLine_.size() - 2;
    if (bytes.size() < savedLastLine_.size() || bytes.compare(0, keep, savedLastLine_, 0, keep) != 0) return false;
  }

  FileDescriptor fd(twrt::openRegularFile(path, O_WRONLY | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == EINVAL || errno == ENXIO) return false;
    fail(path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(path);
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != savedBytes_) return false;

  std::size_t done = keep;
  while (done < bytes.size()) {
    if (BeforeWrite) BeforeWrite();
    const ssize_t n =
        ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // Back to the file as saved: the line end again, and nothing after it.
      bool back = keep == 0 || ::pwrite(fd.get(), "\r\n", 2, static_cast<off_t>(savedBytes_ - 2)) == 2;
      back = ::ftruncate(fd.get(), static_cast<off_t>(savedBytes_)) == 0 && back;
      static_cast<void>(back);  // when not, the next save rewrites the file whole
      errno = error;
      fail(path);
    }
    done += static_cast<std::size_t>(n);
  }
  fd.close(path);
  saved(path, offset + bytes.size(), lines_.empty() ? std::string() : fileLine(lines_.back()));
  return true;
}
