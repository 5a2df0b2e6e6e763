#pragma once
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace twrt::test {

// Records every shell call; installed for its lifetime.
class FakeShell : public Shell {
 public:
  FakeShell() { setShell(this); }
  ~FakeShell() override { setShell(nullptr); }
  FakeShell(const FakeShell&) = delete;
  FakeShell& operator=(const FakeShell&) = delete;

  bool isAdministrator() override { return administrator; }
  bool openUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return isWebAddress(url) && !noBrowser;
  }
  bool moveToTrash(const std::string& path) override { return real.moveToTrash(path); }
  bool playSound(const std::string& file) override {
    sounds.push_back(file);
    return true;
  }

  bool administrator = true;
  bool noBrowser = false;  // the desktop opens no address
  std::vector<std::string> openedUrls;
  std::vector<std::string> sounds;

 private:
  DesktopShell real;  // trash goes to XDG_DATA_HOME, a temporary folder in tests
};

}  // namespace twrt::test
