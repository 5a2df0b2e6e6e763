/*
 * Plays the server side of SMTP on a loopback socket, with STARTTLS and login, and keeps what
 * clients sent for the test to inspect. The constructor writes certificate and key files, loads
 * them into a TLS context and starts the thread that runs serve(). For an accepted connection
 * serve() calls handle(), which adds a session record and either refuses or enters dialog(), the
 * command loop that uses startTls() and auth(). Sessions and messages are shared with the test
 * thread under mutex_, while active_ and idle_ let messages() and sessions() wait for the
 * connection in progress.
 */
#include "support/LoopbackSmtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace twrt::test {
namespace {

// Checked between connections, so a dialog already under way is not cut off by it.
constexpr auto kLifetime = std::chrono::seconds(60);
constexpr int kReadTimeoutSecs = 5;

// Reports the oldest entry of the calling thread's OpenSSL error queue along with the step that
// failed.
[[noreturn]] void fail(const std::string& what) {
  char buf[256] = {0};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  throw std::runtime_error("LoopbackSmtpServer: " + what + ": " + buf);
}

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// The certificate is passed as both issuer and subject because it signs itself. The "hash" value
// is computed from its public key, so the key must be set before this is called. X509_add_ext
// stores a copy, which is why the extension is freed here.
void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed certificate for 127.0.0.1 (name and IP address) with a fresh P-256 key, valid for a day.
std::pair<KeyPtr, CertPtr> makeCertificate(long serial) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("key");
  CertPtr cert(X509_new());
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past keeps the certificate valid for a clock that lags a little.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  // CA:TRUE lets the same certificate serve as the trust anchor in a client's CA file.
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_subject_key_identifier, "hash");
  // Clients that connect by IP address match it against this entry.
  addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  // Signing comes last because the signature covers all the fields set above.
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) fail("sign");
  return {std::move(key), std::move(cert)};
}

template <class Write>
void writePem(const std::string& path, Write write) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("LoopbackSmtpServer: cannot write " + path);
  // The result is kept so that the file is closed before fail() throws.
  const bool ok = write(f);
  std::fclose(f);
  if (!ok) fail("PEM " + path);
}

std::string upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// The address between < and > of a MAIL or RCPT argument.
std::string pathOf(const std::string& args) {
  // "FROM:<a@b> SIZE=10" gives "a@b". The null sender "<>" gives an empty string, as does an
  // argument without brackets.
  const std::size_t open = args.find('<'), close = args.find('>', open);
  return open == std::string::npos || close == std::string::npos ? std::string() : args.substr(open + 1, close - open - 1);
}

std::string decode64(const std::string& s) { return QByteArray::fromBase64(QByteArray::fromStdString(s)).toStdString(); }

}  // namespace

// One accepted socket, plain or under TLS, read line by line.
class LoopbackSmtpServer::Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {
    // A read that times out returns an error, which readLine() treats like the end of the
    // connection, so a silent client cannot hold the thread for good.
    timeval tv{kReadTimeoutSecs, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  ~Connection() {
    if (ssl_) {
      // The TLS close notice still needs the socket, so it goes out before the descriptor is
      // closed. SSL_free leaves a descriptor given by SSL_set_fd open.
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }

  // The next line without its CR LF; false at the end of the connection or after the time-out.
  bool readLine(std::string& line) {
    for (;;) {
      // One read may bring half a line or several lines; buffer_ keeps the remainder for the next
      // call.
      const std::size_t eol = buffer_.find("\r\n");
      if (eol != std::string::npos) {
        line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 2);
        return true;
      }
      // Gives up on a line that has passed 1 MiB without a CR LF.
      if (buffer_.size() > 1 << 20) return false;
      char buf[4096];
      const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  void write(const std::string& text) {
    std::size_t off = 0;
    while (off < text.size()) {
      const int n = ssl_ ? SSL_write(ssl_, text.data() + off, static_cast<int>(text.size() - off))
                         : static_cast<int>(::send(fd_, text.data() + off, text.size() - off, MSG_NOSIGNAL));
      if (n <= 0) return;
      off += static_cast<std::size_t>(n);
    }
  }
  void reply(const std::string& line) { write(line + "\r\n"); }

  // The TLS handshake as server; anything the client sent ahead of it in plain text is dropped.
  bool startTls(SSL_CTX* ctx) {
    buffer_.clear();
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) == 1) return true;
    // Back to null, so tls() stays false and the destructor does not shut down a session that was
    // never set up.
    SSL_free(ssl_);
    ssl_ = nullptr;
    return false;
  }
  bool tls() const { return ssl_ != nullptr; }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
};

LoopbackSmtpServer::LoopbackSmtpServer(SmtpFaults faults) : faults_(faults) {
  // A writable array, since mkdtemp fills in the X characters in place.
  char tmpl[] = "/tmp/twrt-smtp-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("LoopbackSmtpServer: no temporary folder");
  folder_ = tmpl;
  caFile_ = folder_ + "/ca.pem";
  keyFile_ = folder_ + "/key.pem";
  otherCaFile_ = folder_ + "/other-ca.pem";
  {
    auto [key, cert] = makeCertificate(1);
    writePem(caFile_, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
    writePem(keyFile_, [&](FILE* f) {
      return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    // Same name and address but another key, so trusting this file does not make the server's
    // certificate verify. Its private key is not written.
    auto other = makeCertificate(2);
    writePem(otherCaFile_, [&](FILE* f) { return PEM_write_X509(f, other.second.get()) == 1; });
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_file(ctx, caFile_.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile_.c_str(), SSL_FILETYPE_PEM) != 1)
    fail("server context");
  ctx_ = ctx;

  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
    throw std::runtime_error("LoopbackSmtpServer: cannot listen");
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackSmtpServer::~LoopbackSmtpServer() {
  stop_ = true;
  // The thread uses fd_ and ctx_, so both outlive it. A dialog waiting for a line sees stop_ only
  // after the line or the read time-out, so this join can take some seconds.
  thread_.join();
  ::close(fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ec);
}

std::vector<SmtpMessage> LoopbackSmtpServer::messages() {
  // Must come before the lock below: waitIdle() takes mutex_ itself, and the mutex is not
  // recursive.
  waitIdle();
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<SmtpSession> LoopbackSmtpServer::sessions() {
  waitIdle();
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

void LoopbackSmtpServer::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // One second more than the socket time-out, so a client that falls silent is dropped before this
  // wait gives up. With a longer dialog the caller gets what has arrived so far.
  idle_.wait_for(lock, std::chrono::seconds(kReadTimeoutSecs + 1), [this] { return !active_; });
}

// Sessions are found by index because a growing vector may move its elements; the index stays
// valid since none are removed. The function runs under mutex_, so it must not call update() or
// lock again.
template <class F>
void LoopbackSmtpServer::update(std::size_t session, F f) {
  std::lock_guard<std::mutex> lock(mutex_);
  f(sessions_.at(session));
}

void LoopbackSmtpServer::serve() {
  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      active_ = true;
    }
    // The socket is closed by the time this returns, so active_ turns false only once the session
    // record is final.
    handle(c);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      active_ = false;
    }
    idle_.notify_all();
  }
}

void LoopbackSmtpServer::handle(int fd) {
  // Owns the descriptor from here on and closes it on each return path.
  Connection c(fd);
  std::size_t session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = sessions_.size();
    sessions_.emplace_back();
  }
  // With refuseConnections at 2, the first two connections get 554 and the third gets the
  // greeting. Only the server thread touches refused_, so it needs no lock.
  if (refused_ < faults_.refuseConnections) {
    ++refused_;
    update(session, [](SmtpSession& s) { s.refused = true; });
    c.reply("554 5.3.2 No service for now");
    return;
  }
  c.reply("220 127.0.0.1 ESMTP loopback");
  dialog(c, session);
}

// The envelope lasts for one message, while the user stays logged in across messages. In the
// command loop, continue waits for the next command and return ends the connection.
void LoopbackSmtpServer::dialog(Connection& c, std::size_t session) {
  SmtpMessage envelope;
  std::string user;
  std::string line;
  while (!stop_ && c.readLine(line)) {
    const std::size_t blank = line.find(' ');
    // "mail FROM:<a@b>" splits into the verb MAIL and the argument "FROM:<a@b>"; without a blank
    // the whole line is the verb.
    const std::string verb = upper(line.substr(0, blank));
    const std::string args = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // Recorded before it is judged, so rejected commands show up too. Login lines that auth()
    // reads itself do not pass here.
    update(session, [&](SmtpSession& s) { s.commands.push_back(line); });
    // Worked out anew for each command, because a completed STARTTLS changes it.
    const bool authOffered = c.tls() || faults_.authWithoutTls;
    if (verb == "EHLO") {
      std::string answer = "250-127.0.0.1\r\n";
      if (!c.tls() && faults_.offerStartTls) answer += "250-STARTTLS\r\n";
      if (authOffered) answer += "250-AUTH PLAIN LOGIN\r\n";
      // "250-" marks a line with more to follow and "250 " the last one, so 8BITMIME closes the
      // list whichever lines precede it.
      c.write(answer + "250 8BITMIME\r\n");
    } else if (verb == "HELO") {
      c.reply("250 127.0.0.1");
    } else if (verb == "STARTTLS") {
      if (c.tls() || !faults_.offerStartTls) {
        c.reply("502 5.5.1 STARTTLS not available");
        continue;
      }
      c.reply("220 2.0.0 Ready to start TLS");
      // After a failed handshake the stream may hold half a TLS exchange, so no further commands
      // can be read from it.
      if (!startTls(c, session)) return;
      envelope = SmtpMessage{};  // the client starts over after the handshake
      user.clear();
    } else if (verb == "AUTH") {
      update(session, [](SmtpSession& s) { s.authSeen = true; });
      if (!authOffered) {
        c.reply("530 5.7.0 Must issue a STARTTLS command first");
        continue;
      }
      // auth() has already sent its reply or lost the connection; in the latter case the next
      // readLine() ends the loop.
      if (!auth(c, session, args)) continue;
      // Copied only after a successful login, as the session record also holds the credentials of
      // refused ones.
      update(session, [&](SmtpSession& s) { user = s.user; });
    } else if (verb == "MAIL") {
      envelope = SmtpMessage{};
      envelope.from = pathOf(args);
      c.reply("250 2.1.0 OK");
    } else if (verb == "RCPT") {
      envelope.to.push_back(pathOf(args));
      c.reply("250 2.1.5 OK");
    } else if (verb == "DATA") {
      if (envelope.to.empty()) {
        c.reply("503 5.5.1 No recipients");
        continue;
      }
      // Refusing before the 354 means the client does not send the message text, so the loop can
      // go on reading commands.
      if (faults_.failData) {
        c.reply("451 4.3.0 Try again later");
        continue;
      }
      c.reply("354 End data with <CR><LF>.<CR><LF>");
      std::string data;
      bool complete = false;
      while (c.readLine(line)) {
        if (line == ".") {
          complete = true;
          break;
        }
        // Undoes dot-stuffing after the test for the end mark: a line sent as ".." is data and
        // becomes ".".
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        data += line + "\r\n";
      }
      // A connection lost in mid-message leaves no message behind.
      if (!complete) return;
      envelope.data = data;
      envelope.tls = c.tls();
      envelope.user = user;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the 250 goes out, so a client told of success can count on the message
        // being there.
        messages_.push_back(envelope);
      }
      envelope = SmtpMessage{};
      c.reply("250 2.0.0 OK queued");
    } else if (verb == "RSET") {
      // Drops the envelope but keeps the login.
      envelope = SmtpMessage{};
      c.reply("250 2.0.0 OK");
    } else if (verb == "NOOP") {
      c.reply("250 2.0.0 OK");
    } else if (verb == "QUIT") {
      c.reply("221 2.0.0 Bye");
      return;
    } else {
      c.reply("502 5.5.2 Command not recognized");
    }
  }
}

bool LoopbackSmtpServer::startTls(Connection& c, std::size_t session) {
  const bool ok = c.startTls(static_cast<SSL_CTX*>(ctx_));
  update(session, [&](SmtpSession& s) {
    s.tls = ok;
    s.tlsFailed = !ok;
  });
  return ok;
}

// Both mechanisms accept the first response on the AUTH line itself or ask for it with a 334. True
// means that 235 was sent.
bool LoopbackSmtpServer::auth(Connection& c, std::size_t session, const std::string& args) {
  const std::size_t blank = args.find(' ');
  const std::string mechanism = upper(args.substr(0, blank));
  std::string initial = blank == std::string::npos ? std::string() : args.substr(blank + 1);
  std::string user, password, line;
  if (mechanism == "PLAIN") {
    if (initial.empty()) {
      c.reply("334 ");
      if (!c.readLine(initial)) return false;
    }
    // authorization id, NUL, user, NUL, password
    const std::string plain = decode64(initial);
    // For NUL, "me", NUL, "pw" the marks are at 0 and 3, so the user is the 2 characters from 1
    // and the password starts at 4.
    const std::size_t a = plain.find('\0'), b = a == std::string::npos ? a : plain.find('\0', a + 1);
    if (b == std::string::npos) {
      c.reply("501 5.5.2 Bad PLAIN response");
      return false;
    }
    user = plain.substr(a + 1, b - a - 1);
    password = plain.substr(b + 1);
  } else if (mechanism == "LOGIN") {
    if (initial.empty()) {
      c.reply("334 VXNlcm5hbWU6");  // "Username:"
      if (!c.readLine(initial)) return false;
    }
    user = decode64(initial);
    c.reply("334 UGFzc3dvcmQ6");  // "Password:"
    if (!c.readLine(line)) return false;
    password = decode64(line);
  } else {
    c.reply("504 5.5.4 Mechanism not supported");
    return false;
  }
  // Stored ahead of the failAuth check, so a test can inspect the credentials of a refused login.
  update(session, [&](SmtpSession& s) {
    s.mechanism = mechanism;
    s.user = user;
    s.password = password;
  });
  if (faults_.failAuth) {
    c.reply("535 5.7.8 Authentication credentials invalid");
    return false;
  }
  c.reply("235 2.7.0 Authentication successful");
  return true;
}

}  // namespace twrt::test
