// Test entry: an offscreen Qt application, and program, config, data and home folders in a
// temporary folder, so no test ever touches the real ones; the power control is a recording double
// for every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  twrt::test::isolateProcessFolders();
  twrt::test::installRecordedPower();
  TApplication app(argc, argv);  // the program's application object, with its exception handler
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new PowerGuard);
  return RUN_ALL_TESTS();
}
