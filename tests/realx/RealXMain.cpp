// Test entry of the windows on a real X server: the server, its window manager and the dock are started first, on a
// free display, and the program's application then runs on it (Qt's xcb platform). The window manager is openbox, or
// the one named by --window-manager=NAME. A tool that is missing fails the run: ./deps.sh installs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/FormMain.h"
#include "realx/RealX.h"
#include "support/RecordingPower.h"
#include "support/TempHome.h"

namespace {

bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t from = 0; from <= dirs.size();) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string file = dirs.substr(from, to - from) + "/" + tool;
    if (to > from && access(file.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string windowManager = "openbox";
  const std::string option = "--window-manager=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(option, 0) == 0) {
      windowManager = argv[i] + option.size();
      for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  const std::string folder = twrt::test::isolateProcessFolders();
  for (const std::string& tool : {std::string("Xvfb"), std::string("xdotool"), std::string("dbus-daemon"),
                                  twrt::test::windowManagerTool(windowManager)})
    if (tool.empty()) {
      std::fprintf(stderr, "No window manager named %s\n", windowManager.c_str());
      return 1;
    } else if (!onPath(tool)) {
      std::fprintf(stderr, "%s is missing: ./deps.sh installs it\n", tool.c_str());
      return 1;
    }
  const std::string failed = twrt::test::xSession().start(folder, windowManager);
  if (!failed.empty()) {
    std::fprintf(stderr, "No X session for the test: %s\n", failed.c_str());
    twrt::test::xSession().stop();
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  twrt::test::installRecordedPower();
  int rc = 1;
  {
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  twrt::test::xSession().stop();
  return rc;
}
