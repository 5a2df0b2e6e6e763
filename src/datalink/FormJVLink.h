#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "datalink/ClassJVImport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class TJVTables;
class TRightEdit;

namespace twrt {
class DataLink;
}

// What sets the two import windows apart besides their run.
struct TLinkWindowPolicy {
  const char* objectName;           // "frmJVLink"
  const TLinkImportPolicy* import;  // the run, the link and its writer (local: TNVTables)
  const char* versionLabel;         // status panel 1: "JV-Link : "
  // The link's parent window is set at creation from this version on; nullptr: not at creation.
  const char* parentFromVersion;
  // The setup mode needs this version (below it the item is removed); nullptr: always offered.
  const char* setupFromVersion;
};

// A stored-data import window of one data link: created once (hidden) by whoever first needs it,
// shown without being modal, hidden when closed, freed at shutdown. It holds the link instance and
// shows the run of its TJVImport; the real-time fetches of the link run through it, also hidden.
class TfrmLinkImport : public QWidget, public TJVImportView {
  Q_OBJECT

 public:
  // Needs Config, ErrorLog and dmdHL. `mainWindow` is the parent.
  TfrmLinkImport(QWidget* mainWindow, const TLinkWindowPolicy& policy);
  ~TfrmLinkImport() override;

  void rgrShoriKubunClick();
  void btnExecDownloadClick();
  void btnStopClick();
  void btnCloseClick();

  void UpdateShoriKubun();
  void ShowLastTimestamp();
  std::string GetLinkVersion() const;
  // The link's save folder (for the cache deletion); empty without a link.
  std::string GetSavePath() const;
  // The chosen mode: 0 通常, 1 個別設定, 2 セットアップ.
  int ShoriKubun() const;
  void SetShoriKubun(int mode);

  // The main window's settings broadcast, run after each import.
  void SetBroadcastConfigChange(std::function<void()> f);

  // Stops a running import; `window` is closed once the run has ended.
  void StopAndClose(QWidget* window);

  // The real-time fetches of the link (see TJVImport); they also run while the window is hidden.
  int OpenSokuho(const std::string& spec, const std::string& key) { return import_->OpenSokuho(spec, key); }
  int GetSokuhoRaceSeiseki(const twrt::Date& day) { return import_->GetSokuhoRaceSeiseki(day); }
  int GetSokuhoRace(const twrt::Date& day) { return import_->GetSokuhoRace(day); }
  int GetSokuhoKaisaiIkkatsu(const twrt::Date& day) { return import_->GetSokuhoKaisaiIkkatsu(day); }
  int RequestSokuhoInfo(const twrt::Date& day) { return import_->RequestSokuhoInfo(day); }
  int GetSokuhoOdds(const std::string& jo, int raceNo, const twrt::Date& day) {
    return import_->GetSokuhoOdds(jo, raceNo, day);
  }

  twrt::DataLink* LinkModule() const { return link_.get(); }
  TJVImport& Import() { return *import_; }
  // The table writer of the link (its real-time day files among them).
  TJVTables& Tables() { return *tables_; }
  bool Running() const { return running_; }

  // TJVImportView
  void AddLog(const std::string& line) override;
  void SetStatus(int panel, const std::string& text) override;
  void SetDownloadBar(int maximum, int position) override;
  void SetReadBar(int maximum, int position) override;
  void SetTotalReadCount(const std::string& text) override;
  void SetReadingCount(const std::string& text) override;
  void Pump() override;
  void SetFetching(bool on) override;

 protected:
  // The first show centres the window on the main window; later shows keep where the user left it.
  void showEvent(QShowEvent* e) override;

 protected:
  const TLinkWindowPolicy& policy_;

 private:
  void BuildControls();
  TJVImportInput Input() const;
  void OpLine(const std::string& text) const;

  QRadioButton* rgrItems_[3] = {};
  QGroupBox* rgrShoriKubun;
  QLabel* txtShoriKubun;
  QTabWidget* pagJVImport;
  QWidget* tabLog;
  QWidget* tabSettei;
  QPlainTextEdit* memLog;
  QGroupBox* grpSabun;
  QGroupBox* grpKobetsuSettei;
  QCheckBox* chkKobetsuRACE;
  QLineEdit* edtKobetsuDateRACE;
  QLineEdit* edtKobetsuTimeRACE;
  QGroupBox* grpSetup;
  QCheckBox* chkSetupRACE;
  TRightEdit* edtSetupFromYY;
  TRightEdit* edtSetupFromMM;
  QCheckBox* chkOptionSetup;
  QProgressBar* barDL;
  QProgressBar* barRead;
  QLabel* txtTotalReadCount;
  QLabel* txtReadingCount;
  QPushButton* btnExecDownload;
  QPushButton* btnStop;
  QPushButton* btnClose;
  QStatusBar* staBar;
  QLabel* staPanels_[3] = {};

  std::unique_ptr<twrt::DataLink> link_;
  std::unique_ptr<TJVTables> tables_;
  std::unique_ptr<TJVImport> import_;
  bool running_ = false;
  bool placed_ = false;
  QPointer<QWidget> closeAfterRun_;
};

// The JRA import window "JRA-VAN Data Lab.データ インポート処理" with the JRA link JVLinkModule.
class TfrmJVLink : public TfrmLinkImport {
  Q_OBJECT

 public:
  explicit TfrmJVLink(QWidget* mainWindow = nullptr);
  ~TfrmJVLink() override;

  twrt::DataLink* JVLinkModule() const { return LinkModule(); }
  std::string GetJVLinkVersion() const { return GetLinkVersion(); }
  int ExecJVReadSokuho() { return Import().ExecJVReadSokuho(); }
};

extern const TLinkWindowPolicy kJVLinkWindow;

// The window, while it exists.
extern TfrmJVLink* frmJVLink;
// The window, created hidden under `mainWindow` when it does not exist yet.
TfrmJVLink* EnsureJVLinkForm(QWidget* mainWindow);
