/*
 * Asks for one date in a modal dialog and hands it back only when the dialog closed as accepted.
 * InputDate builds the dialog, presets it through SetDate, then runs either the installed answer
 * function or exec, and reads the edits with GetDate afterwards. The validity test sits in
 * btnOKClick, so an answer function that returns Accepted without going through it gets its date
 * returned untested.
 */
#include "autovote/FormDateInput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <utility>

#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "platform/Dialogs.h"

namespace {

constexpr char kCaption[] = "日付入力";
constexpr char kPrompt[] = "買い目シミュレーションを行う開催日付を入力して下さい";
constexpr char kInvalidDate[] = "入力された日付が不正です";

TDateInputAnswer& installedAnswer() {
  static TDateInputAnswer answer;
  return answer;
}

// Empty or non-numeric text becomes 0, which leaves it to the date test on OK to judge an unfilled
// edit.
int EditValue(const TRightEdit* e) { return StrToIntDef(e->text().toStdString(), 0); }

using twrt::qstr;

}  // namespace

TfrmDateInput::TfrmDateInput(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("frmDateInput");
  setWindowTitle(qstr(kCaption));
  setModal(true);
  auto* root = new QVBoxLayout(this);
  auto* prompt = new QLabel(qstr(kPrompt), this);
  prompt->setObjectName("lblMessage");
  root->addWidget(prompt);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(qstr("日付："), this));
  auto edit = [&](const char* name, int length, const char* unit) {
    auto* e = new TRightEdit(TNumKeys::Digits, this);
    e->setObjectName(name);
    e->setMaxLength(length);
    // The width grows with the digits: 64 pixels for the four-digit year, 44 for month and day.
    e->setFixedWidth(24 + 10 * length);
    row->addWidget(e);
    row->addWidget(new QLabel(qstr(unit), this));
    return e;
  };
  edtYY = edit("edtYY", 4, "年");
  edtMM = edit("edtMM", 2, "月");
  edtDD = edit("edtDD", 2, "日");
  row->addStretch();
  root->addLayout(row);
  root->addLayout(twrt::okCancelButtons(this, btnOK, btnCancel));
  twrt::ConnectHandler(btnOK, &QPushButton::clicked, this, &TfrmDateInput::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  adjustSize();
  twrt::centreOnMainWindow(this, owner ? owner->window() : nullptr);
}

void TfrmDateInput::SetDate(const std::string& text) {
  const QString t = QString::fromStdString(text);
  // Only the length is tested, not the characters: "20240105" gives 2024, 01 and 05, while
  // "2024015" empties all three.
  const bool full = t.size() == 8;
  edtYY->setText(full ? t.mid(0, 4) : QString());
  edtMM->setText(full ? t.mid(4, 2) : QString());
  edtDD->setText(full ? t.mid(6, 2) : QString());
}

twrt::Date TfrmDateInput::GetDate() const { return twrt::Date{EditValue(edtYY), EditValue(edtMM), EditValue(edtDD)}; }

void TfrmDateInput::btnOKClick() {
  const twrt::Date d = GetDate();
  if (IsValidYMD(d.year, d.month, d.day)) {
    accept();
    return;
  }
  twrt::dialogs().message(twrt::MsgType::Warning, kInvalidDate, twrt::MsgButtons::Ok);
  reject();
}

void SetDateInputAnswer(TDateInputAnswer answer) { installedAnswer() = std::move(answer); }

std::optional<twrt::Date> InputDate(const std::string& simYMD, QWidget* owner) {
  TfrmDateInput dialog(owner);
  dialog.SetDate(simYMD);
  const int result = installedAnswer() ? installedAnswer()(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return std::nullopt;
  // The dialog is a local object that outlives its closing, so its edits can still be read here.
  return dialog.GetDate();
}
