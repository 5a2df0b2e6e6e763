// Purchase records of the automatic mode.
#include "autovote/UnitKonyuKiroku.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>

#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitGeneral.h"
#include "history/ClassTohyoRireki.h"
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
constexpr char kLost[] = "lost";
constexpr char kFiled[] = "filed";
constexpr std::size_t kMaxFiledDigits = 5;
constexpr off_t kMaxBytes = 64 * 1024;  // far above a whole record of the most lines a call sends

std::function<void(std::string_view)>& stepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

void step(std::string_view name) {
  if (stepHook()) stepHook()(name);
}

std::string kindText(TohyoLogKind kind) { return kind == TohyoLogKind::Ipat ? "ipat" : "nar"; }

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string inetPart(const TohyoLogCall& c) { return c.inetId.empty() ? "-" : c.inetId.substr(0, 3); }

// The part of the header that the file name gives too: kind, run date, racecourse, race and account, each
// followed by a blank.
std::string headerStart(const KonyuKiroku& r) {
  const TohyoLogCall& c = r.call;
  return kindText(c.kind) + " " + twrt::fmt::ymd(c.runDate) + " " + r.jo + " " + std::to_string(r.raceNo) + " " +
         std::to_string(c.account) + " ";
}

std::string headerLine(const KonyuKiroku& r) {
  return headerStart(r) + r.call.marker + " " + inetPart(r.call) + " " + twrt::fmt::ymdhns(r.madeAt);
}

std::string intentText(const KonyuKiroku& r) {
  std::string t = std::string(kHeader) + "\n" + headerLine(r) + "\n" + std::to_string(r.call.lines.size()) + "\n";
  for (const std::string& line : r.call.lines) t += line + "\n";
  if (std::any_of(r.filedBefore.begin(), r.filedBefore.end(), [](std::size_t n) { return n > 0; })) {
    t += kFiled;
    for (std::size_t n : r.filedBefore) t += " " + std::to_string(n);
    t += "\n";
  }
  return t + kEnd + "\n";
}

std::string answerLine(const TohyoLogCall& c) {
  std::string marks;
  for (std::size_t k = 0; k < c.lines.size(); ++k) marks += k < c.kekka.size() && c.kekka[k] == u'0' ? '0' : '1';
  if (marks.empty()) marks = "-";
  return std::string(kAnswer) + " " + marks + " " + twrt::fmt::ymdhns(c.writtenAt.value_or(twrt::now()));
}

std::string answerText(const TohyoLogCall& c) { return answerLine(c) + "\n" + kEnd + "\n"; }

std::string lostText(const twrt::DateTime& t) { return std::string(kLost) + " " + twrt::fmt::ymdhns(t) + "\n" + kEnd + "\n"; }

// The name of a record's file without its number and ".txt".
std::string fileBase(const KonyuKiroku& r) {
  const TohyoLogCall& c = r.call;
  return kindText(c.kind) + twrt::fmt::ymd(c.runDate) + r.jo + twoDigits(r.raceNo) + "_" + std::to_string(c.account) +
         "_" + twrt::fmt::ymdhns(r.madeAt) + "_";
}

bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool onlyOf(std::string_view s, std::string_view chars) {
  return s.find_first_not_of(chars) == std::string_view::npos;
}

std::string_view markerBase(TohyoLogKind kind) {
  return kind == TohyoLogKind::Ipat ? kIpatLogMarker : kRakutenLogMarker;
}

// A racecourse code of the kind's service.
bool joOfKind(std::string_view jo, TohyoLogKind kind) {
  return jo.size() == 2 && digitsOnly(jo) && jo != "00" && IsJraJo(jo) == (kind == TohyoLogKind::Ipat);
}

// What a record's file name gives (kind, run date, racecourse, race, account and made-time), when it is one:
// <ipat|nar><run yyyymmdd><racecourse><rr>_<account>_<made yyyymmddhhnnss>_<n>.txt.
std::optional<KonyuKiroku> recordName(std::string_view name) {
  static const std::regex form(R"(^(ipat|nar)([0-9]{8})([0-9]{2})([0-9]{2})_([1-5])_([0-9]{14})_[1-9][0-9]{0,5}\.txt$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(name.begin(), name.end(), m, form)) return std::nullopt;
  KonyuKiroku r;
  TohyoLogCall& c = r.call;
  c.kind = m.str(1) == "ipat" ? TohyoLogKind::Ipat : TohyoLogKind::Rakuten;
  const std::optional<twrt::Date> day = twrt::parse::ymd(m.str(2));
  const std::optional<twrt::DateTime> made = twrt::parse::ymdhns(m.str(6));
  r.jo = m.str(3);
  r.raceNo = std::stoi(m.str(4));
  c.account = std::stoi(m.str(5));
  if (!day || !made || !joOfKind(r.jo, c.kind) || r.raceNo < 1) return std::nullopt;
  c.runDate = *day;
  r.madeAt = *made;
  return r;
}

// The marker the purchase calls write: the service's base, the run's start time "hhnnss" and the sequence number.
bool markerOk(std::string_view m, TohyoLogKind kind) {
  const std::string_view base = markerBase(kind);
  if (!m.starts_with(base) || m.size() < base.size() + 1 + 6 + 1 + 3) return false;
  const std::string_view start = m.substr(base.size() + 1, 6), seq = m.substr(base.size() + 8);
  if (!digitsOnly(start) || !digitsOnly(seq) || seq.size() > 5) return false;
  const int t = std::stoi(std::string(start)), n = std::stoi(std::string(seq));
  return t / 10000 <= 23 && t / 100 % 100 <= 59 && t % 100 <= 59 && n <= 65535 &&
         TohyoLogMarker(base, true, t, n) == m;
}

// Whether a marker cut short is the start of one.
bool markerStartOk(std::string_view m, TohyoLogKind kind) {
  const std::string head = std::string(markerBase(kind)) + "_";
  if (m.size() <= head.size()) return head.starts_with(m);
  if (!m.starts_with(head)) return false;
  const std::string_view rest = m.substr(head.size());
  const std::string_view start = rest.substr(0, 6);
  if (!digitsOnly(start)) return false;
  if (rest.size() <= 6) return true;
  return rest[6] == '_' && rest.size() <= 6 + 1 + 5 && onlyOf(rest.substr(7), "0123456789");
}

// The INET-ID part: its first three characters (visible ASCII), or "-" for a call without one.
bool inetOk(std::string_view s, TohyoLogKind kind) {
  if (s == "-") return true;
  return kind == TohyoLogKind::Ipat && s.size() == 3 &&
         std::all_of(s.begin(), s.end(), [](char ch) { return ch > ' ' && ch < 0x7f; });
}

bool inetStartOk(std::string_view s, TohyoLogKind kind) {
  if (s.size() >= 3) return inetOk(s, kind);
  return s.empty() || s == "-" || inetOk(std::string(s) + std::string(3 - s.size(), 'x'), kind);
}

// The header of a whole line against the file name's fields.
bool headerOk(const std::string& line, KonyuKiroku& r) {
  const std::string start = headerStart(r);
  if (!line.starts_with(start)) return false;
  const std::string_view rest = std::string_view(line).substr(start.size());
  const std::size_t a = rest.find(' ');
  const std::size_t b = a == std::string_view::npos ? a : rest.find(' ', a + 1);
  if (b == std::string_view::npos) return false;
  const std::string_view marker = rest.substr(0, a), inet = rest.substr(a + 1, b - a - 1);
  if (!markerOk(marker, r.call.kind) || !inetOk(inet, r.call.kind) || rest.substr(b + 1) != twrt::fmt::ymdhns(r.madeAt))
    return false;
  r.call.marker = marker;
  r.call.inetId = inet == "-" ? std::string() : std::string(inet);
  return headerLine(r) == line;
}

// Whether a header cut short is the start of one.
bool headerStartOk(std::string_view cut, const KonyuKiroku& r) {
  const std::string start = headerStart(r);
  if (cut.size() <= start.size()) return std::string_view(start).starts_with(cut);
  if (!cut.starts_with(start)) return false;
  const std::string_view rest = cut.substr(start.size());
  const std::size_t a = rest.find(' ');
  if (a == std::string_view::npos) return markerStartOk(rest, r.call.kind);
  if (!markerOk(rest.substr(0, a), r.call.kind)) return false;
  const std::size_t b = rest.find(' ', a + 1);
  const std::string_view inet = rest.substr(a + 1, b == std::string_view::npos ? b : b - a - 1);
  if (b == std::string_view::npos) return inetStartOk(inet, r.call.kind);
  return inetOk(inet, r.call.kind) && std::string_view(twrt::fmt::ymdhns(r.madeAt)).starts_with(rest.substr(b + 1));
}

// The start of every vote line of the record's race: "0", the run date "mmdd", the racecourse and the race.
std::string lineStart(const KonyuKiroku& r) {
  return "0" + twrt::fmt::ymd(r.call.runDate).substr(4) + r.jo + twoDigits(r.raceNo);
}

// A vote line of the record's race as the purchase sends it: digits, the race's start, flags in the legs, a bet
// type and method of the service and "00" at its end.
bool voteLineOk(const std::string& line, const KonyuKiroku& r) {
  const bool jra = r.call.kind == TohyoLogKind::Ipat;
  const TohyoLineLayout& l = jra ? kIpatLine : kRakutenLine;
  if (line.size() != l.length || !digitsOnly(line) || !line.starts_with(lineStart(r)) ||
      !onlyOf(std::string_view(line).substr(l.leg[0], 3 * l.legLength), "01") || !line.ends_with("00"))
    return false;
  if (jra) return line[l.kakeshiki] >= '1' && line[l.kakeshiki] <= '8';
  std::string kakeshiki, hoshiki;
  FromNarKakeshikiCode(line.substr(l.kakeshiki, 1), kakeshiki);
  FromNarHoshikiCode(line.substr(l.hoshiki, 1), hoshiki);
  return !kakeshiki.empty() && !hoshiki.empty();
}

bool voteLineStartOk(std::string_view cut, const KonyuKiroku& r) {
  const std::size_t width = r.call.kind == TohyoLogKind::Ipat ? kIpatLine.length : kRakutenLine.length;
  const std::string start = lineStart(r);
  return cut.size() <= width && onlyOf(cut, "0123456789") &&
         cut.substr(0, start.size()) == std::string_view(start).substr(0, cut.size());
}

// The count of a call's lines: 1 to the lines one call sends.
std::optional<std::size_t> countOk(std::string_view s) {
  if (!digitsOnly(s) || s.size() > 3 || s[0] == '0') return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(std::stoi(std::string(s)));
  if (n > kTohyoLinesPerCall) return std::nullopt;
  return n;
}

bool countStartOk(std::string_view cut) {
  return cut.empty() || (digitsOnly(cut) && cut[0] != '0' && cut.size() < 3 &&
                         static_cast<std::size_t>(std::stoi(std::string(cut))) <= kTohyoLinesPerCall);
}

// The answer line of `n` lines: one mark a line, then its time.
bool answerOk(const std::string& line, KonyuKiroku& r) {
  const std::string head = std::string(kAnswer) + " ";
  const std::size_t n = r.call.lines.size();
  if (!line.starts_with(head) || line.size() != head.size() + n + 1 + 14 || line[head.size() + n] != ' ') return false;
  const std::string marks = line.substr(head.size(), n);
  const std::optional<twrt::DateTime> written = twrt::parse::ymdhns(line.substr(head.size() + n + 1));
  if (!onlyOf(marks, "01") || !written) return false;
  r.call.kekka.assign(marks.begin(), marks.end());
  r.call.writtenAt = *written;
  return answerLine(r.call) == line;
}

bool answerStartOk(std::string_view cut, std::size_t n) {
  const std::string head = std::string(kAnswer) + " ";
  if (cut.size() <= head.size()) return std::string_view(head).starts_with(cut);
  if (!cut.starts_with(head)) return false;
  const std::string_view rest = cut.substr(head.size());
  if (rest.size() <= n) return onlyOf(rest, "01");
  return onlyOf(rest.substr(0, n), "01") && rest[n] == ' ' && rest.size() <= n + 1 + 14 &&
         onlyOf(rest.substr(n + 1), "0123456789");
}

// The counts of the rows of earlier calls: one a line of the call, not all 0, as the writer writes them.
bool filedOk(const std::string& line, KonyuKiroku& r) {
  std::vector<std::size_t> n;
  std::size_t p = std::string_view(kFiled).size();
  while (p < line.size() && line[p] == ' ') {
    const std::size_t q = line.find(' ', p + 1);
    const std::string number = line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
    if (!digitsOnly(number) || number.size() > kMaxFiledDigits || (number.size() > 1 && number[0] == '0')) return false;
    n.push_back(static_cast<std::size_t>(std::stoul(number)));
    p = q == std::string::npos ? line.size() : q;
  }
  if (p != line.size() || n.size() != r.call.lines.size()) return false;
  r.filedBefore = n;
  return std::any_of(n.begin(), n.end(), [](std::size_t v) { return v > 0; });
}

// Whether the bytes cut short are the start of the line of the counts of `count` lines.
bool filedStartOk(std::string_view cut, std::size_t count) {
  const std::string head = std::string(kFiled) + " ";
  if (cut.size() <= head.size()) return std::string_view(head).starts_with(cut);
  if (!cut.starts_with(head) || !onlyOf(cut.substr(head.size()), "0123456789 ")) return false;
  std::size_t blanks = 0;
  for (char c : cut.substr(head.size() - 1)) blanks += c == ' ';
  return blanks <= count;
}

// The line of a lost answer: its time.
bool lostOk(const std::string& line) {
  const std::string head = std::string(kLost) + " ";
  if (!line.starts_with(head)) return false;
  const std::optional<twrt::DateTime> t = twrt::parse::ymdhns(line.substr(head.size()));
  return t && lostText(*t) == line + "\n" + kEnd + "\n";
}

bool lostStartOk(std::string_view cut) {
  const std::string head = std::string(kLost) + " ";
  if (cut.size() <= head.size()) return std::string_view(head).starts_with(cut);
  return cut.starts_with(head) && cut.size() <= head.size() + 14 && onlyOf(cut.substr(head.size()), "0123456789");
}

// The race, account and run day of a record as a user reads them.
std::string raceText(const KonyuKiroku& r) {
  const std::string jomei = GetJomei(r.jo);
  return twrt::fmt::shortDate(r.call.runDate) + " " + (jomei.empty() ? "場コード" + r.jo + " " : jomei) +
         std::to_string(r.raceNo) + "R 口座" + std::to_string(r.call.account);
}

// The kind, run day, racecourse, race and account a header line names, when those fields are whole and sound
// (a CR at the end of the line is no part of it); with `made`, its made-time too.
std::optional<KonyuKiroku> headerRecord(const std::vector<std::string>& lines, bool made = false) {
  if (lines.size() < 2) return std::nullopt;
  std::istringstream in(lines[1]);
  std::string kind, ymd, jo, race, account, marker, inet, madeAt;
  if (!(in >> kind >> ymd >> jo >> race >> account) || (kind != "ipat" && kind != "nar")) return std::nullopt;
  KonyuKiroku r;
  r.call.kind = kind == "ipat" ? TohyoLogKind::Ipat : TohyoLogKind::Rakuten;
  const std::optional<twrt::Date> day = twrt::parse::ymd(ymd);
  if (!day || !joOfKind(jo, r.call.kind) || !digitsOnly(race) || race.size() > 2 || race[0] == '0' ||
      account.size() != 1 || account[0] < '1' || account[0] > '5')
    return std::nullopt;
  r.call.runDate = *day;
  r.jo = jo;
  r.raceNo = std::stoi(race);
  r.call.account = account[0] - '0';
  if (made) {
    std::optional<twrt::DateTime> t;
    if (!(in >> marker >> inet >> madeAt) || !(t = twrt::parse::ymdhns(madeAt))) return std::nullopt;
    r.madeAt = *t;
  }
  return r;
}

std::string headerRace(const std::vector<std::string>& lines) {
  const std::optional<KonyuKiroku> r = headerRecord(lines);
  return r ? raceText(*r) : std::string();
}

KonyuKirokuUnreadable notARecord(const std::string& path, const std::string& race, const std::string& why) {
  return KonyuKirokuUnreadable(path, race, path + ": 購入記録として読めません（" + why + "）", why);
}

constexpr char kUnreadable[] = "購入記録を読み込めません";

// A record's bytes: nothing when they are the start of a record cut short before its first "end" (the call was
// never made); the record, its answer when it holds that whole. Anything else is no record: every field whole
// and consistent with the file name, the vote lines those of its race, nothing after its answer.
std::optional<KonyuKiroku> parseRecord(const std::string& path, std::string bytes) {
  const std::string name = fs::path(path).filename().string();
  const std::optional<KonyuKiroku> named = recordName(name);
  // NUL bytes that a power cut left at the end belong to no line.
  bytes.erase(bytes.find_last_not_of('\0') + 1);
  std::vector<std::string> lines;
  std::size_t p = 0;
  for (std::size_t eol; (eol = bytes.find('\n', p)) != std::string::npos; p = eol + 1)
    lines.push_back(bytes.substr(p, eol - p));
  const std::string_view cut = std::string_view(bytes).substr(p);  // a last line without its end
  if (!named) {
    const std::string race = headerRace(lines);
    throw notARecord(path, race, "ファイル名が購入記録のものではありません");
  }
  KonyuKiroku r = *named;
  r.file = path;
  const std::string race = raceText(r);
  const auto damaged = [&](std::size_t line) { return notARecord(path, race, std::to_string(line) + "行目"); };
  // Lines of the call, each whole or the start of one where the bytes end.
  if (lines.empty()) {
    if (std::string_view(kHeader).starts_with(cut)) return std::nullopt;
    throw damaged(1);
  }
  if (lines[0] != kHeader) throw damaged(1);
  if (lines.size() < 2) {
    if (headerStartOk(cut, r)) return std::nullopt;
    throw damaged(2);
  }
  if (!headerOk(lines[1], r)) throw damaged(2);
  if (lines.size() < 3) {
    if (countStartOk(cut)) return std::nullopt;
    throw damaged(3);
  }
  const std::optional<std::size_t> count = countOk(lines[2]);
  if (!count) throw damaged(3);
  for (std::size_t k = 0; k < *count; ++k) {
    if (lines.size() < 4 + k) {
      if (voteLineStartOk(cut, r)) return std::nullopt;
      throw damaged(4 + k);
    }
    if (!voteLineOk(lines[3 + k], r)) throw damaged(4 + k);
    r.call.lines.push_back(lines[3 + k]);
  }
  std::size_t end = 3 + *count;
  if (lines.size() <= end) {
    if (std::string_view(kEnd).starts_with(cut) || filedStartOk(cut, *count)) return std::nullopt;
    throw damaged(end + 1);
  }
  if (lines[end].starts_with(std::string(kFiled) + " ")) {
    if (!filedOk(lines[end], r)) throw damaged(end + 1);
    ++end;
    if (lines.size() <= end) {
      if (std::string_view(kEnd).starts_with(cut)) return std::nullopt;
      throw damaged(end + 1);
    }
  }
  if (lines[end] != kEnd) throw damaged(end + 1);
  // The answer: whole, cut short (unknown), or nothing yet.
  const std::size_t at = end + 1;
  if (lines.size() <= at) {
    if (!answerStartOk(cut, *count) && !lostStartOk(cut)) throw damaged(at + 1);
    return r;
  }
  if (lines[at].starts_with(std::string(kLost) + " ")) {
    // The call raised: its answer is unknown.
    if (!lostOk(lines[at])) throw damaged(at + 1);
    r.kaitoLost = true;
    if (lines.size() <= at + 1) {
      if (!std::string_view(kEnd).starts_with(cut)) throw damaged(at + 2);
      return r;
    }
    if (lines[at + 1] != kEnd) throw damaged(at + 2);
    if (lines.size() > at + 2 || !cut.empty()) throw damaged(at + 3);
    return r;
  }
  KonyuKiroku answered = r;
  if (!answerOk(lines[at], answered)) throw damaged(at + 1);
  if (lines.size() <= at + 1) {
    if (!std::string_view(kEnd).starts_with(cut)) throw damaged(at + 2);
    return r;
  }
  if (lines[at + 1] != kEnd) throw damaged(at + 2);
  if (lines.size() > at + 2 || !cut.empty()) throw damaged(at + 3);
  answered.answered = true;
  return answered;
}

// The record of a file: nothing when it was cut short before its first "end" (the call was never made).
std::optional<KonyuKiroku> readRecord(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::optional<KonyuKiroku> named = recordName(name);
  const std::string race = named ? raceText(*named) : std::string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw KonyuKirokuUnreadable(path, race, path + ": " + kUnreadable, kUnreadable);
  if (!S_ISREG(st.st_mode)) throw notARecord(path, race, "通常のファイルではありません");
  if (st.st_size > kMaxBytes) throw notARecord(path, race, "大きすぎます");
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) throw KonyuKirokuUnreadable(path, race, path + ": " + kUnreadable, kUnreadable);
  if (bytes.size() > static_cast<std::size_t>(kMaxBytes)) throw notARecord(path, race, "大きすぎます");
  return parseRecord(path, std::move(bytes));
}

// What the name and the content of an entry that is no record tell.
KonyuKirokuDamaged damagedEntry(const std::string& path, const std::string& why, const std::string& reason) {
  KonyuKirokuDamaged d;
  d.file = path;
  d.why = why;
  d.reason = reason;
  d.byName = recordName(fs::path(path).filename().string());
  struct stat st {};
  std::string bytes;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes ||
      !twrt::readFileBytes(path, bytes) || bytes.size() > static_cast<std::size_t>(kMaxBytes))
    return d;
  // Line ends of CR LF, as an editor saves them, are read as LF.
  for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
  std::vector<std::string> lines;
  for (std::size_t p = 0, eol; (eol = bytes.find('\n', p)) != std::string::npos; p = eol + 1)
    lines.push_back(bytes.substr(p, eol - p));
  d.byContent = headerRecord(lines);
  // Whole under the name its header gives it.
  if (const std::optional<KonyuKiroku> h = headerRecord(lines, true)) {
    try {
      const std::string named = (fs::path(path).parent_path() / (fileBase(*h) + "1.txt")).string();
      if (std::optional<KonyuKiroku> r = parseRecord(named, bytes)) {
        r->file = path;
        d.whole = std::move(r);
      }
    } catch (const std::exception&) {
    }
  }
  return d;
}

// The entries of a folder in name order.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> files;
  if (!twrt::paths::isFolder(folder)) return files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// `entry` moved into a new folder of its own under `folder`, keeping its name; its new path.
std::string moveInto(const std::string& folder, const std::string& entry) {
  twrt::makeFolderWhole(folder);
  const std::string stamp = twrt::fmt::ymdhns(twrt::now());
  std::string into;
  std::error_code ec;
  for (int n = 1; into.empty() || fs::exists(fs::symlink_status(into, ec)); ++n)
    into = folder + "/" + stamp + "_" + std::to_string(n);
  twrt::makeFolderWhole(into);
  const std::string to = into + "/" + fs::path(entry).filename().string();
  try {
    twrt::moveWhole(entry, to);
  } catch (const std::exception&) {
    if (!fs::exists(fs::symlink_status(to, ec))) fs::remove(into, ec);
    throw;
  }
  return to;
}

// The entries of the records' folder in name order: every one, one that is no record being shown, not passed over.
std::vector<std::string> recordFiles(const std::string& appPath) { return folderEntries(KonyuKirokuFolder(appPath)); }

// The call of a record with every line it sent accepted, at the time the record was made.
TohyoLogCall allSent(const KonyuKiroku& r) {
  TohyoLogCall c = r.call;
  c.kekka.assign(c.lines.size(), u'0');
  c.writtenAt = r.madeAt;
  return c;
}

// The call of a record with every line it sent accepted but those whose rows the history holds already.
TohyoLogCall boughtAsSent(const std::string& appPath, const KonyuKiroku& record) {
  TohyoLogCall c = allSent(record);
  const std::vector<bool> filed =
      KonyuKirokuFiledLines(record, TohyoDayRows(appPath, c.kind, twrt::fmt::ymd(c.runDate)));
  for (std::size_t k = 0; k < c.kekka.size(); ++k)
    if (filed[k]) c.kekka[k] = u'1';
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

// Which of the `considered` lines of the record's call `dayRows` holds (see KonyuKirokuFiledLines).
std::vector<bool> filedLines(const KonyuKiroku& record, const std::vector<bool>& considered,
                             const std::vector<std::string>& dayRows) {
  const std::vector<std::string> rows = KonyuKirokuSentRows(record);
  std::vector<bool> filed(record.call.lines.size(), false);
  if (rows.size() != record.call.lines.size()) return filed;
  const std::string since = rows.empty() ? std::string() : writtenText(rows[0]);
  // Of rows alike, each filed one holds one line; those of earlier calls hold none of this one's.
  std::map<std::vector<std::string>, std::size_t> held;
  for (const std::string& row : dayRows)
    if (const auto key = untimedKey(row); key && writtenText(row) >= since) ++held[*key];
  std::set<std::vector<std::string>> earlier;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto key = untimedKey(rows[k]);
    if (!key) continue;
    std::size_t& h = held[*key];
    if (earlier.insert(*key).second && k < record.filedBefore.size()) h -= std::min(h, record.filedBefore[k]);
    if (k >= considered.size() || !considered[k] || h == 0) continue;
    --h;
    filed[k] = true;
  }
  return filed;
}

// The call of the answered record with only the accepted lines whose rows the history does not hold marked
// accepted.
TohyoLogCall missingRows(const std::string& appPath, const KonyuKiroku& record) {
  TohyoLogCall c = record.call;
  std::vector<bool> accepted(c.lines.size(), false);
  for (std::size_t k = 0; k < c.lines.size() && k < c.kekka.size(); ++k) accepted[k] = c.kekka[k] == u'0';
  const std::vector<bool> filed = filedLines(record, accepted, TohyoDayRows(appPath, c.kind, twrt::fmt::ymd(c.runDate)));
  for (std::size_t k = 0; k < c.lines.size() && k < c.kekka.size(); ++k)
    if (accepted[k] && filed[k]) c.kekka[k] = u'1';
  return c;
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
  const std::string base = folder + "/" + fileBase(record);
  const std::string text = intentText(record);
  // A record that would not be read back as it is written is not written: its call is not made.
  std::optional<KonyuKiroku> back;
  try {
    back = parseRecord(base + "1.txt", text);
  } catch (const std::exception&) {
  }
  if (!back || back->call.lines != record.call.lines || back->call.marker != record.call.marker ||
      (back->filedBefore != record.filedBefore &&
       std::any_of(record.filedBefore.begin(), record.filedBefore.end(), [](std::size_t n) { return n > 0; })))
    throw std::runtime_error(base + "1.txt: 購入記録を作れません（" + headerLine(record) + "）");
  twrt::makeFolderWhole(folder);
  // A name of its own: a record left behind keeps its file.
  std::string file;
  std::error_code ec;
  for (int n = 1; file.empty() || fs::exists(fs::symlink_status(file, ec)); ++n) file = base + std::to_string(n) + ".txt";
  twrt::appendWhole(file, text, 0600);
  step("written");
  return file;
}

void TKonyuKiroku::Answer(const std::string& file, const TohyoLogCall& answered) {
  held_[file] = answered;
  twrt::appendWhole(file, answerText(answered), 0600);
}

void TKonyuKiroku::Lost(const std::string& file) {
  lost_.insert(file);
  twrt::appendWhole(file, lostText(twrt::now()), 0600);
}

void TKonyuKiroku::Clear(const std::string& file) {
  step("clear");
  twrt::removeWhole(file);
  held_.erase(file);
  lost_.erase(file);
}

std::vector<KonyuKiroku> TKonyuKiroku::Finish(const std::string& appPath) {
  std::vector<KonyuKiroku> unknown;
  for (const std::string& file : recordFiles(appPath)) {
    std::optional<KonyuKiroku> r;
    try {
      r = readRecord(file);
    } catch (const KonyuKirokuUnreadable&) {
      continue;  // no record: the user settles it
    }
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
      if (lost_.contains(file)) r->kaitoLost = true;
      unknown.push_back(std::move(*r));
      continue;
    }
    try {
      const TohyoLogCall lacking = missingRows(appPath, *r);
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
  for (const std::string& file : recordFiles(appPath)) {
    try {
      std::optional<KonyuKiroku> r = readRecord(file);
      if (!r || r->answered || held_.contains(r->file)) continue;
      if (lost_.contains(r->file)) r->kaitoLost = true;
      out.push_back(std::move(*r));
    } catch (const KonyuKirokuUnreadable&) {
    }
  }
  return out;
}

std::vector<KonyuKirokuDamaged> TKonyuKiroku::Damaged(const std::string& appPath) const {
  std::vector<KonyuKirokuDamaged> out;
  for (const std::string& file : recordFiles(appPath)) {
    try {
      readRecord(file);
    } catch (const KonyuKirokuUnreadable& e) {
      out.push_back(damagedEntry(file, e.what(), e.reason));
    }
  }
  return out;
}

bool TKonyuKiroku::SetDamagedBought(const std::string& appPath, const KonyuKirokuDamaged& entry) {
  if (entry.whole) {
    const TohyoLogCall c = boughtAsSent(appPath, *entry.whole);
    try {
      if (std::find(c.kekka.begin(), c.kekka.end(), u'0') != c.kekka.end()) WriteTohyoLog(appPath, c);
    } catch (const std::exception& e) {
      throw KonyuKirokuError(*entry.whole, twrt::errorText(e));
    }
  }
  moveInto(KonyuKirokuKonyuzumiFolder(appPath), entry.file);
  return entry.whole.has_value();
}

std::string TKonyuKiroku::SetAside(const std::string& appPath, const KonyuKirokuDamaged& entry) {
  return moveInto(KonyuKirokuTaihiFolder(appPath), entry.file);
}

std::vector<KonyuKiroku> KonyuKirokuDamaged::Races() const {
  std::vector<KonyuKiroku> out;
  if (byName) out.push_back(*byName);
  if (byContent && (!byName || !KonyuKirokuSameRace(*byName, *byContent))) out.push_back(*byContent);
  return out;
}

bool KonyuKirokuSameRace(const KonyuKiroku& a, const KonyuKiroku& b) {
  return a.call.kind == b.call.kind && a.call.runDate == b.call.runDate && a.jo == b.jo && a.raceNo == b.raceNo;
}

std::string KonyuKirokuTaihiFolder(const std::string& appPath) {
  return twrt::paths::join(appPath, "KonyuKirokuTaihi");
}

std::string KonyuKirokuKonyuzumiFolder(const std::string& appPath) {
  return twrt::paths::join(appPath, "KonyuKirokuKonyuzumi");
}

std::vector<KonyuKirokuDamaged> KonyuKirokuKonyuzumi(const std::string& appPath) {
  std::vector<KonyuKirokuDamaged> out;
  for (const std::string& folder : folderEntries(KonyuKirokuKonyuzumiFolder(appPath)))
    for (const std::string& entry : folderEntries(folder)) out.push_back(damagedEntry(entry, {}, {}));
  return out;
}

std::string KonyuKirokuFumeiRiyu(const KonyuKiroku& record) { return record.kaitoLost ? kKaitoLostText : kShuryoText; }

TKonyuKirokuYen::TKonyuKirokuYen(std::string appPath) : app_(std::move(appPath)) {}

TKonyuKirokuYen::~TKonyuKirokuYen() = default;

twrt::Yen TKonyuKirokuYen::operator()(const std::string& row) {
  if (!rireki_) {
    if (!dmdHL || !ErrorLog) throw std::logic_error("投票履歴を読めません（データベースまたはログがありません）");
    rireki_ = std::make_unique<TTohyoRireki>(*dmdHL, *ErrorLog, app_);
  }
  // A row that cannot be counted still shows the race bought.
  const std::vector<std::string> settled = twrt::commatext::split(rireki_->TekichuHantei(row));
  return twrt::Yen{settled.size() > static_cast<std::size_t>(TTohyoRireki::fKonyu)
                       ? twrt::parse::integer(settled[TTohyoRireki::fKonyu]).value_or(0)
                       : 0};
}

twrt::Yen TKonyuKirokuYen::sent(const KonyuKiroku& record) {
  twrt::Yen yen;
  for (const std::string& row : KonyuKirokuSentRows(record)) yen += (*this)(row);
  return yen;
}

void TKonyuKiroku::SetBought(const std::string& appPath, const KonyuKiroku& record) {
  held_[record.file] = boughtAsSent(appPath, record);
}

std::vector<std::string> KonyuKirokuSentRows(const KonyuKiroku& record) {
  return TohyoLogCallRows(allSent(record), record.madeAt);
}

std::vector<bool> KonyuKirokuFiledLines(const KonyuKiroku& record, const std::vector<std::string>& dayRows) {
  return filedLines(record, std::vector<bool>(record.call.lines.size(), true), dayRows);
}

std::vector<std::size_t> KonyuKirokuFiledBefore(const KonyuKiroku& record, const std::vector<std::string>& earlierRows) {
  const std::vector<std::string> rows = KonyuKirokuSentRows(record);
  const std::string since = rows.empty() ? std::string() : writtenText(rows[0]);
  std::map<std::vector<std::string>, std::size_t> held;
  for (const std::string& row : earlierRows)
    if (const auto key = untimedKey(row); key && writtenText(row) >= since) ++held[*key];
  std::vector<std::size_t> out(rows.size(), 0);
  bool any = false;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (const auto key = untimedKey(rows[k])) {
      const auto h = held.find(*key);
      out[k] = h == held.end() ? 0 : h->second;
      any = any || out[k] > 0;
    }
  if (!any) out.clear();
  return out;
}

void setKonyuKirokuStepForTest(std::function<void(std::string_view step)> hook) { stepHook() = std::move(hook); }
