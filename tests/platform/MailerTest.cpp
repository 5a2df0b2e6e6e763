/*
 * Sends mail through CurlMailer to an SMTP server on the loopback interface and checks both ends:
 * the result the caller gets, and the sessions and messages the server recorded. A valid request
 * is built first, and a case then adds an account, changes a field or gives the server a fault.
 * Failures are recognised by the start of their Japanese error text, and a request that is refused
 * beforehand must leave no session at all. The last test swaps the global mailer for a recorder
 * and has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Mailer.h"
#include "support/LoopbackSmtpServer.h"

using twrt::test::LoopbackSmtpServer;
using twrt::test::SmtpFaults;

namespace {

// In SMTP a line with a single dot ends the message, so the client must double leading dots and
// the server remove the extra one. Without that this text would be cut off after the first line.
const std::string kMessage =
    "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: test\r\n\r\nfirst line\r\n.starts with a dot\r\n.\r\nlast\r\n";

twrt::MailRequest request(const LoopbackSmtpServer& server) {
  // Loopback connections never go through a proxy of the environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  // A complete, valid request without an account. The timeouts keep a server that stops answering
  // from hanging the test run.
  twrt::MailRequest r;
  r.server = "127.0.0.1";
  r.port = server.port();
  r.sender = "a@example.jp";
  r.recipients = {"b@example.jp", "c@example.jp"};
  r.message = kMessage;
  r.connectTimeoutSecs = 5;
  r.timeoutSecs = 10;
  return r;
}

// Works on its own copy, so the caller's request stays without an account. The colon in the
// password shows that user and password are not split at the wrong place, and "s3cret" is the part
// searched for in error texts.
twrt::MailRequest withAccount(twrt::MailRequest r) {
  r.userName = "mailuser";
  r.password = "s3cret:pass";
  return r;
}

}  // namespace

TEST(Mailer, PlainMessageWithEnvelopeAndNoLogin) {
  LoopbackSmtpServer server;
  twrt::CurlMailer mailer(server.caFile());
  const twrt::MailResult r = mailer.send(request(server));
  EXPECT_TRUE(r.sent) << r.error;
  EXPECT_TRUE(r.error.empty());

  const auto messages = server.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].data, kMessage);  // lines beginning with a dot arrive as written
  EXPECT_EQ(messages[0].from, "a@example.jp");
  EXPECT_EQ(messages[0].to, (std::vector<std::string>{"b@example.jp", "c@example.jp"}));
  EXPECT_FALSE(messages[0].tls);
  EXPECT_TRUE(messages[0].user.empty());
  const auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(sessions[0].authSeen);
  EXPECT_FALSE(sessions[0].tls);
  int rcpt = 0;
  // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1. Two recipients need
  // two RCPT commands within one session.
  for (const std::string& c : sessions[0].commands) rcpt += c.rfind("RCPT", 0) == 0;
  EXPECT_EQ(rcpt, 2);
}

// With an account the login happens only under TLS with a certificate the client trusts.
TEST(Mailer, TlsAndLoginTable) {
  struct Case {
    const char* name;
    SmtpFaults faults;
    bool account;
    bool otherCa;
    bool sent;
    bool tls;
    bool authSeen;
    const char* error;  // the start of the error text
  };
  SmtpFaults noStartTls;
  noStartTls.offerStartTls = false;
  noStartTls.authWithoutTls = true;  // would take the password in clear text
  // Without an account the message goes out in clear text even though the server offers STARTTLS.
  // With one, a missing STARTTLS or an unknown certificate must stop the send before AUTH, so
  // authSeen is false in both rows.
  const Case cases[] = {
      {"STARTTLS with account", {}, true, false, true, true, true, ""},
      {"no STARTTLS offered", noStartTls, true, false, false, false, false,
       "SMTPサーバーが暗号化（STARTTLS）に対応していないため、ログインせずに中止しました（"},
      {"certificate of another CA", {}, true, true, false, false, false, "SMTPサーバーの証明書を確認できません（"},
      {"no account", {}, false, false, true, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, because the faults are given at construction and the counts below
    // must start from zero.
    LoopbackSmtpServer server(c.faults);
    twrt::CurlMailer mailer(c.otherCa ? server.otherCaFile() : server.caFile());
    twrt::MailRequest req = request(server);
    if (c.account) req = withAccount(req);
    const twrt::MailResult r = mailer.send(req);
    EXPECT_EQ(r.sent, c.sent) << r.error;
    EXPECT_EQ(r.error.empty(), c.sent) << r.error;
    // For a successful row the expected start is empty and matches anything; the check before this
    // one makes sure the error really is empty.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    EXPECT_EQ(r.error.find("s3cret"), std::string::npos);

    const auto sessions = server.sessions();
    // A failed attempt also leaves exactly one session: the mailer does not try again, for
    // instance without TLS.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].tls, c.tls);
    EXPECT_EQ(sessions[0].authSeen, c.authSeen);
    if (c.otherCa) {
      EXPECT_TRUE(sessions[0].tlsFailed);
    }
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(messages[0].tls, c.tls);
      EXPECT_EQ(messages[0].user, c.account ? "mailuser" : "");
    }
    if (c.authSeen) {
      EXPECT_EQ(sessions[0].user, "mailuser");
      EXPECT_EQ(sessions[0].password, "s3cret:pass");
    }
  }
}

TEST(Mailer, ServerRefusalsFail) {
  struct Case {
    const char* name;
    SmtpFaults faults;
    bool account;
    const char* code;  // the server's answer named in the error
    const char* text;  // the start of the error text
  };
  // The three refusals come at different stages: 554 on connecting, 451 once the message is due,
  // and 535 at the login. Just the last has its own error text, and it needs an account to get
  // that far.
  SmtpFaults refuse, data, auth;
  refuse.refuseConnections = 1;
  data.failData = true;
  auth.failAuth = true;
  const Case cases[] = {
      {"refused connection", refuse, false, "554", "メールを送信できません（"},
      {"451 at DATA", data, false, "451", "メールを送信できません（"},
      {"535 at AUTH", auth, true, "535", "SMTPサーバーがログインを拒否しました（"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackSmtpServer server(c.faults);
    twrt::CurlMailer mailer(server.caFile());
    twrt::MailRequest req = request(server);
    if (c.account) req = withAccount(req);
    const twrt::MailResult r = mailer.send(req);
    EXPECT_FALSE(r.sent);
    EXPECT_NE(r.error.find(c.code), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind(c.text, 0), 0u) << r.error;
    EXPECT_EQ(r.error.find("s3cret"), std::string::npos) << r.error;
    EXPECT_TRUE(server.messages().empty());
  }
}

TEST(Mailer, NothingListening) {
  int port;
  {
    LoopbackSmtpServer gone;  // its port is free again once it has stopped
    port = gone.port();
  }
  twrt::CurlMailer mailer;
  // Serves only to fill in a valid request; its port is replaced below.
  LoopbackSmtpServer other;
  twrt::MailRequest req = request(other);
  req.port = port;
  const twrt::MailResult r = mailer.send(req);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.error.rfind("SMTPサーバーに接続できません（", 0), 0u) << r.error;
}

TEST(Mailer, BadRequestsFailBeforeAnyConnection) {
  LoopbackSmtpServer server;
  twrt::CurlMailer mailer(server.caFile());
  // The change is a plain function pointer, which the lambdas in the table convert to because they
  // capture nothing.
  struct Case {
    const char* name;
    void (*change)(twrt::MailRequest&);
    const char* reason;
  };
  // Both ends of the port range are tried just outside, at 0 and 65536. A line break in an address
  // would end the SMTP command and start another, and a bare LF is refused like CR LF. The second
  // recipient is the one spoiled, so checking just the first would not pass.
  const Case cases[] = {
      {"empty server", [](twrt::MailRequest& r) { r.server.clear(); }, "SMTPサーバーが指定されていません"},
      {"port 0", [](twrt::MailRequest& r) { r.port = 0; }, "ポート番号が範囲外です（1～65535）：0"},
      {"port 65536", [](twrt::MailRequest& r) { r.port = 65536; }, "ポート番号が範囲外です（1～65535）：65536"},
      {"no sender", [](twrt::MailRequest& r) { r.sender.clear(); }, "送信元メールアドレスが指定されていません"},
      {"no recipient", [](twrt::MailRequest& r) { r.recipients.clear(); }, "送信先メールアドレスが指定されていません"},
      {"line break in sender", [](twrt::MailRequest& r) { r.sender = "a@example.jp\r\nRCPT TO:<x@y>"; },
       "送信元メールアドレスに改行が含まれています"},
      {"line break in recipient", [](twrt::MailRequest& r) { r.recipients[1] = "c@example.jp\nDATA"; },
       "送信先メールアドレスに改行が含まれています"},
      {"server with a path", [](twrt::MailRequest& r) { r.server = "127.0.0.1/x"; }, "SMTPサーバーの名前が正しくありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    twrt::MailRequest req = request(server);
    c.change(req);
    EXPECT_EQ(twrt::checkMailRequest(req), c.reason);
    // send must report the same reason as checkMailRequest, word for word.
    const twrt::MailResult r = mailer.send(req);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.error, c.reason);
  }
  EXPECT_TRUE(server.sessions().empty());
  // The unchanged request passes, so the refusals above come from the one field that was changed.
  EXPECT_EQ(twrt::checkMailRequest(request(server)), "");
}

// An IPv6 address is put in brackets, since its colons could not be told from the one before the
// port.
TEST(Mailer, UrlByPort) {
  EXPECT_EQ(twrt::mailUrl("smtp.example.jp", 25), "smtp://smtp.example.jp:25");
  EXPECT_EQ(twrt::mailUrl("smtp.example.jp", 587), "smtp://smtp.example.jp:587");
  EXPECT_EQ(twrt::mailUrl("smtp.example.jp", 465), "smtps://smtp.example.jp:465");  // TLS from the start
  EXPECT_EQ(twrt::mailUrl("::1", 25), "smtp://[::1]:25");
}

TEST(Mailer, InstalledMailerIsUsed) {
  struct Recorder : twrt::Mailer {
    std::vector<twrt::MailRequest> sent;
    twrt::MailResult send(const twrt::MailRequest& r) override {
      sent.push_back(r);
      return {true, ""};
    }
  } recorder;
  // The recorder lives on the stack and is installed by pointer, so it must be taken out again
  // before the test returns. The checks in between are EXPECT, which lets a failure still reach
  // that line.
  twrt::setMailer(&recorder);
  twrt::MailRequest r;
  r.server = "x";
  EXPECT_TRUE(twrt::mailer().send(r).sent);
  EXPECT_EQ(recorder.sent.size(), 1u);
  twrt::setMailer(nullptr);
  // The cast gives null for any other type, so this shows that setting null brings the curl mailer
  // back.
  EXPECT_NE(dynamic_cast<twrt::CurlMailer*>(&twrt::mailer()), nullptr);
}
