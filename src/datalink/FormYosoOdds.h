#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "datalink/ClassYosoOddsImport.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TJVTables;
class TNVTables;

namespace twrt {
class BusyCursor;
}

// The predicted-odds import window "専門紙確率データのインポート": the periods to choose from, the log
// of a run, its progress and count. Shown modally by the main window and freed afterwards; the run is
// its TYosoOddsImport.
class TfrmYosoOdds : public QDialog, public TYosoOddsView {
  Q_OBJECT

 public:
  // FormCreate: needs Config, ErrorLog and dmdHL; fetches the base address. `mainWindow` is the parent
  // (CreateParams).
  explicit TfrmYosoOdds(QWidget* mainWindow = nullptr);
  // FormDestroy: the writers go with the window.
  ~TfrmYosoOdds() override;

  void btnStartClick();
  void btnCancelClick();
  void btnCloseClick();

  void SetYearList();
  void GetBaseURL() { import_->GetBaseURL(); }
  int DownloadTanshoYosoOdds(const std::string& key) { return import_->DownloadTanshoYosoOdds(key); }
  int DownloadToFile(const std::string& displayName, const std::string& url, const std::string& file) {
    return import_->DownloadToFile(displayName, url, file);
  }
  int ImportTanshoYosoOdds(const std::string& key) { return import_->ImportTanshoYosoOdds(key); }
  int ImportYosoOddsFile() { return import_->ImportYosoOddsFile(); }
  void ReconnectDatabase() { import_->ReconnectDatabase(); }

  // The key of the selected period ("0000" when none is selected).
  std::string SelectedKey() const;
  TYosoOddsImport& Import() { return *import_; }
  bool Running() const { return running_; }

  // Not closed while a run pumps its events.
  void reject() override;

  // TYosoOddsView
  void AddLog(const std::string& line) override;
  void ClearLog() override;
  void SetStatus(int panel, const std::string& text) override;
  void SetProgress(int percent) override;
  void SetPostCount(const std::string& text) override;
  void SetBusy(bool busy) override;
  void Pump() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();

  QWidget* mainWindow_;
  QTableWidget* grdYear;
  QPlainTextEdit* memLog;
  QProgressBar* prbReadProgress;
  QLabel* txtPostCount;
  QPushButton* btnStart;
  QPushButton* btnCancel;
  QPushButton* btnClose;
  QStatusBar* stbStatusBar;
  QLabel* stbPanels_[3] = {};

  std::unique_ptr<TJVTables> jvTables_;
  std::unique_ptr<TNVTables> nvTables_;
  std::unique_ptr<TYosoOddsWriter> jraWriter_;
  std::unique_ptr<TYosoOddsWriter> narWriter_;
  std::unique_ptr<TYosoOddsImport> import_;
  std::unique_ptr<twrt::BusyCursor> busy_;
  bool running_ = false;
};
