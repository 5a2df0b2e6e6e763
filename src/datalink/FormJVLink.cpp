/*
 * Builds the window that runs a data link's import, turns its controls into the import's input and
 * shows the progress. The constructor makes the widgets first, then the table writer, the link and
 * the import object, because the import is handed the other three and reports back to the window
 * through the TJVImportView methods. A click on the start button passes the input through SetParam
 * and then Run; the handler stays inside Run until it ends. Pump lets other clicks in, so running_
 * keeps a second run out and a requested close waits until the run is over.
 */
#include "datalink/FormJVLink.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "datalink/ClassTablesJV.h"
#include "datalink/ClassTablesNV.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/RightEdit.h"
#include "frame/UnitFocusKeeper.h"
#include "frame/UnitFormUtility.h"
#include "platform/Clock.h"
#include "platform/DataLink.h"
#include "platform/Dialogs.h"
#include "platform/PageKeys.h"
#include "platform/ResultCodes.h"

using namespace twrt;

TfrmJVLink* frmJVLink = nullptr;

namespace {

// The index is the mode number that ShoriKubun returns and UpdateShoriKubun tests, so the order
// must match the radio buttons.
const char* const kShoriKubun[] = {"通常 （差分データ）", "個別設定 （メンテナンス）", "セットアップ （年次指定）"};

// Strips the separators that an input mask leaves in the text: "2024/05/01" becomes "20240501".
// Only ASCII digits pass; full-width digits are dropped like any other character.
std::string digitsOf(const QString& text) {
  std::string out;
  for (QChar c : text)
    if (c >= '0' && c <= '9') out += static_cast<char>(c.unicode());
  return out;
}

}  // namespace

// A second call returns the existing window and ignores its argument. Nothing here shows the
// window, so fetches can use it while it stays hidden.
TfrmJVLink* EnsureJVLinkForm(QWidget* mainWindow) {
  if (!frmJVLink) frmJVLink = new TfrmJVLink(mainWindow);
  return frmJVLink;
}

// The base class keeps a reference to this policy, not a copy, so it has to live as long as the
// window. The null last entry means that the setup mode is offered whatever the link version is.
const TLinkWindowPolicy kJVLinkWindow{"frmJVLink", &kJVImportPolicy, "JV-Link : ", "0200", nullptr};

TfrmJVLink::TfrmJVLink(QWidget* mainWindow) : TfrmLinkImport(mainWindow, kJVLinkWindow) { frmJVLink = this; }

// The global is cleared only if it still points to this window, so destroying one instance cannot
// drop the pointer to another. This body runs before the base destructor frees the import.
TfrmJVLink::~TfrmJVLink() {
  if (frmJVLink == this) frmJVLink = nullptr;
}

// A link that cannot be created or initialised does not stop construction: the error is logged and
// the window is still completed. Config and dmdHL are dereferenced here, so both must exist
// beforehand, while ErrorLog is tested before use.
TfrmLinkImport::TfrmLinkImport(QWidget* mainWindow, const TLinkWindowPolicy& policy)
    : QWidget(mainWindow, Qt::Window), policy_(policy) {
  const TLinkImportPolicy& run = *policy_.import;
  const LinkKind kind = run.local ? LinkKind::NVLink : LinkKind::JVLink;
  const std::string process = std::string(run.unit) + " - FormCreate";
  setObjectName(policy_.objectName);
  setWindowTitle(qstr(run.caption));
  BuildControls();

  // FormCreate
  OpLine("生成");
  if (run.local)
    tables_ = std::make_unique<TNVTables>(*dmdHL, Config->DBPath);
  else
    tables_ = std::make_unique<TJVTables>(*dmdHL, Config->DBPath);
  try {
    // If create throws, link_ stays null. The code below tests for that, and the start button is
    // then disabled.
    link_ = dataLinks().create(kind);
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, process, twrt::errorText(e), linkIdentity(kind).displayName);
  }
  // The link is passed as a plain pointer that may be null, and the window itself is passed as the
  // view. BuildControls has already run, so the view methods have widgets to write to.
  import_ = std::make_unique<TJVImport>(link_.get(), *tables_, *dmdHL, *Config, *this, run);
  const std::string version = GetLinkVersion();
  if (link_) {
    try {
      link_->init(import_->InitText);
      // The policy entry is tested first because a null pointer must not reach the string
      // comparison. Versions compare as text, which orders correctly for codes of equal length:
      // "0200" passes a limit of "0200", "0190" does not. An empty version sorts below both, so no
      // parent window is set.
      if (policy_.parentFromVersion && version >= policy_.parentFromVersion && mainWindow)
        link_->setParentWindow(static_cast<int64_t>(mainWindow->winId()));
    } catch (const std::exception& e) {
      if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, process, twrt::errorText(e), "Init");
    }
  }
  btnExecDownload->setEnabled(link_ != nullptr);
  // An unknown version is an empty string and sorts below any limit, so the setup item is removed
  // in that case too.
  if (policy_.setupFromVersion && version < policy_.setupFromVersion) {
    // The setup mode cannot be chosen with this version of the link.
    delete rgrItems_[2];
    // ShoriKubun and SetShoriKubun test the entry for null, so mode 2 can then be neither read nor
    // selected.
    rgrItems_[2] = nullptr;
    rgrShoriKubun->setFixedHeight(96);
  }

  ShowLastTimestamp();
  memLog->clear();
  // The first character is skipped and the other three are joined with dots: "0200" is shown as
  // "2.0.0". A version that is not four characters long leaves only the label.
  const std::string shown = version.size() == 4 ? std::string{version[1], '.', version[2], '.', version[3]} : "";
  staPanels_[0]->setText(qstr(policy_.versionLabel + shown));
  staPanels_[1]->clear();
  staPanels_[2]->clear();
  import_->CancelFlag = 0;

  // The setup period starts by default in January two years back: in 2024 the fields show 2022 and
  // 1.
  edtSetupFromYY->setText(QString::number(today().year - 2));
  edtSetupFromMM->setText("1");
  SetShoriKubun(0);
  // Selecting a radio button from code does not emit clicked, so the groups on the settings page
  // have to be matched to the mode explicitly.
  UpdateShoriKubun();
  pagJVImport->setCurrentWidget(tabLog);
}

void TfrmLinkImport::showEvent(QShowEvent* e) {
  // placed_ is set on the first show and never reset, so later shows keep the window's position.
  if (!placed_) {
    placed_ = true;
    centreOnMainWindow(this, parentWidget());
  }
  QWidget::showEvent(e);
}

TfrmLinkImport::~TfrmLinkImport() {
  // FormDestroy: the writer goes before the data module it uses.
  import_.reset();
  // The import was given a reference to the writer and the link's pointer, so it is freed before
  // them. The link goes last, when the members are destroyed after this body.
  tables_.reset();
}

// The object names are more than labels: btnExecDownloadClick looks up the field to focus by the
// name that SetParam returns. Renaming a widget here without changing that name would lose the
// focus jump.
void TfrmLinkImport::BuildControls() {
  resize(560, 520);
  auto* root = new QVBoxLayout(this);

  rgrShoriKubun = new QGroupBox(qstr("処理区分"), this);
  rgrShoriKubun->setObjectName("rgrShoriKubun");
  auto* rgrLayout = new QHBoxLayout(rgrShoriKubun);
  for (int i = 0; i < 3; ++i) {
    rgrItems_[i] = new QRadioButton(qstr(kShoriKubun[i]), rgrShoriKubun);
    rgrItems_[i]->setObjectName(QString("rgrShoriKubun%1").arg(i));
    rgrLayout->addWidget(rgrItems_[i]);
    // The clicked signal reacts to the user only, which is why code that calls SetShoriKubun must
    // also call UpdateShoriKubun.
    ConnectHandler(rgrItems_[i], &QRadioButton::clicked, this, &TfrmLinkImport::rgrShoriKubunClick);
  }
  root->addWidget(rgrShoriKubun);
  txtShoriKubun = new QLabel(this);
  txtShoriKubun->setObjectName("txtShoriKubun");
  root->addWidget(txtShoriKubun);

  pagJVImport = new QTabWidget(this);
  pagJVImport->setObjectName("pagJVImport");
  tabLog = new QWidget;
  tabLog->setObjectName("tabLog");
  auto* logLayout = new QVBoxLayout(tabLog);
  memLog = new QPlainTextEdit(tabLog);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  logLayout->addWidget(memLog);
  pagJVImport->addTab(tabLog, qstr("処理ログ"));

  tabSettei = new QWidget;
  tabSettei->setObjectName("tabSettei");
  auto* setteiLayout = new QVBoxLayout(tabSettei);
  grpSabun = new QGroupBox(qstr("取得対象データ"), tabSettei);
  grpSabun->setObjectName("grpSabun");
  auto* sabunLayout = new QVBoxLayout(grpSabun);
  sabunLayout->addWidget(new QLabel(qstr("最新処理以降に提供された差分データを対象とします。"), grpSabun));
  setteiLayout->addWidget(grpSabun);

  grpKobetsuSettei = new QGroupBox(qstr("取得対象データ・開始日時 個別設定"), tabSettei);
  grpKobetsuSettei->setObjectName("grpKobetsuSettei");
  auto* kobetsuLayout = new QHBoxLayout(grpKobetsuSettei);
  chkKobetsuRACE = new QCheckBox(qstr("レース情報"), grpKobetsuSettei);
  chkKobetsuRACE->setObjectName("chkKobetsuRACE");
  chkKobetsuRACE->setChecked(true);
  edtKobetsuDateRACE = new QLineEdit(grpKobetsuSettei);
  edtKobetsuDateRACE->setObjectName("edtKobetsuDateRACE");
  // The mask supplies the slashes, so ShowLastTimestamp can set plain digits and Input has to take
  // the slashes out again.
  edtKobetsuDateRACE->setInputMask("0000/00/99;_");
  edtKobetsuTimeRACE = new QLineEdit(grpKobetsuSettei);
  edtKobetsuTimeRACE->setObjectName("edtKobetsuTimeRACE");
  edtKobetsuTimeRACE->setInputMask("09:99:99;_");
  kobetsuLayout->addWidget(chkKobetsuRACE);
  kobetsuLayout->addWidget(edtKobetsuDateRACE);
  kobetsuLayout->addWidget(edtKobetsuTimeRACE);
  setteiLayout->addWidget(grpKobetsuSettei);

  grpSetup = new QGroupBox(qstr("取得対象データ"), tabSettei);
  grpSetup->setObjectName("grpSetup");
  auto* setupLayout = new QHBoxLayout(grpSetup);
  chkSetupRACE = new QCheckBox(qstr("レース情報"), grpSetup);
  chkSetupRACE->setObjectName("chkSetupRACE");
  chkSetupRACE->setChecked(true);
  edtSetupFromYY = new TRightEdit(TNumKeys::Digits, grpSetup);
  edtSetupFromYY->setObjectName("edtSetupFromYY");
  edtSetupFromYY->SetLength(4);
  edtSetupFromMM = new TRightEdit(TNumKeys::Digits, grpSetup);
  edtSetupFromMM->setObjectName("edtSetupFromMM");
  edtSetupFromMM->SetLength(2);
  setupLayout->addWidget(chkSetupRACE);
  setupLayout->addWidget(new QLabel(qstr("開始年月："), grpSetup));
  setupLayout->addWidget(edtSetupFromYY);
  setupLayout->addWidget(new QLabel(qstr("年"), grpSetup));
  setupLayout->addWidget(edtSetupFromMM);
  setupLayout->addWidget(new QLabel(qstr("月"), grpSetup));
  setupLayout->addStretch();
  setteiLayout->addWidget(grpSetup);

  chkOptionSetup = new QCheckBox(qstr("セットアップ・モード"), tabSettei);
  chkOptionSetup->setObjectName("chkOptionSetup");
  setteiLayout->addWidget(chkOptionSetup);
  setteiLayout->addStretch();
  pagJVImport->addTab(tabSettei, qstr("対象データ設定"));
  root->addWidget(pagJVImport, 1);
  twrt::PageKeys(*pagJVImport);

  auto* bars = new QGridLayout;
  barDL = new QProgressBar(this);
  barDL->setObjectName("barDL");
  barRead = new QProgressBar(this);
  barRead->setObjectName("barRead");
  for (QProgressBar* b : {barDL, barRead}) {
    // The maximum is 1 rather than 0, because a Qt progress bar with the range 0 to 0 shows an
    // endless busy animation.
    b->setRange(0, 1);
    b->setValue(0);
  }
  txtTotalReadCount = new QLabel(this);
  txtTotalReadCount->setObjectName("txtTotalReadCount");
  txtReadingCount = new QLabel(this);
  txtReadingCount->setObjectName("txtReadingCount");
  bars->addWidget(new QLabel(qstr("ダウンロード"), this), 0, 0);
  bars->addWidget(barDL, 0, 1);
  bars->addWidget(new QLabel(qstr("読込処理"), this), 1, 0);
  bars->addWidget(barRead, 1, 1);
  bars->addWidget(new QLabel(qstr("読込済件数"), this), 2, 0);
  bars->addWidget(txtTotalReadCount, 2, 1);
  bars->addWidget(new QLabel(qstr("処理中件数"), this), 3, 0);
  bars->addWidget(txtReadingCount, 3, 1);
  root->addLayout(bars);

  auto* buttons = new QHBoxLayout;
  btnExecDownload = new QPushButton(qstr("ダウンロード実行"), this);
  btnExecDownload->setObjectName("btnExecDownload");
  btnStop = new QPushButton(qstr("中止"), this);
  btnStop->setObjectName("btnStop");
  btnClose = new QPushButton(qstr("閉じる"), this);
  btnClose->setObjectName("btnClose");
  buttons->addStretch();
  buttons->addWidget(btnExecDownload);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnClose);
  root->addLayout(buttons);
  ConnectHandler(btnExecDownload, &QPushButton::clicked, this, &TfrmLinkImport::btnExecDownloadClick);
  ConnectHandler(btnStop, &QPushButton::clicked, this, &TfrmLinkImport::btnStopClick);
  ConnectHandler(btnClose, &QPushButton::clicked, this, &TfrmLinkImport::btnCloseClick);
  // While an import runs, 中止 is what the user needs next.
  twrt::KeepFocus(*this, {btnStop});

  staBar = new QStatusBar(this);
  staBar->setObjectName("staBar");
  staBar->setSizeGripEnabled(false);
  const int widths[] = {130, 295, 295};
  for (int i = 0; i < 3; ++i) {
    staPanels_[i] = new QLabel(staBar);
    staPanels_[i]->setObjectName(QString("staBarPanel%1").arg(i + 1));
    staPanels_[i]->setFixedWidth(widths[i]);
    staBar->addWidget(staPanels_[i]);
  }
  root->addWidget(staBar);
}

void TfrmLinkImport::OpLine(const std::string& text) const {
  if (ErrorLog) ErrorLog->AddTagLog(policy_.import->caption, text);
}

// Falls back to mode 0 when no button is checked, so the result is always a valid index into
// kShoriKubun.
int TfrmLinkImport::ShoriKubun() const {
  for (int i = 0; i < 3; ++i)
    if (rgrItems_[i] && rgrItems_[i]->isChecked()) return i;
  return 0;
}

// A mode out of range, or one whose button was removed, leaves the selection as it is. The visible
// groups do not follow until UpdateShoriKubun is called.
void TfrmLinkImport::SetShoriKubun(int mode) {
  if (mode >= 0 && mode < 3 && rgrItems_[mode]) rgrItems_[mode]->setChecked(true);
}

void TfrmLinkImport::rgrShoriKubunClick() { UpdateShoriKubun(); }

void TfrmLinkImport::UpdateShoriKubun() {
  const int mode = ShoriKubun();
  txtShoriKubun->setText(qstr(kShoriKubun[mode]));
  grpSabun->setVisible(mode == 0);
  grpKobetsuSettei->setVisible(mode == 1);
  grpSetup->setVisible(mode == 2);
  chkOptionSetup->setVisible(mode == 1);
  // The option is cleared as soon as its box is hidden, so a tick made in mode 1 is not carried
  // unseen into a run of another mode.
  if (mode != 1) chkOptionSetup->setChecked(false);
}

// Splits the stamp by position: "20240501123456" gives the date 20240501 and the time 123456. The
// length test matters because substr throws when its start lies beyond the end; a short or empty
// stamp leaves the time blank.
void TfrmLinkImport::ShowLastTimestamp() {
  const std::string stamp = import_->LatestTime("RACE");
  edtKobetsuDateRACE->setText(qstr(stamp.substr(0, 8)));
  edtKobetsuTimeRACE->setText(qstr(stamp.size() > 8 ? stamp.substr(8, 6) : ""));
}

// A missing link and a failing version call both give an empty string, which the constructor's
// comparisons treat as older than any limit.
std::string TfrmLinkImport::GetLinkVersion() const {
  try {
    return link_ ? link_->version() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string TfrmLinkImport::GetSavePath() const { return link_ ? link_->saveFolder() : std::string(); }

void TfrmLinkImport::SetBroadcastConfigChange(std::function<void()> f) { import_->BroadcastConfigChange = std::move(f); }

// Date and time are reduced to digits, while the setup year and month go out as typed. The fields
// of all modes are filled in, hidden ones included; Mode tells which was chosen.
TJVImportInput TfrmLinkImport::Input() const {
  TJVImportInput in;
  in.Mode = ShoriKubun();
  in.KobetsuRace = chkKobetsuRACE->isChecked();
  in.KobetsuDate = digitsOf(edtKobetsuDateRACE->text());
  in.KobetsuTime = digitsOf(edtKobetsuTimeRACE->text());
  in.OptionSetup = chkOptionSetup->isChecked();
  in.SetupRace = chkSetupRACE->isChecked();
  in.SetupYear = edtSetupFromYY->text().toStdString();
  in.SetupMonth = edtSetupFromMM->text().toStdString();
  return in;
}

void TfrmLinkImport::btnExecDownloadClick() {
  // Both tests are needed: events are processed during a run, so this handler can be entered
  // again, and a real-time fetch may be using the same import object.
  if (running_ || import_->Fetching()) return;
  OpLine("「ダウンロード実行」ボタン");
  const TJVImportInput in = Input();
  const TJVParamCheck check = import_->SetParam(in);
  if (check.Result != rc::Ok) {
    if (!check.Warning.empty()) {
      dialogs().message(MsgType::Warning, check.Warning, MsgButtons::Ok);
      // Focus holds an object name. The settings page is brought to the front first, because a
      // widget on a hidden page cannot take the focus. With an empty Warning the handler ends
      // without a message.
      if (auto* w = findChild<QWidget*>(QString::fromStdString(check.Focus))) {
        pagJVImport->setCurrentWidget(tabSettei);
        twrt::FocusInView(w);
      }
    }
    return;
  }
  pagJVImport->setCurrentWidget(tabLog);
  running_ = true;
  btnExecDownload->setEnabled(false);
  btnClose->setEnabled(false);
  {
    // The inner block limits the busy cursor to the run itself, so it is gone before the controls
    // are restored.
    BusyCursor busy;
    import_->Run(in.Mode);
  }
  // Only the second and third panels are emptied; the first keeps the link version written by the
  // constructor.
  staPanels_[1]->clear();
  staPanels_[2]->clear();
  barDL->setValue(0);
  barRead->setValue(0);
  btnExecDownload->setEnabled(link_ != nullptr);
  btnClose->setEnabled(true);
  resetCursor();
  txtTotalReadCount->clear();
  txtReadingCount->clear();
  // The run may have moved the latest time, so the individual settings are filled from it again.
  // This overwrites what the user had typed there.
  ShowLastTimestamp();
  running_ = false;
  if (closeAfterRun_) {
    // The pointer is copied and the member cleared, so the next run does not close the window
    // again. The zero timer delays the close until this handler has returned, and the QPointer
    // turns null if the window is destroyed before that.
    QPointer<QWidget> w = closeAfterRun_;
    closeAfterRun_.clear();
    QTimer::singleShot(0, w, [w] {
      if (w) w->close();
    });
  }
}

// Returns at once: the stop is only requested, and the window is remembered for the end of
// btnExecDownloadClick to close.
void TfrmLinkImport::StopAndClose(QWidget* window) {
  import_->RequestStop();
  closeAfterRun_ = window;
}

void TfrmLinkImport::btnStopClick() {
  OpLine("「キャンセル」ボタン");
  import_->RequestStop();
}

void TfrmLinkImport::btnCloseClick() {
  OpLine("「閉じる」ボタン");
  close();
}

// ---- what the import shows ----

void TfrmLinkImport::AddLog(const std::string& line) { memLog->appendPlainText(qstr(line)); }

// Panels count from 1, so panel 2 writes staPanels_[1]. Other numbers are ignored.
void TfrmLinkImport::SetStatus(int panel, const std::string& text) {
  if (panel >= 1 && panel <= 3) staPanels_[panel - 1]->setText(qstr(text));
}

void TfrmLinkImport::SetDownloadBar(int maximum, int position) {
  // A maximum of 0 is raised to 1, so a run with nothing to download shows an empty bar instead of
  // the busy animation.
  barDL->setRange(0, std::max(1, maximum));
  barDL->setValue(position);
}

void TfrmLinkImport::SetReadBar(int maximum, int position) {
  barRead->setRange(0, std::max(1, maximum));
  barRead->setValue(position);
}

void TfrmLinkImport::SetTotalReadCount(const std::string& text) { txtTotalReadCount->setText(qstr(text)); }

void TfrmLinkImport::SetReadingCount(const std::string& text) { txtReadingCount->setText(qstr(text)); }

// This is what lets the stop button work during a run. Any handler of the window can run inside
// this call, so the caller must expect changed state afterwards.
void TfrmLinkImport::Pump() { QCoreApplication::processEvents(); }

// Switching fetching off enables the button only when there is a link. If that happens during a
// run, the running_ test in btnExecDownloadClick still refuses the click.
void TfrmLinkImport::SetFetching(bool on) { btnExecDownload->setEnabled(!on && link_ != nullptr); }
