#pragma once
#include <string>

namespace twrt::test {

// Points HOME, TURFWRIGHT_HOME and the XDG folders of the whole test process at a fresh temporary folder;
// gives that folder.
std::string isolateProcessFolders();

// A fresh program folder and config folder for one test; restores the process folders when it ends.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  const std::string& app() const { return app_; }        // TURFWRIGHT_HOME
  const std::string& config() const { return config_; }  // XDG_CONFIG_HOME
  const std::string& data() const { return data_; }      // XDG_DATA_HOME
  std::string appFile(const std::string& rel) const { return app_ + "/" + rel; }

 private:
  std::string root_, app_, config_, data_;
  std::string oldApp_, oldConfig_, oldData_;
};

// A fresh temporary folder removed at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures (bytes as they are).
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace twrt::test
