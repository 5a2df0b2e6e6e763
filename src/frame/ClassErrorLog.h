#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ErrorText.h"

// The program's day log: plain lines, tagged operation lines and error entries, kept in the file
// Log/Log<yyyymmdd>.txt under the program folder (CP932, CR LF), named after the day the log was created.
//
// Once the file is to be written (log output on, or an error entry was added) every entry is appended to it
// as soon as it is added, so an abnormal end loses nothing; earlier lines of the day file stay in front.
// A write cut short leaves nothing of its entry behind when the file can be cut back. What a kill or a power cut
// leaves at the end of the file is mended: NUL bytes there are cut off, a last line without its line end gets
// one, and a double-byte character cut at the end of a line is no fault of the file.
// An existing day file that cannot be read or decoded otherwise is never touched: the entries go to the second
// log file of the day, Log/Log<yyyymmdd>_2.txt (and on to _9 while those cannot be used either).
class TErrorLog {
 public:
  explicit TErrorLog(bool logOutput);
  virtual ~TErrorLog();
  TErrorLog(const TErrorLog&) = delete;
  TErrorLog& operator=(const TErrorLog&) = delete;

  // Stamp, blank, text.
  void AddLog(const std::string& text);
  // Stamp, blank, "[" tag "] ", text.
  void AddTagLog(const std::string& tag, const std::string& text);
  // Error entry; shows its text (without stamp) in an error box while dialogs are switched on.
  void AddErrorLog(int code, const std::string& process, const std::string& content, const std::string& detail);
  // The same entry, never a box.
  void AddErrorLogNoDialog(int code, const std::string& process, const std::string& content, const std::string& detail);
  // Program folder + "/Log/Log" + today as yyyymmdd + ".txt".
  static std::string GetLogFileName();
  void SetShowDialog(bool on) { showDialog_ = on; }

  // The four lines of an error entry, joined by CR LF (no stamp).
  static std::string ErrorText(int code, const std::string& process, const std::string& content,
                               const std::string& detail);

  const std::vector<std::string>& lines() const { return lines_; }
  // The file the entries go to: the day file, or the second log file of the day when that is left alone.
  const std::string& fileName() const { return fileName_; }
  bool saveFlag() const { return save_; }
  bool showDialog() const { return showDialog_; }
  // Set when the existing day file could not be read or decoded and is therefore left alone.
  bool fileBlocked() const { return blocked_; }

 private:
  void append(std::string entry);
  void startSaving();
  // Appends the entries not yet on disk; keeps them pending when the file cannot be written.
  void writePending();
  // Appends bytes; a write cut short is cut back off the file (or else the next entry starts a line of its own).
  bool writeEntry(const std::string& bytes);

  std::vector<std::string> lines_;
  std::string dayFile_;
  std::string fileName_;
  bool save_ = false;
  bool showDialog_ = true;
  bool checked_ = false;    // the existing day file was examined
  bool blocked_ = false;    // the existing day file is not to be written
  bool usable_ = false;     // fileName_ takes the entries
  std::string lineEnd_;     // what the file needs before the next entry: the line end its last line lacks
  size_t written_ = 0;      // lines_ up to here are in the file (or came from it)
  int fd_ = -1;
};

extern TErrorLog* ErrorLog;

// Test seam: the write(2) of the event log's entries; nullptr restores the system's.
void setErrorLogWriteForTest(std::function<ssize_t(int fd, const void* data, size_t size)> call);
