/*
 * Builds the import dialog and acts as the view of the import run it owns. The start button hands
 * the key of the selected period to the run, which works inside that click and reports back
 * through the view methods for log, status, progress and count. Since Start returns only when the
 * run is over, Pump processes the waiting events in between, so Cancel and repainting still work.
 * Those same events could start a second run or close the window, and running_ is the flag that
 * refuses both.
 */
#include "datalink/FormYosoOdds.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "datalink/ClassTablesJV.h"
#include "datalink/ClassTablesNV.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitFormUtility.h"
#include "platform/Dialogs.h"
#include "platform/GridKeys.h"

using twrt::qstr;

namespace {

// Writes an operator action to the program log under the window's caption; without a log object
// the action simply goes unrecorded.
void opLine(const std::string& text) {
  if (ErrorLog) ErrorLog->AddTagLog(kYosoOddsCaption, text);
}

}  // namespace

TfrmYosoOdds::TfrmYosoOdds(QWidget* mainWindow) : QDialog(mainWindow, Qt::Dialog), mainWindow_(mainWindow) {
  setObjectName("frmYosoOdds");
  setWindowTitle(qstr(kYosoOddsCaption));
  BuildControls();

  // FormCreate
  jvTables_ = std::make_unique<TJVTables>(*dmdHL, Config->DBPath);
  nvTables_ = std::make_unique<TNVTables>(*dmdHL, Config->DBPath);
  jraWriter_ = std::make_unique<TYosoOddsWriterOf<TJVTables>>(*jvTables_);
  narWriter_ = std::make_unique<TYosoOddsWriterOf<TNVTables>>(*nvTables_);
  // The window passes itself as the view, so BuildControls has to come first: whatever the import
  // reports needs the widgets to exist. GetBaseURL below in turn needs the import object.
  import_ = std::make_unique<TYosoOddsImport>(*Config, *dmdHL, *this, *jraWriter_, *narWriter_);
  import_->CancelFlag = 0;
  SetYearList();
  GetBaseURL();
}

// Defined here because the header only forward-declares the table classes, and unique_ptr needs
// the complete type to delete them.
TfrmYosoOdds::~TfrmYosoOdds() {
  // FormDestroy: the run before the writers it uses, the writers before the data module.
  import_.reset();
  narWriter_.reset();
  jraWriter_.reset();
  nvTables_.reset();
  jvTables_.reset();
}

void TfrmYosoOdds::BuildControls() {
  resize(540, 480);
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(qstr("取得する期間を選択してからインポート実行を押してください。"), this));

  grdYear = new QTableWidget(0, 2, this);
  grdYear->setObjectName("grdYear");
  grdYear->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdYear->setSelectionMode(QAbstractItemView::SingleSelection);
  grdYear->setEditTriggers(QAbstractItemView::NoEditTriggers);
  twrt::TabLeavesGrid(*grdYear);
  grdYear->horizontalHeader()->setVisible(false);
  grdYear->verticalHeader()->setVisible(false);
  grdYear->horizontalHeader()->setStretchLastSection(true);
  grdYear->setColumnWidth(0, 160);
  root->addWidget(grdYear, 1);

  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  root->addWidget(memLog, 2);

  auto* progress = new QHBoxLayout;
  progress->addWidget(new QLabel(qstr("読込処理"), this));
  prbReadProgress = new QProgressBar(this);
  prbReadProgress->setObjectName("prbReadProgress");
  prbReadProgress->setRange(0, 100);
  prbReadProgress->setValue(0);
  progress->addWidget(prbReadProgress, 1);
  progress->addWidget(new QLabel(qstr("読込済件数"), this));
  txtPostCount = new QLabel(this);
  txtPostCount->setObjectName("txtPostCount");
  txtPostCount->setMinimumWidth(60);
  txtPostCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress->addWidget(txtPostCount);
  root->addLayout(progress);

  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const char* text) {
    auto* b = new QPushButton(qstr(text), this);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so Enter pressed in the grid could otherwise
    // click one of them and start an import.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  // The stretch goes in before the buttons and pushes them to the right edge; they then stand in
  // the order of the calls below.
  buttons->addStretch();
  btnStart = button("btnStart", "インポート実行");
  btnCancel = button("btnCancel", "キャンセル");
  btnClose = button("btnClose", "閉じる");
  root->addLayout(buttons);
  twrt::ConnectHandler(btnStart, &QPushButton::clicked, this, &TfrmYosoOdds::btnStartClick);
  twrt::ConnectHandler(btnCancel, &QPushButton::clicked, this, &TfrmYosoOdds::btnCancelClick);
  twrt::ConnectHandler(btnClose, &QPushButton::clicked, this, &TfrmYosoOdds::btnCloseClick);

  stbStatusBar = new QStatusBar(this);
  stbStatusBar->setObjectName("stbStatusBar");
  stbStatusBar->setSizeGripEnabled(false);
  const int widths[] = {100, 372, 50};
  for (int i = 0; i < 3; ++i) {
    stbPanels_[i] = new QLabel(stbStatusBar);
    stbPanels_[i]->setObjectName(QString("stbStatusBarPanel%1").arg(i + 1));
    stbPanels_[i]->setFixedWidth(widths[i]);
    stbStatusBar->addWidget(stbPanels_[i]);
  }
  root->addWidget(stbStatusBar);
}

void TfrmYosoOdds::SetYearList() {
  const std::vector<TYosoYear> rows = TYosoOddsImport::YearList();
  grdYear->clearContents();
  grdYear->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    auto* item = new QTableWidgetItem(qstr(rows[static_cast<size_t>(i)].Label));
    // The label is for display only. The key travels in the item's user data, where SelectedKey
    // picks it up.
    item->setData(Qt::UserRole, qstr(rows[static_cast<size_t>(i)].Key));
    grdYear->setItem(i, 0, item);
  }
  // Preselects the first period. With an empty list there is no such cell, the current row stays
  // -1 and SelectedKey answers "0000".
  grdYear->setCurrentCell(0, 0);
}

std::string TfrmYosoOdds::SelectedKey() const {
  const int row = grdYear->currentRow();
  const QTableWidgetItem* item = row >= 0 ? grdYear->item(row, 0) : nullptr;
  return item ? item->data(Qt::UserRole).toString().toStdString() : std::string("0000");
}

void TfrmYosoOdds::btnStartClick() {
  // A click delivered by Pump would arrive while Start is still on the stack, so the flag stops a
  // nested run.
  if (running_) return;
  running_ = true;
  btnStart->setEnabled(false);
  btnClose->setEnabled(false);
  import_->Start(SelectedKey());
  // Drops the busy cursor here as well, whatever state the run left it in.
  SetBusy(false);
  btnStart->setEnabled(true);
  btnClose->setEnabled(true);
  running_ = false;
}

// Reached through Pump while the run is in progress, which is why this button stays enabled; it
// only files the request and does not wait for the run to end.
void TfrmYosoOdds::btnCancelClick() { import_->RequestCancel(); }

void TfrmYosoOdds::btnCloseClick() {
  opLine("終了");
  close();
}

// Escape in a QDialog comes here without a close event, so this needs its own check beside the one
// in closeEvent.
void TfrmYosoOdds::reject() {
  if (running_) return;
  QDialog::reject();
}

void TfrmYosoOdds::closeEvent(QCloseEvent* e) {
  if (running_) {
    // Ignoring the event keeps the window open; the title bar's close button arrives here even
    // while the close button of the form is disabled.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TfrmYosoOdds::showEvent(QShowEvent* e) {
  twrt::centreOnMainWindow(this, mainWindow_);
  QDialog::showEvent(e);
}

// ---- what the run shows ----

void TfrmYosoOdds::AddLog(const std::string& line) { memLog->appendPlainText(qstr(line)); }

void TfrmYosoOdds::ClearLog() { memLog->clear(); }

void TfrmYosoOdds::SetStatus(int panel, const std::string& text) {
  // Panels are counted from 1, so panel 1 is stbPanels_[0]; other numbers are ignored.
  if (panel >= 1 && panel <= 3) stbPanels_[panel - 1]->setText(qstr(text));
}

void TfrmYosoOdds::SetProgress(int percent) { prbReadProgress->setValue(percent); }

void TfrmYosoOdds::SetPostCount(const std::string& text) { txtPostCount->setText(qstr(text)); }

void TfrmYosoOdds::SetBusy(bool busy) {
  // Repeated busy calls keep the one cursor object, so they do not add up and a single
  // SetBusy(false) ends them.
  if (busy && !busy_) busy_ = std::make_unique<twrt::BusyCursor>();
  if (!busy) busy_.reset();
}

void TfrmYosoOdds::Pump() { QCoreApplication::processEvents(); }
