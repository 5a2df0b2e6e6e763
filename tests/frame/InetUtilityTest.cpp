/*
 * Checks that THttpEx hands its URL and credentials to the installed HttpClient and puts the
 * answer's body into its stream, whatever the status.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <memory>

#include "frame/UnitInetUtility.h"

namespace {

// Answers from a list and records the requests; installed for its lifetime.
struct FakeHttp : twrt::HttpClient {
  FakeHttp() { twrt::setHttpClient(this); }
  // Uninstalled here, so that no pointer to a destroyed client stays behind.
  ~FakeHttp() override { twrt::setHttpClient(nullptr); }
  twrt::HttpResponse get(const twrt::HttpRequest& r) override {
    requests.push_back(r);
    // Each get() uses up one answer, so a test must queue as many as it makes requests; front() on
    // an empty vector is undefined.
    twrt::HttpResponse a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  std::vector<twrt::HttpRequest> requests;
  std::vector<twrt::HttpResponse> answers;
};

}  // namespace

TEST(HttpEx, GetFillsTheStreamForEveryStatus) {
  FakeHttp http;
  // The explicit length keeps the NUL inside the body.
  http.answers = {{200, std::string("a\0b", 3), "", ""}, {404, "missing", "", ""}, {0, "", "", "refused"}};
  THttpEx h;
  h.UserName = "u";
  h.Password = "p";

  twrt::HttpResponse r = h.Get("http://127.0.0.1/x.dat");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(h.Stream(), std::string("a\0b", 3));
  // The body is found in the stream only, not in the returned response.
  EXPECT_TRUE(r.body.empty());
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, "http://127.0.0.1/x.dat");
  EXPECT_EQ(http.requests[0].userName, "u");
  EXPECT_EQ(http.requests[0].password, "p");

  r = h.Get("http://127.0.0.1/y.dat");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(h.Stream(), "missing");

  r = h.Get("http://127.0.0.1/z.dat");
  EXPECT_FALSE(r.answered());
  EXPECT_EQ(r.error, "refused");
  EXPECT_TRUE(h.Stream().empty());  // emptied before each request
}

TEST(HttpEx, FreedWithItsOwner) {
  auto owner = std::make_unique<QObject>();
  QPointer<THttpEx> h = new THttpEx(owner.get());
  EXPECT_TRUE(h->Stream().empty());
  owner.reset();
  EXPECT_TRUE(h.isNull());
}
