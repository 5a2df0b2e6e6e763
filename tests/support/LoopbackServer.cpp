/*
 * Answers HTTP requests on a loopback socket from a background thread, one connection at a time.
 * Both constructors end in start(), which binds and listens before it launches the thread that
 * runs serve(). For a connection, serve() reads the request head, stores it under mutex_, then
 * sends the canned answer of the same index or the one answerFor() builds from the routes. The
 * head is stored before the answer goes out, so a client that has its answer can already find its
 * request in requests().
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace twrt::test {
namespace {

// No test keeps a server longer than this.
constexpr auto kLifetime = std::chrono::seconds(30);

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  // Clients go by the number, so an unlisted status still makes a usable line: 418 gives "418
  // Status".
  return "Status";
}

// A socket bound to 127.0.0.1 on a free port, which `port` gets.
int bindLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

LoopbackServer::LoopbackServer(std::initializer_list<std::string> answers) : answers_(answers) { start(); }

// byPath_ picks the mode, not the size of routes_: with an empty map the server still answers,
// with 404.
LoopbackServer::LoopbackServer(Routes routes) : routes_(std::move(routes)), byPath_(true) {
  start();
}

void LoopbackServer::start() {
  // Loopback requests never go through a proxy of the environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  fd_ = bindLoopback(port_);
  // The socket listens before the constructor returns, so a client may connect at once; the kernel
  // queues it until the thread accepts.
  EXPECT_EQ(::listen(fd_, 8), 0);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  // The thread polls fd_, so it must have ended before the socket is closed.
  thread_.join();
  ::close(fd_);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackServer::paths() {
  std::vector<std::string> out;
  for (const std::string& head : requests()) {
    const auto a = head.find(' ');
    const auto b = a == std::string::npos ? a : head.find(' ', a + 1);
    // "GET /a?b=1 HTTP/1.1" gives "/a?b=1", query included. A head without two blanks gives an
    // empty entry, which keeps the positions in step with requests().
    out.push_back(b == std::string::npos ? std::string() : head.substr(a + 1, b - a - 1));
  }
  return out;
}

std::string LoopbackServer::answer(const std::string& statusLine, const std::string& body, const std::string& extra) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extra + "\r\n" + body;
}

int LoopbackServer::unusedPort() {
  int port = 0;
  ::close(bindLoopback(port));
  return port;
}

int LoopbackServer::acceptNext(std::chrono::steady_clock::time_point deadline) {
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return ::accept(fd_, nullptr, nullptr);
  }
  return -1;
}

std::string LoopbackServer::readHead(int c) {
  std::string head;
  char buf[4096];
  // Ends at the blank line, at 64 KB, after two silent seconds or when the client closes; whatever
  // has arrived by then is returned.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  return head;
}

void LoopbackServer::sendAll(int c, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a client that has hung up into an error result; SIGPIPE would end the
    // test process.
    ssize_t n = ::send(c, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

std::string LoopbackServer::answerFor(const std::string& head) const {
  const auto a = head.find(' ');
  const auto b = a == std::string::npos ? a : head.find(' ', a + 1);
  const std::string path = b == std::string::npos ? std::string() : head.substr(a + 1, b - a - 1);
  const auto it = routes_.find(path);
  if (it == routes_.end()) return answer("404 Not Found", "");
  const Route& r = it->second;
  return answer(std::to_string(r.status) + " " + reason(r.status), r.body, r.extraHeaders);
}

void LoopbackServer::serve() {
  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  for (size_t served = 0; !stop_ && std::chrono::steady_clock::now() < deadline; ++served) {
    // With three canned answers the thread ends after the third connection.
    if (!byPath_ && served >= answers_.size()) return;
    const int c = acceptNext(deadline);
    if (c < 0) return;
    const std::string head = readHead(c);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(head);
    }
    sendAll(c, byPath_ ? answerFor(head) : answers_[served]);
    ::shutdown(c, SHUT_WR);
    ::close(c);
  }
}

}  // namespace twrt::test
