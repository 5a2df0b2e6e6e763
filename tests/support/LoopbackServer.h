#pragma once
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twrt::test {

// An HTTP server on 127.0.0.1 (a free port) for one test, serving in a thread of its own. It either
// answers each connection with the next canned answer (bytes as given, then it ends), or answers by
// request path with a status and a body (a path it does not know gets 404). It records the request
// heads and stops within a second of going out of scope, or by itself after a time limit.
//
// The constructor also keeps loopback requests away from a proxy of the environment (no_proxy).
class LoopbackServer {
 public:
  struct Route {
    Route(int status = 200, std::string body = "", std::string extraHeaders = "")
        : status(status), body(std::move(body)), extraHeaders(std::move(extraHeaders)) {}
    int status;
    std::string body;
    std::string extraHeaders;  // whole header lines, each ending in CR LF
  };

  explicit LoopbackServer(std::initializer_list<std::string> answers);
  using Routes = std::map<std::string, Route>;

  explicit LoopbackServer(Routes routes);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path) const;
  // Request heads received so far.
  std::vector<std::string> requests();
  // The paths of the requests received so far, in order.
  std::vector<std::string> paths();

  // A port of 127.0.0.1 that was free a moment ago: nothing listens there.
  static int unusedPort();
  // A whole answer: status line, Content-Length, Connection: close, the extra header lines, the body.
  static std::string answer(const std::string& statusLine, const std::string& body, const std::string& extra = "");

 private:
  void start();
  void serve();
  // Waits for the next connection; -1 when stopped or past the deadline.
  int acceptNext(std::chrono::steady_clock::time_point deadline);
  std::string readHead(int c);
  static void sendAll(int c, const std::string& bytes);
  std::string answerFor(const std::string& head) const;

  std::vector<std::string> answers_;
  std::map<std::string, Route> routes_;
  bool byPath_ = false;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace twrt::test
