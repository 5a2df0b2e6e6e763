#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TErrorLog;

// Rows set aside from the files of the voting history: the torn rows at the end of a day file or a vote log, and
// the rows of a vote log that cannot be filed. They go to the file's companion byte for byte, each with CR LF:
//
//   TohyoLog/<yyyy>/<mm>/<day file>.damaged   torn rows at the end of a day file
//   TohyoLog/rejected<log name>               torn rows at the end of a vote log, and its rows that cannot be filed
//
// A set-aside runs in steps that the next reader or writer of the file finishes when a kill stopped them, so that
// every row reaches its companion once and its error entries are written once: the record "<companion>.pending"
// (what the companion held before, the cut of the file, the entries and the rows), the rows appended to the
// companion, the file cut back, the entries, the record removed. A record without its last line was cut short
// before anything else was written and is dropped. Only a kill in the instant between the entries and the
// removal of the record has them written again (never lost).

// The ending of the record "<companion>.pending"; such a file holds no rows.
inline constexpr char kTohyoTaihiRecordSuffix[] = ".pending";

// An error entry of a set-aside.
struct TohyoTaihiEntry {
  int code = 0;
  bool dialog = false;  // with the error box (TErrorLog::AddErrorLog), else without
  std::string process, content, detail;
  bool operator==(const TohyoTaihiEntry&) const = default;
};

// The torn tail of a file's bytes: the NUL bytes at its end, and before them its last lines that are rows cut
// short (TohyoRowCutShort) or empty, from the first row cut short among them. A last line without its line end is
// a row cut short unless it is whole (TohyoRowWhole). Empty lines of the tail are not rows; a tail of NUL bytes
// alone has none.
struct TohyoTornTail {
  std::size_t at = 0;                 // the byte where the tail begins
  std::size_t firstLine = 0;          // line numbers (from 1) of its first and last row cut short
  std::size_t lastLine = 0;
  std::vector<std::string> rows;      // the rows cut short, without line ends
  std::vector<std::size_t> lines;     // the line number of each row
};
std::optional<TohyoTornTail> FindTohyoTornTail(std::string_view bytes);

// Where the NUL bytes at the end of a file's bytes begin (the size when it ends with none). A power cut can leave
// them; they belong to no row.
std::size_t TohyoNulTailAt(std::string_view bytes);

// Whether a row of a day file or vote log is cut short: 1 to 14 fields, or an empty account (field 14), as a cut
// right after the comma before it leaves the row.
bool TohyoRowCutShort(std::string_view row);

// Whether a row has every field in the form of a row: 15 fields (as the vote logs write it) or 24 (settled), the
// account one of 1 to 5 and the last field not empty.
bool TohyoRowWhole(std::string_view row);

// The companion of a day file for its torn rows.
std::string TohyoDamagedFile(const std::string& dayFile);

// The one entry of a torn tail of `file` set aside into `companion`.
TohyoTaihiEntry TohyoTornTailEntry(const std::string& process, bool dialog, const std::string& file,
                                   const TohyoTornTail& tail, const std::string& companion);

// Where a set-aside cuts its file back: `file` of `size` bytes loses its bytes from `at` on.
struct TohyoTaihiCut {
  std::string file;
  std::size_t at = 0;
  std::size_t size = 0;
};

// Sets `rows` aside into `companion` (made when missing), cuts the file back when `cut` is given, then writes the
// entries to `log` (when there is one). A set-aside of `companion` that a kill left behind is finished first.
// Throws std::runtime_error when a file cannot be written: a failure before the rows reached the companion
// leaves everything as it was.
void SetTohyoRowsAside(const std::string& companion, const std::vector<std::string>& rows,
                       const std::vector<TohyoTaihiEntry>& entries, const std::optional<TohyoTaihiCut>& cut,
                       TErrorLog* log);

// Finishes the set-aside into `companion` that a kill left behind, if any: its rows reach the companion once,
// `file` is cut back when the record names a cut and the file still ends with those rows, and the entries are
// written. Throws std::runtime_error when a file cannot be read or written, or the record is not one.
void FinishTohyoSetAside(const std::string& companion, const std::string& file, TErrorLog* log);

// Sets the torn tail of `file`, whose bytes are `bytes`, aside into `companion` with one entry (of `process`, with
// the error box when `dialog`) and cuts it off. A row of the tail that is the start of one of `filedAfter` (rows
// about to be appended whole) is dropped without a trace, and so are NUL bytes; a tail of nothing else is only cut
// off. Returns the size the file keeps. Throws as SetTohyoRowsAside.
std::size_t SetTohyoTornTailAside(const std::string& file, std::string_view bytes, const std::string& companion,
                                  const std::string& process, bool dialog, TErrorLog* log,
                                  const std::vector<std::string>& filedAfter = {});

// Makes a day file or vote log ready for whole rows to be appended: finishes a set-aside a kill left behind, sets
// its torn tail aside into `companion` with one entry (of `process`, without a box) and cuts it off, dropping the
// rows of the tail that start one of `filedAfter` (SetTohyoTornTailAside). Returns what goes in front of the new
// rows: the line end a last whole row lacks, else nothing. A missing file is ready.
std::string PrepareTohyoAppend(const std::string& file, const std::string& companion, const std::string& process,
                               TErrorLog* log, const std::vector<std::string>& filedAfter = {});

// Test seam: called with "cut" before a set-aside cuts its file back and "entries" before it writes its entries;
// nullptr removes it.
void setTohyoTaihiStepForTest(std::function<void(std::string_view step)> step);
