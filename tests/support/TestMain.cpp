// Test entry: an offscreen Qt application, and program, config, data and home folders in a
// temporary folder, so no test ever touches the real ones; the power control is a recording double
// for every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/FormMain.h"
#include "support/RecordingPower.h"
#include "support/TempHome.h"

namespace {

// Puts the recording power control back, cleared, before each test, whatever the last test installed.
class PowerGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { twrt::test::installRecordedPower(); }
  void OnTestEnd(const ::testing::TestInfo&) override { twrt::test::installRecordedPower(); }
};

// The offscreen platform's screen: the smallest desktop the program is laid out for (the platform's own is
// 800x800, smaller than the main window's default size).
void useOffscreenScreen(const std::string& folder) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strcmp(platform, "offscreen") != 0) return;  // a platform chosen by hand
  const std::string config = folder + "/offscreen-screen.json";
  std::ofstream(config) << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
                           R"({"name": "OffscreenScreen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  useOffscreenScreen(twrt::test::isolateProcessFolders());
  twrt::test::installRecordedPower();
  TApplication app(argc, argv);  // the program's application object, with its exception handler
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new PowerGuard);
  return RUN_ALL_TESTS();
}
