#pragma once
#include <string>
#include <vector>

// SMTP sending of one prepared message. With an account the connection is encrypted before the login
// (STARTTLS, or TLS from the start on port 465) and the server's certificate and host name are checked;
// without an account the message goes out in plain SMTP and no login is made. The password never appears
// in an error text. Tests install a double or talk to a loopback server of their own.
namespace twrt {

struct MailRequest {
  std::string server;                   // host name or address
  int port = 25;                        // 1-65535
  std::string sender;                   // envelope sender (MAIL FROM)
  std::vector<std::string> recipients;  // envelope recipients, one RCPT each
  std::string userName;                 // login when not empty; never logged
  std::string password;
  std::string message;  // the whole message: header lines, an empty line and the body, CR LF line ends
  long connectTimeoutSecs = 30;
  long timeoutSecs = 120;  // whole transfer
};

struct MailResult {
  bool sent = false;
  std::string error;  // why the message was not sent (empty when it was)
};

// Why the request cannot be sent as it stands (empty server, no sender or recipient, a port outside 1-65535, a line
// break in the sender or a recipient); empty when it can.
std::string checkMailRequest(const MailRequest& request);

class Mailer {
 public:
  virtual ~Mailer() = default;
  virtual MailResult send(const MailRequest& request) = 0;
};

// libcurl. `caFile` names the certificates the server's certificate must chain to (PEM); empty takes the
// system's.
class CurlMailer : public Mailer {
 public:
  explicit CurlMailer(std::string caFile = {}) : caFile_(std::move(caFile)) {}
  MailResult send(const MailRequest& request) override;
  const std::string& caFile() const { return caFile_; }

 private:
  std::string caFile_;
};

// The address curl is given: "smtps://" for port 465, else "smtp://", host (an IPv6 address in brackets)
// and port.
std::string mailUrl(const std::string& server, int port);

// The mailer in use (libcurl's with the system certificates unless one was installed).
Mailer& mailer();
// Installs a mailer (nullptr restores libcurl's). The caller keeps ownership.
void setMailer(Mailer* m);

}  // namespace twrt
