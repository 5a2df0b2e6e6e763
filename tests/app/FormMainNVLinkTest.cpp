// The main window's local-racing actions: the import window, the deposit, the account form and
// the logout at shutdown, checked through the local link's journal.
#include <gtest/gtest.h>

#include <QAction>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/FormMain.h"
#include "datalink/FormNVLink.h"
#include "frame/ClassConfig.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/FakeWaiter.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;

namespace {

struct MainLocalActions : ::testing::Test {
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
  // The calls of the journal but the inits, joined with ";".
  std::string calls() const {
    std::string out;
    for (const auto& c : local.journalCalls())
      if (c.rfind("init(", 0) != 0) out += c + ";";
    return out;
  }
};

TEST_F(MainLocalActions, ImportActionOpensTheLocalWindow) {
  QAction* item = main->Item("mnuNVImport");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_NE(frmNVLink, nullptr);
  EXPECT_TRUE(frmNVLink->isVisible());
  EXPECT_EQ(frmNVLink->parentWidget(), main.get());
  TfrmNVLink* shown = frmNVLink;
  item->trigger();
  EXPECT_EQ(frmNVLink, shown);
  main->close();
  main.reset();
  EXPECT_EQ(frmNVLink, nullptr);
}

TEST_F(MainLocalActions, DepositLogsInDepositsAndLogsOut) {
  main->Item("mnuRakutenNyukin")->trigger();
  ASSERT_NE(frmNVLink, nullptr);
  EXPECT_FALSE(frmNVLink->isVisible());
  const std::string c = calls();
  EXPECT_NE(c.find("login();deposit();logout();"), std::string::npos) << c;
  EXPECT_EQ(local.balance("a1"), 4000);
  EXPECT_EQ(local.journal().find("pw-secret-77"), std::string::npos);
}

TEST_F(MainLocalActions, AccountChangeOpensTheLinksForm) {
  main->Item("mnuRakutenNinshoCode")->trigger();
  EXPECT_NE(calls().find("login(form);"), std::string::npos) << calls();
}

TEST_F(MainLocalActions, ShutdownLogsOutAnOpenLogin) {
  EnsureNVLinkForm(main.get());
  ASSERT_EQ(frmNVLink->RakutenLoginCurrent(), 0);
  Config->RakutenLoggedIn = 1;
  main->close();
  const std::string c = calls();
  EXPECT_EQ(c.substr(c.size() - 9), "logout();") << c;
}

TEST_F(MainLocalActions, NoLogoutWithoutAnOpenLogin) {
  EnsureNVLinkForm(main.get());
  main->close();
  EXPECT_EQ(calls().find("logout()"), std::string::npos) << calls();
}

}  // namespace
