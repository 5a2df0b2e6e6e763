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
// without its line end gets one, so no row runs into another.
void appendRows(const std::string& path, const std::vector<std::string>& rows, const std::string& companion,
                const std::string& process) {
  std::string bytes = PrepareTohyoAppend(path, companion, process, ErrorLog);
  for (const std::string& row : rows) bytes += row + "\r\n";
  twrt::appendWhole(path, bytes);
}

void makeFolders(const std::string& folder) {
  if (!twrt::paths::makeFolders(folder)) throw std::runtime_error(folder + ": フォルダを作成できません");
}

}  // namespace

std::vector<std::string> ReadTohyoFileLines(const std::string& path) { return twrt::readFileLines(path); }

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
  if (!kind) return std::nullopt;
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
  if (!reason.empty())
    return RowTarget{twrt::datapath::tohyoRejectedFile(appPath, logName), twrt::datapath::tohyoLogFolder(appPath), row,
                     true, reason};
  return RowTarget{twrt::datapath::tohyoDayFile(appPath, kind, ymd),
                   twrt::datapath::tohyoMonthFolder(appPath, ymd.substr(0, 4), ymd.substr(4, 2)), line, false, {}};
}

// The indexes of the rows that the filed lines do not hold (see TohyoRowsNotFiled).
std::vector<std::size_t> notFiled(const std::vector<std::string>& filed, const std::vector<std::string>& rows) {
  std::map<std::vector<std::string>, std::size_t> held;
  for (const std::string& line : filed) ++held[rowKey(line)];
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

// Distributes the rows of one vote log, then deletes it. Each file gets the log's rows it does not hold yet in
// one append, so a log that a failure or a kill left behind is distributed again without a row twice; the log
// goes only once every row is in place. A failure is thrown, the log staying as it was.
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
  for (const auto& [file, rows] : targets) {
    std::vector<std::string> lines;
    for (const RowTarget& t : rows) lines.push_back(t.line);
    const std::vector<std::size_t> missing = notFiled(linesIfAny(file), lines);
    if (missing.empty()) continue;
    std::vector<std::string> append;
    for (std::size_t k : missing) append.push_back(lines[k]);
    makeFolders(rows.front().folder);
    if (!rows.front().rejected) {
      appendRows(file, append, TohyoDamagedFile(file), kFuriwakeProcess);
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

std::string WriteTohyoLog(const std::string& appPath, const TohyoLogCall& call) {
  const twrt::DateTime now = twrt::now();
  const std::vector<std::string> rows = TohyoLogCallRows(call, now);
  if (rows.empty()) return std::string();
  const std::string path = twrt::datapath::tohyoLogFile(appPath, call.kind == TohyoLogKind::Ipat ? "ipat" : "nar", now);
  makeFolders(twrt::datapath::tohyoLogFolder(appPath));
  appendRows(path, rows, twrt::datapath::tohyoRejectedFile(appPath, fs::path(path).filename().string()),
             call.kind == TohyoLogKind::Ipat ? "自動運転 - 中央投票ログ出力" : "自動運転 - 地方投票ログ出力");
  return path;
}

std::vector<std::string> TohyoDayRows(const std::string& appPath, TohyoLogKind kind, const std::string& ymd) {
  const std::string dayFile =
      twrt::datapath::tohyoDayFile(appPath, kind == TohyoLogKind::Ipat ? "skjra" : "sknar", ymd);
  const std::vector<std::string> filed = linesIfAny(dayFile);
  std::vector<std::string> rows = filed;
  const std::string folder = twrt::datapath::tohyoLogFolder(appPath);
  if (!twrt::paths::isFolder(folder)) return rows;
  for (const fs::path& log : voteLogsInOrder(folder)) {
    std::vector<std::string> lines;
    for (const std::string& row : ReadTohyoFileLines(log.string())) {
      const std::optional<RowTarget> t = rowTarget(appPath, log.filename().string(), row);
      if (t && t->file == dayFile) lines.push_back(t->line);
    }
    for (std::string& row : TohyoRowsNotFiled(filed, lines)) rows.push_back(std::move(row));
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
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog)
      ErrorLog->AddErrorLog(rc::Exception, kFuriwakeProcess, twrt::errorText(e), current.empty() ? "" : "投票ログ = " + current);
    return rc::Exception;
  }
}
