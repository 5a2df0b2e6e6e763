// Vote logs and the voting-history day files.
#include "history/UnitTohyoLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "datalink/UnitDataPath.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoTaihi.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/FileAppend.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"

namespace fs = std::filesystem;

namespace {

const char kFuriwakeProcess[] = "投票関連処理 - 投票履歴データ振分";

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

void requireLength(std::string_view line, std::size_t length) {
  if (line.size() != length)
    throw std::invalid_argument("投票データの長さが不正です（" + std::to_string(line.size()) + "文字）");
}

// The fields both rows share before and after the line's own columns.
std::vector<std::string> rowHead(std::string_view marker, const twrt::DateTime& writtenAt, const twrt::Date& runDate,
                                 std::string_view line) {
  return {std::string(marker),
          twrt::fmt::ymd(writtenAt.date),
          "0000",
          twoDigits(writtenAt.hour) + ":" + twoDigits(writtenAt.minute),
          "00",
          twrt::fmt::ymd(runDate),
          std::string(line.substr(5, 2)),
          std::string(line.substr(7, 2))};
}

// The first `n` characters of a UTF-8 text.
std::string firstChars(std::string_view s, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < s.size() && chars < n; ++chars) {
    ++end;
    while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(s.substr(0, end));
}

// Appends rows (bytes as they are) to a day file or vote log, each ending in CR LF, in one piece: they reach it
// whole or not at all. Torn rows at the file's end are set aside into `companion` first and a last whole row
// without its line end gets one, so no row runs into another. With `dropFragmentsOfRows`, a torn row that is the
// start of one of `rows` (left by an append of them that a kill cut short) is dropped instead.
void appendRows(const std::string& path, const std::vector<std::string>& rows, const std::string& companion,
                const std::string& process, bool dropFragmentsOfRows = false) {
  std::string bytes =
      PrepareTohyoAppend(path, companion, process, ErrorLog, dropFragmentsOfRows ? rows : std::vector<std::string>{});
  for (const std::string& row : rows) bytes += row + "\r\n";
  twrt::appendWhole(path, bytes);
}

}  // namespace

std::vector<std::string> ReadTohyoFileLines(const std::string& path) {
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) throw std::runtime_error(path + ": ファイルを読み込めません");
  bytes.resize(TohyoNulTailAt(bytes));
  return twrt::splitFileLines(bytes);
}

namespace {

// The vote logs of the folder whose names begin with `prefix`, in name order.
std::vector<fs::path> voteLogs(const std::string& folder, std::string_view prefix) {
  std::vector<fs::path> logs;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && e.symlink_status().type() == fs::file_type::regular)
      logs.push_back(e.path());
  }
  std::sort(logs.begin(), logs.end());
  return logs;
}

// The JRA logs, then the local ones.
std::vector<fs::path> voteLogsInOrder(const std::string& folder) {
  std::vector<fs::path> logs = voteLogs(folder, "ipat");
  for (fs::path& p : voteLogs(folder, "nar")) logs.push_back(std::move(p));
  return logs;
}

// The day-file kind of a row's marker, or nullptr for a row of another kind.
const char* dayFileKind(std::string_view marker) {
  if (marker.starts_with(kIpatLogMarkerHead)) return "skjra";
  if (marker.starts_with(kRakutenLogMarkerHead)) return "sknar";
  if (marker.starts_with(kWin5LogMarkerHead)) return "skwin5";
  return nullptr;
}

// Whether a text is the start of a marker (a row cut short in its first field).
bool markerStart(std::string_view text) {
  return !text.empty() && (std::string_view(kIpatLogMarkerHead).starts_with(text) ||
                           std::string_view(kRakutenLogMarkerHead).starts_with(text) ||
                           std::string_view(kWin5LogMarkerHead).starts_with(text));
}

// Fields of a row that name it: the marker (run and purchase call), when it was written, the race and the line.
constexpr std::size_t kKeyFields = 15;

std::vector<std::string> rowKey(const std::string& row) {
  std::vector<std::string> f = twrt::commatext::split(row);
  if (f.size() > kKeyFields) f.resize(kKeyFields);
  return f;
}

// Where one row of a vote log goes: its day file, or the file of the log's rows set aside.
struct RowTarget {
  std::string file;
  std::string folder;  // made when missing
  std::string line;    // the row as it is filed
  bool rejected = false;
  std::string reason;  // why a row is set aside (UTF-8)
};

// The target of a row (raw CP932 bytes); nullopt for a row of another kind, which is dropped.
std::optional<RowTarget> rowTarget(const std::string& appPath, const std::string& logName, const std::string& row) {
  std::vector<std::string> fields = twrt::commatext::split(row);
  const char* kind = fields.empty() ? nullptr : dayFileKind(fields[0]);
  if (!kind) {
    if (fields.size() != 1 || !markerStart(fields[0])) return std::nullopt;
    // A row of ours cut short in its marker.
    return RowTarget{twrt::datapath::tohyoRejectedFile(appPath, logName), twrt::datapath::tohyoLogFolder(appPath), row,
                     true, "項目数が不足しています (1)"};
  }
  std::string line = row;
  if (fields.size() > 5 && fields[5].size() == 7) {
    fields[5].insert(4, "0");  // a one-digit month
    line = twrt::commatext::join(fields);
  }
  const std::string ymd = fields.size() > 5 ? fields[5] : std::string();
  std::string reason;
  if (!twrt::datapath::isYmd(ymd))
    reason = "投票日が不正です : '" + twrt::cp932::toUtf8(ymd) + "'";
  else if (fields.size() < kKeyFields)  // cut short after its race day
    reason = "項目数が不足しています (" + std::to_string(fields.size()) + ")";
  else if (TohyoRowCutShort(row))  // cut right before its account
    reason = "口座番号がありません";
  if (!reason.empty())
    return RowTarget{twrt::datapath::tohyoRejectedFile(appPath, logName), twrt::datapath::tohyoLogFolder(appPath), row,
                     true, reason};
  return RowTarget{twrt::datapath::tohyoDayFile(appPath, kind, ymd),
                   twrt::datapath::tohyoMonthFolder(appPath, ymd.substr(0, 4), ymd.substr(4, 2)), line, false, {}};
}

// The indexes of the rows that the filed lines do not hold (see TohyoRowsNotFiled). In a day file a fragment holds
// no row; the rows set aside from a log are held as they are.
std::vector<std::size_t> notFiled(const std::vector<std::string>& filed, const std::vector<std::string>& rows,
                                  bool dayFile = true) {
  std::map<std::vector<std::string>, std::size_t> held;
  for (const std::string& line : filed)
    if (!dayFile || !TohyoRowCutShort(line)) ++held[rowKey(line)];
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::size_t& n = held[rowKey(rows[k])];
    if (n > 0)
      --n;
    else
      out.push_back(k);
  }
  return out;
}

std::vector<std::string> linesIfAny(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  return ReadTohyoFileLines(path);
}

// The distribution record of a vote log (TohyoLog/furiwake_<log name>), made before the log takes rows alike to
// rows filed before them (another purchase call's rows of the same ticket): the log's rows are then its own, never
// taken as held by alike rows of a day file. ASCII text with LF line ends:
//   TWRTFURIWAKE1
//   <whole lines the day file held before the log's rows> <day file>    one a day file, before rows go into it
// Without it a log's rows that a day file holds are taken as filed there (a log a failure or a kill left behind).
// A day file is named by its path within the program folder ("TohyoLog/<yyyy>/<mm>/<name>"), so it is the same
// file however the program folder is reached (a symbolic link, "..", or the folder moved or copied).
constexpr char kFuriwakeHeader[] = "TWRTFURIWAKE1";
constexpr char kFuriwakeHead[] = "furiwake_";  // the start of a record's name

// The name of a day file in a record: the last four parts of its path, "TohyoLog/<yyyy>/<mm>/<name>"; empty for a
// text that is no day file's path. Records of earlier versions named a day file by its whole path as the program
// folder was spelt then: a record lies in the vote-log folder of its own program folder, whose day files alone
// the distribution fills, so those last parts name the same file here also after the folder was moved or copied.
std::string furiwakeDayFile(std::string_view path) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(path)) parts.push_back(part.string());
  if (parts.size() < 4) return {};
  parts.erase(parts.begin(), parts.end() - 4);
  if (parts[0] != "TohyoLog" || !twrt::datapath::isDigits(parts[1], 4) || !twrt::datapath::isDigits(parts[2], 2) ||
      parts[3].size() <= 4 || !parts[3].ends_with(".txt"))
    return {};
  return parts[0] + "/" + parts[1] + "/" + parts[2] + "/" + parts[3];
}

struct FuriwakeRecord {
  bool exists = false;
  std::map<std::string, std::size_t> before;  // day file (furiwakeDayFile) -> its lines before the log's rows

  // The lines `dayFile` held before the log's rows, when the record has them.
  std::optional<std::size_t> linesBefore(const std::string& dayFile) const {
    const auto b = before.find(furiwakeDayFile(dayFile));
    if (b == before.end()) return std::nullopt;
    return b->second;
  }
};

FuriwakeRecord readFuriwake(const std::string& file) {
  FuriwakeRecord r;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return r;
  std::string bytes;
  if (!twrt::readFileBytes(file, bytes)) throw std::runtime_error(file + ": ファイルを読み込めません");
  r.exists = true;
  // Only whole lines count: a line cut short was being written before its day file took any row.
  for (std::size_t p = 0, eol; (eol = bytes.find('\n', p)) != std::string::npos; p = eol + 1) {
    const std::string line = bytes.substr(p, eol - p);
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank > 9 ||
        line.find_first_not_of("0123456789") != blank || blank + 1 >= line.size())
      continue;
    const std::string dayFile = furiwakeDayFile(std::string_view(line).substr(blank + 1));
    // Of two lines for one file (written under two spellings by an earlier version), the first was written first.
    if (!dayFile.empty()) r.before.emplace(dayFile, static_cast<std::size_t>(std::stoul(line.substr(0, blank))));
  }
  return r;
}

// Appends a line to the record, on a line of its own.
void addFuriwakeLine(const std::string& file, const std::string& line) {
  std::string bytes;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(file, ec)) && !twrt::readFileBytes(file, bytes))
    throw std::runtime_error(file + ": ファイルを読み込めません");
  twrt::appendWhole(file, (bytes.empty() || bytes.back() == '\n' ? "" : "\n") + line + "\n");
}

// The lines of a day file the log's rows are matched with: with the log's record, those after the lines the file
// held before the log's rows (none before its rows went in); without it, every line.
std::vector<std::string> heldForLog(const FuriwakeRecord& r, const std::string& dayFile,
                                    std::vector<std::string> filed) {
  if (!r.exists) return filed;
  const std::optional<std::size_t> b = r.linesBefore(dayFile);
  if (!b) return {};
  if (*b > filed.size()) return filed;  // the file was made shorter: every line, so nothing goes twice
  filed.erase(filed.begin(), filed.begin() + static_cast<std::ptrdiff_t>(*b));
  return filed;
}

// Distributes the rows of one vote log, then deletes it and its record. Each file gets the log's rows it does not
// hold yet in one append, so a log that a failure or a kill left behind is distributed again without a row twice;
// the log goes only once every row is in place. A failure is thrown, the log staying as it was.
void distributeLog(const std::string& appPath, const fs::path& log) {
  const std::string path = log.string();
  const std::string name = log.filename().string();
  FinishTohyoSetAside(twrt::datapath::tohyoRejectedFile(appPath, name), path, ErrorLog);
  // The log's rows by file, in the order of their rows.
  std::vector<std::pair<std::string, std::vector<RowTarget>>> targets;
  for (const std::string& row : ReadTohyoFileLines(path)) {
    std::optional<RowTarget> t = rowTarget(appPath, name, row);
    if (!t) continue;
    auto it = std::find_if(targets.begin(), targets.end(), [&](const auto& e) { return e.first == t->file; });
    if (it == targets.end()) it = targets.emplace(targets.end(), t->file, std::vector<RowTarget>{});
    it->second.push_back(std::move(*t));
  }
  const std::string furiwake = twrt::datapath::tohyoFuriwakeFile(appPath, name);
  const FuriwakeRecord record = readFuriwake(furiwake);
  for (const auto& [file, rows] : targets) {
    std::vector<std::string> lines;
    for (const RowTarget& t : rows) lines.push_back(t.line);
    const bool day = !rows.front().rejected;
    if (day && record.exists && !record.linesBefore(file)) {
      // The first rows of this log for the file: how many lines it held goes to the record first.
      twrt::makeFoldersWhole(rows.front().folder);
      const std::string head = PrepareTohyoAppend(file, TohyoDamagedFile(file), kFuriwakeProcess, ErrorLog, lines);
      addFuriwakeLine(furiwake, std::to_string(linesIfAny(file).size()) + " " + furiwakeDayFile(file));
      std::string bytes = head;
      for (const std::string& row : lines) bytes += row + "\r\n";
      twrt::appendWhole(file, bytes);
      continue;
    }
    const std::vector<std::size_t> missing =
        notFiled(day ? heldForLog(record, file, linesIfAny(file)) : linesIfAny(file), lines, day);
    if (missing.empty()) continue;
    std::vector<std::string> append;
    for (std::size_t k : missing) append.push_back(lines[k]);
    twrt::makeFoldersWhole(rows.front().folder);
    if (day) {
      appendRows(file, append, TohyoDamagedFile(file), kFuriwakeProcess, true);
      continue;
    }
    // Rows that cannot be filed are set aside with one entry each.
    std::vector<TohyoTaihiEntry> entries;
    for (std::size_t k : missing)
      entries.push_back({rc::Invalid, false, kFuriwakeProcess, rows[k].reason,
                         name + " : " + twrt::cp932::toUtf8(rows[k].line)});
    SetTohyoRowsAside(file, append, entries, std::nullopt, ErrorLog);
  }
  std::error_code ec;
  if (!fs::remove(log, ec) || ec) throw std::runtime_error(path + ": 投票ログを削除できません");
  if (record.exists) twrt::removeWhole(furiwake);
}

}  // namespace

std::vector<std::string> TohyoRowsNotFiled(const std::vector<std::string>& filed, const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (std::size_t k : notFiled(filed, rows)) out.push_back(rows[k]);
  return out;
}

std::string TohyoLogMarker(std::string_view base, bool longForm, int32_t startTime, int32_t sequence) {
  std::string marker(base);
  if (longForm) {
    char b[48];
    std::snprintf(b, sizeof b, "_%.6d_%.3d", static_cast<int>(startTime), static_cast<int>(sequence));
    marker += b;
  }
  return marker;
}

std::string IpatTohyoLogRow(std::string_view marker, std::string_view line, const twrt::DateTime& writtenAt,
                            const twrt::Date& runDate, std::string_view inetId, int account) {
  requireLength(line, kIpatLine.length);
  std::vector<std::string> f = rowHead(marker, writtenAt, runDate, line);
  f.emplace_back(line.substr(kIpatLine.kakeshiki, 1));
  f.emplace_back(line.substr(kIpatLine.hoshiki, 1));
  f.emplace_back(line.substr(kIpatLine.leg[0], 3 * kIpatLine.legLength));
  f.emplace_back(line.substr(kIpatLine.length - 1, 1));
  f.emplace_back(line.substr(kIpatLine.kosu, 5));
  f.push_back(firstChars(inetId, 3) + "*****");
  f.push_back(std::to_string(account));
  return twrt::commatext::join(f);
}

std::string RakutenTohyoLogRow(std::string_view marker, std::string_view line, const twrt::DateTime& writtenAt,
                               const twrt::Date& runDate, int account) {
  requireLength(line, kRakutenLine.length);
  std::vector<std::string> f = rowHead(marker, writtenAt, runDate, line);
  std::string kakeshiki, hoshiki;
  FromNarKakeshikiCode(line.substr(kRakutenLine.kakeshiki, 1), kakeshiki);
  FromNarHoshikiCode(line.substr(kRakutenLine.hoshiki, 1), hoshiki);
  f.push_back(kakeshiki);
  f.push_back(hoshiki);
  f.push_back(FromNarSelection(hoshiki, line.substr(kRakutenLine.leg[0], 3 * kRakutenLine.legLength)));
  f.emplace_back(line.substr(kRakutenLine.length - 1, 1));
  f.emplace_back(line.substr(kRakutenLine.kosu, 5));
  f.emplace_back(
      "***"
      "*****");
  f.push_back(std::to_string(account));
  return twrt::commatext::join(f);
}

std::vector<std::string> TohyoLogCallRows(const TohyoLogCall& call, const twrt::DateTime& now) {
  const twrt::DateTime at = call.writtenAt.value_or(now);
  std::vector<std::string> rows;
  const std::size_t n = std::min(call.kekka.size(), call.lines.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (call.kekka[k] != u'0') continue;
    const std::string row =
        call.kind == TohyoLogKind::Ipat
            ? IpatTohyoLogRow(call.marker, call.lines[k], at, call.runDate, call.inetId, call.account)
            : RakutenTohyoLogRow(call.marker, call.lines[k], at, call.runDate, call.account);
    rows.push_back(twrt::cp932::fromUtf8(row));
  }
  return rows;
}

namespace {

// Before `rows` go into the vote log `path`: when one of them is alike to a row the history holds elsewhere (its
// day file, or another vote log waiting for it), the log gets its distribution record, so that its rows count as
// its own. A history that cannot be read counts as holding one.
void markOwnRows(const std::string& appPath, const std::string& path, const TohyoLogCall& call,
                 const std::vector<std::string>& rows) {
  const std::string name = fs::path(path).filename().string();
  const std::string furiwake = twrt::datapath::tohyoFuriwakeFile(appPath, name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(furiwake, ec))) return;
  bool alike = true;
  try {
    std::map<std::vector<std::string>, bool> keys;
    for (const std::string& row : rows) keys[rowKey(row)] = true;
    const std::string ymd = twrt::fmt::ymd(call.runDate);
    const std::string dayFile =
        twrt::datapath::tohyoDayFile(appPath, call.kind == TohyoLogKind::Ipat ? "skjra" : "sknar", ymd);
    std::vector<std::string> held = linesIfAny(dayFile);
    for (const fs::path& log : voteLogsInOrder(twrt::datapath::tohyoLogFolder(appPath))) {
      if (log.filename().string() == name) continue;  // alike rows of one log are told apart by their count
      for (std::string& row : ReadTohyoFileLines(log.string())) held.push_back(std::move(row));
    }
    alike = std::any_of(held.begin(), held.end(), [&](const std::string& row) { return keys.contains(rowKey(row)); });
  } catch (const std::exception&) {
  }
  if (alike) addFuriwakeLine(furiwake, kFuriwakeHeader);
}

}  // namespace

std::string WriteTohyoLog(const std::string& appPath, const TohyoLogCall& call) {
  const twrt::DateTime now = twrt::now();
  const std::vector<std::string> rows = TohyoLogCallRows(call, now);
  if (rows.empty()) return std::string();
  const std::string path = twrt::datapath::tohyoLogFile(appPath, call.kind == TohyoLogKind::Ipat ? "ipat" : "nar", now);
  twrt::makeFoldersWhole(twrt::datapath::tohyoLogFolder(appPath));
  markOwnRows(appPath, path, call, rows);
  appendRows(path, rows, twrt::datapath::tohyoRejectedFile(appPath, fs::path(path).filename().string()),
             call.kind == TohyoLogKind::Ipat ? "自動運転 - 中央投票ログ出力" : "自動運転 - 地方投票ログ出力");
  return path;
}

namespace {

// The rows of the vote logs under `folder` bound for `dayFile` that `filed` does not hold yet, in log order.
std::vector<std::string> waitingRows(const std::string& appPath, const std::string& folder, const std::string& dayFile,
                                     const std::vector<std::string>& filed) {
  std::vector<std::string> rows;
  if (!twrt::paths::isFolder(folder)) return rows;
  for (const fs::path& log : voteLogsInOrder(folder)) {
    std::vector<std::string> lines;
    for (const std::string& row : ReadTohyoFileLines(log.string())) {
      const std::optional<RowTarget> t = rowTarget(appPath, log.filename().string(), row);
      if (t && t->file == dayFile) lines.push_back(t->line);
    }
    const FuriwakeRecord record =
        readFuriwake(twrt::datapath::tohyoFuriwakeFile(appPath, log.filename().string()));
    for (std::string& row : TohyoRowsNotFiled(heldForLog(record, dayFile, filed), lines)) rows.push_back(std::move(row));
  }
  return rows;
}

// The rows cut short of `file` (nothing when it is missing or no regular file), but for those of `excused`.
void addCutRows(const std::string& file, bool jra, const std::vector<std::size_t>& excused,
                std::vector<TohyoCutRow>& out) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return;
  const std::vector<std::string> lines = ReadTohyoFileLines(file);
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (TohyoRowCutShort(lines[k]) && std::find(excused.begin(), excused.end(), k + 1) == excused.end())
      out.push_back({file, k + 1, twrt::commatext::split(lines[k]), jra});
}

}  // namespace

std::vector<std::string> TohyoDayRows(const std::string& appPath, TohyoLogKind kind, const std::string& ymd,
                                      std::size_t* filed) {
  const std::string dayFile =
      twrt::datapath::tohyoDayFile(appPath, kind == TohyoLogKind::Ipat ? "skjra" : "sknar", ymd);
  std::vector<std::string> rows = linesIfAny(dayFile);
  if (filed) *filed = rows.size();
  for (std::string& row : waitingRows(appPath, twrt::datapath::tohyoLogFolder(appPath), dayFile, rows))
    rows.push_back(std::move(row));
  return rows;
}

std::vector<std::string> TohyoRowsWaiting(const std::string& appPath, const std::string& dayFile) {
  return waitingRows(appPath, twrt::datapath::tohyoLogFolder(appPath), dayFile, linesIfAny(dayFile));
}

std::vector<TohyoCutRow> TohyoCutShortRows(const std::string& appPath, const std::string& ymd) {
  std::vector<TohyoCutRow> rows;
  const std::string folder = twrt::datapath::tohyoLogFolder(appPath);
  for (const bool jra : {true, false}) {
    const std::string day = twrt::datapath::tohyoDayFile(appPath, jra ? "skjra" : "sknar", ymd);
    const std::vector<std::string> filed = linesIfAny(day);
    const std::vector<std::string> waiting = waitingRows(appPath, folder, day, filed);
    auto startsWhole = [&](const std::string& fragment) {
      auto starts = [&](const std::string& whole) { return !TohyoRowCutShort(whole) && whole.starts_with(fragment); };
      return std::any_of(filed.begin(), filed.end(), starts) || std::any_of(waiting.begin(), waiting.end(), starts);
    };
    // The fragments at the end of the day file of rows that a distribution files whole.
    std::vector<std::size_t> excused;
    std::string bytes;
    if (!filed.empty() && !twrt::readFileBytes(day, bytes)) throw std::runtime_error(day + ": ファイルを読み込めません");
    if (const std::optional<TohyoTornTail> tail = FindTohyoTornTail(bytes))
      for (std::size_t k = 0; k < tail->rows.size(); ++k)
        if (std::any_of(waiting.begin(), waiting.end(),
                        [&](const std::string& whole) { return whole.starts_with(tail->rows[k]); }))
          excused.push_back(tail->lines[k]);
    addCutRows(day, jra, excused, rows);
    // The rows set aside from the day file whose row it holds whole, or will.
    const std::string damaged = TohyoDamagedFile(day);
    excused.clear();
    std::error_code ec;
    if (fs::symlink_status(damaged, ec).type() == fs::file_type::regular) {
      const std::vector<std::string> lines = ReadTohyoFileLines(damaged);
      for (std::size_t k = 0; k < lines.size(); ++k)
        if (startsWhole(lines[k])) excused.push_back(k + 1);
    }
    addCutRows(damaged, jra, excused, rows);
  }
  if (!twrt::paths::isFolder(folder)) return rows;
  std::vector<std::string> logs;
  for (const auto& e : fs::directory_iterator(folder)) logs.push_back(e.path().filename().string());
  std::sort(logs.begin(), logs.end());
  for (const std::string& name : logs) {
    std::string_view log = name;
    if (log.ends_with(kTohyoTaihiRecordSuffix)) continue;  // the record of an unfinished set-aside
    if (log.starts_with("rejected")) log.remove_prefix(8);
    const bool jra = log.starts_with("ipat");
    if (!jra && !log.starts_with("nar")) continue;
    log.remove_prefix(jra ? 4 : 3);
    if (log.substr(0, 6) != std::string_view(ymd).substr(2, 6)) continue;  // written on another day
    addCutRows(twrt::paths::join(folder, name), jra, {}, rows);
  }
  return rows;
}

int FuriwakeTohyoRireki(const std::string& appPath) {
  std::string current;
  try {
    const std::string folder = twrt::datapath::tohyoLogFolder(appPath);
    if (!twrt::paths::isFolder(folder)) return rc::Ok;
    for (const fs::path& log : voteLogsInOrder(folder)) {
      current = log.filename().string();
      distributeLog(appPath, log);
    }
    // Records of logs that are gone: their logs were distributed whole.
    std::vector<fs::path> gone;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      std::error_code ec;
      if (name.starts_with(kFuriwakeHead) && e.symlink_status().type() == fs::file_type::regular &&
          !fs::exists(fs::symlink_status(e.path().parent_path() / name.substr(std::string_view(kFuriwakeHead).size()), ec)))
        gone.push_back(e.path());
    }
    for (const fs::path& p : gone) twrt::removeWhole(p.string());
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog)
      ErrorLog->AddErrorLog(rc::Exception, kFuriwakeProcess, twrt::errorText(e), current.empty() ? "" : "投票ログ = " + current);
    return rc::Exception;
  }
}
