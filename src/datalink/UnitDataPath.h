#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

// Every path of the program's data files is built here: the daily odds files, the prepared
// probability files, the real-time day folders and files, and the local TU.DAT. Dates, racecourse
// codes and race numbers taken from records or files are checked to be digits of the right length
// (and a real date) before they become part of a path, so no record can point a path elsewhere.
//
//   <db>/JRA|NAR/<O1..O6|OA>/<yyyy>/<mmdd>.DAT      odds files
//   <db>/JRA|NAR/<YOSOU|KETTO|...>/<yyyy>/<mmdd>.DAT probability files
//   <app>/Sokuho/<yyyymmdd>/                        real-time day folder
//   <app>/Sokuho/<yyyymmdd>/WE<jo>.dat              weather and going of a racecourse
//   <app>/Sokuho/<yyyymmdd>/<WH|AV|JC><jo><rr>.dat  the other real-time kinds, one file per race
//   <db>/NAR/TU.DAT                                 the local WF records
//   <app>/TohyoLog/ipat|nar<yymmddhhnnss>.log       vote logs of the automatic mode
//   <app>/TohyoLog/<yyyy>/<mm>/skjra|sknar|skwin5<yyyymmdd>.txt  day files of the voting history
//   <app>/TohyoLog/rejected<log name>               rows of a vote log that name no valid race date or are cut short
//   <app>/Auto/<yyyy>/<mm>/<dd>/                    day folder of the automatic mode, with its
//     AutoLog<yymmdd>_<start time>.log              screen log of a run
//     Auto<yymmdd>_<course><RR>R_<row>.txt          ticket list of a race and condition
//     Auto<yymmdd>_<course><RR>R_PatNo<n>_Nagashi.txt  merged vote lines of a race and betting account
//     AutoSeiseki<yymmdd>.txt                       hit checks and results mails done on the day
namespace twrt::datapath {

// The tree of a data link's files: "JRA" or "NAR".
enum class Org { JRA, NAR };
const char* orgFolder(Org org);

// A part that may not become a path part.
class DataPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exactly `n` ASCII digits.
bool isDigits(std::string_view s, std::size_t n);
// A four-digit year and a four-digit month and day that form a valid date.
bool isYearAndDay(std::string_view year, std::string_view mmdd);
// Eight digits yyyymmdd that form a valid date.
bool isYmd(std::string_view yyyymmdd);
// Odds record kinds that have files: "O1" to "O6", and "OA" (local 枠単).
bool isOddsKind(std::string_view kind);
// Folder keys of the probability files: "YOSOU", "KETTO", "INBREED", "UMABAN", "KISYU", "ABV",
// "TOKEI", "BLEND".
bool isShisuKind(std::string_view key);

// The odds file of a kind and day. Throws DataPathError for anything the checks above refuse.
std::string oddsFile(const std::string& dbPath, Org org, std::string_view kind, std::string_view year,
                     std::string_view mmdd);
std::string oddsFile(const std::string& dbPath, Org org, std::string_view kind, const Date& day);
// The probability file of a kind and day.
std::string shisuFile(const std::string& dbPath, Org org, std::string_view key, std::string_view year,
                      std::string_view mmdd);
std::string shisuFile(const std::string& dbPath, Org org, std::string_view key, const Date& day);

// The real-time day folder of a race day.
std::string sokuhoFolder(const std::string& appPath, std::string_view yyyymmdd);
std::string sokuhoFolder(const std::string& appPath, const Date& day);
// The name of a real-time day file: "WE" + racecourse + ".dat" for WE (the race number is not
// used), otherwise the kind ("WH", "AV", "JC") + racecourse + race number + ".dat", each two digits.
std::string sokuhoFileName(std::string_view kind, std::string_view jo, std::string_view raceNo);
// A real-time day file in the day folder of `yyyymmdd`.
std::string sokuhoFile(const std::string& appPath, std::string_view yyyymmdd, std::string_view kind,
                       std::string_view jo, std::string_view raceNo);

// The day folder of the automatic mode for a run date. Throws DataPathError for an invalid date.
std::string autoDayFolder(const std::string& appPath, const Date& day);
// The files of the day folder (names in UTF-8). The start time is the run's "hhnnss" read as a number
// (0 to 235959, written without leading zeros); the racecourse code two digits, the race number 1 to 99, the
// condition row at least 0 and the account 1 to 5. Anything else, and an empty day folder, throws
// DataPathError.
std::string autoLogFile(const std::string& dayFolder, const Date& runDate, int32_t startTime);
std::string autoKaimeListFile(const std::string& dayFolder, const Date& runDate, std::string_view jo, int raceNo,
                              int jokenRow);
std::string autoNagashiListFile(const std::string& dayFolder, const Date& runDate, std::string_view jo, int raceNo,
                                int account);
std::string autoSeisekiFile(const std::string& dayFolder, const Date& runDate);

// The voting history: the vote-log folder, a vote log of "ipat" or "nar" written at `at`, a month folder
// and a day file (kinds "skjra", "sknar", "skwin5"), and the file that keeps a log's rows without a valid
// date. Throws DataPathError for another prefix or kind, an invalid date or time, or a log name that is not a
// plain file name.
std::string tohyoLogFolder(const std::string& appPath);
std::string tohyoLogFile(const std::string& appPath, std::string_view prefix, const DateTime& at);
std::string tohyoMonthFolder(const std::string& appPath, std::string_view yyyy, std::string_view mm);
std::string tohyoDayFile(const std::string& appPath, std::string_view kind, std::string_view yyyymmdd);
std::string tohyoRejectedFile(const std::string& appPath, std::string_view logName);
// The record of the distribution of a vote log whose rows are alike to rows filed before them.
std::string tohyoFuriwakeFile(const std::string& appPath, std::string_view logName);

// TU.DAT of the local data.
std::string narTUFile(const std::string& dbPath);

}  // namespace twrt::datapath
