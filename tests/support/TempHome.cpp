/*
 * Makes uniquely named temporary folders and points environment variables at them, for the whole
 * process or for one object's lifetime. TempHome saves three variables and writes them back on
 * destruction, so nested objects must end in reverse order. HOME stays as isolateProcessFolders
 * left it. The file helpers read and write bytes without newline translation.
 */
#include "support/TempHome.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace twrt::test {
namespace fs = std::filesystem;
namespace {

std::string makeTemp(const char* prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp overwrites the six X characters in place, so the string's own buffer must be passed;
  // "twrt-tmp-XXXXXX" becomes a name such as "twrt-tmp-a1B2c3".
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string isolateProcessFolders() {
  std::string root = makeTemp("twrt-test-");
  for (const char* sub : {"home", "app", "config", "data"}) fs::create_directories(root + "/" + sub);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("TURFWRIGHT_HOME", (root + "/app").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  unsetenv("TWRT_JVLINK_DIR");
  unsetenv("TWRT_NVLINK_DIR");
  return root;
}

TempHome::TempHome() {
  root_ = makeTemp("twrt-home-");
  app_ = root_ + "/app";
  config_ = root_ + "/config";
  data_ = root_ + "/data";
  for (const auto& d : {app_, config_, data_}) fs::create_directories(d);
  // The old values must be read before the calls below overwrite them.
  oldApp_ = env("TURFWRIGHT_HOME");
  oldConfig_ = env("XDG_CONFIG_HOME");
  oldData_ = env("XDG_DATA_HOME");
  setenv("TURFWRIGHT_HOME", app_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

TempHome::~TempHome() {
  setenv("TURFWRIGHT_HOME", oldApp_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
  setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
  std::error_code ec;
  // A folder without owner write permission cannot be emptied, so a test that locked the root
  // would otherwise leave it behind. The error_code overloads report failure without throwing, as
  // a destructor must not.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

TempDir::TempDir() : path_(makeTemp("twrt-tmp-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

}  // namespace twrt::test
