/*
 * Names temporaries after the target and this process's pid, and sweeps up those whose pid is no
 * longer in use. pidOf reads the pid back from a name, and removeIfStale probes it before it
 * unlinks the file. The sweep of one target's folder and the sweep of a whole tree share this
 * test, so temporaries of running processes, this one included, stay.
 */
#include "platform/Temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace twrt {
namespace {

constexpr std::string_view kMark = ".tmp";

// The pid of a temporary's name, 0 when `name` is no temporary of `base` (any base when empty).
pid_t pidOf(std::string_view name, std::string_view base) {
  // The last mark counts, because a target's own name may hold one: "a.tmp5.tmp123" has the base
  // "a.tmp5" and the pid 123.
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  if (!base.empty() && name.substr(0, mark) != base) return 0;
  const std::string_view digits = name.substr(mark + kMark.size());
  // Nine digits keep the number below 1,000,000,000, so the sum cannot overflow. A leading zero is
  // refused because temporaryName never writes one.
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// A pid that is in use, by whatever process, counts as running.
bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// A pid of 0 or below must stop here: kill would address a whole group of processes instead of
// one, and 0 is also pidOf's answer for a foreign name.
bool removeIfStale(const std::string& file, pid_t pid) {
  if (pid <= 0 || runs(pid)) return false;
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link with a matching name is left alone.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::unlink(file.c_str()) == 0;
}

}  // namespace

std::string temporaryName(const std::string& path) { return path + std::string(kMark) + std::to_string(::getpid()); }

int removeStaleTemporaries(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a" gives the folder "/", and a bare name gives ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
    if (const pid_t pid = pidOf(name, base); pid > 0 && removeIfStale(folder + "/" + std::string(name), pid))
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

int removeStaleTemporariesUnder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  int removed = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // Each increment sets ec anew, so a failed type query skips one entry while a failed step ends
  // the walk.
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    if (removeIfStale(it->path().string(), pidOf(name, {}))) ++removed;
  }
  return removed;
}

}  // namespace twrt
