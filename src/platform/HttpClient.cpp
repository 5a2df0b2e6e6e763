/*
 * Performs HTTP GETs through libcurl and turns each outcome into an HttpResponse: a status with
 * body and redirect target, or status 0 with a Japanese error text. Callers get their client from
 * httpClient(), which prefers one set by setHttpClient(). During a transfer curl hands the body to
 * onBody() in chunks, which fill the response through a Sink.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>

#include "platform/CurlGlobal.h"
#include "platform/Shell.h"

namespace twrt {
namespace {

HttpClient* installed = nullptr;

// Lent to curl by pointer for the transfer. The overflow flag lets get() tell an abort by onBody()
// from a network failure, as curl reports both as errors.
struct Sink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // Counts decoded bytes, since curl decompresses before the callback. With limit 10 and 8 held, a
  // chunk of 2 fits and one of 3 is refused whole.
  if (sink->body->size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, n);
  return n;
}

std::string failureText(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "サーバーが見つかりません";
    case CURLE_COULDNT_CONNECT:
      return "サーバーに接続できません";
    case CURLE_OPERATION_TIMEDOUT:
      return "サーバーが時間内に応答しません";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "サーバーの証明書を確認できません";
    case CURLE_SSL_CONNECT_ERROR:
      return "サーバーとの暗号化通信を始められません";
    default:
      return "サーバーからデータを受信できません";
  }
}

}  // namespace

HttpClient& httpClient() {
  static CurlHttpClient curl;
  return installed ? *installed : curl;
}

void setHttpClient(HttpClient* c) { installed = c; }

HttpResponse CurlHttpClient::get(const HttpRequest& request) {
  HttpResponse r;
  if (!isWebAddress(request.url)) {
    r.error = "アドレスが http または https ではありません";
    return r;
  }
  initCurl();
  // The deleter frees the handle on each return path below.
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    r.error = "サーバーにアクセスできません（HTTPクライアントを作成できません）";
    return r;
  }
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink{&r.body, request.maxBodyBytes};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Without this, curl may use signals for its timeouts, which is unsafe in a threaded program.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSecs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeoutSecs);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // any encoding curl can decode
  if (!request.userName.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, request.userName.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  }

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // A transfer can fail after the status line and part of the body; dropping both keeps answered()
  // false.
  if (rc != CURLE_OK) {
    r.status = 0;
    r.body.clear();
    if (sink.overflow) {
      r.error = "サーバーの応答が大きすぎます（" + std::to_string(request.maxBodyBytes) + " バイト超）";
    } else {
      std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
      r.error = failureText(rc) + "（" + detail + "）";
    }
    return r;
  }
  // HTTP errors such as 404 arrive here too: curl counts them as completed transfers.
  r.status = static_cast<int>(status);
  char* location = nullptr;
  // The string belongs to the handle, so it is copied before the handle goes.
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) r.location = location;
  return r;
}

}  // namespace twrt
