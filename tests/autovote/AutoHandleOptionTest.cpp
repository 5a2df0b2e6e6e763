/*
 * Exercises the automatic-run option rules at two levels. Table tests call the check functions
 * directly on plain input structs, with no window. The fixture tests open the real dialog on an
 * in-memory configuration, set its controls by object name, press its buttons, and then look at
 * the configuration, the focus and the message boxes. Mail goes to a lambda that records its
 * arguments and returns a chosen outcome, while the scripted dialogs log the prompts and supply
 * answers. An answer is queued before the click that asks for it, because the click returns after
 * the handler has finished.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/FormAutoHandleOption.h"
#include "frame/RightEdit.h"
#include "platform/Cp932.h"
#include "platform/jconvert.h"
#include "support/Click.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::clickButton;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;

namespace {

// These texts are compared in full with what the checks return and what the boxes show, so a
// change of wording, full-width punctuation or the CRLF pairs in the longer ones has to be made on
// both sides.
const char* const kShoriTime = "処理時刻は0～59の範囲で設定してください。";
const char* const kTekichuHantei = "的中判定は1～59の範囲で設定してください。";
const char* const kNoServer = "メール送信指定時は、メールサーバーを指定する必要があります";
const char* const kNoFrom = "メール送信指定時は、送信元メールアドレスを指定する必要があります";
const char* const kNoTo = "メール送信指定時は、送信先メールアドレスを指定する必要があります";
const char* const kNoSeiseki = "成績情報を送信する場合は、その内容を指定する必要があります";
const char* const kNoPort = "高度な設定を行う場合は、ポート番号を指定する必要があります";
const char* const kPortRange = "ポート番号は1～65535の範囲で設定してください。";
const char* const kQuestion = "メール送信テストを行います\r\n\r\n（上記のアドレスにテストメールが送信されます）";
const char* const kBody = "このメールはソフトからのテスト送信です。\r\n正しく送信されているかをご確認下さい。\r\n";

// Baseline input that passes the checks. MailEnabled and MailSmtp are left at their defaults, and
// the table counts on both being off: "mail off, empty server" and "advanced off, port 0" are
// accepted only for that reason. A case then changes just the fields it is about.
TAutoHandleOptionInput Valid() {
  TAutoHandleOptionInput in;
  in.ShoriTimeNN = "1";
  in.ShoriTimeSS = "0";
  in.TekichuHanteiStart = "10";
  in.TekichuHanteiSpan = "3";
  in.TsushinRetryCount = "1";
  in.TohyoRetryCount = "1";
  in.RetryWaitTime = "3";
  in.MailServer = "smtp.example.jp";
  in.MailFrom = "from@example.jp";
  in.MailTo = "to@example.jp";
  in.MailSeisekiInfoPay = true;
  in.MailSeisekiInfoChakujun = true;
  in.MailSmtpPort = "25";
  return in;
}

// One recorded call of the test-mail sender.
struct SentMail {
  // The order of these strings, with the port after them, has to match the braced list in the
  // sender lambda. Seven members share one type, so swapping two would still compile and record
  // the values under the wrong names.
  std::string server, sender, account, password, recipients, subject, body;
  int32_t port;
};

// The dialog is declared last and so destroyed first, while the configuration it works on and the
// members its sender lambda reaches through this still exist. Moving dlg above them would reverse
// that.
struct AutoHandleOptionTest : ::testing::Test {
  TempHome home;
  ScriptedDialogs dialogs;
  TAutoHandleConfig config;
  std::vector<SentMail> sent;
  // Starts as true so that the check for a disabled dialog fails if the sender was never called.
  bool enabledWhileSending = true;
  std::string sendError;  // a failure the sender reports
  std::unique_ptr<TfrmAutoHandleOption> dlg;

  // Loading happens after the temporary home has been constructed, as members are built before
  // SetUp runs. The tests that check opening values, such as NN 1 and port 25, start from what
  // this load leaves in config.
  void SetUp() override {
    config.LoadFromFile();
    open();
  }
  // Can be called again within a test to build a second dialog from the current config; the old
  // one is destroyed once the new one has been constructed. The wait for activation matters
  // because later tests compare QApplication::focusWidget(), which is null while no window of the
  // application is active.
  void open() {
    dlg = std::make_unique<TfrmAutoHandleOption>(
        config, [this](const std::string& server, const std::string& sender, const std::string& account,
                       const std::string& password, const std::string& recipients, const std::string& subject,
                       const std::string& body, int32_t port, std::string& error) {
          // Runs during the send, the only moment at which the disabled state can be seen. Qt
          // reports a child as disabled when its parent is, so a false here means the dialog as a
          // whole was disabled.
          enabledWhileSending = dlg->isEnabled() || dlg->btnMailTest->isEnabled();
          sent.push_back({server, sender, account, password, recipients, subject, body, port});
          error = sendError;
          // The return code and the error text go together: an empty sendError reports success
          // with 0, a filled one reports failure with a negative code.
          return sendError.empty() ? 0 : -999;
        });
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }
  // Finds a control by object name at any depth, so the tab it sits on does not matter. The null
  // check is non-fatal because a function that returns a value cannot use ASSERT; the name in the
  // message tells which lookup failed. The names are therefore part of the contract between dialog
  // and tests.
  template <class T = QWidget>
  T* get(const char* name) {
    T* w = dlg->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // setText sends no key events, so blanks such as those in " 587 " get into a numeric edit that
  // would refuse them from the keyboard. The maximum length still applies: longer text is cut.
  void type(const char* edit, const std::string& text) { get<QLineEdit>(edit)->setText(QString::fromStdString(text)); }
  void fillMail() {
    type("edtMailServer", "smtp.typed.jp");
    type("edtMailFrom", "me@typed.jp");
    type("edtMailTo", "you@typed.jp");
    type("edtMailAccount", "typed-account");
    type("edtMailPass", "typed-pass");
  }
  // Gives the tab's title, not its index, so it can be compared with the page name that a check
  // returns.
  QString page() const { return dlg->pgcOption->tabText(dlg->pgcOption->currentIndex()); }
};

}  // namespace

// Each row edits a fresh baseline and names the expected refusal. A refusal carries -900, the
// message, the title of the tab to show and the object name of the control to focus; an accepted
// input carries 0 and three empty strings.
TEST(AutoHandleOptionCheck, Table) {
  using Edit = std::function<void(TAutoHandleOptionInput&)>;
  struct Case {
    const char* what;
    Edit edit;
    const char* text;  // nullptr: accepted
    const char* page;
    const char* control;
  } cases[] = {
      {"the defaults", [](auto&) {}, nullptr, "", ""},
      {"NN 60", [](auto& in) { in.ShoriTimeNN = "60"; }, kShoriTime, "基本設定", "edtShoriTimeNN"},
      {"NN 0", [](auto& in) { in.ShoriTimeNN = "0"; }, nullptr, "", ""},
      {"NN 59", [](auto& in) { in.ShoriTimeNN = "59"; }, nullptr, "", ""},
      {"NN no number counts as 0", [](auto& in) { in.ShoriTimeNN = ""; }, nullptr, "", ""},
      {"SS 60", [](auto& in) { in.ShoriTimeSS = "60"; }, kShoriTime, "基本設定", "edtShoriTimeSS"},
      {"TekichuHanteiStart 0", [](auto& in) { in.TekichuHanteiStart = "0"; }, kTekichuHantei, "基本設定",
       "edtTekichuHanteiStart"},
      {"TekichuHanteiStart empty", [](auto& in) { in.TekichuHanteiStart = ""; }, kTekichuHantei, "基本設定",
       "edtTekichuHanteiStart"},
      {"TekichuHanteiSpan 60", [](auto& in) { in.TekichuHanteiSpan = "60"; }, kTekichuHantei, "基本設定",
       "edtTekichuHanteiSpan"},
      {"the times before the mail",
       [](auto& in) {
         // Two rules are broken at once, the seconds and the empty server. Only the time message
         // is expected, which pins the order of the checks: the first failure is the one reported.
         in.ShoriTimeSS = "99";
         in.MailEnabled = true;
         in.MailServer = "";
       },
       kShoriTime, "基本設定", "edtShoriTimeSS"},
      {"a pasted negative retry count", [](auto& in) { in.TohyoRetryCount = "-1"; }, "入力値が不正です", "基本設定",
       "edtTohyoRetryCount"},
      {"mail on, empty server",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailServer = "";
       },
       kNoServer, "メール設定", "edtMailServer"},
      {"mail on, empty sender",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailFrom = "";
       },
       kNoFrom, "メール設定", "edtMailFrom"},
      {"mail on, empty recipient",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailTo = "";
       },
       kNoTo, "メール設定", "edtMailTo"},
      {"mail off, empty server",
       [](auto& in) {
         in.MailServer = "";
         in.MailFrom = "";
       },
       nullptr, "", ""},
      {"results added without content",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailPutSeisekiInfo = true;
         // With both content flags off there is nothing to put in the results, so the refusal
         // points at the first of the two boxes.
         in.MailSeisekiInfoPay = in.MailSeisekiInfoChakujun = false;
       },
       kNoSeiseki, "メール設定", "chkMailSeisekiInfoPay"},
      {"all results without content",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailAllSeisekiInfo = true;
         in.MailSeisekiInfoPay = in.MailSeisekiInfoChakujun = false;
       },
       kNoSeiseki, "メール設定", "chkMailSeisekiInfoPay"},
      {"results with the order only",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailAllSeisekiInfo = true;
         // The order flag is still set from the baseline, and one kind of content is enough.
         in.MailSeisekiInfoPay = false;
       },
       nullptr, "", ""},
      {"no results, no content",
       [](auto& in) {
         in.MailEnabled = true;
         in.MailSeisekiInfoPay = in.MailSeisekiInfoChakujun = false;
       },
       nullptr, "", ""},
      {"content rule only with mail on",
       [](auto& in) {
         in.MailPutSeisekiInfo = true;
         in.MailSeisekiInfoPay = in.MailSeisekiInfoChakujun = false;
       },
       nullptr, "", ""},
      {"mail off, advanced on, empty port",
       [](auto& in) {
         // MailEnabled stays off here. The port rule depends on the advanced setting alone, unlike
         // the address and content rules, which wait for mail to be on.
         in.MailSmtp = true;
         in.MailSmtpPort = "";
       },
       kNoPort, "メール設定", "edtMailSmtpPort"},
      {"mail off, advanced on, port 0",
       [](auto& in) {
         in.MailSmtp = true;
         // Zero is a number outside 1 to 65535 and gets the range message, whereas an empty port
         // gets the message that one is missing.
         in.MailSmtpPort = "0";
       },
       kPortRange, "メール設定", "edtMailSmtpPort"},
      {"mail off, advanced on, port 70000",
       [](auto& in) {
         in.MailSmtp = true;
         in.MailSmtpPort = "70000";
       },
       kPortRange, "メール設定", "edtMailSmtpPort"},
      {"advanced on, port 65535",
       [](auto& in) {
         in.MailSmtp = true;
         in.MailSmtpPort = "65535";
       },
       nullptr, "", ""},
      {"advanced off, port 0", [](auto& in) { in.MailSmtpPort = "0"; }, nullptr, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new baseline per row keeps one case's edits from leaking into the next.
    TAutoHandleOptionInput in = Valid();
    c.edit(in);
    const TAutoHandleOptionCheck r = CheckAutoHandleOptions(in);
    EXPECT_EQ(r.Result, c.text ? -900 : 0);
    EXPECT_EQ(r.Text, c.text ? c.text : "");
    EXPECT_EQ(r.Page, c.page);
    EXPECT_EQ(r.Control, c.control);
  }
}

// Covers the port chosen for a test mail. With the advanced setting off the text is ignored, so
// "587" and "" both give 25. With it on, "587" is used, "abc" falls back to 25, and "", "0" and
// "65536" are refused.
TEST(AutoHandleOptionCheck, MailTestPort) {
  const struct {
    bool smtp;
    const char* port;
    int result;
    int32_t expected;
  } cases[] = {{false, "587", 0, 25}, {false, "", 0, 25},    {true, "587", 0, 587},    {true, "abc", 0, 25},
               {true, "", -900, 25},  {true, "0", -900, 25}, {true, "65536", -900, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + (c.smtp ? " advanced" : ""));
    TAutoHandleOptionInput in = Valid();
    in.MailSmtp = c.smtp;
    in.MailSmtpPort = c.port;
    const TAutoHandleOptionCheck r = CheckMailTest(in);
    EXPECT_EQ(r.Result, c.result);
    // The port is compared for accepted input only, so the 25 in the refused rows is a filler.
    if (r.Result == 0) {
      EXPECT_EQ(r.Port, c.expected);
    }
  }
  // The addresses are needed whether mails are on or not.
  TAutoHandleOptionInput in = Valid();
  in.MailTo = "";
  EXPECT_EQ(CheckMailTest(in).Text, kNoTo);
}

TEST_F(AutoHandleOptionTest, OpensWithTheSettings) {
  EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("自動運転 設定"));
  EXPECT_EQ(page(), QString::fromUtf8("基本設定"));
  EXPECT_EQ(dlg->pgcOption->count(), 3);
  EXPECT_EQ(get<QLineEdit>("edtShoriTimeNN")->text(), "1");
  EXPECT_EQ(get<QLineEdit>("edtTekichuHanteiStart")->text(), "10");
  EXPECT_EQ(get<QLineEdit>("edtMailSmtpPort")->text(), "25");
  EXPECT_EQ(get<QLineEdit>("edtMailPass")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(get<QCheckBox>("chkNagashiMatome")->isChecked());
  EXPECT_TRUE(get<QRadioButton>("radHaibunTekichuRitsu2")->isChecked());
  EXPECT_TRUE(get<QRadioButton>("radMailNaiyoKubun1")->isChecked());
  EXPECT_FALSE(get("radTimeAdjust")->isVisible());
  EXPECT_FALSE(get("radMailHoshiki")->isVisible());
  // Mail off and the advanced setting off: their controls are disabled.
  EXPECT_FALSE(get("edtMailSmtpPort")->isEnabled());
  EXPECT_FALSE(get("lblSmtp")->isEnabled());
  for (const char* name :
       {"chkMailTohyoCancel", "chkMailTekichuHantei", "chkMailPutSeisekiInfo", "chkMailAllSeisekiInfo", "chkMailRetry"})
    EXPECT_FALSE(get(name)->isEnabled()) << name;
  EXPECT_EQ(get<QLineEdit>("edtTohyoRetryCount")->maxLength(), 1);
  EXPECT_EQ(get<QLineEdit>("edtMailSmtpPort")->maxLength(), 5);
}

// Types "1a-.2" as real key events. The letter, the sign and the point are dropped, which leaves
// "12", or "1" in an edit whose maximum length is one character, since the second digit no longer
// fits.
TEST_F(AutoHandleOptionTest, NumericEditsTakeDigitsOnly) {
  get<QCheckBox>("chkMailSmtp")->setChecked(true);  // enables the port edit
  for (const char* name : {"edtShoriTimeNN", "edtShoriTimeSS", "edtTekichuHanteiStart", "edtTekichuHanteiSpan",
                           "edtTsushinRetryCount", "edtTohyoRetryCount", "edtRetryWaitTime", "edtMailSmtpPort"}) {
    auto* e = get<TRightEdit>(name);
    ASSERT_NE(e, nullptr);
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, "1a-.2");
    EXPECT_EQ(e->text(), e->maxLength() == 1 ? "1" : "12") << name;
  }
}

TEST_F(AutoHandleOptionTest, EnablingRules) {
  dlg->pgcOption->setCurrentIndex(2);
  clickButton(get<QCheckBox>("chkMailEnabled"));
  for (const char* name :
       {"chkMailTohyoCancel", "chkMailTekichuHantei", "chkMailPutSeisekiInfo", "chkMailAllSeisekiInfo", "chkMailRetry"})
    EXPECT_TRUE(get(name)->isEnabled()) << name;
  clickButton(get<QCheckBox>("chkMailSmtp"));
  EXPECT_TRUE(get("edtMailSmtpPort")->isEnabled());
  EXPECT_TRUE(get("lblSmtp")->isEnabled());
  auto* tekichu = get<QCheckBox>("chkMailTekichuHantei");
  auto* put = get<QCheckBox>("chkMailPutSeisekiInfo");
  auto* all = get<QCheckBox>("chkMailAllSeisekiInfo");
  // The box starts unchecked although the one depending on it is already enabled, because
  // switching mail on enabled the whole group. The first click checks it and changes nothing
  // there, the second unchecks it and disables the dependent box, and the third checks it again so
  // that box can be clicked below.
  clickButton(tekichu);
  EXPECT_TRUE(put->isEnabled());
  clickButton(tekichu);
  EXPECT_FALSE(put->isEnabled());
  clickButton(tekichu);
  // 付記 and すべて exclude each other.
  clickButton(put);
  EXPECT_TRUE(put->isChecked());
  // Neither box disables the other: clicking the unchecked one takes the check over from its
  // partner, in both directions.
  clickButton(all);
  EXPECT_TRUE(all->isChecked());
  EXPECT_FALSE(put->isChecked());
  clickButton(put);
  EXPECT_TRUE(put->isChecked());
  EXPECT_FALSE(all->isChecked());
}

TEST_F(AutoHandleOptionTest, RefusedOKTrimsShowsThePageAndFocuses) {
  type("edtShoriTimeNN", "60");
  type("edtShoriTimeSS", " 5");  // two characters at most
  // Starts from another tab, so that the return to the first page after the refusal is visible.
  dlg->pgcOption->setCurrentIndex(2);
  dlg->btnOK->click();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kShoriTime}));
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
  // The trimmed text is written back to the edit even though OK was refused because of a different
  // field.
  EXPECT_EQ(get<QLineEdit>("edtShoriTimeSS")->text(), "5");
  EXPECT_EQ(page(), QString::fromUtf8("基本設定"));
  EXPECT_EQ(QApplication::focusWidget(), get("edtShoriTimeNN"));
  // A QDialog's result is Rejected before it has closed at all, so the visibility check after this
  // one is what shows that the dialog stayed open.
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(config.ShoriTimeNN, 1);

  // Mail off but the advanced setting on with an empty port.
  type("edtShoriTimeNN", "0");
  get<QCheckBox>("chkMailSmtp")->setChecked(true);
  // Two blanks are trimmed to nothing, so the expected message is the one for a missing port and
  // not the one for a port out of range.
  type("edtMailSmtpPort", "  ");
  dlg->btnOK->click();
  EXPECT_EQ(dialogs.texts().back(), kNoPort);
  EXPECT_EQ(page(), QString::fromUtf8("メール設定"));
  EXPECT_EQ(QApplication::focusWidget(), get("edtMailSmtpPort"));
  EXPECT_TRUE(dlg->isVisible());
}

// Several values differ on purpose from those the dialog opens with, for example NN 0 against 1,
// start 15 against 10 and a cleared chkNagashiMatome, so a control that was not stored would show.
TEST_F(AutoHandleOptionTest, OKStoresEveryControl) {
  type("edtShoriTimeNN", "0");
  type("edtShoriTimeSS", "30");
  type("edtTekichuHanteiStart", "15");
  type("edtTekichuHanteiSpan", "5");
  type("edtTsushinRetryCount", "12");
  type("edtTohyoRetryCount", "3");
  type("edtRetryWaitTime", "9");
  get<QCheckBox>("chkCourseHenkoCancel")->setChecked(true);
  get<QCheckBox>("chkNagashiMatome")->setChecked(false);
  get<QCheckBox>("chkShutdown")->setChecked(true);
  get<QCheckBox>("chkDaiyo3")->setChecked(true);
  get<QCheckBox>("chkDaiyo4_UmaTanOnly")->setChecked(true);
  get<QRadioButton>("radHaibunTekichuRitsu0")->setChecked(true);
  get<QRadioButton>("radMailKetaKubun0")->setChecked(true);
  get<QRadioButton>("radMailHoshiki1")->setChecked(true);
  get<QCheckBox>("chkMailEnabled")->setChecked(true);
  fillMail();
  type("edtMailSmtpPort", "99999");  // the advanced setting is off: 25 in its place
  dlg->btnOK->click();
  // The port 99999 raises no prompt because the range rule is skipped while the advanced setting
  // is off.
  EXPECT_TRUE(dialogs.prompts.empty());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(config.ShoriTimeNN, 0);
  EXPECT_EQ(config.ShoriTimeSS, 30);
  EXPECT_EQ(config.TekichuHanteiStart, 15);
  EXPECT_EQ(config.TekichuHanteiSpan, 5);
  EXPECT_EQ(config.TsushinRetryCount, 12);
  EXPECT_EQ(config.TohyoRetryCount, 3);
  EXPECT_EQ(config.RetryWaitTime, 9);
  EXPECT_TRUE(config.CourseHenkoCancel);
  EXPECT_FALSE(config.NagashiMatome);
  EXPECT_TRUE(config.Shutdown);
  EXPECT_TRUE(config.DaiyoEnabled3);
  // Only the third box of this group was checked; a neighbour turning true would mean that boxes
  // and fields are crossed.
  EXPECT_FALSE(config.DaiyoEnabled1);
  EXPECT_TRUE(config.Daiyo4_UmaTanOnly);
  EXPECT_EQ(config.HaibunTekichuRitsuKubun, 0);
  EXPECT_EQ(config.MailKetaKubun, 0);
  EXPECT_EQ(config.MailHoshiki, 1);
  EXPECT_EQ(config.TimeAdjust, 1);
  EXPECT_TRUE(config.MailEnabled);
  EXPECT_EQ(config.MailServer, "smtp.typed.jp");
  EXPECT_EQ(config.MailAccount, "typed-account");
  EXPECT_EQ(config.MailPass, "typed-pass");
  EXPECT_EQ(config.MailSmtpPort, 25);
  // Nothing reaches the disk here.
  EXPECT_FALSE(std::filesystem::exists(home.appFile("twrtauto.ini")));
}

TEST_F(AutoHandleOptionTest, TestMailSendsTheTypedValues) {
  fillMail();
  get<QCheckBox>("chkMailSmtp")->setChecked(true);
  type("edtMailSmtpPort", " 587 ");
  // Queued first, since the confirmation box is answered inside the click below.
  dialogs.answer(MsgResult::Ok);
  dlg->btnMailTest->click();
  // Fatal, because the lines after it index the first prompt; the same goes for the check on sent.
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].text, kQuestion);
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Information);
  EXPECT_EQ(dialogs.prompts[0].buttons, MsgButtons::OkCancel);
  ASSERT_EQ(sent.size(), 1u);
  const SentMail& m = sent[0];
  EXPECT_EQ(m.server, "smtp.typed.jp");
  EXPECT_EQ(m.sender, "me@typed.jp");
  EXPECT_EQ(m.recipients, "you@typed.jp");
  EXPECT_EQ(m.account, "typed-account");
  EXPECT_EQ(m.password, "typed-pass");
  EXPECT_EQ(m.port, 587);
  EXPECT_EQ(m.subject, "メール送信テスト");
  // The body in JIS: seven-bit bytes from a switch to two-byte mode on, reading back as the CP932 text.
  EXPECT_EQ(m.body.substr(0, 3), "\x1b$B");
  // The loop variable is unsigned so that a byte of 0x80 or more fails the comparison; as a signed
  // char it would be negative and pass.
  for (unsigned char c : m.body) EXPECT_LT(c, 0x80);
  EXPECT_EQ(JisToSjis(m.body), cp932::fromUtf8(kBody));
  EXPECT_FALSE(enabledWhileSending);
  EXPECT_TRUE(dlg->isEnabled());
  EXPECT_TRUE(dlg->btnMailTest->isEnabled());
  EXPECT_EQ(get<QLineEdit>("edtMailSmtpPort")->text(), "587");
}

TEST_F(AutoHandleOptionTest, AFailedTestMailIsShownInABox) {
  fillMail();
  sendError = "STARTTLS を受け付けないサーバーです";
  dialogs.answer(MsgResult::Ok);
  dlg->btnMailTest->click();
  ASSERT_EQ(sent.size(), 1u);
  // The first prompt is the confirmation, the second the error box with the sender's own text
  // after a blank line.
  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_EQ(dialogs.prompts[1].type, MsgType::Error);
  EXPECT_EQ(dialogs.prompts[1].text, "テストメールを送信できませんでした\r\n\r\n" + sendError);
  EXPECT_TRUE(dlg->isEnabled());
  EXPECT_TRUE(dlg->isVisible());

  // A mail sent shows nothing.
  sendError.clear();
  dialogs.answer(MsgResult::Ok);
  dlg->btnMailTest->click();
  EXPECT_EQ(sent.size(), 2u);
  // Two prompts from the failed attempt plus one new confirmation make three, so success added no
  // box of its own.
  EXPECT_EQ(dialogs.prompts.size(), 3u);
}

// The typed 587 stays in the edit but is not used, as the advanced setting was never switched on.
TEST_F(AutoHandleOptionTest, TestMailWithoutAdvancedSettingUsesPort25) {
  fillMail();
  type("edtMailSmtpPort", "587");
  dialogs.answer(MsgResult::Ok);
  dlg->btnMailTest->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 25);
}

TEST_F(AutoHandleOptionTest, TestMailChecksFirstAndCancelSendsNothing) {
  fillMail();
  type("edtMailFrom", "");
  dlg->btnMailTest->click();
  // A single text in the log shows that the check came before the question: with a missing sender
  // the user is not asked to confirm.
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kNoFrom}));
  EXPECT_EQ(QApplication::focusWidget(), get("edtMailFrom"));
  type("edtMailFrom", "me@typed.jp");
  get<QCheckBox>("chkMailSmtp")->setChecked(true);
  type("edtMailSmtpPort", "70000");
  dlg->btnMailTest->click();
  EXPECT_EQ(dialogs.texts().back(), kPortRange);
  type("edtMailSmtpPort", "587");
  // With both inputs corrected the question is finally asked, and declining it must leave the list
  // of sent mails empty.
  dialogs.answer(MsgResult::Cancel);
  dlg->btnMailTest->click();
  EXPECT_EQ(dialogs.texts().back(), kQuestion);
  EXPECT_TRUE(sent.empty());
}

TEST_F(AutoHandleOptionTest, CancelAfterTheTestMailChangesNothing) {
  // A copy taken before any typing, to compare with after Cancel. The test mail reads the controls
  // directly, so it needs no store into config that Cancel would then have to undo.
  const TAutoHandleConfig before = config;
  fillMail();
  type("edtShoriTimeNN", "7");
  dialogs.answer(MsgResult::Ok);
  dlg->btnMailTest->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].server, "smtp.typed.jp");  // typed, never stored
  dlg->btnCancel->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(config.MailServer, before.MailServer);
  EXPECT_EQ(config.MailAccount, before.MailAccount);
  EXPECT_EQ(config.ShoriTimeNN, before.ShoriTimeNN);
}

TEST_F(AutoHandleOptionTest, StoredValuesComeBackWhenReopened) {
  config.MailEnabled = true;
  config.MailSmtp = true;
  config.MailSmtpPort = 2525;
  // On its own this would disable the box for adding results, as in the enabling test. With mail
  // on, that box is nevertheless expected to be enabled after opening.
  config.MailTekichuHantei = false;
  config.MailPass = "pw";
  config.DaiyoEnabled8 = true;
  // The dialog opened by SetUp was filled before these changes, so a new one is built to read
  // them.
  open();
  EXPECT_EQ(get<QLineEdit>("edtMailSmtpPort")->text(), "2525");
  EXPECT_TRUE(get("edtMailSmtpPort")->isEnabled());
  EXPECT_TRUE(get("chkMailPutSeisekiInfo")->isEnabled());  // the mail rule runs last
  EXPECT_EQ(get<QLineEdit>("edtMailPass")->text(), "pw");
  dlg->btnOK->click();
  EXPECT_EQ(config.MailSmtpPort, 2525);
  // OK must leave alone a setting that the dialog does not show; writing a default for it would
  // lose the stored value.
  EXPECT_TRUE(config.DaiyoEnabled8);  // no box for it, kept
}
