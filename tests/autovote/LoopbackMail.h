#pragma once
// The report mails of a test sent to a loopback SMTP server of its own.
#include <cstdlib>
#include <memory>

#include "autovote/ClassAutoHandleConfig.h"
#include "platform/Mailer.h"
#include "support/LoopbackSmtpServer.h"

namespace twrt::test {

// Starts the server, installs a mailer that trusts its certificate and points the mail settings at it (mails
// on, the advanced port); the mailer is removed again at the end.
struct LoopbackMail {
  std::unique_ptr<LoopbackSmtpServer> server;
  std::unique_ptr<CurlMailer> curl;

  explicit LoopbackMail(TAutoHandleConfig& c, SmtpFaults faults = {}) {
    // Loopback connections never go through a proxy of the environment.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    server = std::make_unique<LoopbackSmtpServer>(faults);
    curl = std::make_unique<CurlMailer>(server->caFile());
    setMailer(curl.get());
    c.MailEnabled = true;
    c.MailServer = "127.0.0.1";
    c.MailFrom = "twrt@example.jp";
    c.MailTo = "me@example.jp";
    c.MailSmtp = true;
    c.MailSmtpPort = server->port();
  }
  ~LoopbackMail() { setMailer(nullptr); }
  LoopbackMail(const LoopbackMail&) = delete;
  LoopbackMail& operator=(const LoopbackMail&) = delete;
};

}  // namespace twrt::test
