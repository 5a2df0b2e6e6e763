/*
 * Runs the curl client against a scripted server on the loopback address and checks both sides:
 * the response the caller gets and the request heads the server saw. The server gives its answers
 * in the order listed, one per request, so an unexpected extra request would use up the next one.
 * An HTTP error status counts as an answer; only a call without a usable answer sets the error
 * text. The last test swaps the client the program uses.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "support/LoopbackServer.h"

using namespace std::string_literals;

namespace {

using twrt::test::LoopbackServer;

// `extra` goes in as whole header lines, so each must bring its own CR LF.
std::string answer(const std::string& statusLine, const std::string& body, const std::string& extra = "") {
  return LoopbackServer::answer(statusLine, body, extra);
}

twrt::HttpRequest req(const std::string& url) {
  twrt::HttpRequest r;
  r.url = url;
  // Limits in seconds, so that a server that hangs fails the test and does not block the run.
  r.connectTimeoutSecs = 5;
  r.timeoutSecs = 10;
  return r;
}

}  // namespace

TEST(HttpClient, BodyAndStatusAsSent) {
  // The s suffix keeps the full length; a plain literal would end at the zero byte, after the
  // date.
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
  // rfind from position 0 can only match at the start, so this checks the request line itself.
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
  // The header holds a bare path; the client hands it on as a full address, resolved against the
  // one requested.
  EXPECT_EQ(r.location, server.url("/elsewhere"));
  // Had the redirect been followed it would have taken the second answer; a request of our own gets it.
  EXPECT_EQ(http.get(req(server.url("/elsewhere"))).body, "second");
}

TEST(HttpClient, BasicAuthenticationAndItsRefusal) {
  LoopbackServer server({answer("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"x\"\r\n")});
  twrt::CurlHttpClient http;
  twrt::HttpRequest r = req(server.url("/secret"));
  r.userName = "user";
  // The colon in the password is deliberate: Basic authentication splits at the first colon, so
  // later ones belong to the password.
  r.password = "pa:ss";
  twrt::HttpResponse a = http.get(r);
  EXPECT_EQ(a.status, 401);
  auto heads = server.requests();
  // One request only: the credentials go out at once, without waiting to be asked, and are not
  // sent again after the 401.
  ASSERT_EQ(heads.size(), 1u);
  std::string expected = "Authorization: Basic " + QByteArray("user:pa:ss").toBase64().toStdString() + "\r\n";
  EXPECT_NE(heads[0].find(expected), std::string::npos) << heads[0];
}

TEST(HttpClient, OversizedAnswerFails) {
  LoopbackServer server({answer("200 OK", std::string(5000, 'x'))});
  twrt::CurlHttpClient http;
  twrt::HttpRequest r = req(server.url("/big"));
  // 5000 bytes against a limit of 1000: the body is dropped as a whole, not cut off, and the error
  // names the limit.
  r.maxBodyBytes = 1000;
  twrt::HttpResponse a = http.get(r);
  EXPECT_FALSE(a.answered());
  EXPECT_TRUE(a.body.empty());
  EXPECT_NE(a.error.find("1000"), std::string::npos);
}

TEST(HttpClient, NoServerAndNoWebAddress) {
  twrt::CurlHttpClient http;
  twrt::HttpResponse r = http.get(req("http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/x"));
  EXPECT_FALSE(r.answered());
  EXPECT_FALSE(r.error.empty());

  // libcurl by itself can read local files and guesses a scheme for a bare host, so the client has
  // to turn these away.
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
  // The client is not owned: `fixed` lives on the stack and must be taken out before the test
  // returns. A null pointer brings the curl client back.
  twrt::setHttpClient(&fixed);
  EXPECT_EQ(twrt::httpClient().get(req("http://127.0.0.1/")).status, 418);
  twrt::setHttpClient(nullptr);
  EXPECT_NE(dynamic_cast<twrt::CurlHttpClient*>(&twrt::httpClient()), nullptr);
}
