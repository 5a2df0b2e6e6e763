#pragma once
#include <QAction>
#include <QWidget>
#include <string>

// Opens a web address in the default browser; when the desktop cannot open it, a box says so and shows
// the address, so the user can open it by hand. An address that is no http or https address is refused
// without a box. False when it was not opened.
bool OpenWebAddress(const std::string& url);

// The text of that box.
std::string WebOpenFailedText(const std::string& url);

// An action that opens a web address in the default browser when triggered (http and https only).
class TWebOpenAction : public QAction {
  Q_OBJECT
 public:
  TWebOpenAction(const QString& text, std::string url, QObject* parent = nullptr);

  void SetURL(std::string url) { url_ = std::move(url); }
  const std::string& URL() const { return url_; }
  // Opens the address; false when there is none or it is no web address.
  bool Execute();

 private:
  std::string url_;
};

// Hidden window that holds the program's open-a-web-page action without a fixed address.
class TfrmWebOpen : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmWebOpen(QWidget* parent = nullptr);
  ~TfrmWebOpen() override;
  TWebOpenAction* actWebOpen;
};

extern TfrmWebOpen* frmWebOpen;
