/*
 * Runs the account dialog from load to save. The constructor builds the widgets first, because
 * loading writes straight into them. OK copies the rows once, has CheckIpatRows judge that copy,
 * puts the chosen row's codes into Config, saves, reloads Config from the store and refreshes the
 * automatic window. When the save fails, Config gets its former account fields back and the dialog
 * stays open. Rows count from 1 to 5 in widget names, button ids and stored value names, with 0
 * for none, while the arrays count from 0.
 */
#include "autovote/FormIpatNinshoCode.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>
#include <vector>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitFormUtility.h"
#include "platform/CommaText.h"
#include "platform/Dialogs.h"
#include "platform/Protector.h"
#include "platform/ResultCodes.h"
#include "platform/UserStore.h"

namespace {

constexpr char kCaption[] = "IPAT認証コード";
constexpr char kIncomplete[] = "選択された口座の項目に不備があります";
constexpr char kNoneChosen[] = "使用する口座が選択されていませんが終了しますか？";
constexpr char kReadProcess[] = "IPAT認証コード - 読込";
constexpr char kSaveProcess[] = "IPAT認証コード - 保存";
constexpr char kStoreProcess[] = "IPAT認証コード レジストリ保存";

// Characters of a UTF-8 text.
size_t Length(const std::string& s) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) are skipped, so each character counts once at its lead byte:
  // "番号" is 6 bytes and gives 2.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void TagLog(const char* text) {
  if (ErrorLog) ErrorLog->AddTagLog(kCaption, text);
}

void ErrorEntry(int code, const char* process, const std::string& content, const std::string& detail) {
  if (ErrorLog) ErrorLog->AddErrorLog(code, process, content, detail);
}

using twrt::qstr;

}  // namespace

TIpatRowsCheck CheckIpatRows(const std::array<TIpatRow, 5>& rows) {
  struct Rule {
    std::string TIpatRow::*code;
    size_t length;
    const char* text;
    TIpatField field;
  };
  // The order of the rules decides which failure of a row is reported first. The member pointers
  // let one loop test all four codes.
  static const Rule kRules[] = {
      {&TIpatRow::InetID, 8, "INET-IDは8文字でなければなりません", TIpatField::InetID},
      {&TIpatRow::KanyushaNo, 8, "加入者番号は8文字でなければなりません", TIpatField::KanyushaNo},
      {&TIpatRow::AnshoNo, 4, "暗証番号は4文字でなければなりません", TIpatField::AnshoNo},
      {&TIpatRow::ParsNo, 4, "P-ARS番号は4文字でなければなりません", TIpatField::ParsNo},
  };
  TIpatRowsCheck check;
  int marked = 0;
  for (int n = 1; n <= 5; ++n) {
    const TIpatRow& row = rows[n - 1];
    if (row.Use) marked = n;
    bool empty = true;
    for (const Rule& r : kRules) empty = empty && (row.*r.code).empty();
    // A row without codes passes even when it has a name. If it is marked in use, Chosen stays
    // behind `marked`, which the test after the loop catches.
    if (empty) continue;
    for (const Rule& r : kRules) {
      // The first mismatch ends the whole check. With row 1 empty and a 7-character INET-ID in row
      // 2, the result is Row 2 with Focus InetID, and rows 3 to 5 are not looked at.
      if (Length(row.*r.code) != r.length) {
        check.Result = rc::Invalid;
        check.Text = r.text;
        check.Row = n;
        check.Focus = r.field;
        return check;
      }
    }
    // Reached only when all four codes have their length, so Chosen never names an incomplete row.
    if (row.Use) check.Chosen = n;
  }
  // Row 3 marked but empty gives marked 3 and Chosen 0, hence the failure with Row 3. Focus stays
  // None, since no single field is to blame.
  if (marked != 0 && check.Chosen != marked) {
    check.Result = rc::Invalid;
    check.Text = kIncomplete;
    check.Row = marked;
  }
  return check;
}

TfrmIpatNinshoCode::TfrmIpatNinshoCode(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("frmIpatNinshoCode");
  setWindowTitle(qstr(kCaption));
  setModal(true);
  Build();
  FormCreate();
  connect(btnOK, &QPushButton::clicked, this, &TfrmIpatNinshoCode::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmIpatNinshoCode::btnCancelClick);
  adjustSize();
  twrt::centreOnMainWindow(this, owner ? owner->window() : nullptr);
}

void TfrmIpatNinshoCode::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(qstr("使用するPAT認証コードを選択／入力して下さい"), this));
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int col = 0;
  for (const char* caption : {"使用", "識別名（任意）", "INET-ID", "加入者番号", "暗証番号", "P-ARS番号"})
    grid->addWidget(new QLabel(qstr(caption), this), 0, col++);
  // The group is exclusive by default, so checking one row's button unchecks the others. The ids
  // are the row numbers 1 to 5.
  useGroup_ = new QButtonGroup(this);
  auto edit = [this](const char* name, int n, int limit, bool secret) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString("%1%2").arg(name).arg(n));
    // A limit of 0, used for the name, leaves both length and width free. Otherwise the width
    // follows the limit: 8 characters give 104 pixels, 4 give 64.
    if (limit > 0) {
      e->setMaxLength(limit);
      e->setFixedWidth(24 + 10 * limit);
    }
    if (secret) e->setEchoMode(QLineEdit::Password);
    return e;
  };
  for (int i = 0; i < 5; ++i) {
    const int n = i + 1;
    radUse[i] = new QRadioButton(this);
    radUse[i]->setObjectName(QString("radUse%1").arg(n));
    useGroup_->addButton(radUse[i], n);
    edtName[i] = edit("edtName", n, 0, false);
    edtInetID[i] = edit("edtInetID", n, 8, false);
    edtKanyushaNo[i] = edit("edtKanyushaNo", n, 8, false);
    edtAnshoNo[i] = edit("edtAnshoNo", n, 4, true);
    edtParsNo[i] = edit("edtParsNo", n, 4, true);
    col = 0;
    // The widgets must stand in the order of the captions in grid row 0, as only the running
    // column number ties them together.
    for (QWidget* w : std::initializer_list<QWidget*>{radUse[i], edtName[i], edtInetID[i], edtKanyushaNo[i],
                                                      edtAnshoNo[i], edtParsNo[i]})
      grid->addWidget(w, n, col++);
  }
  layout->addLayout(twrt::okCancelButtons(this, btnOK, btnCancel));
}

void TfrmIpatNinshoCode::FormCreate() {
  TagLog("起動");
  LoadIpatCode();
}

void TfrmIpatNinshoCode::LoadIpatCode() {
  try {
    twrt::UserStore store;
    // Without the key, as before a first save, the rows stay blank and nothing is logged.
    if (!store.keyExists(kRegistryKey)) return;
    twrt::Protector protector;
    for (int i = 0; i < 5; ++i) {
      auto stored = store.readString(kRegistryKey, "IPATCODE" + std::to_string(i + 1));
      if (!stored) continue;
      const std::vector<std::string> items = twrt::commatext::split(*stored);
      // Six items are needed because indexes 0 to 5 are read below: the use mark, the name and the
      // four codes. A shorter value leaves its row blank and the next row is still read.
      if (items.size() < 6) continue;
      if (items[0] == "1") radUse[i]->setChecked(true);
      edtName[i]->setText(qstr(items[1]));
      // A code that cannot be decrypted stays empty; the save keeps it as stored until it is typed again.
      QLineEdit* codes[] = {edtInetID[i], edtKanyushaNo[i], edtAnshoNo[i], edtParsNo[i]};
      for (size_t k = 0; k < 4; ++k) codes[k]->setText(qstr(protector.reveal(items[2 + k]).value_or("")));
    }
  } catch (const std::exception& e) {
    // Rows filled before the exception keep their contents, and the dialog still opens.
    ErrorEntry(rc::Exception, kReadProcess, twrt::errorText(e), "");
  }
}

std::array<TIpatRow, 5> TfrmIpatNinshoCode::Rows() const {
  std::array<TIpatRow, 5> rows;
  // The text becomes UTF-8, the encoding in which CheckIpatRows counts characters.
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  for (int i = 0; i < 5; ++i)
    rows[i] = {radUse[i]->isChecked(), text(edtName[i]),    text(edtInetID[i]),
               text(edtKanyushaNo[i]), text(edtAnshoNo[i]), text(edtParsNo[i])};
  return rows;
}

int TfrmIpatNinshoCode::SaveIpatCode(const std::array<TIpatRow, 5>& rows, int chosen) {
  try {
    std::array<TIpatCode, 5> accounts;
    for (int i = 0; i < 5; ++i)
      accounts[i] = {rows[i].Name, rows[i].InetID, rows[i].KanyushaNo, rows[i].AnshoNo, rows[i].ParsNo, true};
    TConfig::SaveIpatCode(accounts, chosen);
    return rc::Ok;
  } catch (const twrt::UserStoreError&) {
    // Failures of the store itself are told apart from other exceptions: they give -900 and name
    // the key, the others -999 with the exception's text.
    ErrorEntry(rc::Invalid, kStoreProcess, "レジストリキーを開けない", std::string("\\") + kRegistryKey);
    return rc::Invalid;
  } catch (const std::exception& e) {
    ErrorEntry(rc::Exception, kSaveProcess, twrt::errorText(e), "");
    return rc::Exception;
  }
}

void TfrmIpatNinshoCode::RefreshAutoHandle() {
  if (!AutoHandleAccountView) return;
  // An empty grid has no row whose selection could be rerun, so the area change refills the
  // account list instead.
  if (AutoHandleAccountView->JokenCount() == 0)
    AutoHandleAccountView->cboTohyoAreaChange();
  else
    AutoHandleAccountView->grdListSelectionChanged();
}

void TfrmIpatNinshoCode::btnOKClick() {
  TagLog("「OK」ボタン");
  if (!Config) return;
  // The account fields as they were, for a save that fails.
  const auto codes = Config->IpatCode;
  const uint8_t selNo = Config->SelIpatNo;
  const std::array<std::string, 4> sel = {Config->SelInetID, Config->SelKanyushaNo, Config->SelAnshoNo,
                                          Config->SelParsNo};
  // Used for both ways a save can fail, an error result and an exception, so Config does not keep
  // codes that were not stored.
  auto restore = [&] {
    Config->IpatCode = codes;
    Config->SelIpatNo = selNo;
    Config->SelInetID = sel[0];
    Config->SelKanyushaNo = sel[1];
    Config->SelAnshoNo = sel[2];
    Config->SelParsNo = sel[3];
  };
  try {
    const std::array<TIpatRow, 5> rows = Rows();
    const TIpatRowsCheck check = CheckIpatRows(rows);
    if (check.Result != rc::Ok) {
      twrt::dialogs().message(twrt::MsgType::Error, check.Text, twrt::MsgButtons::Ok);
      // A failed check has a Row from 1 to 5, so the index stays within the arrays. Focus None
      // yields nullptr below.
      const int i = check.Row - 1;
      QWidget* focus = check.Focus == TIpatField::InetID       ? edtInetID[i]
                       : check.Focus == TIpatField::KanyushaNo ? edtKanyushaNo[i]
                       : check.Focus == TIpatField::AnshoNo    ? edtAnshoNo[i]
                       : check.Focus == TIpatField::ParsNo     ? edtParsNo[i]
                                                               : nullptr;
      twrt::FocusInView(focus);
      return;
    }
    // The question appears only when no row is in use. An answer other than Yes returns before
    // Config is changed.
    if (check.Chosen == 0 && twrt::dialogs().message(twrt::MsgType::Confirmation, kNoneChosen,
                                                     twrt::MsgButtons::YesNo) != twrt::MsgResult::Yes)
      return;
    if (check.Chosen != 0) {
      const TIpatRow& row = rows[check.Chosen - 1];
      Config->SelInetID = row.InetID;
      Config->SelKanyushaNo = row.KanyushaNo;
      Config->SelAnshoNo = row.AnshoNo;
      Config->SelParsNo = row.ParsNo;
    } else {
      // Going on without an account clears the codes of the former one, so they do not outlive
      // SelIpatNo 0.
      Config->SelInetID.clear();
      Config->SelKanyushaNo.clear();
      Config->SelAnshoNo.clear();
      Config->SelParsNo.clear();
    }
    Config->SelIpatNo = static_cast<uint8_t>(check.Chosen);
    if (SaveIpatCode(rows, check.Chosen) != rc::Ok) {
      restore();
      return;
    }
    // Config must be reloaded before the refresh, so that the window shows the accounts just
    // saved.
    Config->LoadIpatCode();
    RefreshAutoHandle();
  } catch (const std::exception& e) {
    restore();
    ErrorEntry(rc::Exception, kSaveProcess, twrt::errorText(e), "");
    return;
  }
  accept();
}

void TfrmIpatNinshoCode::btnCancelClick() {
  TagLog("「キャンセル」ボタン");
  // Config and the store are left as they were, since typed text reaches them only through OK.
  reject();
}
