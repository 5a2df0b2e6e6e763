#include "datalink/FormNVLink.h"

#include <QCoreApplication>

#include "frame/ClassConfig.h"

TfrmNVLink* frmNVLink = nullptr;

const TLinkWindowPolicy kNVLinkWindow{"frmNVLink", &kNVImportPolicy, "UmaConn : ", nullptr, "0203"};

TfrmNVLink* EnsureNVLinkForm(QWidget* mainWindow) {
  if (!frmNVLink) frmNVLink = new TfrmNVLink(mainWindow);
  return frmNVLink;
}

TfrmNVLink::TfrmNVLink(QWidget* mainWindow) : TfrmLinkImport(mainWindow, kNVLinkWindow) {
  frmNVLink = this;
  betting_ = std::make_unique<TNVBetting>(LinkModule(), *Config);
  // The link's own forms belong to the application's main window; it is set at each login.
  if (mainWindow) betting_->ParentWindow = static_cast<int64_t>(mainWindow->window()->winId());
  betting_->Pump = [] { QCoreApplication::processEvents(); };
}

TfrmNVLink::~TfrmNVLink() {
  if (frmNVLink == this) frmNVLink = nullptr;
}
