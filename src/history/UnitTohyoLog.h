#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

// Vote logs of the automatic mode and their distribution into the day files of the voting history.
//
//   TohyoLog/ipat|nar<yymmddhhnnss>.log              one comma-text row of 15 fields per accepted vote line
//   TohyoLog/furiwake_<log name>                      the distribution record of a log whose rows are alike to
//                                                     rows filed before them: its rows are its own
//   TohyoLog/<yyyy>/<mm>/skjra|sknar|skwin5<ymd>.txt  the rows of one race day and kind
//
// Row fields: 0 marker, 1 date written yyyymmdd, 2 "0000", 3 time written hh:nn, 4 "00", 5 run date yyyymmdd,
// 6 racecourse code, 7 race number, 8 bet type (program numbering), 9 method (JRA codes), 10 three 18-flag
// legs, 11 the line's last character, 12 units, 13 masked account, 14 account number 1-5.
// The files are CP932 text with CR LF line ends.

// Markers of the rows: JRA, local, and a third kind that the distribution accepts (the program writes none).
inline constexpr char kIpatLogMarker[] = "KPBETLOG001";
inline constexpr char kRakutenLogMarker[] = "XRAKULOG001";
inline constexpr char kIpatLogMarkerHead[] = "KPBETLOG";
inline constexpr char kRakutenLogMarkerHead[] = "XRAKULOG";
inline constexpr char kWin5LogMarkerHead[] = "KPBETWIN5LOG";

// The kind of a vote log: the betting service that bought its lines.
enum class TohyoLogKind { Ipat, Rakuten };

// The marker of a row: `base`, in the long form followed by "_" + the run's start time "%.6d" + "_" + the
// sequence number "%.3d".
std::string TohyoLogMarker(std::string_view base, bool longForm, int32_t startTime, int32_t sequence);

// The row of an accepted JRA vote line (72 characters) and of a local one (90; bet type, method and legs are
// converted to the program's codes and three 18-flag legs). `inetId` gives the masked account field of a JRA
// row. Throws std::invalid_argument for a line of another length.
std::string IpatTohyoLogRow(std::string_view marker, std::string_view line, const twrt::DateTime& writtenAt,
                            const twrt::Date& runDate, std::string_view inetId, int account);
std::string RakutenTohyoLogRow(std::string_view marker, std::string_view line, const twrt::DateTime& writtenAt,
                               const twrt::Date& runDate, int account);

// One purchase call for the vote log.
struct TohyoLogCall {
  TohyoLogKind kind = TohyoLogKind::Ipat;
  std::u16string kekka;            // the call's per-line results, u'0' = accepted
  std::vector<std::string> lines;  // the vote lines the call sent, in order
  std::string marker;              // TohyoLogMarker
  twrt::Date runDate;
  std::string inetId;  // JRA: the account's INET-ID
  int account = 0;     // 1 to 5
  std::optional<twrt::DateTime> writtenAt;  // the time of writing in the rows; unset: the current time
};

// The rows (CP932) of the call's accepted lines, in their order, written at `writtenAt` or else at `now`.
std::vector<std::string> TohyoLogCallRows(const TohyoLogCall& call, const twrt::DateTime& now);

// Appends the rows of the call's accepted lines to the vote log named by the current time, under `appPath`
// (first making the log's distribution record when one of the rows is alike to a row the history holds elsewhere)
// (the folder is made when missing; a log of the same name keeps its rows; torn rows at its end go to
// TohyoLog/rejected<log name> first, with one error entry). Result characters beyond the call's lines are not
// read. The rows reach the log whole or not at all. Returns the log's path, or an empty
// text when no line was accepted (no file is made). Throws on any failure.
std::string WriteTohyoLog(const std::string& appPath, const TohyoLogCall& call);

// The lines of a vote log or day file (CR LF or LF line ends; a final line break ends the last line; NUL bytes
// at the end are no part of it).
// Throws std::runtime_error when the file cannot be read.
std::vector<std::string> ReadTohyoFileLines(const std::string& path);

// The rows that the lines of a file (`filed`) do not hold yet, in their order. Rows are told apart by their first
// 15 fields (the marker names the run and the purchase call, then the time of writing, the race and the line);
// of rows alike, as many as the file holds count as held; a line cut short (UnitTohyoTaihi) holds none.
std::vector<std::string> TohyoRowsNotFiled(const std::vector<std::string>& filed, const std::vector<std::string>& rows);

// The rows of race day `ymd` (yyyymmdd) of one service that the history holds: the lines of its day file, then
// the rows for it of the vote logs under `appPath` that have not reached it yet (for a log with a distribution
// record, those its own distribution has not put there). `filed`, when given, takes the number of the day file's
// lines, which come first. Throws when a file cannot be read.
std::vector<std::string> TohyoDayRows(const std::string& appPath, TohyoLogKind kind, const std::string& ymd,
                                      std::size_t* filed = nullptr);

// The rows of the vote logs under `appPath` bound for the day file `dayFile` that it does not hold yet, in log order:
// the rows the next distribution files into it. Throws when a file cannot be read.
std::vector<std::string> TohyoRowsWaiting(const std::string& appPath, const std::string& dayFile);

// A row cut short (UnitTohyoTaihi) where the history keeps it: the file, its line (from 1), its fields, and the
// service of the file.
struct TohyoCutRow {
  std::string file;
  std::size_t line = 0;
  std::vector<std::string> fields;
  bool jra = true;
};

// The rows cut short that may show a purchase of race day `ymd`: those of the day files of that day and their
// ".damaged" companions, and those of the vote logs written on that day and of the rows set aside from them
// (TohyoLog/rejected<log name>). A torn row at the end of a day file that is the start of a row still waiting in a
// vote log for that file is none: the distribution files that row whole and drops the fragment; nor is a row of a
// ".damaged" companion that is the start of a row of its day file or waiting for it, which holds all it held.
// Throws when a file cannot be read.
std::vector<TohyoCutRow> TohyoCutShortRows(const std::string& appPath, const std::string& ymd);

// Distributes every vote log of appPath/TohyoLog into the day files: first the logs whose names begin with
// "ipat", then those with "nar", each group in name order (which is time order). Rows whose marker is none of
// the three are dropped (the start of a marker alone is a row cut short); a seven-character run date gets a "0"
// after its year; a row whose run date is then not a valid yyyymmdd, or that is cut short (fewer than 15 fields,
// or no account), goes to TohyoLog/rejected<log name> byte for byte with an error entry. Torn rows at the end of
// a day file go to its ".damaged" companion with one entry before rows are appended (UnitTohyoTaihi), except
// those that are the start of a row appended then, which a kill in the middle of that append left: they are
// dropped. A row a file already holds is not filed again, so a log left behind by a failure or a kill is
// distributed as if for the first time; a log with a distribution record (WriteTohyoLog) counts only the rows its
// own distribution put there, so its rows alike to rows of another call are filed too (the record names each day
// file by its path within the program folder, so it holds however that folder is reached, also after it was
// moved or copied; a record of an earlier version, which named the whole path, is read so too). Each log is
// deleted once its rows are in place, then its record. 0, also when there is no folder or no log; -999 with an
// error entry when a row cannot be written: that log and the later ones stay as they are for the next time.
int FuriwakeTohyoRireki(const std::string& appPath);
