#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/LoginForm.h"

using namespace twrt;

namespace {

struct Form {
  std::unique_ptr<QDialog> d = NewLoginForm(nullptr, "楽天アカウント", "ログインIDとパスワードを入力してください。");
  QLineEdit* id = d->findChild<QLineEdit*>("edtLoginId");
  QLineEdit* password = d->findChild<QLineEdit*>("edtPassword");
  QPushButton* ok = d->findChild<QPushButton*>("btnOK");
  QPushButton* cancel = d->findChild<QPushButton*>("btnCancel");
  Form() { d->show(); }
  void type(const QString& i, const QString& p) {
    QTest::keyClicks(id, i);
    QTest::keyClicks(password, p);
  }
};

}  // namespace

// The form as Qt's dialogs show it: its caption and message, the password masked.
TEST(LoginForm, CaptionMessageAndMaskedPassword) {
  Form f;
  ASSERT_TRUE(f.id && f.password && f.ok && f.cancel);
  EXPECT_EQ(f.d->windowTitle().toStdString(), "楽天アカウント");
  auto* message = f.d->findChild<QLabel*>("lblMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text().toStdString(), "ログインIDとパスワードを入力してください。");
  EXPECT_EQ(f.password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.id->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(f.cancel->text().toStdString(), "キャンセル");
}

// OK answers what was typed (the login id without surrounding blanks, the password as it stands);
// Cancel and a form closed otherwise answer nothing.
TEST(LoginForm, OkAnswersTheTextsCancelNothing) {
  {
    Form f;
    f.type(" racer01 ", " pw 1 ");
    QTest::mouseClick(f.ok, Qt::LeftButton);
    const auto answer = LoginFormAnswer(*f.d);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->loginId, "racer01");
    EXPECT_EQ(answer->password, " pw 1 ");
  }
  {
    Form f;
    f.type("racer01", "pw");
    QTest::mouseClick(f.cancel, Qt::LeftButton);
    EXPECT_FALSE(LoginFormAnswer(*f.d).has_value());
  }
  {
    Form f;
    f.type("racer01", "pw");
    f.d->reject();
    EXPECT_FALSE(LoginFormAnswer(*f.d).has_value());
  }
}
