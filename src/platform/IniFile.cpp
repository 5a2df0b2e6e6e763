/*
 * Loads an INI file as a list of lines, looks up and edits sections and keys in it, and writes it
 * back whole through a temporary file and a rename. Two lists run in parallel: lines_ holds
 * decoded text, which each lookup parses afresh, and raw_ holds the same lines in the file's
 * encoding, so that untouched lines are written back with their own bytes. Each edit must change
 * both at the same index. Edits gather in memory until flush() joins raw_ and passes it to the
 * atomic writer, which also serves callers with their own bytes or lines.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"
#include "platform/Temporaries.h"
#include "platform/TextLines.h"

namespace twrt {
namespace {

// Folds A-Z only, whatever the locale: "Key" equals "KEY", while non-ASCII bytes must match
// exactly.
bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Section name of a header line, or nullopt.
std::optional<std::string> headerName(const std::string& line) {
  std::string t = trim(line);
  // "[ a ]" names section "a" and "[]" an empty name; "[a] x" is no header, as the bracket must
  // come last.
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
  return std::nullopt;
}

bool isComment(const std::string& t) { return t.empty() || t[0] == ';' || t[0] == '#'; }

// Key and value of a key line, or nullopt.
std::optional<std::pair<std::string, std::string>> keyValue(const std::string& line) {
  std::string t = trim(line);
  if (isComment(t) || t[0] == '[') return std::nullopt;
  // The first '=' splits, so "a=b=c" gives "a" and "b=c". Nothing is cut from the value but outer
  // blanks: "a=1 ;x" gives "1 ;x".
  size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

}  // namespace

IniFile::IniFile(std::string path) : IniFile(std::move(path), Options{}) {}

IniFile::IniFile(std::string path, Options options) : path_(std::move(path)), options_(options) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    // A missing file counts as an empty one, so a new file can be built up and flushed.
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw IniError(path_ + " を読み込めません（" + twrt::systemErrorText(errno) + "）");
  }
  if (S_ISDIR(st.st_mode)) throw IniError(path_ + " を読み込めません（フォルダです）");
  // A named pipe or a device is refused before anything waits on it.
  if (!S_ISREG(st.st_mode)) throw IniError(path_ + " を読み込めません（通常のファイルではありません）");
  std::string bytes;
  if (!readFileBytes(path_, bytes)) throw IniError(path_ + " を読み込めません");
  // Split on the raw bytes (no CP932 trail byte is a line break), then decode line by line.
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Decoded before the move below empties the line.
    lines_.push_back(options_.cp932 ? cp932::toUtf8(line) : line);
    raw_.push_back(std::move(line));
    // Text after the last line break is still a line, but a closing break adds none: "a\nb" and
    // "a\nb\n" both give two lines.
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
}

// The encoded copy is made first, because the move leaves text unusable.
void IniFile::setLine(size_t i, std::string text) {
  raw_[i] = options_.cp932 ? cp932::fromUtf8(text) : text;
  lines_[i] = std::move(text);
  dirty_ = true;
}

void IniFile::insertLine(size_t i, std::string text) {
  raw_.insert(raw_.begin() + static_cast<long>(i), options_.cp932 ? cp932::fromUtf8(text) : text);
  lines_.insert(lines_.begin() + static_cast<long>(i), std::move(text));
  dirty_ = true;
}

// Index of the header line, or -1. When a name is repeated, the first section wins for reads and
// edits alike.
long IniFile::findSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = headerName(lines_[i]);
    if (name && iequals(*name, section)) return static_cast<long>(i);
  }
  return -1;
}

// Index one past the section's last line: the next header, or the line count for the last section.
long IniFile::sectionEnd(long header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines_.size() && !headerName(lines_[i])) ++i;
  return static_cast<long>(i);
}

long IniFile::findKey(long header, const std::string& key) const {
  long end = sectionEnd(header);
  for (long i = header + 1; i < end; ++i) {
    auto kv = keyValue(lines_[static_cast<size_t>(i)]);
    if (kv && iequals(kv->first, key)) return i;
  }
  return -1;
}

bool IniFile::hasSection(const std::string& section) const { return findSection(section) >= 0; }

std::optional<std::string> IniFile::value(const std::string& section, const std::string& key) const {
  long h = findSection(section);
  if (h < 0) return std::nullopt;
  long k = findKey(h, key);
  if (k < 0) return std::nullopt;
  // findKey() has already parsed this line successfully, so the result needs no check. A key with
  // nothing after '=' gives an empty string, not nullopt.
  return keyValue(lines_[static_cast<size_t>(k)])->second;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
  auto v = value(section, key);
  return v ? *v : def;
}

int64_t IniFile::readInteger(const std::string& section, const std::string& key, int64_t def) const {
  auto v = value(section, key);
  if (!v) return def;
  auto n = parse::integer(*v);
  // A value that does not parse as an integer gives the default, just like an absent one.
  return n ? *n : def;
}

// Any non-zero number is true, so "2" reads as true.
bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  std::string line = key + "=" + value;
  long h = findSection(section);
  if (h < 0) {
    // Sets the new section off by one blank line, unless the file is empty or already ends in one.
    if (!lines_.empty() && !trim(lines_.back()).empty()) insertLine(lines_.size(), "");
    insertLine(lines_.size(), "[" + section + "]");
    insertLine(lines_.size(), line);
    return;
  }
  long k = findKey(h, key);
  // A changed value rewrites the whole line: "a = 1" set to 2 becomes "a=2". An equal value leaves
  // dirty_ alone too.
  if (k >= 0) {
    // The same value leaves the line as it stands.
    if (keyValue(lines_[static_cast<size_t>(k)])->second != value) setLine(static_cast<size_t>(k), line);
    return;
  }
  // After the last non-blank line of the section.
  long end = sectionEnd(h);
  // With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8, this steps from
  // 8 back to 7, so the key goes in before the blank. It stops just below the header when the
  // section is empty.
  long at = end;
  while (at - 1 > h && trim(lines_[static_cast<size_t>(at - 1)]).empty()) --at;
  insertLine(static_cast<size_t>(at), line);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int64_t value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
  long h = findSection(section);
  if (h < 0) return;
  long k = findKey(h, key);
  if (k < 0) return;
  lines_.erase(lines_.begin() + k);
  raw_.erase(raw_.begin() + k);
  dirty_ = true;
}

// Removes the header and everything up to the next one, comments and blank lines included.
void IniFile::eraseSection(const std::string& section) {
  long h = findSection(section);
  if (h < 0) return;
  const long end = sectionEnd(h);
  lines_.erase(lines_.begin() + h, lines_.begin() + end);
  raw_.erase(raw_.begin() + h, raw_.begin() + end);
  dirty_ = true;
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (auto n = headerName(l)) out.push_back(*n);
  return out;
}

// Names in file order, from the first section that matches; an absent section gives an empty list.
std::vector<std::string> IniFile::keys(const std::string& section) const {
  std::vector<std::string> out;
  long h = findSection(section);
  if (h < 0) return out;
  long end = sectionEnd(h);
  for (long i = h + 1; i < end; ++i)
    if (auto kv = keyValue(lines_[static_cast<size_t>(i)])) out.push_back(kv->first);
  return out;
}

void IniFile::flush() {
  std::string bytes;
  for (const auto& l : raw_) {
    bytes += l;
    // Each line ends in CR LF, whatever break it was read with, the last one included.
    bytes += "\r\n";
  }
  writeFileAtomically(path_, bytes, options_.newFileMode);
  // Reached only when the write did not throw, so a failed flush keeps the edits marked as
  // pending.
  dirty_ = false;
}

namespace {

// Writes the pieces, in order, as the whole of `path` through a temporary file and a rename.
void writePiecesAtomically(const std::string& path, std::vector<iovec> iov, mode_t mode, bool keepMode) {
  struct stat st {};
  // lstat looks at the path itself: for a symbolic link neither the permission test nor the mode
  // copy applies, and the rename replaces the link.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw IniError(path + " に書き込めません（フォルダです）");
    // A file without any write permission is read-only, for root as well.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) throw IniError(path + " に書き込めません（読み取り専用です）");
    if (keepMode && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  }
  removeStaleTemporaries(path);
  const std::string tmp = temporaryName(path);
  int fd = openRegularFile(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
  if (fd < 0) throw IniError(path + " に書き込めません（" + twrt::systemErrorText(errno) + "）");
  ::fchmod(fd, mode);
  std::size_t next = 0;  // first piece not written whole
  while (next < iov.size()) {
    // Empty pieces are passed over here; if only such were left, writev would return 0 and the
    // loop would not advance.
    if (iov[next].iov_len == 0) {
      ++next;
      continue;
    }
    // writev refuses more than IOV_MAX pieces in one call, so long lists go out in batches.
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - next, IOV_MAX));
    ssize_t n = ::writev(fd, iov.data() + next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, as close and unlink may change errno.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw IniError(path + " に書き込めません（" + twrt::systemErrorText(e) + "）");
    }
    // writev may stop inside a piece. With pieces of 5, 2 and 4 bytes and 6 written, the first is
    // done and the second moves on by 1 with 1 left, where the next call resumes.
    for (auto done = static_cast<std::size_t>(n); done > 0;) {
      const std::size_t take = std::min(done, iov[next].iov_len);
      iov[next].iov_base = static_cast<char*>(iov[next].iov_base) + take;
      iov[next].iov_len -= take;
      done -= take;
      if (iov[next].iov_len == 0) ++next;
    }
  }
  // The data must be on disk before the rename; otherwise a crash could leave the name on an
  // incomplete file. The close is a separate statement so that it runs even when the sync fails.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    ::unlink(tmp.c_str());
    throw IniError(path + " に書き込めません");
  }
  // Replaces the target in one step: a reader sees the old content or the new, never a mixture.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw IniError(path + " に書き込めません（" + twrt::systemErrorText(e) + "）");
  }
}

}  // namespace

void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode, bool keepMode) {
  // iovec wants a non-const pointer, though writev only reads through it.
  writePiecesAtomically(path, {iovec{const_cast<char*>(bytes.data()), bytes.size()}}, mode, keepMode);
}

// Writes the lines without joining them in memory first. The pieces point into the caller's
// strings, which must stay unchanged until this returns. An existing regular file keeps its
// permissions; mode serves for the others.
void writeLinesAtomically(const std::string& path, const std::vector<std::string>& lines, mode_t mode) {
  static const char kCrLf[] = "\r\n";
  std::vector<iovec> iov;
  iov.reserve(lines.size() * 2);
  for (const std::string& l : lines) {
    iov.push_back({const_cast<char*>(l.data()), l.size()});
    // Length 2 leaves out the array's terminating zero.
    iov.push_back({const_cast<char*>(kCrLf), 2});
  }
  writePiecesAtomically(path, std::move(iov), mode, true);
}

}  // namespace twrt
