// Rows set aside from the day files and vote logs.
#include "history/UnitTohyoTaihi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "frame/ClassErrorLog.h"
#include "platform/CommaText.h"
#include "platform/DateTime.h"
#include "platform/FileAppend.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"

namespace {

constexpr std::size_t kRowFields = 15;      // fields of a row as the vote logs write it
constexpr std::size_t kSettledFields = 24;  // of a settled row
constexpr std::size_t kAccountField = 14;
constexpr const char* kRecordSuffix = kTohyoTaihiRecordSuffix;
// This last line proves that a record was written to its end; parseRecord refuses a text without
// it.
constexpr const char* kRecordEnd = "end";

std::function<void(std::string_view)>& stepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

// Does nothing while no hook is set. An exception thrown by the hook inside complete leaves the
// record in place, as a kill at that point would.
void step(std::string_view name) {
  if (stepHook()) stepHook()(name);
}

std::string recordOf(const std::string& companion) { return companion + kRecordSuffix; }

// The size of a regular file, nothing when there is none; std::runtime_error for anything else.
std::optional<std::size_t> fileSize(const std::string& path) {
  // lstat does not follow a symbolic link, so a link is refused below as not being a regular file.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Only a missing file counts as none; another failure must not pass for it, or a pending
    // record could be overlooked.
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(path + ": ファイルを読み込めません");
  }
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + ": ファイルを読み込めません");
  return static_cast<std::size_t>(st.st_size);
}

std::string bytesOf(const std::string& path) {
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) throw std::runtime_error(path + ": ファイルを読み込めません");
  return bytes;
}

std::string rowBytes(const std::vector<std::string>& rows) {
  std::string bytes;
  for (const std::string& row : rows) bytes += row + "\r\n";
  return bytes;
}

// What a set-aside is doing, as its record keeps it (one item a line; entries as comma texts).
struct Record {
  std::size_t before = 0;  // the companion's size before the rows
  // Both are set or neither is: recordText reads cutSize whenever cutAt is there.
  std::optional<std::size_t> cutAt, cutSize;
  std::vector<TohyoTaihiEntry> entries;
  std::vector<std::string> rows;
};

// Without a cut, with 120 bytes before, one entry and one row, the lines are "120", "-", "1", the
// entry, "1", the row, "end". A row takes exactly one line, so it must hold no line feed.
// parseRecord reads the same order, and the two must change together.
std::string recordText(const Record& r) {
  std::string t = std::to_string(r.before) + "\n";
  t += r.cutAt ? std::to_string(*r.cutAt) + " " + std::to_string(*r.cutSize) + "\n" : std::string("-\n");
  t += std::to_string(r.entries.size()) + "\n";
  for (const TohyoTaihiEntry& e : r.entries)
    t += twrt::commatext::join({std::to_string(e.code), e.dialog ? "1" : "0", e.process, e.content, e.detail}) + "\n";
  t += std::to_string(r.rows.size()) + "\n";
  for (const std::string& row : r.rows) t += row + "\n";
  return t + kRecordEnd + "\n";
}

std::optional<std::size_t> count(const std::string& s) {
  // Eighteen digits always fit the 64 bits of stoull, so the conversion cannot throw on a damaged
  // record.
  if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return static_cast<std::size_t>(std::stoull(s));
}

// The record of a text; nothing when it is not whole (cut short while it was written, so nothing else was).
std::optional<Record> parseRecord(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;  // a line without its end
    lines.emplace_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  std::size_t i = 0;
  // The pointers stay valid because lines no longer grows. Once the lines run out it gives
  // nullptr, and i keeps the number of lines consumed for the last check.
  auto next = [&]() -> const std::string* { return i < lines.size() ? &lines[i++] : nullptr; };
  Record r;
  const std::string* line = next();
  const auto before = line ? count(*line) : std::nullopt;
  if (!before) return std::nullopt;
  r.before = *before;
  if (!(line = next())) return std::nullopt;
  if (*line != "-") {
    const std::size_t blank = line->find(' ');
    if (blank == std::string::npos) return std::nullopt;
    r.cutAt = count(line->substr(0, blank));
    r.cutSize = count(line->substr(blank + 1));
    if (!r.cutAt || !r.cutSize) return std::nullopt;
  }
  const auto entries = (line = next()) ? count(*line) : std::nullopt;
  if (!entries || *entries > lines.size()) return std::nullopt;
  for (std::size_t k = 0; k < *entries; ++k) {
    if (!(line = next())) return std::nullopt;
    const std::vector<std::string> f = twrt::commatext::split(*line);
    const auto code = f.size() == 5 ? twrt::parse::integer(f[0]) : std::nullopt;
    // The range is checked before the code is narrowed to int.
    if (!code || *code < INT32_MIN || *code > INT32_MAX) return std::nullopt;
    r.entries.push_back({static_cast<int>(*code), f[1] == "1", f[2], f[3], f[4]});
  }
  const auto rows = (line = next()) ? count(*line) : std::nullopt;
  if (!rows || *rows > lines.size()) return std::nullopt;
  for (std::size_t k = 0; k < *rows; ++k) {
    if (!(line = next())) return std::nullopt;
    r.rows.push_back(*line);
  }
  // Nothing may follow the end line, so a record with text after it is refused too.
  if (!(line = next()) || *line != kRecordEnd || i != lines.size()) return std::nullopt;
  return r;
}

// Whether `part` holds the rows of `all` in their order (a set-aside may keep only some rows of a tail).
bool among(const std::vector<std::string>& part, const std::vector<std::string>& all) {
  // Walks `all` once and moves on in `part` at each match. With all A, B, C, the part A, C ends at
  // k = 2 and holds, while C, A stops at k = 1 and does not. An empty part always holds.
  std::size_t k = 0;
  for (const std::string& row : all)
    if (k < part.size() && row == part[k]) ++k;
  return k == part.size();
}

// The steps after the rows reached the companion: the cut, while the file still ends with those rows in its torn
// tail; the entries; the record removed.
void complete(const std::string& record, const std::optional<TohyoTaihiCut>& cut, const std::vector<std::string>& rows,
              const std::vector<TohyoTaihiEntry>& entries, TErrorLog* log) {
  if (cut) {
    step("cut");
    // A cut already made before a kill has changed the size, so it is not made twice. A missing
    // file has no size and is passed over as well.
    if (fileSize(cut->file) == cut->size) {
      // The size alone does not show that the bytes are the same, so the tail is looked up again
      // and must begin at the same byte and still hold the rows.
      const std::optional<TohyoTornTail> tail = FindTohyoTornTail(bytesOf(cut->file));
      if (tail && tail->at == cut->at && among(rows, tail->rows))
        twrt::cutFileBack(cut->file, static_cast<off_t>(cut->at));
    }
  }
  step("entries");
  if (log)
    for (const TohyoTaihiEntry& e : entries) {
      if (e.dialog)
        log->AddErrorLog(e.code, e.process, e.content, e.detail);
      else
        log->AddErrorLogNoDialog(e.code, e.process, e.content, e.detail);
    }
  // The record goes last: until then, a kill leaves FinishTohyoSetAside what it needs to repeat
  // the remaining steps.
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(record + ": ファイルを削除できません");
}

}  // namespace

bool TohyoRowCutShort(std::string_view row) {
  const std::vector<std::string> f = twrt::commatext::split(row);
  return !f.empty() && (f.size() < kRowFields || f[kAccountField].empty());
}

// Stricter than the opposite of TohyoRowCutShort: a row of 16 to 23 fields, or with account 7, is
// neither whole nor cut short. The last field must hold something because a cut right after the
// last comma leaves the full number of fields.
bool TohyoRowWhole(std::string_view row) {
  const std::vector<std::string> f = twrt::commatext::split(row);
  if (f.size() != kRowFields && f.size() != kSettledFields) return false;
  const std::string& account = f[kAccountField];
  return account.size() == 1 && account[0] >= '1' && account[0] <= '5' && !f.back().empty();
}

std::size_t TohyoNulTailAt(std::string_view bytes) {
  std::size_t at = bytes.size();
  while (at > 0 && bytes[at - 1] == '\0') --at;
  return at;
}

std::optional<TohyoTornTail> FindTohyoTornTail(std::string_view all) {
  const std::size_t nul = TohyoNulTailAt(all);
  const std::string_view bytes = all.substr(0, nul);
  std::vector<std::pair<std::size_t, std::string_view>> torn;  // last first
  if (!bytes.empty()) {
    // From the last line backwards; a final line end adds no empty line.
    bool unended = bytes.back() != '\n';  // the line looked at lacks its line end
    // stop is where the text of the line looked at ends: its line feed, or the end of the bytes
    // when it has none.
    std::size_t stop = unended ? bytes.size() : bytes.size() - 1;
    for (;;) {
      // stop is 0 when the bytes begin with a line feed; stop - 1 would then wrap around.
      const std::size_t nl = stop == 0 ? std::string_view::npos : bytes.rfind('\n', stop - 1);
      const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
      std::string_view line = bytes.substr(start, stop - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A line without its end may have been cut anywhere, so it must prove whole: a settled row
      // cut to 20 fields is torn here, though the same row with a line end would stop the walk. An
      // empty line neither joins the rows nor stops the walk.
      if (unended && !line.empty() ? !TohyoRowWhole(line) : TohyoRowCutShort(line))
        torn.emplace_back(start, line);
      else if (!line.empty())
        break;
      unended = false;
      if (start == 0) break;
      stop = start - 1;
    }
  }
  if (torn.empty()) {
    if (nul == all.size()) return std::nullopt;
    TohyoTornTail tail;  // NUL bytes only
    tail.at = nul;
    return tail;
  }
  TohyoTornTail tail;
  // The last one collected is the first in the file, so empty lines after it fall into the tail.
  tail.at = torn.back().first;
  auto lineAt = [&](std::size_t pos) {
    return 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
  };
  for (auto it = torn.rbegin(); it != torn.rend(); ++it) {
    tail.rows.emplace_back(it->second);
    tail.lines.push_back(lineAt(it->first));
  }
  tail.firstLine = tail.lines.front();
  tail.lastLine = tail.lines.back();
  return tail;
}

std::string TohyoDamagedFile(const std::string& dayFile) { return dayFile + ".damaged"; }

// One row is reported with its number of fields, several with their number and the span from the
// first line to the last.
TohyoTaihiEntry TohyoTornTailEntry(const std::string& process, bool dialog, const std::string& file,
                                   const TohyoTornTail& tail, const std::string& companion) {
  TohyoTaihiEntry e;
  e.code = rc::Exception;
  e.dialog = dialog;
  e.process = process;
  e.content = tail.rows.size() == 1
                  ? "壊れた最終行を退避しました (" + std::to_string(twrt::commatext::split(tail.rows[0]).size()) + "項目)"
                  : "壊れた最終行を退避しました (" + std::to_string(tail.rows.size()) + "行)";
  e.detail = file + " " + std::to_string(tail.firstLine) + "行目";
  if (tail.rows.size() > 1) e.detail += "～" + std::to_string(tail.lastLine) + "行目";
  e.detail += " → " + companion;
  return e;
}

// The record is written first, then the rows, and only then is the file cut, so at each moment the
// rows stand in the file or the companion.
void SetTohyoRowsAside(const std::string& companion, const std::vector<std::string>& rows,
                       const std::vector<TohyoTaihiEntry>& entries, const std::optional<TohyoTaihiCut>& cut,
                       TErrorLog* log) {
  const std::string record = recordOf(companion);
  // An unfinished record still holds the rows of an earlier set-aside, so it is not written over.
  // Callers run FinishTohyoSetAside first, as PrepareTohyoAppend does.
  if (fileSize(record)) throw std::runtime_error(record + ": 前回の退避が終わっていません");
  Record r;
  r.before = fileSize(companion).value_or(0);
  if (cut) {
    r.cutAt = cut->at;
    r.cutSize = cut->size;
  }
  r.entries = entries;
  r.rows = rows;
  twrt::appendWhole(record, recordText(r));
  try {
    twrt::appendWhole(companion, rowBytes(rows));
  } catch (...) {
    ::unlink(record.c_str());  // nothing was set aside
    throw;
  }
  // This stands outside the try: the rows are in the companion now, so a failure from here on must
  // keep the record for FinishTohyoSetAside.
  complete(record, cut, rows, entries, log);
}

void FinishTohyoSetAside(const std::string& companion, const std::string& file, TErrorLog* log) {
  const std::string record = recordOf(companion);
  if (!fileSize(record)) return;
  const std::optional<Record> r = parseRecord(bytesOf(record));
  if (!r) {
    // Cut short while it was written: the set-aside had not begun.
    if (::unlink(record.c_str()) != 0) throw std::runtime_error(record + ": ファイルを削除できません");
    return;
  }
  // The rows reach the companion once: a part of them that a kill left is cut off first.
  const std::string bytes = rowBytes(r->rows);
  const std::optional<std::size_t> size = fileSize(companion);
  // With 120 bytes before and 50 bytes of rows, a companion of 170 bytes or more that holds them
  // at byte 120 is done. One of 145 is cut back to 120 and gets the rows again.
  const bool there = size && *size >= r->before + bytes.size() &&
                     bytesOf(companion).compare(r->before, bytes.size(), bytes) == 0;
  if (!there) {
    if (size && *size > r->before) twrt::cutFileBack(companion, static_cast<off_t>(r->before));
    twrt::appendWhole(companion, bytes);
  }
  std::optional<TohyoTaihiCut> cut;
  // The record keeps the place and size of the cut but no file name, so the caller must pass the
  // file the set-aside began with. An empty name skips the cut.
  if (r->cutAt && !file.empty()) cut = TohyoTaihiCut{file, *r->cutAt, *r->cutSize};
  complete(record, cut, r->rows, r->entries, log);
}

// `bytes` must be the present content of the file, as its size is recorded for the cut and
// compared with the file's before cutting.
std::size_t SetTohyoTornTailAside(const std::string& file, std::string_view bytes, const std::string& companion,
                                  const std::string& process, bool dialog, TErrorLog* log,
                                  const std::vector<std::string>& filedAfter) {
  const std::optional<TohyoTornTail> tail = FindTohyoTornTail(bytes);
  if (!tail) return bytes.size();
  // A fragment of a row that is filed whole now holds nothing of its own.
  TohyoTornTail kept = *tail;
  kept.rows.clear();
  kept.lines.clear();
  for (std::size_t k = 0; k < tail->rows.size(); ++k) {
    const std::string& row = tail->rows[k];
    if (std::any_of(filedAfter.begin(), filedAfter.end(), [&](const std::string& whole) { return whole.starts_with(row); }))
      continue;
    kept.rows.push_back(row);
    kept.lines.push_back(tail->lines[k]);
  }
  // Nothing needs keeping, so a single cut is enough, without a record or an entry.
  if (kept.rows.empty()) {
    step("cut");
    twrt::cutFileBack(file, static_cast<off_t>(tail->at));
    return tail->at;
  }
  kept.firstLine = kept.lines.front();
  kept.lastLine = kept.lines.back();
  SetTohyoRowsAside(companion, kept.rows, {TohyoTornTailEntry(process, dialog, file, kept, companion)},
                    TohyoTaihiCut{file, tail->at, bytes.size()}, log);
  return tail->at;
}

std::string PrepareTohyoAppend(const std::string& file, const std::string& companion, const std::string& process,
                               TErrorLog* log, const std::vector<std::string>& filedAfter) {
  // This must come before the file is read, since it may cut the file back.
  FinishTohyoSetAside(companion, file, log);
  if (!fileSize(file)) return std::string();
  std::string bytes = bytesOf(file);
  // Shortens the copy to what the file keeps, so that the checks below look at the byte the new
  // rows will follow.
  bytes.resize(SetTohyoTornTailAside(file, bytes, companion, process, false, log, filedAfter));
  if (bytes.empty() || bytes.back() == '\n') return std::string();
  // A whole last row that kept its CR lacks only the LF; one without either gets both.
  return bytes.back() == '\r' ? "\n" : "\r\n";
}

void setTohyoTaihiStepForTest(std::function<void(std::string_view step)> hook) { stepHook() = std::move(hook); }
