#include "frame/ClassErrorLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/FileAppend.h"
#include "platform/RegularFile.h"
#include "platform/TextLines.h"

TErrorLog* ErrorLog = nullptr;

namespace {

std::string stamp() { return twrt::fmt::dateTime(twrt::now()); }

std::function<ssize_t(int, const void*, size_t)>& writeCall() {
  static std::function<ssize_t(int, const void*, size_t)> call;
  return call;
}

enum class DayFile { Missing, Readable, Unreadable };

// One line of a day log as UTF-8; a double-byte character cut at the line's end (by a write cut short there) is
// left out. False when the line does not decode otherwise.
bool decodeLine(std::string_view bytes, std::string& out) {
  bool ok = true;
  out = twrt::cp932::toUtf8(bytes, &ok);
  if (ok) return true;
  if (bytes.empty() || !twrt::cp932::isLeadByte(static_cast<unsigned char>(bytes.back()))) return false;
  out = twrt::cp932::toUtf8(bytes.substr(0, bytes.size() - 1), &ok);
  return ok;
}

// Reads a day log as it stands; `lines` gets its lines when it is readable CP932 text, `lineEnd` what its last
// line lacks of its line end, `nulAt` where the NUL bytes at its end begin.
DayFile readDayFile(const std::string& path, std::vector<std::string>& lines, std::string& lineEnd, size_t& nulAt,
                    size_t& size) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? DayFile::Missing : DayFile::Unreadable;
  if (!S_ISREG(st.st_mode)) return DayFile::Unreadable;
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) return DayFile::Unreadable;
  size = bytes.size();
  nulAt = size;
  while (nulAt > 0 && bytes[nulAt - 1] == '\0') --nulAt;
  const std::string_view text = std::string_view(bytes).substr(0, nulAt);
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string decoded;
    if (!decodeLine(line, decoded)) return DayFile::Unreadable;
    out.push_back(std::move(decoded));
    pos = nl + 1;
  }
  lines = std::move(out);
  lineEnd = text.empty() || text.back() == '\n' ? "" : text.back() == '\r' ? "\n" : "\r\n";
  return DayFile::Readable;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = writeCall() ? writeCall()(fd, bytes.data() + done, bytes.size() - done)
                            : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The log files of the day in the order they are taken: the day file, then Log<yyyymmdd>_2.txt to _9.
constexpr int kDayFiles = 9;
std::string dayFileNumber(const std::string& dayFile, int n) {
  if (n == 1) return dayFile;
  const size_t dot = dayFile.rfind('.');
  return dayFile.substr(0, dot) + "_" + std::to_string(n) + (dot == std::string::npos ? "" : dayFile.substr(dot));
}

}  // namespace

void setErrorLogWriteForTest(std::function<ssize_t(int fd, const void* data, size_t size)> call) {
  writeCall() = std::move(call);
}

TErrorLog::TErrorLog(bool logOutput) : dayFile_(GetLogFileName()), fileName_(dayFile_), save_(logOutput) {
  if (save_) startSaving();
}

TErrorLog::~TErrorLog() {
  if (save_) writePending();
  if (fd_ >= 0) {
    ::fsync(fd_);
    ::close(fd_);
  }
}

std::string TErrorLog::GetLogFileName() {
  return twrt::paths::appPath() + "/Log/Log" + twrt::fmt::ymd(twrt::today()) + ".txt";
}

std::string TErrorLog::ErrorText(int code, const std::string& process, const std::string& content,
                                 const std::string& detail) {
  return "エラー : " + std::to_string(code) + "\r\n処理 : " + process + "\r\n内容 : " + content +
         "\r\n詳細 : " + detail;
}

void TErrorLog::AddLog(const std::string& text) { append(stamp() + " " + text); }

void TErrorLog::AddTagLog(const std::string& tag, const std::string& text) {
  append(stamp() + " [" + tag + "] " + text);
}

void TErrorLog::AddErrorLog(int code, const std::string& process, const std::string& content,
                            const std::string& detail) {
  const std::string text = ErrorText(code, process, content, detail);
  if (showDialog_) {
    twrt::resetCursor();
    twrt::dialogs().message(twrt::MsgType::Error, text, twrt::MsgButtons::Ok);
  }
  // The stamp is taken after the box, when the entry is made.
  if (!save_) {
    save_ = true;
    startSaving();
  }
  append(stamp() + " " + text);
}

void TErrorLog::AddErrorLogNoDialog(int code, const std::string& process, const std::string& content,
                                    const std::string& detail) {
  if (!save_) {
    save_ = true;
    startSaving();
  }
  append(stamp() + " " + ErrorText(code, process, content, detail));
}

void TErrorLog::append(std::string entry) {
  lines_.push_back(std::move(entry));
  if (save_) writePending();
}

void TErrorLog::startSaving() {
  if (checked_) return;
  checked_ = true;
  for (int n = 1; n <= kDayFiles && !usable_; ++n) {
    const std::string file = dayFileNumber(dayFile_, n);
    std::vector<std::string> old;
    size_t nulAt = 0, size = 0;
    switch (readDayFile(file, old, lineEnd_, nulAt, size)) {
      case DayFile::Missing: usable_ = true; break;
      case DayFile::Readable:
        usable_ = true;
        // NUL bytes that a power cut left at the end belong to no entry.
        if (nulAt < size) {
          try {
            twrt::cutFileBack(file, static_cast<off_t>(nulAt));
          } catch (const std::exception&) {
            lineEnd_ = "\r\n";
          }
        }
        // With log output on, one day's runs accumulate: the earlier lines come first.
        if (written_ == 0 && lines_.empty()) {
          lines_ = std::move(old);
          written_ = lines_.size();
        }
        break;
      case DayFile::Unreadable:
        if (n == 1) blocked_ = true;
        std::fprintf(stderr, "Turfwright: the day log %s cannot be read; it is left as it is\n", file.c_str());
        break;
    }
    if (usable_) fileName_ = file;
  }
  writePending();
}

bool TErrorLog::writeEntry(const std::string& bytes) {
  struct stat st {};
  const bool sized = ::fstat(fd_, &st) == 0;
  if (writeAll(fd_, bytes)) return true;
  // Nothing of an entry cut short stays behind; or else the next one starts a line of its own.
  if (!sized || ::ftruncate(fd_, st.st_size) != 0) lineEnd_ = "\r\n";
  return false;
}

void TErrorLog::writePending() {
  if (!usable_) return;
  if (written_ == lines_.size()) return;  // nothing to add: the file and its folder are made with the first entry
  if (fd_ < 0) {
    twrt::paths::makeFolders(std::filesystem::path(fileName_).parent_path().string());
    fd_ = twrt::openRegularFile(fileName_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);
    if (fd_ < 0) return;  // tried again with the next entry and at the end
  }
  if (!lineEnd_.empty()) {
    if (!writeEntry(lineEnd_)) return;
    lineEnd_.clear();
  }
  // Entry by entry, so a failed write leaves only the entries still pending.
  while (written_ < lines_.size()) {
    if (!writeEntry(twrt::cp932::fromUtf8(lines_[written_] + "\r\n"))) return;
    ++written_;
  }
}
