// The main window's local-racing actions: the import window, the deposit, the account form and
// the logout at shutdown, checked through the local link's journal.
#include <gtest/gtest.h>

#include <QAction>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "frame/ClassErrorLog.h"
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
  // The service's answer reaches the user in a box.
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Information);
  EXPECT_EQ(dialogs.prompts[0].caption, "楽天入金");
  EXPECT_EQ(dialogs.prompts[0].text, "入金しました。\r\n\r\n入金額：3,000円\r\n残高：4,000円");

  // Without a selected account nothing is deposited, and the box says why.
  Config->SelRakutenID.clear();
  Config->SelRakutenPassword.clear();
  main->Item("mnuRakutenNyukin")->trigger();
  EXPECT_EQ(local.balance("a1"), 4000);
  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_EQ(dialogs.prompts[1].type, MsgType::Error);
  EXPECT_EQ(dialogs.prompts[1].text.rfind("ログインしていないため入金できません。", 0), 0u) << dialogs.prompts[1].text;
}

// The link's own account form: what is typed there logs in, and nothing typed reaches a log.
TEST_F(MainLocalActions, AccountChangeOpensTheLinksForm) {
  dialogs.answerLogin(LoginInput{"racer01", "pw-secret-77"});
  main->Item("mnuRakutenNinshoCode")->trigger();
  EXPECT_NE(calls().find("login(form);"), std::string::npos) << calls();
  ASSERT_EQ(dialogs.loginForms.size(), 1u);
  EXPECT_EQ(dialogs.loginForms[0].caption, "楽天アカウント");
  EXPECT_TRUE(dialogs.prompts.empty());
  // The form's login is open: a deposit now goes to that account.
  ASSERT_NE(frmNVLink, nullptr);
  EXPECT_EQ(frmNVLink->NVLinkModule()->deposit(), 0);
  EXPECT_EQ(local.balance("a1"), 4000);

  // A wrong password: the form says so and opens no login.
  frmNVLink->RakutenLogout();
  dialogs.answerLogin(LoginInput{"racer01", "wrong"});
  main->Item("mnuRakutenNinshoCode")->trigger();
  EXPECT_EQ(dialogs.prompts.back().text, "ログインIDまたはパスワードが正しくありません。");
  EXPECT_NE(frmNVLink->NVLinkModule()->deposit(), 0);
  EXPECT_EQ(local.balance("a1"), 4000);
  // A cancelled form: nothing more.
  const std::size_t shown = dialogs.prompts.size();
  dialogs.answerLogin(std::nullopt);
  main->Item("mnuRakutenNinshoCode")->trigger();
  EXPECT_EQ(dialogs.prompts.size(), shown);
  EXPECT_EQ(dialogs.unanswered, 0);
  for (const char* secret : {"racer01", "pw-secret-77", "wrong"}) {
    EXPECT_EQ(local.journal().find(secret), std::string::npos) << secret;
    for (const auto& line : ErrorLog->lines()) EXPECT_EQ(line.find(secret), std::string::npos) << secret;
  }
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
