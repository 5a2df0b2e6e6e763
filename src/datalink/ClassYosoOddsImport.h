#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpClient.h"

class TConfig;
class TdmdHL;

// Caption of the predicted-odds import window, also the tag of its operation lines.
inline constexpr const char* kYosoOddsCaption = "専門紙確率データのインポート";

// What the predicted-odds import shows while it runs. The window shows it on its controls; a test can
// record it. Every call has a default that shows nothing.
class TYosoOddsView {
 public:
  virtual ~TYosoOddsView() = default;
  virtual void AddLog(const std::string& line) { (void)line; }                             // memLog
  virtual void ClearLog() {}                                                               // memLog
  virtual void SetStatus(int panel, const std::string& text) { (void)panel, (void)text; }  // 1 to 3
  virtual void SetProgress(int percent) { (void)percent; }                                 // prbReadProgress
  virtual void SetPostCount(const std::string& text) { (void)text; }                       // txtPostCount
  // The hourglass cursor on (true) or off.
  virtual void SetBusy(bool busy) { (void)busy; }
  // Lets the window process its events (the cancel button, repaints).
  virtual void Pump() {}
};

// The writer of one tree's probability files (JRA or local): the three calls the import makes.
class TYosoOddsWriter {
 public:
  virtual ~TYosoOddsWriter() = default;
  virtual int OpenTables(const std::string& recordType) = 0;
  virtual int CloseTables(const std::string& recordType, uint8_t commit) = 0;
  virtual int ReflectYosoOddsRecord(std::string_view record, const std::string& kind) = 0;
};

// A table writer (TJVTables, TNVTables) as a TYosoOddsWriter.
template <class Tables>
class TYosoOddsWriterOf : public TYosoOddsWriter {
 public:
  explicit TYosoOddsWriterOf(Tables& tables) : tables_(tables) {}
  int OpenTables(const std::string& recordType) override { return tables_.OpenTables(recordType); }
  int CloseTables(const std::string& recordType, uint8_t commit) override {
    return tables_.CloseTables(recordType, commit);
  }
  int ReflectYosoOddsRecord(std::string_view record, const std::string& kind) override {
    return tables_.ReflectYosoOddsRecord(record, kind);
  }

 private:
  Tables& tables_;
};

// One row of the period list: its text and the key of its files ("0000" the newest, else the year).
struct TYosoYear {
  std::string Label;
  std::string Key;
};

// The predicted-odds import: the base address from the server's address list, the download of one
// period's file into the temp folder, and its lines stored as "YOSOU" probability files by the JRA
// writer or, for a local racecourse, by the local one. A plain class: the window drives it, a test runs
// it without a screen. Downloads run off the GUI thread while events are processed.
class TYosoOddsImport {
 public:
  // Shortest downloaded line: date, racecourse, race number and 18 entries of 8 characters.
  static constexpr std::size_t kLineLength = 156;
  static constexpr int kConnectTimeoutSecs = 30;
  static constexpr int kTransferTimeoutSecs = 120;

  // The configuration, data module and writers must outlive the import.
  TYosoOddsImport(TConfig& config, TdmdHL& dm, TYosoOddsView& view, TYosoOddsWriter& jraWriter,
                  TYosoOddsWriter& narWriter);

  // The periods offered in `year`: "最新", then `year` down to 2010, each followed by "年分".
  static std::vector<TYosoYear> YearList(int year);
  // The periods of the clock's year.
  static std::vector<TYosoYear> YearList();

  // The host of an http or https address (lower case); empty when it is none.
  static std::string UrlHost(const std::string& url);
  // True when `host` is `domain` or lies under it.
  static bool HostWithin(const std::string& host, const std::string& domain);
  // True when a base address from the address list may be used: an absolute https address ending in
  // "/", without user info, query or fragment, on the host of the default base address or under it.
  static bool IsAcceptedBaseURL(const std::string& url, const std::string& defaultBase);
  // ".DAT" for a base address on the default's host or under it, else ".TXT".
  static std::string ExtensionFor(const std::string& base, const std::string& defaultBase);
  // Why a downloaded line (without its line end) cannot be stored; empty when it can.
  static std::string CheckLine(std::string_view line);

  // The base address and the extension from the address list (or the defaults); empties the log.
  void GetBaseURL();
  // The Start button after its operation line: download the period of `key`, then store it. rc::Ok,
  // rc::Invalid (nothing set up, or the download failed) or the result of the import.
  int Start(const std::string& key);
  int DownloadTanshoYosoOdds(const std::string& key);
  // One GET into `file`, saved only for a 200 answer with a body. rc::Ok (also for 404: nothing
  // saved), 401, rc::DownloadError (another status or no answer; the memo says which), rc::Cancelled
  // (stop requested meanwhile) or rc::Invalid (an exception).
  int DownloadToFile(const std::string& displayName, const std::string& url, const std::string& file);
  int ImportTanshoYosoOdds(const std::string& key);
  int ImportYosoOddsFile();
  void ReconnectDatabase();

  // The cancel button: takes effect after the download or at the next line.
  void RequestCancel() { CancelFlag = 1; }

  // The file of a period in the temp folder.
  std::string PeriodFile(const std::string& key) const;
  std::string ListFile() const;

  int CancelFlag = 0;  // 0, 1 = stop requested
  std::string TempPath;
  std::string BaseURL;
  std::string Extension = ".DAT";
  // The lines of the file being stored (without line ends).
  std::vector<std::string> Lines;
  int PostCount = 0;

 private:
  // The writer of a racecourse code: local codes (above 10) go to the local writer.
  TYosoOddsWriter& WriterFor(std::string_view jo);
  // The GET on a thread of its own while the events of this thread are processed.
  twrt::HttpResponse GetWithEvents(const twrt::HttpRequest& request);
  void Log(const std::string& line) const { view_.AddLog(line); }

  TConfig& config_;
  TdmdHL& dm_;
  TYosoOddsView& view_;
  TYosoOddsWriter& jraWriter_;
  TYosoOddsWriter& narWriter_;
};
