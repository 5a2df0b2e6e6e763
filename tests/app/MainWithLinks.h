#pragma once
// The main window over a temporary program folder, with a JRA and a local link folder and one local
// account "racer01" selected; the local link's journal tells what was called.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/FormMain.h"
#include "frame/ClassConfig.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/FakeWaiter.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

namespace twrt::test {

struct MainWithLinks : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  FakeWaiter waiter{&clock};
  TempDir jv, nv;
  LinkFolderBuilder local{nv.path()};
  std::unique_ptr<TempDataModule> data;
  std::unique_ptr<TfrmMain> main;

  void SetUp() override {
    setenv("TWRT_JVLINK_DIR", jv.path().c_str(), 1);
    setenv("TWRT_NVLINK_DIR", nv.path().c_str(), 1);
    local.account("a1", "racer01", "pw-secret-77", "4321", 1000, 3000);
    data = std::make_unique<TempDataModule>(home.app());
    main = std::make_unique<TfrmMain>(nullptr, 0);
    main->show();
    Config->SelRakutenID = "racer01";
    Config->SelRakutenPassword = "pw-secret-77";
  }
  void TearDown() override {
    if (main) main->close();
    main.reset();
    data.reset();
    unsetenv("TWRT_JVLINK_DIR");
    unsetenv("TWRT_NVLINK_DIR");
  }
  // The calls of the local journal but the inits, joined with ";".
  std::string calls() const {
    std::string out;
    for (const auto& c : local.journalCalls())
      if (c.rfind("init(", 0) != 0) out += c + ";";
    return out;
  }
};

}  // namespace twrt::test
