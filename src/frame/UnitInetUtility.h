#pragma once
#include <QObject>
#include <string>

#include "platform/HttpClient.h"

// HTTP component that owns one memory stream for its answers.
class THttpEx : public QObject {
  Q_OBJECT
 public:
  explicit THttpEx(QObject* owner = nullptr);
  ~THttpEx() override;

  // GET of `url`: the stream is emptied first and then holds the answer's body, for any status
  // (the returned response carries status, location and error; its body is left empty).
  twrt::HttpResponse Get(const std::string& url);

  std::string& Stream() { return stream_; }
  const std::string& Stream() const { return stream_; }

  std::string UserName;
  std::string Password;

 private:
  std::string stream_;
};
