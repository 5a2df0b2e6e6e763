#pragma once
#include <QAction>
#include <QWidget>
#include <string>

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
