#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpClient.h"

using namespace std::string_literals;

namespace {

// A loopback HTTP server for one test: answers each connection with the next canned answer and records
// the request heads. Bounded: it serves at most the answers it was given and stops within a few seconds.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Request heads received so far (read after the client returned).
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const std::string& answer : answers_) {
      int c = -1;
      while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          c = ::accept(fd_, nullptr, nullptr);
          break;
        }
      }
      if (c < 0) return;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(head);
      }
      size_t off = 0;
      while (off < answer.size()) {
        ssize_t n = ::send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }

  std::vector<std::string> answers_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string answer(const std::string& statusLine, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extra + "\r\n" + body;
}

twrt::HttpRequest req(const std::string& url) {
  // Loopback requests never go through a proxy of the environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  twrt::HttpRequest r;
  r.url = url;
  r.connectTimeoutSecs = 5;
  r.timeoutSecs = 10;
  return r;
}

}  // namespace

TEST(HttpClient, BodyAndStatusAsSent) {
  const std::string body = "20240105\x00\xff\r\nline2"s;
  LoopbackServer server({answer("200 OK", body), answer("404 Not Found", "no such file")});
  twrt::CurlHttpClient http;

  twrt::HttpResponse r = http.get(req(server.url("/ozz/0000.DAT")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, body);
  EXPECT_TRUE(r.error.empty());
  EXPECT_TRUE(r.answered());

  r = http.get(req(server.url("/ozz/2010.DAT")));
  EXPECT_EQ(r.status, 404);  // an answer, not a failure
  EXPECT_EQ(r.body, "no such file");
  EXPECT_TRUE(r.error.empty());

  auto heads = server.requests();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].rfind("GET /ozz/0000.DAT HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(heads[0].find("Cookie"), std::string::npos);
  EXPECT_EQ(heads[0].find("Authorization"), std::string::npos);
}

TEST(HttpClient, RedirectIsNotFollowed) {
  LoopbackServer server({answer("302 Found", "moved", "Location: /elsewhere\r\n"), answer("200 OK", "second")});
  twrt::CurlHttpClient http;
  twrt::HttpResponse r = http.get(req(server.url("/first")));
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.body, "moved");
  EXPECT_EQ(r.location, server.url("/elsewhere"));
  // Had the redirect been followed it would have taken the second answer; a request of our own gets it.
  EXPECT_EQ(http.get(req(server.url("/elsewhere"))).body, "second");
}

TEST(HttpClient, BasicAuthenticationAndItsRefusal) {
  LoopbackServer server({answer("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"x\"\r\n")});
  twrt::CurlHttpClient http;
  twrt::HttpRequest r = req(server.url("/secret"));
  r.userName = "user";
  r.password = "pa:ss";
  twrt::HttpResponse a = http.get(r);
  EXPECT_EQ(a.status, 401);
  auto heads = server.requests();
  ASSERT_EQ(heads.size(), 1u);
  std::string expected = "Authorization: Basic " + QByteArray("user:pa:ss").toBase64().toStdString() + "\r\n";
  EXPECT_NE(heads[0].find(expected), std::string::npos) << heads[0];
}

TEST(HttpClient, OversizedAnswerFails) {
  LoopbackServer server({answer("200 OK", std::string(5000, 'x'))});
  twrt::CurlHttpClient http;
  twrt::HttpRequest r = req(server.url("/big"));
  r.maxBodyBytes = 1000;
  twrt::HttpResponse a = http.get(r);
  EXPECT_FALSE(a.answered());
  EXPECT_TRUE(a.body.empty());
  EXPECT_NE(a.error.find("1000"), std::string::npos);
}

TEST(HttpClient, NoServerAndNoWebAddress) {
  // A port that was free a moment ago: nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(fd);

  twrt::CurlHttpClient http;
  twrt::HttpResponse r = http.get(req("http://127.0.0.1:" + std::to_string(port) + "/x"));
  EXPECT_FALSE(r.answered());
  EXPECT_FALSE(r.error.empty());

  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "127.0.0.1/x"}) {
    twrt::HttpResponse n = http.get(req(url));
    EXPECT_FALSE(n.answered()) << url;
    EXPECT_FALSE(n.error.empty()) << url;
    EXPECT_TRUE(n.body.empty()) << url;
  }
}

TEST(HttpClient, InstalledClientIsUsed) {
  struct Fixed : twrt::HttpClient {
    twrt::HttpResponse get(const twrt::HttpRequest&) override { return {418, "tea", "", ""}; }
  } fixed;
  twrt::setHttpClient(&fixed);
  EXPECT_EQ(twrt::httpClient().get(req("http://127.0.0.1/")).status, 418);
  twrt::setHttpClient(nullptr);
  EXPECT_NE(dynamic_cast<twrt::CurlHttpClient*>(&twrt::httpClient()), nullptr);
}
