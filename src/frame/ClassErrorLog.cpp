#include "frame/ClassErrorLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"

TErrorLog* ErrorLog = nullptr;

namespace {

std::string stamp() { return twrt::fmt::dateTime(twrt::now()); }

enum class DayFile { Missing, Readable, Unreadable };

// Reads the day file as it stands; `lines` gets its lines when it is readable CP932 text.
DayFile readDayFile(const std::string& path, std::vector<std::string>& lines, bool& endsWithBreak) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? DayFile::Missing : DayFile::Unreadable;
  if (!S_ISREG(st.st_mode)) return DayFile::Unreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return DayFile::Unreadable;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return DayFile::Unreadable;
  const std::string bytes = ss.str();
  bool ok = true;
  const std::string text = twrt::cp932::toUtf8(bytes, &ok);
  if (!ok) return DayFile::Unreadable;
  endsWithBreak = bytes.empty() || bytes.back() == '\n';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return DayFile::Readable;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TErrorLog::TErrorLog(bool logOutput) : fileName_(GetLogFileName()), save_(logOutput) {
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
  std::vector<std::string> old;
  bool endsWithBreak = true;
  switch (readDayFile(fileName_, old, endsWithBreak)) {
    case DayFile::Missing: break;
    case DayFile::Readable:
      needBreak_ = !endsWithBreak;
      // With log output on, one day's runs accumulate: the earlier lines come first.
      if (written_ == 0 && lines_.empty()) {
        lines_ = std::move(old);
        written_ = lines_.size();
      }
      break;
    case DayFile::Unreadable:
      blocked_ = true;
      std::fprintf(stderr, "Turfwright: the day log %s cannot be read; it is left as it is\n", fileName_.c_str());
      break;
  }
  writePending();
}

void TErrorLog::writePending() {
  if (blocked_) return;
  if (written_ == lines_.size()) return;  // nothing to add: the file and its folder are made with the first entry
  if (fd_ < 0) {
    twrt::paths::makeFolders(std::filesystem::path(fileName_).parent_path().string());
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return;  // tried again with the next entry and at the end
  }
  if (needBreak_) {
    if (!writeAll(fd_, "\r\n")) return;
    needBreak_ = false;
  }
  // Entry by entry, so a failed write leaves only the entries still pending.
  while (written_ < lines_.size()) {
    if (!writeAll(fd_, twrt::cp932::fromUtf8(lines_[written_] + "\r\n"))) return;
    ++written_;
  }
}
