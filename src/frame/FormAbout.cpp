/*
 * Shows the product picture, edition and version in a fixed-size modal box and logs its use. Every
 * way of closing runs through done(), where closed_ limits the closing line to one per showing;
 * showEvent clears that flag, so the same object can be shown again.
 */
#include "frame/FormAbout.h"

#include <QLabel>
#include <QPushButton>

#include "frame/ClassErrorLog.h"
#include "frame/UnitFormUtility.h"

TfrmAbout::TfrmAbout(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), mainWindow_(mainWindow) {
  setObjectName("frmAbout");
  setWindowTitle("バージョン情報");
  setFixedSize(320, 168);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(12, 12, 296, 96);
  Image1->setPixmap(twrt::productPicture(QSize(296, 96)));

  lblEditionName = new QLabel(this);
  lblEditionName->setObjectName("lblEditionName");
  lblEditionName->setGeometry(12, 114, 190, 18);
  lblEditionName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  twrt::makeRedBold(lblEditionName);

  lblVersion = new QLabel(this);
  lblVersion->setObjectName("lblVersion");
  lblVersion->setGeometry(208, 114, 100, 18);
  lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  twrt::makeRedBold(lblVersion);

  btnOK = new QPushButton(this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(234, 136, 74, 26);
  btnOK->setDefault(true);
  twrt::ConnectHandler(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);

  // Must follow setWindowTitle, since opLine takes the window title as the tag of its log lines.
  opLine("生成");
  lblVersion->setText(kVersionText);
  lblEditionName->setText("");
  btnOK->setText("OK");
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::opLine(const char* text) {
  if (ErrorLog) ErrorLog->AddTagLog(windowTitle().toStdString(), text);
}

void TfrmAbout::btnOKClick() {
  opLine("「OK」ボタン");
  // accept() calls done(), which writes the closing line after the button's line.
  accept();
}

void TfrmAbout::done(int r) {
  // A repeated call during the same showing still reaches QDialog::done but logs nothing more.
  if (!closed_) {
    closed_ = true;
    opLine("終了");
  }
  QDialog::done(r);
}

void TfrmAbout::showEvent(QShowEvent* e) {
  closed_ = false;
  twrt::centreOnMainWindow(this, mainWindow_);
  QDialog::showEvent(e);
}
