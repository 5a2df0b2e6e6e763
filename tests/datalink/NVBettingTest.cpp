// The local-racing betting calls over a local link folder, checked through the link's journal.
#include "datalink/ClassNVBetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/DataLink.h"
#include "platform/FileDataLink.h"
#include "support/LinkFolderBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using namespace twrt;

namespace {

const char* const kId = "racer01";
const char* const kPassword = "pw-secret-77";
const char* const kCode = "4321";

struct NVBetting : ::testing::Test {
  test::TempHome home;
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  TErrorLog log{false};
  test::ScriptedDialogs dialogs;  // the link's own account form and deposit answers
  TConfig config;
  FileDataLink link{LinkKind::NVLink, linkDir.path()};
  TNVBetting betting{&link, config};

  NVBetting() {
    ErrorLog = &log;
    folder.account("a1", kId, kPassword, kCode, 10000, 5000);
    config.SelRakutenID = kId;
    config.SelRakutenPassword = kPassword;
    config.SelRakutenCode3 = kCode;
  }
  ~NVBetting() override { ErrorLog = nullptr; }

  std::vector<std::string> calls() const { return folder.journalCalls(); }
  std::string logText() const {
    std::string all;
    for (const auto& l : log.lines()) all += l + "\n";
    return all;
  }
  void expectNoSecrets() const {
    for (const std::string& text : {logText(), folder.journal()})
      for (const char* secret : {kId, kPassword, kCode}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
};

std::string tanshoLine(int umaban, int units) {
  return test::narVoteLine("01064401", NarKakeshiki::Tansho, '0', {umaban}, {}, {}, units);
}

TEST_F(NVBetting, LoginWithTheSelectedAccount) {
  betting.ParentWindow = 77;
  EXPECT_EQ(betting.RakutenLoginCurrent(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"parentWindow(77)", "login()"}));
  EXPECT_EQ(betting.RakutenLogout(), 0);
  // A wrong password is the link's answer, passed on.
  config.SelRakutenPassword = "wrong";
  EXPECT_NE(betting.RakutenLoginCurrent(), 0);
  expectNoSecrets();
}

TEST_F(NVBetting, OpenLoginIsClosedAndTheLoginMadeOnceMore) {
  ASSERT_EQ(betting.RakutenLoginCurrent(), 0);
  EXPECT_EQ(betting.RakutenLoginCurrent(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"parentWindow(0)", "login()", "parentWindow(0)", "login()", "logout()",
                                               "login()"}));

  // A second -202 is the answer: exactly one logout and one login more.
  folder.script("login", "Result", "-202");
  FileDataLink fresh{LinkKind::NVLink, linkDir.path()};
  TNVBetting other{&fresh, config};
  const size_t before = calls().size();
  EXPECT_EQ(other.RakutenLogin(kId, kPassword), linkrc::AlreadyOpen);
  const auto all = calls();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
            (std::vector<std::string>{"parentWindow(0)", "login()", "logout()", "login()"}));
  expectNoSecrets();
}

// The texts "show", "form" open the link's own account form; what is typed there logs in. With a login
// open, the form comes once, after the logout.
TEST_F(NVBetting, AccountFormTexts) {
  dialogs.answerLogin(LoginInput{kId, kPassword});
  EXPECT_EQ(betting.RakutenLogin("show", "form"), 0);
  EXPECT_EQ(calls().back(), "login(form)");
  dialogs.answerLogin(LoginInput{kId, kPassword});
  EXPECT_EQ(betting.RakutenLogin("show", "form"), 0);
  const std::vector<std::string> all = calls();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
            (std::vector<std::string>{"parentWindow(0)", "login()", "logout()", "login(form)"}));
  EXPECT_EQ(dialogs.loginForms.size(), 2u);
  EXPECT_EQ(dialogs.unanswered, 0);
  expectNoSecrets();
}

TEST_F(NVBetting, VoteResults) {
  ASSERT_EQ(betting.RakutenLoginCurrent(), 0);
  int pumps = 0;
  betting.Pump = [&] { ++pumps; };
  int amount = -1, purchasable = -1, balance = -1;
  std::string marks = "stale";
  EXPECT_EQ(betting.RakutenBet(kCode, tanshoLine(3, 2) + tanshoLine(5, 1), amount, purchasable, balance, marks), 0);
  EXPECT_EQ(amount, 300);
  EXPECT_EQ(balance, 9700);
  EXPECT_EQ(purchasable, 97);
  EXPECT_EQ(marks, "00");
  EXPECT_EQ(pumps, 1);
  EXPECT_EQ(logText().find("楽天投票エラー"), std::string::npos);
  EXPECT_EQ(folder.balance("a1"), 9700);

  // A wrong third code: the link's code in the log line, nothing bought.
  const int r = betting.RakutenBet("9999", tanshoLine(3, 2), amount, purchasable, balance, marks);
  EXPECT_NE(r, 0);
  EXPECT_NE(logText().find("楽天投票エラー エラーコード=" + std::to_string(r)), std::string::npos);
  EXPECT_EQ(amount, 0);
  EXPECT_EQ(folder.balance("a1"), 9700);
  expectNoSecrets();
}

TEST_F(NVBetting, DepositLogsInAndOut) {
  EXPECT_EQ(betting.RakutenNyukin(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"parentWindow(0)", "login()", "deposit()", "logout()"}));
  EXPECT_EQ(folder.balance("a1"), 15000);
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].text, "入金しました。\r\n\r\n入金額：5,000円\r\n残高：15,000円");

  // The login's result is not looked at; the deposit's is the answer, and the logout still follows.
  folder.script("deposit", "Result", "-13001");
  config.SelRakutenPassword = "wrong";
  EXPECT_EQ(betting.RakutenNyukin(), -13001);
  EXPECT_EQ(calls().back(), "logout()");
  expectNoSecrets();
}

TEST_F(NVBetting, AutomationErrorsReachTheCaller) {
  folder.script("deposit", "Fault", "automation error");
  EXPECT_THROW(betting.RakutenNyukin(), DataLinkFault);
  EXPECT_EQ(calls().back(), "logout()");  // no login left open
  TNVBetting none{nullptr, config};
  EXPECT_THROW(none.RakutenLoginCurrent(), DataLinkUnavailable);
}

}  // namespace
