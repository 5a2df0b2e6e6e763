#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/UnitDataPath.h"
#include "platform/DateTime.h"

// What sets the real-time writers of the two data links apart; the writer of a link holds its
// policy, the shared code asks it.
struct TSokuhoPolicy {
  const char* unit;         // first part of the process names: "ClassTablesJV"
  twrt::datapath::Org org;  // tree of the odds files
  // True when a real-time horse record (SE) is ignored with result 0: the JRA writer ignores the
  // data kind "1" (a horse not yet confirmed for the race), the local writer the horse number 0.
  bool (*ignoreHorse)(std::string_view dataKubun, int umaban);
};

// The day files of a race day: the WH, WE, AV and JC lines of the day's real-time records
// (each record without its CR LF), written to Sokuho/<yyyymmdd>/ by Flush.
//
// A flush rebuilds the day files from all lines held: WE lines go to WE<jo>.dat, the others to
// <kind><jo><rr>.dat, every file in the order of its lines sorted byte by byte with ASCII letters
// folded to one case (equal lines keep their arrival order). The files are written into a fresh
// folder beside the day folder, which takes the place of the day folder only when every file was
// written; the sub-folders of the old day folder move over, its files go. So a failed flush leaves
// the previous day files whole, and a flush cut off midway leaves what Restore puts right.
class TSokuhoDay {
 public:
  TSokuhoDay(std::string appPath, const TSokuhoPolicy& policy);

  // Empties the lines, restores the day folder (Restore) and creates it when missing: 0, or -900 after an
  // error entry.
  int Begin(const twrt::Date& raceDay);
  // Keeps one record line (without CR LF). Its day-file name must be buildable from it (racecourse
  // and race number digits): else -900 after an error entry, and the line is not kept.
  int Add(std::string_view line);
  // Restores the day folder first (Restore). 0; -902 when no line is held (nothing is touched); -900 after
  // an error entry.
  int Flush(const twrt::Date& raceDay);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& AppPath() const { return appPath_; }

  // The pause after a flush (one second, blocking): tests replace it.
  std::function<void(int ms)> Pause;
  // Test seam: called with each file name before the file is written; a hook that throws makes the
  // flush fail at that point.
  std::function<void(const std::string& fileName)> WriteHook;
  // Test seam: called before each rename of a flush with its source and target.
  std::function<void(const std::string& from, const std::string& to)> RenameHook;

  // Puts a day folder right after a flush that was cut off: when the day folder is missing, the
  // fresh folder takes its place if the old one had been moved away (the fresh one was complete
  // then), else the old one does; sub-folders still in the old folder move over; the leftovers go.
  // Nothing is touched when no leftover is there. Throws std::exception when it cannot.
  static void Restore(const std::string& appPath, std::string_view yyyymmdd);
  // The leftover folders of a day's flush: ".<yyyymmdd>.new" and ".<yyyymmdd>.old" beside the day folder.
  static std::string FreshFolder(const std::string& dayFolder);
  static std::string OldFolder(const std::string& dayFolder);

  // The day-file name of a line; DataPathError when it cannot be built.
  static std::string FileNameOf(std::string_view line);
  // The order of a flush: byte-wise, ASCII letters folded to one case.
  static bool LineLess(std::string_view a, std::string_view b);

 private:
  int Failed(const char* operation, const std::string& message, const std::string& detail) const;

  std::string appPath_;
  const TSokuhoPolicy& policy_;
  std::vector<std::string> lines_;
};
