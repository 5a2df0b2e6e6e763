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
// the previous day files whole.
class TSokuhoDay {
 public:
  TSokuhoDay(std::string appPath, const TSokuhoPolicy& policy);

  // Empties the lines and creates the day folder when missing: 0, or -900 after an error entry.
  int Begin(const twrt::Date& raceDay);
  // Keeps one record line (without CR LF). Its day-file name must be buildable from it (racecourse
  // and race number digits): else -900 after an error entry, and the line is not kept.
  int Add(std::string_view line);
  // 0; -902 when no line is held (nothing is touched); -900 after an error entry.
  int Flush(const twrt::Date& raceDay);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& AppPath() const { return appPath_; }

  // The pause after a flush (one second, blocking): tests replace it.
  std::function<void(int ms)> Pause;
  // Test seam: called with each file name before the file is written; a hook that throws makes the
  // flush fail at that point.
  std::function<void(const std::string& fileName)> WriteHook;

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
