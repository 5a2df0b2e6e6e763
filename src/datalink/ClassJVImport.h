#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/DateTime.h"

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
  // A real-time fetch starts (true) or ends (false) while no stored-data import runs: the window
  // disables its import button meanwhile.
  virtual void SetFetching(bool on) { (void)on; }
};

// What sets the runs of the two data links apart: the texts, process names and rules of each link's
// import window. The same TJVImport serves both.
struct TLinkImportPolicy {
  bool local;           // the local link: its identifier, its timestamp key "RACENV"
  const char* caption;  // tag of the operation lines (the window's caption)
  const char* unit;     // first part of the process names: "FormJVLink"
  const char* area;     // "中央競馬" in the run's report lines
  const char* openLine;           // "JVLink - JVOpen実行("
  const char* importOperation;    // "ImportJVData"
  const char* chikusekiReadError;  // prefix of the stored-data read-error log line
  const char* closeProcess;        // "JV-Link JVClose()"
  int setupFromYear;               // the earliest start year of the setup mode
  const char* setupYearWarning;
  // Stored-data open raising: the JRA window initialises the link again; the local one reports
  // the fault in the log as well.
  bool reinitAfterStoredFault;
  const char* storedFaultLine;
  const char* storedFaultLog;  // memLog line, or nullptr
  // After a complete import without a last-file timestamp the run's from-time is stored (local).
  bool emptyTimestampKeepsFromTime;
  // Real-time: the day fetches of RequestSokuhoInfo in their order.
  const char* const* chain;
  int chainLength;
  // Real-time read loop: a record kind without a writer skips its file (local) instead of failing.
  bool skipUnwrittenSokuho;
  const char* sokuhoReadError;  // prefix of the read-error log line
  const char* oddsProcess;      // "速報オッズ取得"
  const char* requestProcess;   // "速報データ取得"
  // Real-time open raising: the JRA window initialises the link again.
  bool reinitAfterSokuhoFault;
  const char* sokuhoFaultLine;
  std::string (*errorText)(int code);
};

extern const TLinkImportPolicy kJVImportPolicy;
extern const TLinkImportPolicy kNVImportPolicy;

// Caption of the local import window.
inline constexpr const char* kNVLinkCaption = "地方競馬データ インポート処理";

// The screen log of the automatic-mode window while it is open: the real-time fetches write their
// failures there too. The window sets it when it opens and clears it (nullptr) when it closes.
void SetSokuhoScreenLog(std::function<void(const std::string&)> sink);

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
  TJVImport(twrt::DataLink* link, TJVTables& tables, TdmdHL& dm, TConfig& config, TJVImportView& view,
            const TLinkImportPolicy& policy = kJVImportPolicy);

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
  static std::string NVErrorText(int code);
  // The error text of this link.
  std::string ErrorText(int code) const { return policy_.errorText(code); }
  // The stored last-file timestamp of `spec` for this link ("RACE" or "RACENV").
  std::string LatestTime(const std::string& spec) const;

  // ---- real-time fetches
  //
  // Each can run while the window is hidden. One asked for while a stored-data import of this link
  // runs, or while another fetch runs (a call that came in through the event pump), is refused at
  // once with rc::Invalid and a log line: the two would share the link, the odds lines and the
  // real-time transaction.

  // Real-time open of `spec` with `key`: the link's result; rc::Exception when a call raises.
  int OpenSokuho(const std::string& spec, const std::string& key);
  // The read loop of an open real-time fetch: rc::Ok, rc::Cancelled (stop requested) or rc::Invalid.
  int ExecJVReadSokuho();
  // One day fetch of "0B12" (results), "0B15" (cards) or "0B14" (the day's changes) into the
  // real-time tables: rc::Ok (also when the link has no data) or rc::Invalid.
  int GetSokuhoRaceSeiseki(const twrt::Date& raceDay);
  int GetSokuhoRace(const twrt::Date& raceDay);
  int GetSokuhoKaisaiIkkatsu(const twrt::Date& raceDay);
  // The day fetches of the link in turn, then the day files: rc::Ok when all fetches succeeded and
  // the tables and day files are current, else rc::Invalid.
  int RequestSokuhoInfo(const twrt::Date& raceDay);
  // The odds of one race ("0B30", key yyyymmdd + racecourse + race number as two digits) into the
  // odds files: rc::Ok, the open's non-zero result (-1: no odds yet), rc::Cancelled or rc::Invalid.
  int GetSokuhoOdds(const std::string& joCode, int raceNo, const twrt::Date& raceDay);

  // True while a stored-data import runs, and while a real-time fetch runs.
  bool Importing() const { return activity_ == Activity::StoredImport; }
  bool Fetching() const { return activity_ == Activity::Sokuho; }
  const TLinkImportPolicy& Policy() const { return policy_; }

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
  twrt::DataLink* Link() const { return link_; }

 private:
  enum class Activity { Idle, StoredImport, Sokuho };
  class Busy;
  // Refuses a fetch while another activity runs: true (after the log line) when refused.
  bool Refused(const std::string& what) const;
  // The fetches without the guard (a run's fetch of today, the chain of RequestSokuhoInfo).
  int DayFetch(const char* spec, const twrt::Date& raceDay);
  int GuardedDayFetch(const char* spec, const twrt::Date& raceDay);
  int OpenSokuhoLink(const std::string& spec, const std::string& key);
  int ReadSokuho();
  void ErrorEntry(int code, const std::string& operation, const std::string& content,
                  const std::string& detail) const;

  void TagLog(const std::string& text) const;
  void Log(const std::string& line) const { view_.AddLog(line); }
  void ShowReadBar(int64_t sizeSum) const;

  twrt::DataLink* link_;
  TJVTables& tables_;
  TdmdHL& dm_;
  TConfig& config_;
  TJVImportView& view_;
  int64_t readMaximum_ = 0;  // bytes the read bar stands for
  const TLinkImportPolicy& policy_;
  Activity activity_ = Activity::Idle;
  int64_t sokuhoRecords_ = 0;  // records the real-time reads brought since the last RequestSokuhoInfo began
};
