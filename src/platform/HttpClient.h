#pragma once
#include <cstddef>
#include <string>

// HTTP(S) GET. A redirect is answered as it is (its status and Location), never followed.
// Tests install a double or talk to a loopback server of their own.
namespace twrt {

struct HttpRequest {
  std::string url;       // http or https only
  std::string userName;  // basic authentication when not empty; never logged
  std::string password;
  long connectTimeoutSecs = 30;
  long timeoutSecs = 300;                           // whole transfer
  std::size_t maxBodyBytes = 256u * 1024u * 1024u;  // a longer answer fails
};

struct HttpResponse {
  int status = 0;        // the server's status code; 0 when no answer arrived
  std::string body;      // the answer's body, bytes as sent
  std::string location;  // Location of a redirect answer
  std::string error;     // why no answer arrived (empty when one did)

  bool answered() const { return status != 0; }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse get(const HttpRequest& request) = 0;
};

// libcurl; no cookies, no redirects followed, only http and https.
class CurlHttpClient : public HttpClient {
 public:
  HttpResponse get(const HttpRequest& request) override;
};

// The client in use (libcurl's unless one was installed).
HttpClient& httpClient();
// Installs a client (nullptr restores libcurl's). The caller keeps ownership.
void setHttpClient(HttpClient* c);

}  // namespace twrt
