/*
 * Reads a regular file whole and cuts its bytes into lines. readFileBytes reports a failure by its
 * result, which readFileLines turns into an exception.
 */
#include "platform/TextLines.h"

#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace twrt {

std::vector<std::string> splitFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Steps over the line end. "a\n\nb\n" gives "a", "" and "b", and the loop stops because start
    // has reached the size.
    start = end + 1;
  }
  return lines;
}

bool readFileBytes(const std::string& path, std::string& out) {
  out.clear();
  const int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    // The size is a hint: a file that grows or shrinks meanwhile is read to its end all the same.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
      // The one byte beyond the stated size leaves room for the read that finds the end, so an
      // unchanged file needs no growth. It also keeps the size above 0, where doubling would
      // achieve nothing.
      if (done == out.size()) out.resize(out.size() * 2);
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // Cuts off the unused room, or after a failed read drops the part already read.
    out.resize(ok ? done : 0);
  }
  ::close(fd);
  return ok;
}

std::vector<std::string> readFileLines(const std::string& path) {
  std::string bytes;
  if (!readFileBytes(path, bytes)) throw std::runtime_error(path + ": ファイルを読み込めません");
  return splitFileLines(bytes);
}

}  // namespace twrt
