#include "frame/FormWebOpen.h"

#include "platform/Shell.h"

TfrmWebOpen* frmWebOpen = nullptr;

TWebOpenAction::TWebOpenAction(const QString& text, std::string url, QObject* parent)
    : QAction(text, parent), url_(std::move(url)) {
  connect(this, &QAction::triggered, this, [this] { Execute(); });
}

bool TWebOpenAction::Execute() {
  if (url_.empty()) return false;
  return twrt::shell().openUrl(url_);
}

TfrmWebOpen::TfrmWebOpen(QWidget* parent) : QWidget(parent) {
  setObjectName("frmWebOpen");
  actWebOpen = new TWebOpenAction("URL のブラウズ(&B)", "", this);
  actWebOpen->setObjectName("actWebOpen");
  addAction(actWebOpen);
}

TfrmWebOpen::~TfrmWebOpen() {
  if (frmWebOpen == this) frmWebOpen = nullptr;
}
