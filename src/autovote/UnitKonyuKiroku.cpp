// Purchase records of the automatic mode.
#include "autovote/UnitKonyuKiroku.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>

#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "history/UnitTohyoLine.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/CommaText.h"
#include "platform/ErrorText.h"
#include "platform/FileAppend.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"

namespace fs = std::filesystem;

namespace {

constexpr char kHeader[] = "TWRTKONYU1";
constexpr char kEnd[] = "end";
constexpr char kAnswer[] = "answer";
constexpr std::size_t kMaxLines = 1000;

std::function<void(std::string_view)>& stepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

void step(std::string_view name) {
  if (stepHook()) stepHook()(name);
}

std::string kindText(TohyoLogKind kind) { return kind == TohyoLogKind::Ipat ? "ipat" : "nar"; }

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string intentText(const KonyuKiroku& r) {
  const TohyoLogCall& c = r.call;
  std::string t = std::string(kHeader) + "\n";
  t += kindText(c.kind) + " " + twrt::fmt::ymd(c.runDate) + " " + r.jo + " " + std::to_string(r.raceNo) + " " +
       std::to_string(c.account) + " " + c.marker + " " + (c.inetId.empty() ? "-" : c.inetId.substr(0, 3)) + " " +
       twrt::fmt::ymdhns(r.madeAt) + "\n";
  t += std::to_string(c.lines.size()) + "\n";
  for (const std::string& line : c.lines) t += line + "\n";
  return t + kEnd + "\n";
}

std::string answerText(const TohyoLogCall& c) {
  std::string marks;
  for (std::size_t k = 0; k < c.lines.size(); ++k) marks += k < c.kekka.size() && c.kekka[k] == u'0' ? '0' : '1';
  if (marks.empty()) marks = "-";
  return std::string(kAnswer) + " " + marks + " " + twrt::fmt::ymdhns(c.writtenAt.value_or(twrt::now())) + "\n" +
         kEnd + "\n";
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::runtime_error notARecord(const std::string& path, const std::string& why) {
  return std::runtime_error(path + ": 購入記録として読めません（" + why + "）");
}

// The record of a file: nothing when it was cut short before its first "end" (the call was never made).
std::optional<KonyuKiroku> readRecord(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw std::runtime_error(path + ": 購入記録を読み込めません");
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) throw std::runtime_error(path + ": 購入記録を読み込めません");
  // Only whole lines count: a write cut short leaves its last line without its end.
  std::vector<std::string> lines;
  for (std::size_t p = 0, eol; (eol = bytes.find('\n', p)) != std::string::npos; p = eol + 1)
    lines.push_back(bytes.substr(p, eol - p));
  if (lines.empty()) {
    if (std::string_view(kHeader).starts_with(bytes)) return std::nullopt;
    throw notARecord(path, "見出しがありません");
  }
  if (lines[0] != kHeader) throw notARecord(path, "見出しが違います");
  if (lines.size() < 3) return std::nullopt;
  const std::vector<std::string> head = words(lines[1]);
  const std::optional<int64_t> count = twrt::parse::integer(lines[2]);
  if (head.size() != 8 || !count || *count < 0 || *count > static_cast<int64_t>(kMaxLines))
    throw notARecord(path, "2～3行目");
  KonyuKiroku r;
  r.file = path;
  TohyoLogCall& c = r.call;
  if (head[0] != "ipat" && head[0] != "nar") throw notARecord(path, "種別 " + head[0]);
  c.kind = head[0] == "ipat" ? TohyoLogKind::Ipat : TohyoLogKind::Rakuten;
  const std::optional<twrt::Date> day = twrt::parse::ymd(head[1]);
  const std::optional<int64_t> race = twrt::parse::integer(head[3]);
  const std::optional<int64_t> account = twrt::parse::integer(head[4]);
  const std::optional<twrt::DateTime> made = twrt::parse::ymdhns(head[7]);
  if (!day || head[2].size() != 2 || !digitsOnly(head[2]) || !race || *race < 1 || *race > 99 || !account ||
      *account < 1 || *account > 5 || !made)
    throw notARecord(path, "2行目");
  c.runDate = *day;
  r.jo = head[2];
  r.raceNo = static_cast<int>(*race);
  c.account = static_cast<int>(*account);
  c.marker = head[5];
  c.inetId = head[6] == "-" ? std::string() : head[6];
  r.madeAt = *made;
  const std::size_t n = static_cast<std::size_t>(*count);
  if (lines.size() < 3 + n + 1) return std::nullopt;
  const std::size_t width = c.kind == TohyoLogKind::Ipat ? kIpatLine.length : kRakutenLine.length;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string& line = lines[3 + k];
    if (line.size() != width || !digitsOnly(line)) throw notARecord(path, std::to_string(4 + k) + "行目");
    c.lines.push_back(line);
  }
  if (lines[3 + n] != kEnd) throw notARecord(path, std::to_string(4 + n) + "行目");
  // The answer, when the record holds it whole.
  const std::size_t at = 3 + n + 1;
  if (lines.size() >= at + 2 && lines[at + 1] == kEnd) {
    const std::vector<std::string> answer = words(lines[at]);
    const std::optional<twrt::DateTime> written = answer.size() == 3 ? twrt::parse::ymdhns(answer[2]) : std::nullopt;
    const std::string marks = answer.size() == 3 && answer[1] != "-" ? answer[1] : std::string();
    if (!written || answer[0] != kAnswer || marks.size() != n ||
        !std::all_of(marks.begin(), marks.end(), [](char m) { return m == '0' || m == '1'; }))
      throw notARecord(path, "回答 " + std::to_string(at + 1) + "行目");
    c.kekka.assign(marks.begin(), marks.end());
    c.writtenAt = *written;
    r.answered = true;
  }
  return r;
}

// The record files of the folder in name order.
std::vector<std::string> recordFiles(const std::string& appPath) {
  const std::string folder = KonyuKirokuFolder(appPath);
  std::vector<std::string> files;
  if (!twrt::paths::isFolder(folder)) return files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The call of `answered` with only the accepted lines whose rows the history does not hold marked accepted.
TohyoLogCall missingRows(const std::string& appPath, const TohyoLogCall& answered) {
  const std::vector<std::string> rows = TohyoLogCallRows(answered, twrt::now());
  const std::vector<std::string> missing =
      TohyoRowsNotFiled(TohyoDayRows(appPath, answered.kind, twrt::fmt::ymd(answered.runDate)), rows);
  // The rows not filed come in the order of the rows: the first ones alike stand for them.
  TohyoLogCall c = answered;
  std::size_t row = 0, next = 0;
  for (std::size_t k = 0; k < c.lines.size() && k < c.kekka.size(); ++k) {
    if (c.kekka[k] != u'0') continue;
    const bool lacking = next < missing.size() && row < rows.size() && rows[row] == missing[next];
    if (lacking)
      ++next;
    else
      c.kekka[k] = u'1';
    ++row;
  }
  return c;
}

// The call of a record with every line it sent accepted, at the time the record was made.
TohyoLogCall allSent(const KonyuKiroku& r) {
  TohyoLogCall c = r.call;
  c.kekka.assign(c.lines.size(), u'0');
  c.writtenAt = r.madeAt;
  return c;
}

// The fields of a row that name it but for its time of writing (fields 1 to 4); nothing for a row cut short.
constexpr std::size_t kRowFields = 15;
std::optional<std::vector<std::string>> untimedKey(const std::string& row) {
  std::vector<std::string> f = twrt::commatext::split(row);
  if (f.size() < kRowFields) return std::nullopt;
  f.resize(kRowFields);
  f.erase(f.begin() + 1, f.begin() + 5);
  return f;
}

// "yyyymmddhh:nn" of a row: its time of writing as it compares.
std::string writtenText(const std::string& row) {
  const std::vector<std::string> f = twrt::commatext::split(row);
  return f.size() > 3 ? f[1] + f[3] : std::string();
}

}  // namespace

std::string KonyuKirokuFolder(const std::string& appPath) { return twrt::paths::join(appPath, "KonyuKiroku"); }

std::vector<KonyuKiroku> ReadKonyuKiroku(const std::string& appPath) {
  std::vector<KonyuKiroku> out;
  for (const std::string& file : recordFiles(appPath))
    if (std::optional<KonyuKiroku> r = readRecord(file)) out.push_back(std::move(*r));
  return out;
}

std::string TKonyuKiroku::Write(const std::string& appPath, const KonyuKiroku& record) {
  const std::string folder = KonyuKirokuFolder(appPath);
  twrt::makeFolderWhole(folder);
  const TohyoLogCall& c = record.call;
  const std::string base = folder + "/" + kindText(c.kind) + twrt::fmt::ymd(c.runDate) + record.jo +
                           twoDigits(record.raceNo) + "_" + std::to_string(c.account) + "_" +
                           twrt::fmt::ymdhns(record.madeAt) + "_";
  // A name of its own: a record left behind keeps its file.
  std::string file;
  std::error_code ec;
  for (int n = 1; file.empty() || fs::exists(fs::symlink_status(file, ec)); ++n) file = base + std::to_string(n) + ".txt";
  twrt::appendWhole(file, intentText(record), 0600);
  step("written");
  return file;
}

void TKonyuKiroku::Answer(const std::string& file, const TohyoLogCall& answered) {
  held_[file] = answered;
  twrt::appendWhole(file, answerText(answered), 0600);
}

void TKonyuKiroku::Clear(const std::string& file) {
  step("clear");
  twrt::removeWhole(file);
  held_.erase(file);
}

std::vector<KonyuKiroku> TKonyuKiroku::Finish(const std::string& appPath) {
  std::vector<KonyuKiroku> unknown;
  for (const std::string& file : recordFiles(appPath)) {
    std::optional<KonyuKiroku> r = readRecord(file);
    if (!r) {
      // Cut short before the call was made.
      twrt::removeWhole(file);
      continue;
    }
    if (const auto h = held_.find(file); h != held_.end()) {
      r->call.kekka = h->second.kekka;
      r->call.writtenAt = h->second.writtenAt;
      r->answered = true;
    }
    if (!r->answered) {
      unknown.push_back(std::move(*r));
      continue;
    }
    try {
      const TohyoLogCall lacking = missingRows(appPath, r->call);
      if (std::find(lacking.kekka.begin(), lacking.kekka.end(), u'0') != lacking.kekka.end())
        WriteTohyoLog(appPath, lacking);
    } catch (const std::exception& e) {
      throw KonyuKirokuError(*r, twrt::errorText(e));
    }
    try {
      Clear(file);
    } catch (const std::exception& e) {
      if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 購入記録削除", twrt::errorText(e), "");
    }
  }
  return unknown;
}

std::vector<KonyuKiroku> TKonyuKiroku::Unknown(const std::string& appPath) const {
  std::vector<KonyuKiroku> out;
  for (KonyuKiroku& r : ReadKonyuKiroku(appPath))
    if (!r.answered && !held_.contains(r.file)) out.push_back(std::move(r));
  return out;
}

void TKonyuKiroku::SetBought(const std::string& appPath, const KonyuKiroku& record) {
  TohyoLogCall c = allSent(record);
  const std::vector<bool> filed =
      KonyuKirokuFiledLines(record, TohyoDayRows(appPath, c.kind, twrt::fmt::ymd(c.runDate)));
  for (std::size_t k = 0; k < c.kekka.size(); ++k)
    if (filed[k]) c.kekka[k] = u'1';
  held_[record.file] = c;
}

std::vector<bool> KonyuKirokuFiledLines(const KonyuKiroku& record, const std::vector<std::string>& dayRows) {
  const TohyoLogCall all = allSent(record);
  const std::vector<std::string> rows = TohyoLogCallRows(all, record.madeAt);
  std::vector<bool> filed(all.lines.size(), false);
  if (rows.size() != all.lines.size()) return filed;
  const std::string since = rows.empty() ? std::string() : writtenText(rows[0]);
  // Of rows alike, each filed one holds one line.
  std::map<std::vector<std::string>, std::size_t> held;
  for (const std::string& row : dayRows)
    if (const auto key = untimedKey(row); key && writtenText(row) >= since) ++held[*key];
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto key = untimedKey(rows[k]);
    if (!key) continue;
    const auto h = held.find(*key);
    if (h == held.end() || h->second == 0) continue;
    --h->second;
    filed[k] = true;
  }
  return filed;
}

void setKonyuKirokuStepForTest(std::function<void(std::string_view step)> hook) { stepHook() = std::move(hook); }
