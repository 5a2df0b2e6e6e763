/*
 * Sends the automatic run's mails through the real CurlMailer to an SMTP server on the loopback
 * address and checks what arrives. TAutoMail builds subject and body from the run, its settings
 * and the fixed clock, then passes the request to the mailer installed by setMailer. Each test
 * compares the received message, the server's sessions, the screen log and the error log. Later
 * tests press the options dialog's test button and build finishing-order texts from a temporary
 * database. The fixture owns server and mailer, and startServer replaces both together when a test
 * needs a faulty server.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoMail.h"
#include "autovote/FormAutoHandleOption.h"
#include "frame/ClassErrorLog.h"
#include "frame/RightEdit.h"
#include "platform/Cp932.h"
#include "platform/Mailer.h"
#include "platform/jconvert.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/LoopbackServer.h"
#include "support/LoopbackSmtpServer.h"
#include "support/RaceRows.h"
#include "support/ReceivedMail.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;

namespace {

const std::string kStamp = "15:40:05 ";
// The first five lines are written before the connection, the next three belong to one attempt,
// and the last is the outcome. Retries relies on this split when it puts together its expected
// logs.
const Lines kSentLog = {"メール件名設定",       "ポート番号設定", "メール本文エンコード開始",
                        "メール本文エンコード終了", "メール送信処理開始", "SMTP接続",
                        "メール送信",           "SMTP切断",      "メール送信処理正常終了"};

struct AutoMailTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 15, 40, 5)};
  TErrorLog errors{false};
  // Declared before run because run's Mail keeps a pointer to it. Members are destroyed in reverse
  // order, so the settings outlive the run.
  TAutoHandleConfig settings;
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();
  std::unique_ptr<LoopbackSmtpServer> server;
  std::unique_ptr<CurlMailer> curl;

  AutoMailTest() {
    // Loopback connections never go through a proxy of the environment.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    ErrorLog = &errors;
    run->RunDate = Date{2024, 3, 2};
    run->SetDayFolder(run->RunDate);
    run->RunMode = AutoRunMode::Live;
    settings.MailEnabled = true;
    settings.MailServer = "127.0.0.1";
    settings.MailFrom = "twrt@example.jp";
    settings.MailTo = "me@example.jp";
    settings.MailSmtp = true;
    run->Mail.Settings = &settings;
    startServer({});
  }
  ~AutoMailTest() override {
    // The mailer is a global pointer to curl, so it is cleared before the members are destroyed.
    setMailer(nullptr);
    ErrorLog = nullptr;
  }

  void startServer(SmtpFaults faults) {
    // The global pointer is cleared first, since resetting curl would leave it dangling. The new
    // mailer is then built from the new server's CA file, and the port is copied into the settings
    // because each server has its own.
    setMailer(nullptr);
    curl.reset();
    server.reset();
    server = std::make_unique<LoopbackSmtpServer>(faults);
    curl = std::make_unique<CurlMailer>(server->caFile());
    setMailer(curl.get());
    settings.MailSmtpPort = server->port();
  }

  const Lines& logLines() const { return run->AutoLog.Lines(); }
  // from must not exceed the number of lines. Tests take the size before an action and pass it
  // here to see just the lines that action added.
  Lines logFrom(std::size_t from) const {
    return Lines(logLines().begin() + static_cast<long>(from), logLines().end());
  }
  static Lines stamped(const Lines& texts) {
    Lines out;
    for (const std::string& t : texts) out.push_back(kStamp + t);
    return out;
  }
  // Error entries (their first line) with the process text `process`.
  int entries(const std::string& process) const {
    int n = 0;
    // This is a substring search, so a process text that is the beginning of a longer one counts
    // entries of both. "自動運転 - メール送信" also matches "自動運転 - メール送信サブ".
    for (const std::string& l : errors.lines()) n += l.find("処理 : " + process) != std::string::npos;
    return n;
  }
  bool entryHas(const std::string& text) const {
    for (const std::string& l : errors.lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Subjects, bodies and the message

TEST_F(AutoMailTest, GoldenMailPerKind) {
  struct Case {
    TMailKind kind;
    bool testMode;
    std::string part, body, subject;
  };
  const std::string tohyo = "東京11R芝1600m\r\n(15:40)\r\n単勝 03 (1000)円 ○";
  const Case cases[] = {
      {TMailKind::Shuryo, false, "", "15:40\r\n自動運転終了\r\n購入金額が設定額に達しました", "03/02自動運転"},
      {TMailKind::Tohyo, false, "東京11R", tohyo, "03/02東京11R 投票"},
      {TMailKind::Tekichu, false, "東京11R", "[着順]\r\n1着 テストホース", "03/02東京11R 成績"},
      {TMailKind::SeisekiInfo, false, "", "成績情報の本文", "03/02成績情報"},
      {TMailKind::Shuryo, true, "", "15:40\r\n自動運転終了", "03/02自動運転　テスト"},
      {TMailKind::Tohyo, true, "中山01R_2", tohyo, "03/02中山01R_2 投票　テスト"},
      {TMailKind::Tekichu, true, "東京11R", "本文", "03/02東京11R 成績　テスト"},
      {TMailKind::SeisekiInfo, true, "", "本文", "03/02成績情報　テスト"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    run->TestMode = c.testMode;
    const std::size_t before = logLines().size();
    // The server and the log live through all the cases, so each case is measured against the
    // counts taken before it.
    const std::size_t sent = server->messages().size();
    run->Mail.SendMail(c.kind, c.part, c.body);
    EXPECT_EQ(logFrom(before), stamped(kSentLog));
    const auto messages = server->messages();
    ASSERT_EQ(messages.size(), sent + 1);
    const SmtpMessage& m = messages.back();
    EXPECT_EQ(m.from, "twrt@example.jp");
    EXPECT_EQ(m.to, Lines{"me@example.jp"});
    const Mail mail(m.data);
    EXPECT_EQ(mail.subject(), c.subject);
    // The mail carries one more line break than the body that was passed in.
    EXPECT_EQ(mail.text(), c.body + "\r\n");
    // ISO-2022-JP is a seven-bit code that switches character sets by escape sequences. The text
    // has to finish with the switch back to ASCII, which the next check looks for.
    for (unsigned char ch : mail.bodyJis()) EXPECT_LT(ch, 0x80);
    EXPECT_EQ(mail.bodyJis().substr(mail.bodyJis().size() - 3), "\x1b(B");
  }
  EXPECT_TRUE(errors.lines().empty());
}

TEST_F(AutoMailTest, MessageHeaderAndBase64Lines) {
  std::string body;
  // Twelve lines give enough base64 to fill more than two lines, so both the full lines and the
  // shorter last one are tested.
  for (int i = 1; i <= 12; ++i) body += std::to_string(i) + "着 テストホース\r\n";
  settings.MailTo = "me@example.jp, you@example.jp";
  run->Mail.SendMail(TMailKind::Tohyo, "東京11R", body);
  const auto messages = server->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].to, (Lines{"me@example.jp", "you@example.jp"}));  // one RCPT each
  const Mail mail(messages[0].data);
  // The weekday is optional in a mail date, and the zone offset is left open so that the test does
  // not depend on the machine's time zone.
  EXPECT_TRUE(std::regex_match(mail.field("Date"), std::regex("(Sat, )?02 Mar 2024 15:40:05 [+-][0-9]{4}")))
      << mail.field("Date");
  EXPECT_EQ(mail.field("From"), "twrt@example.jp");
  EXPECT_EQ(mail.field("To"), "me@example.jp, you@example.jp");
  EXPECT_EQ(mail.field("Subject"), "=?ISO-2022-JP?B?MDMvMDIbJEJFbDV+GyhKMTFSIBskQkVqSTwbKEI=?=");
  // The ID joins the clock's date and time, 32 hexadecimal digits that are not fixed, and the
  // domain of the sender address.
  EXPECT_TRUE(std::regex_match(mail.field("Message-ID"), std::regex("<20240302154005\\.[0-9a-f]{32}@example\\.jp>")))
      << mail.field("Message-ID");
  EXPECT_EQ(mail.field("MIME-Version"), "1.0");
  EXPECT_EQ(mail.field("Content-Type"), "text/plain; charset=ISO-2022-JP");
  EXPECT_EQ(mail.field("Content-Transfer-Encoding"), "base64");
  const Lines lines = mail.bodyLines();
  ASSERT_GT(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size()) {
      // Base64 in mail may have at most 76 characters a line. All lines but the last must be
      // filled exactly to that.
      EXPECT_EQ(lines[i].size(), 76u);
    }
    EXPECT_LE(lines[i].size(), 76u);
  }
  EXPECT_EQ(mail.text(), body + "\r\n");
  for (unsigned char ch : messages[0].data) EXPECT_LT(ch, 0x80);  // the whole message is seven-bit
}

TEST_F(AutoMailTest, LongestSubjectSplitsIntoWords) {
  run->TestMode = true;
  const std::string subject = run->Mail.MailSubject(TMailKind::Tohyo, "紀三井寺12R_1");
  EXPECT_EQ(subject, "03/02紀三井寺12R_1 投票　テスト");
  const std::string oneWord =
      "=?ISO-2022-JP?B?" + QByteArray::fromStdString(MailJisText(subject)).toBase64().toStdString() + "?=";
  // The frame takes 18 characters and the base64 60, which makes 78. An encoded word may have at
  // most 75, leaving room for 56 characters of base64 or 42 bytes of text, so this subject must be
  // split.
  EXPECT_EQ(oneWord.size(), 78u);

  const std::vector<std::string> words = MailSubjectWords(subject);
  ASSERT_EQ(words.size(), 2u);
  std::string joined;
  for (const std::string& w : words) {
    EXPECT_LE(w.size(), 75u) << w;
    const std::string jis = wordBytes(w);
    // Each word is a whole text: it ends in ASCII.
    EXPECT_EQ(jis.substr(jis.size() - 3), "\x1b(B") << w;
    // The words are decoded one by one before joining. This works only if no character is divided
    // between two words and each word starts its own escape sequences.
    joined += jisToUtf8(jis);
  }
  EXPECT_EQ(joined, subject);
  // A short subject is one word.
  EXPECT_EQ(MailSubjectWords("03/02東京11R 投票"),
            std::vector<std::string>{"=?ISO-2022-JP?B?MDMvMDIbJEJFbDV+GyhKMTFSIBskQkVqSTwbKEI=?="});

  run->Mail.SendMail(TMailKind::Tohyo, "紀三井寺12R_1", "本文");
  const auto messages = server->messages();
  ASSERT_EQ(messages.size(), 1u);
  const Mail mail(messages[0].data);
  EXPECT_EQ(mail.subjectWords(), words);
  EXPECT_EQ(mail.subject(), subject);
}

// ISO-2022-JP has no half-width katakana, so the text arrives in full-width letters.
TEST_F(AutoMailTest, HalfWidthKatakanaBodyIsConvertedToo) {
  // Only half-width katakana pairs: the code guess stays undecided, the text is still Shift-JIS.
  ASSERT_EQ(DetectKanjiCode(cp932::fromUtf8("ｶﾅ\r\n")), kKanjiEucOrSjis);
  run->Mail.SendMail(TMailKind::Shuryo, "", "ｶﾅ");
  const auto messages = server->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Mail(messages[0].data).text(), "カナ\r\n");
}

TEST(AutoMailText, AddressList) {
  // Commas and semicolons both separate, blanks around an address are trimmed, and empty pieces
  // are dropped. A list of separators alone therefore counts as no recipient.
  EXPECT_EQ(MailAddressList(" a@x.jp, b@y.jp;c@z.jp ,, ; "), (Lines{"a@x.jp", "b@y.jp", "c@z.jp"}));
  EXPECT_TRUE(MailAddressList("").empty());
  EXPECT_TRUE(MailAddressList(" , ").empty());
}

// ---------------------------------------------------------------------------------------------
// Port, retries, TLS and refusals

TEST_F(AutoMailTest, PortRule) {
  // Stands in for the curl mailer, notes the port of each request and reports success, so no
  // connection is made.
  struct Recorder : Mailer {
    std::vector<int> ports;
    MailResult send(const MailRequest& r) override {
      ports.push_back(r.port);
      return {true, ""};
    }
  } recorder;
  setMailer(&recorder);
  settings.MailSmtpPort = 2525;
  // With MailSmtp off the configured 2525 is ignored and port 25 used. With it on, the configured
  // port applies.
  settings.MailSmtp = false;
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  settings.MailSmtp = true;
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  EXPECT_EQ(recorder.ports, (std::vector<int>{25, 2525}));
}

TEST_F(AutoMailTest, Retries) {
  struct Case {
    const char* name;
    SmtpFaults faults;
    bool retry;
    bool account;
    std::size_t sessions;
    bool sent;
  };
  SmtpFaults refuseAll, refuseOne, auth;
  // Nine is more than the three attempts a mail gets, so no attempt of that case can succeed.
  refuseAll.refuseConnections = 9;
  refuseOne.refuseConnections = 1;
  auth.failAuth = true;
  const Case cases[] = {
      {"retry off", refuseAll, false, false, 1, false},
      {"retry on, all refused", refuseAll, true, false, 3, false},
      {"retry on, second succeeds", refuseOne, true, false, 2, true},
      {"retry on, 535 at every login", auth, true, true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startServer(c.faults);
    settings.MailRetry = c.retry;
    settings.MailAccount = c.account ? "mailuser" : "";
    settings.MailPass = c.account ? "s3cret-pass" : "";
    const std::size_t before = logLines().size();
    const int failures = entries("自動運転 - メール送信サブ");
    // Takes the place of the real waiting, so the pauses of 3000 are recorded and not sat through.
    // A new one for each case starts with an empty list.
    FakeWaiter waiter;
    run->Mail.SendMail(TMailKind::Shuryo, "", "x");

    const auto sessions = server->sessions();
    EXPECT_EQ(sessions.size(), c.sessions);
    EXPECT_EQ(server->messages().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(waiter.waits, std::vector<int>(c.sessions - 1, 3000));
    // Each failed attempt leaves one error entry. Two sessions with the second successful give one
    // entry, while three failed sessions give three.
    EXPECT_EQ(entries("自動運転 - メール送信サブ") - failures, static_cast<int>(c.sent ? c.sessions - 1 : c.sessions));
    Lines expected(kSentLog.begin(), kSentLog.begin() + 5);
    // A refused connection still logs connect, send and disconnect. The case that succeeds on its
    // second attempt thus has 5 + 3 + 1 + 3 + 1 = 13 lines, the single one in the middle being the
    // retry notice.
    for (std::size_t i = 0; i < c.sessions; ++i) {
      if (i) expected.push_back("メール送信リトライ");
      expected.insert(expected.end(), {"SMTP接続", "メール送信", "SMTP切断"});
    }
    expected.push_back(c.sent ? "メール送信処理正常終了" : "メール送信処理エラー");
    EXPECT_EQ(logFrom(before), stamped(expected));
    if (c.account) {
      for (const auto& s : sessions) {
        EXPECT_TRUE(s.tls);
        EXPECT_EQ(s.user, "mailuser");
      }
    }
  }
  // Neither the password nor the login exchange reaches a log.
  for (const std::string& l : logLines()) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
  for (const std::string& l : errors.lines()) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

TEST_F(AutoMailTest, AccountLogsInOverTls) {
  settings.MailAccount = "mailuser";
  settings.MailPass = "s3cret-pass";
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  const auto messages = server->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].tls);
  EXPECT_EQ(messages[0].user, "mailuser");
  const auto sessions = server->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].password, "s3cret-pass");
  EXPECT_EQ(logLines().back(), kStamp + "メール送信処理正常終了");
}

// This server accepts a login without TLS but does not offer STARTTLS. The mailer must give up
// before the login, because otherwise the password would cross the connection in plain text.
TEST_F(AutoMailTest, NoStartTlsFailsWithoutLogin) {
  SmtpFaults careless;
  careless.offerStartTls = false;
  careless.authWithoutTls = true;
  startServer(careless);
  settings.MailAccount = "mailuser";
  settings.MailPass = "s3cret-pass";
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  const auto sessions = server->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(sessions[0].authSeen);
  EXPECT_TRUE(server->messages().empty());
  EXPECT_EQ(entries("自動運転 - メール送信サブ"), 1);
  EXPECT_EQ(logLines().back(), kStamp + "メール送信処理エラー");
}

TEST_F(AutoMailTest, BadInputFailsBeforeAnyConnection) {
  // Each case spoils one input, by changing the settings or through the race part of the subject,
  // and names the reason expected in the error log. A line break in an address or subject matters
  // because it would begin a new header field.
  struct Case {
    const char* name;
    std::function<void(TAutoHandleConfig&)> change;
    std::string subjectPart;
    std::string reason;
  };
  const Case cases[] = {
      {"empty server", [](TAutoHandleConfig& s) { s.MailServer = ""; }, "東京11R", "SMTPサーバーが指定されていません"},
      {"no sender", [](TAutoHandleConfig& s) { s.MailFrom = " "; }, "東京11R", "送信元メールアドレスが指定されていません"},
      {"no recipient", [](TAutoHandleConfig& s) { s.MailTo = " , "; }, "東京11R",
       "送信先メールアドレスが指定されていません"},
      {"port 0", [](TAutoHandleConfig& s) { s.MailSmtpPort = 0; }, "東京11R", "ポート番号が範囲外です（1～65535）：0"},
      {"port 70000", [](TAutoHandleConfig& s) { s.MailSmtpPort = 70000; }, "東京11R",
       "ポート番号が範囲外です（1～65535）：70000"},
      {"line break in sender", [](TAutoHandleConfig& s) { s.MailFrom = "twrt@example.jp\r\nBcc: x@y.jp"; }, "東京11R",
       "送信元メールアドレスに改行が含まれています"},
      {"line break in recipient", [](TAutoHandleConfig& s) { s.MailTo = "me@example.jp\nBcc: x@y.jp"; }, "東京11R",
       "送信先メールアドレスに改行が含まれています"},
      {"line break in subject", [](TAutoHandleConfig&) {}, "東京11R\r\nBcc: x@y.jp", "件名に改行が含まれています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is assigned back into the same object at the end of the case, so the pointer in
    // run->Mail stays valid. It is taken before MailRetry is switched on, so that change is undone
    // too.
    TAutoHandleConfig saved = settings;
    c.change(settings);
    const int failures = entries("自動運転 - メール送信サブ");
    FakeWaiter waiter;
    // Retrying is on so that the empty wait list proves that bad input is not tried again.
    settings.MailRetry = true;
    run->Mail.SendMail(TMailKind::Tohyo, c.subjectPart, "x");
    EXPECT_EQ(entries("自動運転 - メール送信サブ") - failures, 1);
    EXPECT_TRUE(entryHas("内容 : " + c.reason)) << c.reason;
    EXPECT_EQ(logLines().back(), kStamp + "メール送信処理エラー");
    EXPECT_TRUE(waiter.waits.empty());  // nothing to retry
    settings = saved;
  }
  // Checked once after the loop, this shows that none of the cases got as far as a connection.
  EXPECT_TRUE(server->sessions().empty());
}

// Simulation mode, mails switched off and missing settings are tried one at a time, with the
// previous one put back first. Each ends SendMail without a log line or an error entry.
TEST_F(AutoMailTest, SimulationAndMailsOffSendNothing) {
  run->RunMode = AutoRunMode::Simulation;
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  run->RunMode = AutoRunMode::Live;
  settings.MailEnabled = false;
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  settings.MailEnabled = true;
  run->Mail.Settings = nullptr;
  run->Mail.SendMail(TMailKind::Shuryo, "", "x");
  EXPECT_TRUE(server->sessions().empty());
  EXPECT_TRUE(logLines().empty());
  EXPECT_TRUE(errors.lines().empty());
}

TEST_F(AutoMailTest, UnknownKindIsAnErrorEntry) {
  // The value 7 lies outside the kinds used here and must end in one error entry, without a
  // connection.
  run->Mail.SendMail(static_cast<TMailKind>(7), "", "x");
  EXPECT_EQ(entries("自動運転 - メール送信"), 1);
  EXPECT_TRUE(server->sessions().empty());
}

// ---------------------------------------------------------------------------------------------
// Cancel notice

TEST_F(AutoMailTest, CancelNotice) {
  const std::string reason = "オッズを取得できませんでした";
  // With the option off the reason still reaches the screen log, but no mail goes out. Switching
  // it on sends the mail as well, with track code "05" turned into 東京 and the reason put last.
  settings.MailTohyoCancel = false;
  run->Mail.SendErrorMail(reason, "05", 11);
  EXPECT_EQ(logLines(), Lines{kStamp + reason});
  EXPECT_TRUE(server->sessions().empty());

  settings.MailTohyoCancel = true;
  run->Mail.SendErrorMail(reason, "05", 11);
  const auto messages = server->messages();
  ASSERT_EQ(messages.size(), 1u);
  const Mail mail(messages[0].data);
  EXPECT_EQ(mail.subject(), "03/02東京11R 投票");
  EXPECT_EQ(mail.text(), "東京11R\r\n(15:40)\r\n投票が中止されました\r\n事由：" + reason + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// The options dialog's test mail

namespace {

// Types the test mail's values into the options dialog and sends it (OK to the question).
void clickTestMail(TfrmAutoHandleOption& dlg, ScriptedDialogs& dialogs, int port) {
  dlg.show();
  dlg.edtMailServer->setText("127.0.0.1");
  dlg.edtMailFrom->setText("typed@example.jp");
  dlg.edtMailTo->setText("typed-to@example.jp");
  dlg.edtMailAccount->setText("typed-user");
  dlg.edtMailPass->setText("typed-pass");
  dlg.chkMailSmtp->setChecked(true);
  dlg.edtMailSmtpPort->setText(QString::number(port));
  // The answer is queued before the click, because the click asks the question at once and needs
  // the reply ready.
  dialogs.answer(MsgResult::Ok);
  dlg.btnMailTest->click();
}

}  // namespace

TEST_F(AutoMailTest, OptionsDialogTestMailGoesThroughSendMailSub) {
  ScriptedDialogs dialogs;
  settings.MailRetry = false;
  TfrmAutoHandleOption dlg(settings, std::bind_front(&TAutoMail::SendTestMail, &run->Mail));
  clickTestMail(dlg, dialogs, server->port());

  const auto messages = server->messages();
  ASSERT_EQ(messages.size(), 1u);
  // The typed addresses differ from those in the fixture's settings, so they show that the mail
  // uses what stands in the dialog.
  EXPECT_EQ(messages[0].from, "typed@example.jp");
  EXPECT_EQ(messages[0].to, Lines{"typed-to@example.jp"});
  EXPECT_EQ(messages[0].user, "typed-user");
  EXPECT_TRUE(messages[0].tls);
  const Mail mail(messages[0].data);
  EXPECT_EQ(mail.subject(), "メール送信テスト");
  EXPECT_EQ(mail.text(), "このメールはソフトからのテスト送信です。\r\n正しく送信されているかをご確認下さい。\r\n");
  // The test mail logs just the lines of the attempt, without the five preparation lines that
  // SendMail writes before it.
  EXPECT_EQ(logFrom(0), stamped({"SMTP接続", "メール送信", "SMTP切断"}));
}

TEST_F(AutoMailTest, OptionsDialogTestMailRefusedByTheServerIsShown) {
  SmtpFaults faults;
  // An account name is typed in, so the mailer needs TLS for the login and fails when STARTTLS is
  // not offered.
  faults.offerStartTls = false;
  startServer(faults);
  ScriptedDialogs dialogs;
  settings.MailRetry = false;
  TfrmAutoHandleOption dlg(settings, std::bind_front(&TAutoMail::SendTestMail, &run->Mail));
  clickTestMail(dlg, dialogs, server->port());

  EXPECT_TRUE(server->messages().empty());
  EXPECT_EQ(entries("自動運転 - メール送信サブ"), 1);
  const Lines log = logFrom(0);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(Lines(log.begin(), log.begin() + 4), stamped({"SMTP接続", "メール送信", "SMTP切断", "メール送信処理エラー"}));
  // The reason has no stamp of its own and is indented by nine spaces, the width of "15:40:05 ".
  // Cutting them off gives the text that the error log and the message box must repeat.
  const std::string reason = log[4].substr(9);
  EXPECT_EQ(log[4], std::string(9, ' ') + reason);
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(errors.lines().back().find(reason), std::string::npos);
  // The first prompt is the question before sending, the second the error box.
  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_EQ(dialogs.prompts[1].type, MsgType::Error);
  EXPECT_EQ(dialogs.prompts[1].text, "テストメールを送信できませんでした\r\n\r\n" + reason);
}

// A server that takes no connection: the box and the screen log say so in Japanese, libcurl's own
// text following in brackets.
TEST_F(AutoMailTest, OptionsDialogTestMailToAClosedPortIsShownInJapanese) {
  ScriptedDialogs dialogs;
  settings.MailRetry = false;
  TfrmAutoHandleOption dlg(settings, std::bind_front(&TAutoMail::SendTestMail, &run->Mail));
  clickTestMail(dlg, dialogs, LoopbackServer::unusedPort());

  ASSERT_EQ(dialogs.prompts.size(), 2u);
  EXPECT_EQ(dialogs.prompts[1].type, MsgType::Error);
  const std::string head = "テストメールを送信できませんでした\r\n\r\n";
  const std::string& box = dialogs.prompts[1].text;
  ASSERT_EQ(box.rfind(head, 0), 0u) << box;
  const std::string reason = box.substr(head.size());
  const std::string japanese = "SMTPサーバーに接続できません（";
  ASSERT_EQ(reason.rfind(japanese, 0), 0u) << reason;
  ASSERT_GE(reason.size(), japanese.size() + std::string("）").size());
  EXPECT_EQ(reason.substr(reason.size() - std::string("）").size()), "）") << reason;
  // The 3 is the length of the closing "）" in UTF-8. The size check further up keeps this length
  // from going below zero.
  const std::string original = reason.substr(japanese.size(), reason.size() - japanese.size() - 3);
  // The first letter is left out so that both "Connect" and "connect" match.
  EXPECT_NE(original.find("onnect"), std::string::npos) << original;  // libcurl's text, as it stands
  EXPECT_EQ(original.find_first_of("\r\n"), std::string::npos) << original;
  const Lines log = logFrom(0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), std::string(9, ' ') + reason);
  EXPECT_TRUE(entryHas(reason));
  EXPECT_EQ(box.find("typed-pass"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Finishing order and adjustment texts

struct ChakujunTest : AutoMailTest {
  TempDataModule data{home.app()};
  RaceRow race;

  ChakujunTest() {
    race.date = Date{2024, 3, 2};
    race.jo = "05";
    race.raceNo = 11;
  }
  void card(int n) { insertRaceWithCard(data.dm(), race, n); }
  void place(int umaban, int chakujun) {
    data.dm().conRacese.execute(
        "UPDATE \"馬毎レース情報\" SET \"確定着順\" = ? WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND "
        "\"レース番号\" = ? AND \"馬番\" = ?",
        {db::Value(int64_t{chakujun}), db::dateValue(race.date), db::Value(race.jo), db::Value(int64_t{race.raceNo}),
         db::Value(int64_t{umaban})});
  }
};

TEST_F(ChakujunTest, NothingConfirmed) {
  card(3);
  // The third argument is the number of horses. With nothing confirmed, three horses give three
  // open places.
  EXPECT_EQ(run->Mail.ChakujunText("05", 11, 3, race.date), "[着順]\r\n1着 未確定\r\n2着 未確定\r\n3着 未確定");
  EXPECT_EQ(logLines(), stamped({"テーブル参照開始", "開催年月日：2024/03/02", "競馬場コード：05", "レース番号：11",
                                 "着順情報文字列生成", "テーブル参照終了"}));
}

TEST_F(ChakujunTest, ConfirmedPlacesDeadHeatAndRest) {
  card(8);
  place(2, 1);
  place(5, 1);  // dead heat for first
  place(7, 3);
  place(1, 6);  // beyond the fifth place
  // Another race of the day with a confirmed order stays out.
  RaceRow other = race;
  other.raceNo = 12;
  insertRaceWithCard(data.dm(), other, 3);
  data.dm().conRacese.execute("UPDATE \"馬毎レース情報\" SET \"確定着順\" = 1 WHERE \"レース番号\" = 12");

  // The confirmed horses are listed by place, the dead heat as two firsts, and the open lines go
  // on from their count. Three are confirmed, so 4 and 5 follow as 未確定, and the sixth place is
  // left out.
  EXPECT_EQ(run->Mail.ChakujunText("05", 11, 8, race.date),
            "[着順]\r\n1着 テストホース2\r\n1着 テストホース5\r\n3着 テストホース7\r\n4着 未確定\r\n5着 未確定");
  const Lines log = logLines();
  EXPECT_NE(std::find(log.begin(), log.end(), kStamp + "1頭目 確定着順：1着"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), kStamp + "2頭目 馬名：テストホース5"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), kStamp + "3頭目 確定着順：3着"), log.end());

  // Text of the user never becomes SQL.
  EXPECT_EQ(run->Mail.ChakujunText("05' OR '1'='1", 11, 2, race.date), "[着順]\r\n1着 未確定\r\n2着 未確定");
  // A count of 0 adds no open places, but the confirmed horses are still listed.
  EXPECT_EQ(run->Mail.ChakujunText("05", 11, 0, race.date), "[着順]\r\n1着 テストホース2\r\n1着 テストホース5\r\n3着 テストホース7");
}

TEST_F(AutoMailTest, ChakujunWithoutDatabaseIsEmpty) {
  TdmdHL* saved = dmdHL;
  // A null data module makes the method return an empty text and log the error. The pointer is put
  // back before the checks, so a failing one cannot leave it null for later tests.
  dmdHL = nullptr;
  EXPECT_EQ(run->Mail.ChakujunText("05", 11, 3, Date{2024, 3, 2}), "");
  dmdHL = saved;
  ASSERT_FALSE(logLines().empty());
  EXPECT_EQ(logLines().back().rfind(kStamp + "本文構成（着順情報）処理時エラー（", 0), 0u) << logLines().back();
}

// Option 1 uses the first coefficient and option 2 the second. The values are scaled by 10000, so
// 15000 reads 1.5 and 8000 reads 0.8, while 123456 is cut to 12.3. An unknown option leaves the
// label without a value.
TEST(AutoMailText, ChoseiOptionText) {
  EXPECT_EQ(TAutoMail::ChoseiOptionText(0, FixCoef(15000), FixCoef(8000)), "的中率調整オプション = 使用しない");
  EXPECT_EQ(TAutoMail::ChoseiOptionText(1, FixCoef(15000), FixCoef(8000)),
            "的中率調整オプション = 平均的中率×1.5を誤差として的中率から減算する");
  EXPECT_EQ(TAutoMail::ChoseiOptionText(2, FixCoef(15000), FixCoef(8000)),
            "的中率調整オプション = 的中率×0.8を誤差補正した的中率として扱う");
  EXPECT_EQ(TAutoMail::ChoseiOptionText(2, FixCoef(15000), FixCoef(123456)),
            "的中率調整オプション = 的中率×12.3を誤差補正した的中率として扱う");
  EXPECT_EQ(TAutoMail::ChoseiOptionText(3, FixCoef(15000), FixCoef(8000)), "的中率調整オプション = ");
}
