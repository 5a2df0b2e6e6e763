/*
 * Each call sends the credentials as they stand at that moment and replaces the stream, so an
 * earlier answer is lost.
 */
#include "frame/UnitInetUtility.h"

THttpEx::THttpEx(QObject* owner) : QObject(owner) {}

THttpEx::~THttpEx() = default;

twrt::HttpResponse THttpEx::Get(const std::string& url) {
  stream_.clear();
  twrt::HttpRequest req;
  req.url = url;
  req.userName = UserName;
  req.password = Password;
  twrt::HttpResponse r = twrt::httpClient().get(req);
  stream_ = std::move(r.body);
  r.body.clear();
  return r;
}
