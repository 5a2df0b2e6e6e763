#pragma once
// A program folder for the main window with empty link folders, and its placement as twrt.ini holds it (section
// CurrentInformation).
#include <gtest/gtest.h>

#include <QRect>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

namespace twrt::test {

// Writes FormMainLeft, FormMainTop, FormMainWidth, FormMainHeight and FormMainMaximize.
inline void WriteMainPlacement(const std::string& iniFile, const QRect& normal, bool maximised) {
  IniFile ini(iniFile);
  ini.writeInteger("CurrentInformation", "FormMainLeft", normal.x());
  ini.writeInteger("CurrentInformation", "FormMainTop", normal.y());
  ini.writeInteger("CurrentInformation", "FormMainWidth", normal.width());
  ini.writeInteger("CurrentInformation", "FormMainHeight", normal.height());
  ini.writeBool("CurrentInformation", "FormMainMaximize", maximised);
  ini.flush();
}

// The stored normal placement (-1 for a key that is missing).
inline QRect ReadMainPlacement(const std::string& iniFile) {
  IniFile ini(iniFile);
  return {ini.readInteger("CurrentInformation", "FormMainLeft", -1),
          ini.readInteger("CurrentInformation", "FormMainTop", -1),
          ini.readInteger("CurrentInformation", "FormMainWidth", -1),
          ini.readInteger("CurrentInformation", "FormMainHeight", -1)};
}

// The folders and doubles a main window starts with.
struct MainWindowHome : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  TempDir jv, nv;
  std::unique_ptr<TempDataModule> data;

  void SetUp() override {
    setenv("TWRT_JVLINK_DIR", jv.path().c_str(), 1);
    setenv("TWRT_NVLINK_DIR", nv.path().c_str(), 1);
    data = std::make_unique<TempDataModule>(home.app());
  }
  void TearDown() override {
    data.reset();
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
  }
  void Seed(const QRect& normal, bool maximised) { WriteMainPlacement(home.appFile("twrt.ini"), normal, maximised); }
  QRect StoredNormal() const { return ReadMainPlacement(home.appFile("twrt.ini")); }
  bool StoredMaximised() const {
    return IniFile(home.appFile("twrt.ini")).readBool("CurrentInformation", "FormMainMaximize", false);
  }
};

}  // namespace twrt::test
