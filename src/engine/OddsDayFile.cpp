#include "engine/OddsDayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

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

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " : " + path + " : " + twrt::systemErrorText(errno);
}

// Two characters of a line read as a number; -1 when they are none.
int twoDigits(char a, char b) {
  const char s[2] = {a, b};
  const auto v = ToInt32(std::string_view(s, 2));
  return v && *v >= 0 ? *v : -1;
}

}  // namespace

TOddsDayFile::TOddsDayFile() {
  chunk_.resize(kChunk);
  entries_.reserve(128);
  path_.reserve(256);
}

void TOddsDayFile::Reset() {
  valid_ = false;
  entries_.clear();
}

void TOddsDayFile::build(int fd) {
  entries_.clear();
  ++builds_;
  // Characters 20-21 and 26-27 of each line (0-based 19, 20, 25, 26), found by their offsets from the
  // line's start; the line breaks are found with memchr.
  static constexpr off_t kAt[4] = {19, 20, 25, 26};
  off_t offset = 0, lineStart = 0;
  char key[4] = {' ', ' ', ' ', ' '};
  char last = 0;  // the byte before the chunk
  auto take = [&](const char* chunk, off_t chunkStart, off_t end) {
    for (int k = 0; k < 4; ++k) {
      const off_t at = lineStart + kAt[k];
      if (at >= chunkStart && at < end) key[k] = chunk[at - chunkStart];
    }
  };
  auto endLine = [&](off_t end, bool crBefore) {
    const std::size_t len = static_cast<std::size_t>(end - lineStart) - (crBefore ? 1 : 0);
    entries_.push_back({twoDigits(key[0], key[1]), twoDigits(key[2], key[3]), lineStart, len});
    key[0] = key[1] = key[2] = key[3] = ' ';
  };
  for (;;) {
    const ssize_t n = ::pread(fd, chunk_.data(), chunk_.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(errnoText("読込エラー", path_), false);
    }
    if (n == 0) break;
    const char* data = chunk_.data();
    const off_t chunkEnd = offset + n;
    const char* from = data;
    while (const char* nl =
               static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(data + n - from)))) {
      const off_t at = offset + (nl - data);
      take(data, offset, at);
      const char before = nl > data ? nl[-1] : last;
      endLine(at, at > lineStart && before == '\r');
      lineStart = at + 1;
      from = nl + 1;
    }
    take(data, offset, chunkEnd);
    last = data[n - 1];
    offset = chunkEnd;
  }
  if (offset > lineStart) endLine(offset, last == '\r');
}

TOddsDayFile::Result TOddsDayFile::ReadRaceLine(const std::string& path, int course, int raceNo, std::string& line,
                                                std::size_t recordLength) {
  line.clear();
  // Opened without waiting, so a FIFO or a device at the path is refused below instead of blocking.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Result::NoFile;
    throw Error(errnoText("ファイルを開けません", path), true);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw Error(errnoText("ファイルを開けません", path), true);
  if (!S_ISREG(st.st_mode)) throw Error("ファイルではありません : " + path, true);
  const Identity id{st.st_dev, st.st_ino, st.st_size,
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  if (!valid_ || id != id_ || path != path_) {
    valid_ = false;
    path_ = path;
    build(f.fd);
    id_ = id;
    valid_ = true;
  }
  if (course < 0 || raceNo < 0) return Result::NoLine;
  for (const Entry& e : entries_) {
    if (e.course != course || e.raceNo != raceNo) continue;
    line.resize(e.length > recordLength ? e.length : recordLength, ' ');
    std::size_t done = 0;
    while (done < e.length) {
      const ssize_t n = ::pread(f.fd, line.data() + done, e.length - done, e.offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        valid_ = false;  // the file changed under us or failed: index it again next time
        line.clear();
        throw Error(n == 0 ? "ファイルが途中で終わっています : " + path : errnoText("読込エラー", path), false);
      }
      done += static_cast<std::size_t>(n);
    }
    return Result::Line;
  }
  return Result::NoLine;
}
