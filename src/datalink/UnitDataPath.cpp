/*
 * Turns kinds, dates, course codes and numbers into the paths of the data files, checking each
 * group of parts before joining it. Fixed lists decide which kinds may become folder or file
 * names, and the digit and calendar checks decide about dates and codes. A refused part ends in a
 * DataPathError that names the value. Nothing here opens or creates a file; the functions only
 * return strings and keep no state, so they can be called in any order.
 */
#include "datalink/UnitDataPath.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "frame/UnitGeneral.h"
#include "platform/AppPaths.h"

namespace twrt::datapath {

namespace {

// A kind becomes a folder name as it stands, so a new kind has to be added here before oddsFile
// accepts it.
constexpr std::array<std::string_view, 7> kOddsKinds{"O1", "O2", "O3", "O4", "O5", "O6", "OA"};
constexpr std::array<std::string_view, 8> kShisuKinds{"YOSOU", "KETTO", "INBREED", "UMABAN",
                                                      "KISYU", "ABV",   "TOKEI",   "BLEND"};
// WE is absent because its file covers a whole racecourse; sokuhoFileName deals with it before
// consulting this list.
constexpr std::array<std::string_view, 3> kSokuhoRaceKinds{"WH", "AV", "JC"};

// Does not check its input: the caller must already have passed the text through isDigits. At most
// four digits arrive here, so the int cannot overflow; "0105" gives 105.
int digitsValue(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Makes a refused value printable for an error message. Bytes outside printable ASCII are written
// in hex, so raw record bytes cannot spoil the UTF-8 text: byte 0x8E has the halves 8 and 14 and
// becomes \x8E.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Plain char may be signed; without the cast a byte from 0x80 up would be negative and index
    // the hex table out of range.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

void requireDay(std::string_view year, std::string_view mmdd) {
  if (!isYearAndDay(year, mmdd)) throw DataPathError("日付が不正です : '" + shown(year) + "' '" + shown(mmdd) + "'");
}

// Joins without checking, so callers validate kind and day first. For JRA, "O1", "2024" and "0105"
// the result is JRA/O1/2024/0105.DAT below the database folder.
std::string dayFile(const std::string& dbPath, Org org, std::string_view kind, std::string_view year,
                    std::string_view mmdd) {
  return paths::join(dbPath, std::string(orgFolder(org)) + "/" + std::string(kind) + "/" + std::string(year) + "/" +
                                 std::string(mmdd) + ".DAT");
}

// The day folder a file of the automatic mode goes to; a folder not set yet is refused rather than read as
// the working folder.
const std::string& requireDayFolder(const std::string& dayFolder) {
  if (dayFolder.empty()) throw DataPathError("日付フォルダが設定されていません");
  return dayFolder;
}

// "Auto" + run date as yymmdd + "_" + course name + race number as two digits + "R", the head of the list files.
std::string autoRaceFileHead(const Date& runDate, std::string_view jo, int raceNo) {
  if (!runDate.valid()) throw DataPathError("日付が不正です : " + fmt::ymd(runDate));
  if (!isDigits(jo, 2)) throw DataPathError("競馬場コードが不正です : '" + shown(jo) + "'");
  if (raceNo < 1 || raceNo > 99) throw DataPathError("レース番号が不正です : " + std::to_string(raceNo));
  char rr[8];
  // Pads to two digits, so race 7 becomes "07"; the upper limit of 99 keeps the width fixed.
  std::snprintf(rr, sizeof rr, "%.2d", raceNo);
  // substr(2) drops the century: 20240105 becomes 240105.
  return "Auto" + fmt::ymd(runDate).substr(2) + "_" + GetJomei(jo) + rr + "R";
}

// Compares whole strings and case, so "o1" is not a listed kind.
template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

const char* orgFolder(Org org) { return org == Org::JRA ? "JRA" : "NAR"; }

bool isDigits(std::string_view s, std::size_t n) {
  // Compares with '0' and '9' directly, so the result does not depend on the locale and full-width
  // digits are refused.
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isYearAndDay(std::string_view year, std::string_view mmdd) {
  // The digit test must come first, since digitsValue and the substr calls below rely on four
  // digits in each part. "0230" passes it, then fails as month 2, day 30.
  if (!isDigits(year, 4) || !isDigits(mmdd, 4)) return false;
  return Date::isValid(digitsValue(year), digitsValue(mmdd.substr(0, 2)), digitsValue(mmdd.substr(2, 2)));
}

bool isYmd(std::string_view yyyymmdd) {
  // The size is tested before the cuts because substr throws out_of_range when its start lies
  // beyond the end of the text.
  return yyyymmdd.size() == 8 && isYearAndDay(yyyymmdd.substr(0, 4), yyyymmdd.substr(4, 4));
}

bool isOddsKind(std::string_view kind) { return listed(kOddsKinds, kind); }

bool isShisuKind(std::string_view key) { return listed(kShisuKinds, key); }

std::string oddsFile(const std::string& dbPath, Org org, std::string_view kind, std::string_view year,
                     std::string_view mmdd) {
  if (!isOddsKind(kind)) throw DataPathError("オッズ種別が不正です : '" + shown(kind) + "'");
  requireDay(year, mmdd);
  return dayFile(dbPath, org, kind, year, mmdd);
}

std::string oddsFile(const std::string& dbPath, Org org, std::string_view kind, const Date& day) {
  // Keeps the formatted date alive while the two views into it are in use. The date is not tested
  // here: its text goes through the same checks as a date from a record.
  const std::string ymd = fmt::ymd(day);
  return oddsFile(dbPath, org, kind, std::string_view(ymd).substr(0, 4), std::string_view(ymd).substr(4));
}

std::string shisuFile(const std::string& dbPath, Org org, std::string_view key, std::string_view year,
                      std::string_view mmdd) {
  if (!isShisuKind(key)) throw DataPathError("確率データ種別が不正です : '" + shown(key) + "'");
  requireDay(year, mmdd);
  return dayFile(dbPath, org, key, year, mmdd);
}

std::string shisuFile(const std::string& dbPath, Org org, std::string_view key, const Date& day) {
  const std::string ymd = fmt::ymd(day);
  return shisuFile(dbPath, org, key, std::string_view(ymd).substr(0, 4), std::string_view(ymd).substr(4));
}

std::string sokuhoFolder(const std::string& appPath, std::string_view yyyymmdd) {
  if (!isYmd(yyyymmdd)) throw DataPathError("日付が不正です : '" + shown(yyyymmdd) + "'");
  return paths::join(appPath, "Sokuho/" + std::string(yyyymmdd));
}

std::string sokuhoFolder(const std::string& appPath, const Date& day) { return sokuhoFolder(appPath, fmt::ymd(day)); }

std::string sokuhoFileName(std::string_view kind, std::string_view jo, std::string_view raceNo) {
  if (!isDigits(jo, 2)) throw DataPathError("競馬場コードが不正です : '" + shown(jo) + "'");
  // Returns before the race number is looked at, so callers may pass anything for it; course "05"
  // gives WE05.dat.
  if (kind == "WE") return "WE" + std::string(jo) + ".dat";
  if (!listed(kSokuhoRaceKinds, kind)) throw DataPathError("速報データ種別が不正です : '" + shown(kind) + "'");
  if (!isDigits(raceNo, 2)) throw DataPathError("レース番号が不正です : '" + shown(raceNo) + "'");
  // Kind "WH", course "05" and race "11" give WH0511.dat.
  return std::string(kind) + std::string(jo) + std::string(raceNo) + ".dat";
}

std::string sokuhoFile(const std::string& appPath, std::string_view yyyymmdd, std::string_view kind,
                       std::string_view jo, std::string_view raceNo) {
  // Built first, so a bad date is reported ahead of a bad kind, course or race number.
  const std::string folder = sokuhoFolder(appPath, yyyymmdd);
  return folder + "/" + sokuhoFileName(kind, jo, raceNo);
}

std::string autoDayFolder(const std::string& appPath, const Date& day) {
  // Checked before formatting, because the pieces cut from the text below become folder names; 5
  // January 2024 gives Auto/2024/01/05.
  if (!day.valid()) throw DataPathError("日付が不正です : " + fmt::ymd(day));
  const std::string ymd = fmt::ymd(day);
  return paths::join(appPath, "Auto/" + ymd.substr(0, 4) + "/" + ymd.substr(4, 2) + "/" + ymd.substr(6, 2));
}

std::string autoLogFile(const std::string& dayFolder, const Date& runDate, int32_t startTime) {
  if (!runDate.valid()) throw DataPathError("日付が不正です : " + fmt::ymd(runDate));
  if (startTime < 0 || startTime > 235959) throw DataPathError("開始時刻が不正です : " + std::to_string(startTime));
  // A start at 09:05:00 arrives as 90500, so on 5 January 2024 the name is
  // AutoLog240105_90500.log.
  return paths::join(requireDayFolder(dayFolder),
                     "AutoLog" + fmt::ymd(runDate).substr(2) + "_" + std::to_string(startTime) + ".log");
}

std::string autoKaimeListFile(const std::string& dayFolder, const Date& runDate, std::string_view jo, int raceNo,
                              int jokenRow) {
  // Rows count from 0, so the first condition's list ends in "_0.txt".
  if (jokenRow < 0) throw DataPathError("条件No.が不正です : " + std::to_string(jokenRow));
  return paths::join(requireDayFolder(dayFolder),
                     autoRaceFileHead(runDate, jo, raceNo) + "_" + std::to_string(jokenRow) + ".txt");
}

std::string autoNagashiListFile(const std::string& dayFolder, const Date& runDate, std::string_view jo, int raceNo,
                                int account) {
  // The account number keeps the lists of one race apart: account 2 ends in "_PatNo2_Nagashi.txt".
  if (account < 1 || account > 5) throw DataPathError("投票口座が不正です : " + std::to_string(account));
  return paths::join(requireDayFolder(dayFolder),
                     autoRaceFileHead(runDate, jo, raceNo) + "_PatNo" + std::to_string(account) + "_Nagashi.txt");
}

std::string autoSeisekiFile(const std::string& dayFolder, const Date& runDate) {
  if (!runDate.valid()) throw DataPathError("日付が不正です : " + fmt::ymd(runDate));
  return paths::join(requireDayFolder(dayFolder), "AutoSeiseki" + fmt::ymd(runDate).substr(2) + ".txt");
}

std::string tohyoLogFolder(const std::string& appPath) { return paths::join(appPath, "TohyoLog"); }

std::string tohyoLogFile(const std::string& appPath, std::string_view prefix, const DateTime& at) {
  if (prefix != "ipat" && prefix != "nar") throw DataPathError("投票ログの種類が不正です : " + std::string(prefix));
  if (!at.valid()) throw DataPathError("日時が不正です");
  // Six two-digit parts make 12 characters plus the terminator. The year is taken modulo 100, so
  // 2024-01-05 09:05:07 becomes 240105090507.
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", at.date.year % 100, at.date.month, at.date.day,
                at.hour, at.minute, at.second);
  return paths::join(tohyoLogFolder(appPath), std::string(prefix) + stamp + ".log");
}

std::string tohyoMonthFolder(const std::string& appPath, std::string_view yyyy, std::string_view mm) {
  // Adding "01" makes the month a full date, its first day, so the calendar check also settles the
  // month: "13" becomes "1301" and is refused.
  if (!isDigits(yyyy, 4) || !isDigits(mm, 2) || !isYearAndDay(yyyy, std::string(mm) + "01"))
    throw DataPathError("年月が不正です : " + std::string(yyyy) + std::string(mm));
  return paths::join(tohyoLogFolder(appPath), std::string(yyyy) + "/" + std::string(mm));
}

std::string tohyoDayFile(const std::string& appPath, std::string_view kind, std::string_view yyyymmdd) {
  if (kind != "skjra" && kind != "sknar" && kind != "skwin5")
    throw DataPathError("投票履歴の種類が不正です : " + std::string(kind));
  if (!isYmd(yyyymmdd)) throw DataPathError("日付が不正です : " + std::string(yyyymmdd));
  // Folder and file name come from the same date, so 20240105 lands in 2024/01 as
  // skjra20240105.txt.
  return paths::join(tohyoMonthFolder(appPath, yyyymmdd.substr(0, 4), yyyymmdd.substr(4, 2)),
                     std::string(kind) + std::string(yyyymmdd) + ".txt");
}

// A file of the vote-log folder named after a vote log.
static std::string tohyoLogCompanion(const std::string& appPath, std::string_view head, std::string_view logName) {
  // The log name must be a single path component. A slash would lead into another folder, and an
  // empty name would give logs without a name one shared file.
  if (logName.empty() || logName.find('/') != std::string_view::npos || logName == "." || logName == "..")
    throw DataPathError("投票ログ名が不正です : " + std::string(logName));
  return paths::join(tohyoLogFolder(appPath), std::string(head) + std::string(logName));
}

std::string tohyoRejectedFile(const std::string& appPath, std::string_view logName) {
  return tohyoLogCompanion(appPath, "rejected", logName);
}

std::string tohyoFuriwakeFile(const std::string& appPath, std::string_view logName) {
  return tohyoLogCompanion(appPath, "furiwake_", logName);
}

std::string narTUFile(const std::string& dbPath) { return paths::join(dbPath, "NAR/TU.DAT"); }

}  // namespace twrt::datapath
