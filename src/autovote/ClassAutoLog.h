#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "frame/AutoLogSink.h"

// The screen log of the automatic-mode window: text lines (UTF-8) that the window's memo shows, saved to the
// run's log file (CP932, every line ending in CR LF) after each step. The log is never cleared while the window
// is open; the runs and simulations made in it follow each other.
//
// A save writes only what changed since the last save to the same file (the new lines, and the end of the last
// line when AppendAutoLog added to it) after the saved bytes, never cutting them, so the file always holds the
// bytes of a whole rewrite without writing the whole log each time. A save to another file name, the first save, a save after a failed one and a save that
// finds the file changed behind its back rewrite the whole file, atomically.
class TAutoLog : public TAutoLogSink {
 public:
  // `fileName` names the log file at the time of each save (it follows the run's date and start time); an empty
  // name means no file yet, and a save then keeps the lines for the next one.
  explicit TAutoLog(std::function<std::string()> fileName);

  // Adds `emptyLinesBefore` empty lines (none for a negative count), then the line: with `timeStamp` the current
  // time as "hh:nn:ss" and a blank, with `indent` nine blanks, then the text. A text holding line breaks becomes
  // several lines, the stamp and indent on the first. Does not save.
  void WriteAutoLog(const std::string& text, int emptyLinesBefore, bool timeStamp, bool indent) override;
  // The last line := the last line + a blank + the text, then a save. On an empty log the text becomes a new line.
  void AppendAutoLog(const std::string& text);
  // Writes the log to its file. A failure goes to the event log ("自動運転 - 画面ログファイル出力") and is
  // otherwise ignored; the lines stay and the next save writes them all.
  void SaveAutoLog() override;

  const std::vector<std::string>& Lines() const { return lines_; }
  // Told after each change the index of the first line that changed: the lines from there on are new or
  // rewritten (the memo replaces its lines from that index).
  std::function<void(std::size_t firstChanged)> OnChanged;
  // Test seam: called before each write into the saved file by a save that adds to it.
  std::function<void()> BeforeWrite;

 private:
  void addLine(std::string line);
  void changed(std::size_t first);
  void rewrite(const std::string& path);
  // Writes the lines from `first` after the saved ones (`first` is the last saved line when that one changed);
  // false when the file is not as last saved or the change needs a rewrite. A failed write leaves the file as
  // it was saved.
  bool writeTail(const std::string& path, std::size_t first);
  void saved(const std::string& path, std::size_t bytes, std::string lastLine);

  std::function<std::string()> fileName_;
  std::vector<std::string> lines_;
  std::size_t dirtyFrom_ = 0;  // first line changed since the last save (lines_.size() when none)

  // The file as last saved; an empty path when unknown (never saved, or the last save failed).
  std::string savedPath_;
  std::size_t savedLines_ = 0;
  std::size_t savedBytes_ = 0;
  std::string savedLastLine_;       // file bytes of the last saved line, its CR LF included
};
