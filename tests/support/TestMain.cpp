// Test entry: an offscreen Qt application, and program, config, data and home folders in a
// temporary folder, so no test ever touches the real ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/FormMain.h"
#include "support/TempHome.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  twrt::test::isolateProcessFolders();
  TApplication app(argc, argv);  // the program's application object, with its exception handler
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
