#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twrt::test {

// Faults a test asks of the server.
struct SmtpFaults {
  int refuseConnections = 0;    // the first n connections are greeted with 554 and closed
  bool failData = false;        // DATA is answered with 451
  bool failAuth = false;        // AUTH is answered with 535
  bool offerStartTls = true;    // false: no STARTTLS in the EHLO answer
  bool authWithoutTls = false;  // a careless server: AUTH offered and taken before TLS
};

// One connection as the server saw it.
struct SmtpSession {
  bool refused = false;    // greeted with 554
  bool tls = false;        // STARTTLS completed
  bool tlsFailed = false;  // STARTTLS was asked for and the handshake failed
  bool authSeen = false;   // an AUTH command arrived
  std::string mechanism;   // of the last AUTH
  std::string user;        // the credentials of the last AUTH as decoded
  std::string password;
  std::vector<std::string> commands;  // the command lines in order (verbs and arguments, no message data)
};

// One message taken at DATA, with its envelope.
struct SmtpMessage {
  std::string from;
  std::vector<std::string> to;
  std::string data;  // the message as sent, dot-stuffing undone, without the final "."
  bool tls = false;  // went over TLS
  std::string user;  // the logged-in user, empty without a login
};

// A loopback SMTP server for one test: 127.0.0.1 on a free port, its own thread, connections one after
// another, EHLO/HELO, STARTTLS (OpenSSL, a self-signed certificate for 127.0.0.1 made at start), AUTH PLAIN
// and LOGIN only after TLS, MAIL, RCPT, DATA, RSET, NOOP, QUIT. It stops by itself after a minute.
class LoopbackSmtpServer {
 public:
  explicit LoopbackSmtpServer(SmtpFaults faults = {});
  ~LoopbackSmtpServer();
  LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
  LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

  int port() const { return port_; }
  // The PEM file of the server's certificate, the one CA a client must trust.
  const std::string& caFile() const { return caFile_; }
  // A PEM file of another self-signed certificate for 127.0.0.1, which the server's does not chain to.
  const std::string& otherCaFile() const { return otherCaFile_; }

  // What arrived so far; each waits a few seconds for the connection in progress to end first.
  std::vector<SmtpMessage> messages();
  std::vector<SmtpSession> sessions();

 private:
  class Connection;
  void serve();
  void handle(int fd);
  void dialog(Connection& c, std::size_t session);
  bool startTls(Connection& c, std::size_t session);
  bool auth(Connection& c, std::size_t session, const std::string& args);
  template <class F>
  void update(std::size_t session, F f);
  void waitIdle();

  SmtpFaults faults_;
  std::string folder_;
  std::string caFile_, keyFile_, otherCaFile_;
  void* ctx_ = nullptr;  // SSL_CTX
  int fd_ = -1;
  int port_ = 0;
  int refused_ = 0;

  std::mutex mutex_;
  std::condition_variable idle_;
  bool active_ = false;
  std::vector<SmtpSession> sessions_;
  std::vector<SmtpMessage> messages_;

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace twrt::test
