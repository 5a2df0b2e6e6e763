#pragma once
#include <cstdint>
#include <functional>
#include <string>

class TConfig;
class TdmdHL;
class TJVTables;

namespace twrt {
class DataLink;
}

// Caption of the JRA import window, also the tag of its operation lines in the event log.
inline constexpr const char* kJVLinkCaption = "JRA-VAN Data Lab.データ インポート処理";

// What the stored-data import shows while it runs. The import window shows it on its controls; a
// test can record it. Every call has a default that shows nothing.
class TJVImportView {
 public:
  virtual ~TJVImportView() = default;
  virtual void AddLog(const std::string& line) { (void)line; }                             // memLog
  virtual void SetStatus(int panel, const std::string& text) { (void)panel, (void)text; }  // 1 to 3
  virtual void SetDownloadBar(int maximum, int position) { (void)maximum, (void)position; }
  virtual void SetReadBar(int maximum, int position) { (void)maximum, (void)position; }
  virtual void SetTotalReadCount(const std::string& text) { (void)text; }  // txtTotalReadCount
  virtual void SetReadingCount(const std::string& text) { (void)text; }    // txtReadingCount
  // Lets the window process its events (the stop button, repaints).
  virtual void Pump() {}
};

// The import parameters of the chosen mode.
struct TJVImportParam {
  uint8_t ImportFlag = 0;  // 1: a data kind was chosen
  std::string DataSpec;
  std::string FromTime;  // yyyymmddhhnnss
  uint8_t Option = 0;    // 1 normal, 3 setup
};

// The outcome of a parameter check: rc::Ok, or rc::Invalid with the warning to show and the control to focus.
struct TJVParamCheck {
  int Result = 0;
  std::string Warning;
  std::string Focus;
};

// What the user set on the page "対象データ設定".
struct TJVImportInput {
  int Mode = 0;  // 0 通常, 1 個別設定, 2 セットアップ
  bool KobetsuRace = true;
  std::string KobetsuDate;  // digits of edtKobetsuDateRACE
  std::string KobetsuTime;  // digits of edtKobetsuTimeRACE
  bool OptionSetup = false;
  bool SetupRace = true;
  std::string SetupYear, SetupMonth;
};

// The stored-data import of the JRA link: the parameters of the three modes, the open with its
// download wait, the read loop through the table writer in batches of CommitKensuJV records with a
// reconnection every 100 files, the report, and the stored last-file timestamp. A plain class: the
// import window drives it, and a test runs it without a screen.
class TJVImport {
 public:
  // The link, writer, data module and configuration must outlive the import.
  TJVImport(twrt::DataLink* link, TJVTables& tables, TdmdHL& dm, TConfig& config, TJVImportView& view);

  // Parameters of the modes (rc::Ok, or rc::Invalid with the warning).
  TJVParamCheck SetSabunParam();
  TJVParamCheck SetKobetsuParam(const TJVImportInput& in);
  TJVParamCheck SetSetupParam(const TJVImportInput& in);
  // The parameters of in.Mode.
  TJVParamCheck SetParam(const TJVImportInput& in);

  // One run after the parameters are set: the import, then (in mode 0) the real-time fetch of
  // today, the configuration saved and the settings broadcast, and the reconnection of the race
  // database. The result of the import (rc::Ok, rc::Invalid, rc::DownloadError or rc::Exception).
  int Run(int mode);

  int ImportJVData(const std::string& spec, const std::string& fromTime, uint8_t option);
  int OpenChikuseki(const std::string& spec, const std::string& fromTime, uint8_t option);
  int WaitDownload();
  int ExecJVReadChikuseki();
  int CloseJVLink();
  void ReconnectDatabase();

  static bool IsDownloadError(int code);
  static std::string JVErrorText(int code);

  // The stop button: takes effect at the next download poll or read step.
  void RequestStop() { CancelFlag = 9; }

  // The initialisation text of the link.
  std::string InitText;
  TJVImportParam Param;
  int CancelFlag = 0;  // 0, 9 = stop requested, -1 = a real-time read failed
  int ReadCount = 0;
  int DownloadCount = 0;
  std::string LastFileTimestamp;
  int OpenedFiles = 0;  // files opened since the last reconnection
  // Totals of the last read loop.
  int64_t TotalRecords = 0;
  int64_t TotalBytes = 0;

  // Called after the configuration was saved at the end of a run (the main window's settings broadcast).
  std::function<void()> BroadcastConfigChange;
  // The real-time fetch of today that a normal run makes at its end; none until it is connected.
  std::function<void()> FetchTodaySokuho;

  twrt::DataLink* Link() const { return link_; }

 private:
  void TagLog(const std::string& text) const;
  void Log(const std::string& line) const { view_.AddLog(line); }
  void ShowReadBar(int64_t sizeSum) const;

  twrt::DataLink* link_;
  TJVTables& tables_;
  TdmdHL& dm_;
  TConfig& config_;
  TJVImportView& view_;
  int64_t readMaximum_ = 0;  // bytes the read bar stands for
};
