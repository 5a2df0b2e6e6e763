#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/HttpClient.h"

namespace twrt::test {

// An HTTP client that gives its answer only once the test opens the gate (or after five seconds), so a
// test can act while a GET is under way. It keeps the last request and the thread that made it.
// Installed for its lifetime.
class GatedHttpClient : public HttpClient {
 public:
  explicit GatedHttpClient(HttpResponse answer) : answer_(std::move(answer)) { setHttpClient(this); }
  ~GatedHttpClient() override { setHttpClient(nullptr); }
  GatedHttpClient(const GatedHttpClient&) = delete;
  GatedHttpClient& operator=(const GatedHttpClient&) = delete;

  HttpResponse get(const HttpRequest& request) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_ = request;
      thread_ = std::this_thread::get_id();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!open_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return answer_;
  }

  void open() { open_ = true; }
  bool opened() const { return open_; }
  HttpRequest seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::thread::id thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }

 private:
  HttpResponse answer_;
  std::atomic<bool> open_{false};
  std::mutex mutex_;
  HttpRequest seen_;
  std::thread::id thread_;
};

}  // namespace twrt::test
