// The main window's local-racing actions: the import window, the deposit, the account form and
// the logout at shutdown, checked through the local link's journal.
#include <gtest/gtest.h>

#include <QAction>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "datalink/FormNVLink.h"

using namespace twrt;
using namespace twrt::test;

namespace {

using MainLocalActions = MainWithLinks;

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
