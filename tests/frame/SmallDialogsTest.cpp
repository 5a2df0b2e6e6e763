/*
 * Drives the about box, the alarm dialog and the web-address action through real Qt widgets,
 * finding their controls by object name and clicking them as a user would. A fake clock fixes the
 * time, so event-log lines can be compared whole, while the shell and the message boxes are
 * replaced by fakes that record what reaches them. The globals ErrorLog and frmWebOpen are shared
 * with the code under test, so each test that depends on one sets it first.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "frame/ClassErrorLog.h"
#include "frame/FormAbout.h"
#include "frame/FormAlarmDialog.h"
#include "frame/FormWebOpen.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using twrt::test::at;

namespace {

// The global ErrorLog only borrows the log owned here. TearDown clears it before the members are
// destroyed, so nothing can reach a freed log afterwards.
struct AboutTest : ::testing::Test {
  twrt::test::TempHome home;
  twrt::test::FakeClock clock{at(2024, 3, 2, 10, 4, 5)};
  twrt::test::ScriptedDialogs dialogs;
  std::unique_ptr<TErrorLog> log;
  QWidget main;

  void SetUp() override {
    log = std::make_unique<TErrorLog>(false);
    ErrorLog = log.get();
    main.setGeometry(50, 60, 900, 700);
    main.show();
  }
  void TearDown() override { ErrorLog = nullptr; }
  std::vector<std::string> lines() const { return log->lines(); }
};

}  // namespace

TEST_F(AboutTest, ShowsTheVersionAndLogsItsLife) {
  TfrmAbout about(&main);
  // The constructor alone writes this line; the dialog has not been shown yet.
  EXPECT_EQ(lines(), std::vector<std::string>{"2024/03/02 10:04:05 [バージョン情報] 生成"});
  EXPECT_EQ(about.windowTitle(), "バージョン情報");
  auto* version = about.findChild<QLabel*>("lblVersion");
  auto* edition = about.findChild<QLabel*>("lblEditionName");
  auto* ok = about.findChild<QPushButton*>("btnOK");
  ASSERT_TRUE(version && edition && ok);
  EXPECT_NE(about.findChild<QLabel*>("Image1"), nullptr);
  EXPECT_EQ(version->text(), "Ver.2.0.0");
  EXPECT_TRUE(version->font().bold());
  EXPECT_TRUE(version->alignment() & Qt::AlignRight);
  EXPECT_EQ(edition->text(), "");
  EXPECT_EQ(ok->text(), "OK");

  // Must be queued before exec(), which blocks in its own event loop until the dialog closes; the
  // click is delivered inside that loop.
  QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
  EXPECT_EQ(lines(), (std::vector<std::string>{"2024/03/02 10:04:05 [バージョン情報] 生成",
                                               "2024/03/02 10:04:05 [バージョン情報] 「OK」ボタン",
                                               "2024/03/02 10:04:05 [バージョン情報] 終了"}));
}

TEST_F(AboutTest, EscapeClosesWithoutTheOkLine) {
  TfrmAbout about(&main);
  about.show();
  QRect f = about.frameGeometry();
  // One pixel of slack, because QRect::center() rounds to whole pixels when a side has an even
  // length.
  EXPECT_LE(std::abs(f.center().x() - main.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(f.center().y() - main.frameGeometry().center().y()), 1);
  QTest::keyClick(&about, Qt::Key_Escape);
  EXPECT_FALSE(about.isVisible());
  // Only the creation and closing lines may appear; the button line belongs to a click on OK.
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[1], "2024/03/02 10:04:05 [バージョン情報] 終了");
}

TEST_F(AboutTest, WorksWithoutAnEventLog) {
  // Cleared before the dialog is built, so construction, click and closing all run with a null
  // log. The fixture still owns the log and can show that it stayed empty.
  ErrorLog = nullptr;
  TfrmAbout about(&main);
  about.show();
  QTest::mouseClick(about.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  EXPECT_TRUE(log->lines().empty());
}

TEST(AlarmDialog, SetMessageAndAnswers) {
  QWidget main;
  main.setGeometry(0, 0, 640, 480);
  main.show();
  TfrmAlarmDialog dlg(&main);
  auto* l1 = dlg.findChild<QLabel*>("lblMsg1");
  auto* l2 = dlg.findChild<QLabel*>("lblMsg2");
  auto* ok = dlg.findChild<QPushButton*>("btnOK");
  auto* cancel = dlg.findChild<QPushButton*>("btnCancel");
  ASSERT_TRUE(l1 && l2 && ok && cancel);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_EQ(cancel->text(), "キャンセル");

  // The arguments are the title, the two message lines and the caption of the OK button.
  dlg.SetMessage("確認", "一行目のお知らせ", "<b>二行目</b>", "続行");
  EXPECT_EQ(dlg.windowTitle(), "確認");
  EXPECT_EQ(l1->text(), "一行目のお知らせ");
  EXPECT_EQ(l2->text(), "<b>二行目</b>");
  EXPECT_EQ(l2->textFormat(), Qt::PlainText);  // shown as given, never as markup
  EXPECT_EQ(ok->text(), "続行");

  QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  // The same dialog is run a second time, so the earlier Accepted result must not carry over.
  QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);

  dlg.show();
  QRect f = dlg.frameGeometry();
  EXPECT_LE(std::abs(f.center().x() - main.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(f.center().y() - main.frameGeometry().center().y()), 1);
  dlg.reject();
}

TEST(WebOpen, ActionOpensOnlyItsWebAddress) {
  twrt::test::FakeShell shell;
  twrt::test::ScriptedDialogs dialogs;
  TfrmWebOpen form;
  frmWebOpen = &form;
  auto* act = form.findChild<TWebOpenAction*>("actWebOpen");
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->text(), "URL のブラウズ(&B)");
  EXPECT_FALSE(act->Execute());  // no address yet
  EXPECT_TRUE(shell.openedUrls.empty());
  act->SetURL("https://example.invalid/help");
  act->trigger();
  EXPECT_EQ(shell.openedUrls, std::vector<std::string>{"https://example.invalid/help"});
  // A file address is refused with a plain false and no message box, unlike a web address that
  // fails to open.
  act->SetURL("file:///etc/passwd");
  EXPECT_FALSE(act->Execute());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST(WebOpen, AnAddressNoBrowserOpensIsShownInABox) {
  twrt::test::FakeShell shell;
  twrt::test::ScriptedDialogs dialogs;
  // The address is acceptable here and only the opening fails, which must give exactly one warning
  // with the address on its own line.
  shell.noBrowser = true;
  TWebOpenAction act("help", "https://example.invalid/help");
  act.trigger();
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].type, twrt::MsgType::Warning);
  EXPECT_EQ(dialogs.prompts[0].text, "ブラウザを開けませんでした。\r\nhttps://example.invalid/help");
}

TEST(WebOpen, GlobalReferenceClearedWhenFreed) {
  auto* form = new TfrmWebOpen;
  frmWebOpen = form;
  // Freed by hand so the global can be inspected afterwards. The destructor has to reset it, or it
  // would keep pointing at a deleted form.
  delete form;
  EXPECT_EQ(frmWebOpen, nullptr);
}
