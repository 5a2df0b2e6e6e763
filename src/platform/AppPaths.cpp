/*
 * Works out the program and settings folders from environment variables with fallbacks, and wraps
 * a few path and disk helpers. Nothing is cached, so a changed variable or disk shows in the next
 * call.
 */
#include "platform/AppPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace twrt::paths {

std::string appPath() {
  if (const char* home = std::getenv("TURFWRIGHT_HOME"); home && *home) {
    std::string p = home;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

std::string configDir() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    base = "/tmp";
  }
  return join(base, "turfwright");
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  bool as = a.back() == '/', bs = b.front() == '/';
  // Both parts bring a slash, so one is dropped: "a/" and "/b" give "a/b".
  if (as && bs) return a + b.substr(1);
  if (as || bs) return a + b;
  return a + "/" + b;
}

bool makeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The answer comes from the disk, not from ec: a folder already there is a success.
  return isFolder(path);
}

bool exists(const std::string& path) {
  // lstat does not follow links, so a dangling link exists here while isFolder says false.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace twrt::paths
