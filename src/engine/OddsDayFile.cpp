/*
 * Serves single race lines from a day file held whole in memory. ReadRaceLine compares the path's
 * stat with the identity kept at the last load, reloads on a difference, then searches the index.
 * The index holds offsets into bytes_, so the two have to be replaced together. One object keeps
 * one file, so alternating between two existing paths rereads the file at each switch.
 */
#include "engine/OddsDayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/UnitGeneral.h"
#include "platform/SystemErrorText.h"

namespace {

constexpr std::size_t kChunk = 1 << 16;

// Closes the descriptor at the end of the scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads errno itself, so it has to be called before another system call overwrites it.
std::string errnoText(const std::string& what, const std::string& path) {
  return what + " : " + path + " : " + twrt::systemErrorText(errno);
}

// Two characters of a line read as a number; -1 when they are none.
int twoDigits(char a, char b) {
  const char s[2] = {a, b};
  const auto v = ToInt32(std::string_view(s, 2));
  return v && *v >= 0 ? *v : -1;
}

int64_t ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

TOddsDayFile::TOddsDayFile() {
  entries_.reserve(128);
  path_.reserve(256);
}

void TOddsDayFile::Reset() {
  valid_ = false;
  checked_ = false;
  missing_ = false;
  entries_.clear();
}

void TOddsDayFile::CheckOnce(bool on) {
  once_ = on;
  // Only the check is forgotten; the bytes and index stay, so an unchanged file costs one stat and
  // no reread.
  checked_ = false;
}

void TOddsDayFile::build() {
  entries_.clear();
  ++builds_;
  // Characters 20-21 and 26-27 of each line (0-based 19, 20, 25, 26) when the line reaches them.
  auto at = [this](std::size_t start, std::size_t end, std::size_t k) { return start + k < end ? bytes_[start + k] : ' '; };
  const char* data = bytes_.data();
  const std::size_t size = bytes_.size();
  std::size_t start = 0;
  while (start < size) {
    const void* nl = std::memchr(data + start, '\n', size - start);
    // A last line without a line break ends at the end of the bytes.
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : size;
    std::size_t len = end - start;
    if (len > 0 && data[end - 1] == '\r') --len;
    entries_.push_back({twoDigits(at(start, end, 19), at(start, end, 20)), twoDigits(at(start, end, 25), at(start, end, 26)),
                        start, len});
    start = end + 1;
  }
}

bool TOddsDayFile::load(const std::string& path) {
  // Cleared first, so that after a throw the next read cannot take the old bytes for current ones.
  valid_ = false;
  entries_.clear();
  // Opened without waiting, so a FIFO or a device at the path is refused below instead of blocking.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;  // gone since its stat
    throw Error(errnoText("ファイルを開けません", path), true);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw Error(errnoText("ファイルを開けません", path), true);
  if (!S_ISREG(st.st_mode)) throw Error("ファイルではありません : " + path, true);
  // The spare byte leaves room for the read that reports the end: 1000 bytes fill 1000 of 1001,
  // and the next read returns 0 without growing the buffer.
  bytes_.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes_.size()) bytes_.resize(done + kChunk);  // the file grew while it was read
    const ssize_t n = ::read(f.fd, bytes_.data() + done, bytes_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes_.clear();
      throw Error(errnoText("読込エラー", path), false);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes_.resize(done);
  path_ = path;
  // The identity dates from before the reading, so a size or time that changed meanwhile differs
  // at the next check.
  id_ = {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  build();
  valid_ = true;
  return true;
}

TOddsDayFile::Result TOddsDayFile::ReadRaceLine(const std::string& path, int course, int raceNo, std::string_view& line,
                                                std::size_t recordLength) {
  line = {};
  if (!(once_ && checked_ && path == path_)) {
    // Stays false if anything below throws, so the next read checks the file again.
    checked_ = false;
    // A missing file is remembered as such while each file is checked once.
    auto missing = [&] {
      valid_ = false;
      entries_.clear();
      path_ = path;
      missing_ = checked_ = once_;
      return Result::NoFile;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return missing();
      throw Error(errnoText("ファイルを開けません", path), true);
    }
    if (!S_ISREG(st.st_mode)) throw Error("ファイルではありません : " + path, true);
    const Identity id{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
    // load returns false when the file vanished after the stat, which counts as missing too.
    if ((!valid_ || id != id_ || path != path_) && !load(path)) return missing();
    missing_ = false;
    checked_ = once_;
  } else if (missing_) {
    return Result::NoFile;
  }
  // Unreadable numbers are indexed as -1, so a negative argument would otherwise match such lines.
  if (course < 0 || raceNo < 0) return Result::NoLine;
  for (const Entry& e : entries_) {
    if (e.course != course || e.raceNo != raceNo) continue;
    line = std::string_view(bytes_.data() + e.offset, e.length);
    if (e.length < recordLength) {
      // Padding works on a copy, as growing the line inside bytes_ would overwrite its neighbours.
      // With a record length of 100, an 80-byte line gains 20 blanks; a longer line is not cut.
      padded_.assign(line);
      padded_.resize(recordLength, ' ');
      line = padded_;
    }
    return Result::Line;
  }
  return Result::NoLine;
}

TOddsDayFile::Result TOddsDayFile::ReadRaceLine(const std::string& path, int course, int raceNo, std::string& line,
                                                std::size_t recordLength) {
  line.clear();
  std::string_view view;
  const Result r = ReadRaceLine(path, course, raceNo, view, recordLength);
  line.assign(view);
  return r;
}
