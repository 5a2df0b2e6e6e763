/*
 * Passes addresses to the desktop's browser, from a direct call or a triggered action; both end in
 * OpenWebAddress, which checks the address before the shell sees it.
 */
#include "frame/FormWebOpen.h"

#include "frame/UnitFormUtility.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

TfrmWebOpen* frmWebOpen = nullptr;

std::string WebOpenFailedText(const std::string& url) { return "ブラウザを開けませんでした。\r\n" + url; }

bool OpenWebAddress(const std::string& url) {
  if (!twrt::isWebAddress(url)) return false;  // only http and https addresses go to the browser
  if (twrt::shell().openUrl(url)) return true;
  twrt::dialogs().message(twrt::MsgType::Warning, WebOpenFailedText(url));
  return false;
}

TWebOpenAction::TWebOpenAction(const QString& text, std::string url, QObject* parent)
    : QAction(text, parent), url_(std::move(url)) {
  connect(this, &QAction::triggered, this, [this] { twrt::RunHandler([this] { Execute(); }); });
}

bool TWebOpenAction::Execute() {
  // The action of TfrmWebOpen starts with an empty address, so it does nothing until SetURL gives
  // it one.
  if (url_.empty()) return false;
  return OpenWebAddress(url_);
}

TfrmWebOpen::TfrmWebOpen(QWidget* parent) : QWidget(parent) {
  setObjectName("frmWebOpen");
  actWebOpen = new TWebOpenAction("URL のブラウズ(&B)", "", this);
  actWebOpen->setObjectName("actWebOpen");
  addAction(actWebOpen);
}

TfrmWebOpen::~TfrmWebOpen() {
  // Destroying another instance leaves the global pointer alone.
  if (frmWebOpen == this) frmWebOpen = nullptr;
}
