/*
 * Asks a two-line question and returns the answer as the dialog result: accepted for OK, rejected
 * for Cancel or Escape. The owner fills in the texts with SetMessage before showing it, and each
 * showing centres it on the main window.
 */
#include "frame/FormAlarmDialog.h"

#include <QLabel>
#include <QPushButton>

#include "frame/UnitFormUtility.h"

TfrmAlarmDialog::TfrmAlarmDialog(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), mainWindow_(mainWindow) {
  setObjectName("frmAlarmDialog");
  setFixedSize(400, 128);

  lblMsg1 = new QLabel(this);
  lblMsg1->setObjectName("lblMsg1");
  lblMsg1->setGeometry(16, 16, 368, 20);
  // Plain text, because a label would otherwise detect markup in a message and render it instead
  // of showing the characters.
  lblMsg1->setTextFormat(Qt::PlainText);
  lblMsg2 = new QLabel(this);
  lblMsg2->setObjectName("lblMsg2");
  lblMsg2->setGeometry(16, 44, 368, 20);
  lblMsg2->setTextFormat(Qt::PlainText);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(116, 84, 80, 28);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  btnCancel = new QPushButton("キャンセル", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(204, 84, 80, 28);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmAlarmDialog::~TfrmAlarmDialog() = default;

// Replaces all four texts, including the "OK" set by the constructor; the Cancel caption stays
// fixed. May be called again before each showing.
void TfrmAlarmDialog::SetMessage(const std::string& caption, const std::string& line1, const std::string& line2,
                                 const std::string& okCaption) {
  setWindowTitle(twrt::qstr(caption));
  lblMsg1->setText(twrt::qstr(line1));
  lblMsg2->setText(twrt::qstr(line2));
  btnOK->setText(twrt::qstr(okCaption));
}

void TfrmAlarmDialog::showEvent(QShowEvent* e) {
  twrt::centreOnMainWindow(this, mainWindow_);
  QDialog::showEvent(e);
}
