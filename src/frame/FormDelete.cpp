/*
 * Lets the user choose a date range, starts the deletion and shows its progress. The dialog is
 * itself the view of TRecordDelete: Execute runs on the window's thread and calls back SetBar and
 * Pump, and Pump delivers clicks in the middle of the run. running_ therefore guards against a
 * second start and against closing until Execute has returned. The entries come from Config at
 * creation and go back to it only through the Close button.
 */
#include "frame/FormDelete.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "platform/Dialogs.h"

using twrt::qstr;

TfrmDelete::TfrmDelete(TdmdHL& dm, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), mainWindow_(mainWindow) {
  setObjectName("frmDelete");
  setWindowTitle(kRecordDeleteCaption);
  setFixedSize(436, 178);

  auto label = [this](const char* text, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    l->setGeometry(x, y, w, 22);
    return l;
  };
  // One date: year, month and day edits from `x`, each followed by its unit.
  auto date = [this, &label](const QString& n, int x, TRightEdit*& yy, TRightEdit*& mm, TRightEdit*& dd) {
    auto edit = [this](const QString& name, int maxLength, int left, int w) {
      auto* e = new TRightEdit(TNumKeys::Digits, this);  // PermitIntOnly
      e->setObjectName(name);
      e->setMaxLength(maxLength);
      e->setGeometry(left, 14, w, 22);
      return e;
    };
    // These object names are a contract with CheckInput, which names the edit to focus by the same
    // text: a bad first month gives "edtMM1", which btnExecuteClick looks up among the children.
    yy = edit("edtYY" + n, 4, x, 40);
    label("年", x + 42, 14, 16);
    mm = edit("edtMM" + n, 2, x + 60, 26);
    label("月", x + 88, 14, 16);
    dd = edit("edtDD" + n, 2, x + 106, 26);
    label("日", x + 134, 14, 16);
  };
  label("日付範囲：", 12, 14, 70);
  date("1", 84, edtYY1, edtMM1, edtDD1);
  label("～", 236, 14, 16);
  date("2", 254, edtYY2, edtMM2, edtDD2);

  label("処理状況：", 12, 46, 70);
  prbBar = new QProgressBar(this);
  prbBar->setObjectName("prbBar");
  prbBar->setGeometry(84, 48, 340, 18);
  // Only the idle state; the first SetBar of a run replaces this range.
  prbBar->setRange(0, 100);
  prbBar->setValue(0);
  prbBar->setTextVisible(false);

  grpTarget = new QGroupBox("削除対象", this);
  grpTarget->setObjectName("grpTarget");
  grpTarget->setGeometry(12, 76, 412, 52);
  chkRace = new QCheckBox("出馬表・成績", grpTarget);
  chkRace->setObjectName("chkRace");
  chkRace->setGeometry(12, 22, 180, 22);
  chkRace->setChecked(true);

  auto button = [this](const char* name, const char* text, int x) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setGeometry(x, 140, 84, 28);
    // Buttons in a dialog are auto-default otherwise, and Enter in a date edit could then start
    // the deletion.
    b->setAutoDefault(false);
    return b;
  };
  btnExecute = button("btnExecute", "実行", 162);
  btnCancel = button("btnCancel", "キャンセル", 250);
  btnClose = button("btnClose", "閉じる", 338);
  connect(btnExecute, &QPushButton::clicked, this, &TfrmDelete::btnExecuteClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmDelete::btnCancelClick);
  connect(btnClose, &QPushButton::clicked, this, &TfrmDelete::btnCloseClick);

  TRecordDeleteView& view = *this;
  delete_ = std::make_unique<TRecordDelete>(dm, view);
  // Comes last, as it writes into the edits and the check box created above.
  CreateParams();
}

TfrmDelete::~TfrmDelete() = default;

bool TfrmDelete::PermitIntOnly(char32_t ch) { return NumKeyAllowed(TNumKeys::Digits, ch); }

void TfrmDelete::CreateParams() {
  // Without a configuration the box stays ticked and the dates stay empty.
  if (!Config) return;
  chkRace->setChecked(Config->DeleteRace);
  edtYY1->setText(qstr(Config->DeleteYY1));
  edtMM1->setText(qstr(Config->DeleteMM1));
  edtDD1->setText(qstr(Config->DeleteDD1));
  edtYY2->setText(qstr(Config->DeleteYY2));
  edtMM2->setText(qstr(Config->DeleteMM2));
  edtDD2->setText(qstr(Config->DeleteDD2));
}

// Hands over the texts exactly as typed; CheckInput does the parsing and range checks.
TDeleteInput TfrmDelete::Input() const {
  TDeleteInput in;
  in.Race = chkRace->isChecked();
  in.YY1 = edtYY1->text().toStdString();
  in.MM1 = edtMM1->text().toStdString();
  in.DD1 = edtDD1->text().toStdString();
  in.YY2 = edtYY2->text().toStdString();
  in.MM2 = edtMM2->text().toStdString();
  in.DD2 = edtDD2->text().toStdString();
  return in;
}

void TfrmDelete::OpLine(const char* text) {
  if (ErrorLog) ErrorLog->AddTagLog(kRecordDeleteCaption, text);
}

void TfrmDelete::btnExecuteClick() {
  // Set while Execute is on the stack, since Pump can deliver events during it.
  if (running_) return;
  OpLine("「実行」ボタン");
  running_ = true;
  // Execute and Close are disabled for the run, while Cancel stays enabled so that it can be
  // pressed between queries.
  btnExecute->setEnabled(false);
  btnClose->setEnabled(false);
  std::string focus;
  {
    // The block ends the busy cursor's lifetime before resetCursor is called and the buttons come
    // back.
    twrt::BusyCursor busy;
    delete_->Execute(Input(), &focus);
  }
  twrt::resetCursor();
  btnExecute->setEnabled(true);
  btnClose->setEnabled(true);
  running_ = false;
  // Filled only when an input check refused an entry; it is empty after success, a No to the final
  // question, a cancel or a database error.
  if (!focus.empty())
    twrt::FocusInView(findChild<QWidget*>(QString::fromStdString(focus)));
}

// Only sets a flag, which the deletion tests before its next query; a query already running is
// finished. ExecDelete clears the flag at its start, so a click while idle has no effect on the
// next run.
void TfrmDelete::btnCancelClick() { delete_->Cancel(); }

void TfrmDelete::btnCloseClick() {
  OpLine("「閉じる」ボタン");
  if (Config) {
    // The entries are stored unchecked, so an invalid date is kept as typed and is only refused on
    // execution.
    const TDeleteInput in = Input();
    Config->DeleteRace = in.Race;
    Config->DeleteYY1 = in.YY1;
    Config->DeleteMM1 = in.MM1;
    Config->DeleteDD1 = in.DD1;
    Config->DeleteYY2 = in.YY2;
    Config->DeleteMM2 = in.MM2;
    Config->DeleteDD2 = in.DD2;
    Config->SaveToFile();
  }
  accept();
}

// Escape arrives here. When nothing runs, the dialog closes without saving the entries to Config.
void TfrmDelete::reject() {
  if (running_) return;
  QDialog::reject();
}

void TfrmDelete::closeEvent(QCloseEvent* e) {
  if (running_) {
    // The title bar's close box can be clicked while Pump processes events; accepting it would
    // close the dialog under the running deletion.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TfrmDelete::showEvent(QShowEvent* e) {
  twrt::centreOnMainWindow(this, mainWindow_);
  QDialog::showEvent(e);
}

void TfrmDelete::SetBar(int maximum, int position) {
  // Range before value, because a progress bar ignores a value outside its current range.
  prbBar->setRange(0, maximum);
  prbBar->setValue(position);
}

// The queries block this thread, so clicks and repaints wait until CheckCancel calls this before
// the next query.
void TfrmDelete::Pump() { QCoreApplication::processEvents(); }
