#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/ClassSokuhoDay.h"
#include "platform/AppPaths.h"
#include "platform/DateTime.h"
#include "platform/Db.h"

class TdmdHL;

namespace twrt::jv {

// The prepared statements through which a writer reaches one race table: the row of a key is
// looked up, then inserted, updated or deleted by its row id. Column values are bound in the order
// of `columns`; the statements are prepared once and reused (again after a reconnection).
class TableRows {
 public:
  TableRows(db::Connection& con, const char* table, std::vector<std::string> columns,
            const std::vector<std::string>& keyColumns);

  // Looks the key up; afterwards found(), rowKind() and rowDate() describe the row.
  bool find(const std::vector<db::Value>& key);
  bool found() const { return rowid_.has_value(); }
  const std::string& rowKind() const { return rowKind_; }          // データ区分 of the row
  const std::optional<Date>& rowDate() const { return rowDate_; }  // データ作成年月日 of the row

  // Writes `values` (one per column) into the found row, or as a new row when none was found.
  void write(const std::vector<db::Value>& values);
  // Inserts `values` as a new row unless a row with their key exists; true when inserted. A value
  // that breaks any other constraint is a DbError.
  bool insertIfMissing(const std::vector<db::Value>& values);
  // Deletes the found row.
  void remove();

  std::size_t columnCount() const { return columns_.size(); }
  db::Connection& connection() { return con_; }

 private:
  db::Connection& con_;
  std::vector<std::string> columns_;
  db::Query find_, insert_, insertNew_, update_, delete_;
  std::optional<int64_t> rowid_;
  std::string rowKind_;
  std::optional<Date> rowDate_;
};

}  // namespace twrt::jv

// What sets the table writers of the two data links apart: each rule in which the local writer
// (TNVTables) stores differently from the JRA writer is one field here, and the two policies stand
// side by side in ClassTablesJV.cpp. Everything else is the same code.
struct TTablesPolicy {
  // The unit of the process names, the tree of the odds files, the real-time horse rule.
  TSokuhoPolicy sokuho;
  // The local record kinds are stored: OA (枠単 odds, a day file of its own) and WF (the lines of
  // TU.DAT). Without them both are kinds without a writer.
  bool localKinds;
  // RA and SE against a stored row. JRA: a record of data kind "A" replaces only a row of kind "A"
  // (after the creation-date test). Local: no rule for the record's kind "A"; a row of kind "A"
  // skips the creation-date test and the record's kind decides at once ("0" deletes, any other
  // updates).
  enum class KindA { RecordReplacesOnlyA, RowDecidesAtOnce } kindA;
  // SE: a horse with 血統登録番号 0 and a record of data kind "1" are skipped with result 0 (JRA).
  bool skipUnregisteredHorse;
  // RA: the going codes 芝馬場状態コード (889) and ダート馬場状態コード (890) stored as the delivered
  // character (local: a blank stays blank), or as the digits of their number (JRA).
  bool goingAsDelivered;
  // Odds kinds whose day files keep their races in arrival order, a race found by racecourse and
  // race number (the local O6 and OA); the other files stand in key order.
  bool (*arrivalOrder)(std::string_view oddsKind);
};

extern const TTablesPolicy kTablesPolicyJV;
extern const TTablesPolicy kTablesPolicyNV;

// The JRA table writer: turns JV-Data record lines into rows of the race tables (RA, SE, HR) and
// into lines of the daily odds files (O1 to O6). Records stay raw CP932 bytes; every field is cut
// by its byte position, only text bound for the database is decoded, and odds lines are written
// exactly as delivered.
//
// Odds files: one file per record kind and race day (see UnitDataPath), one line per race in
// ascending key order (race date, racecourse, race number). The lines of one day file are held in
// OddsLines while records of that day arrive; they are written to the file they were loaded from
// when another day's record comes, at CloseTables and at SaveOddsFile.
//
// Results: rc::Ok stored (or nothing to do), rc::Skip a record kind without a writer (the caller skips the
// rest of its file), rc::Older the row holds newer data (the record is ignored), rc::Invalid failure (an error
// entry and a log line with the record are written; the caller rolls the batch back).
class TJVTables {
 public:
  // `dm`: the data module whose conRace and conRacese the stored data goes through; it must outlive
  // the writer. `dbPath`: the database folder (odds files live under it).
  TJVTables(TdmdHL& dm, std::string dbPath);
  virtual ~TJVTables();
  TJVTables(const TJVTables&) = delete;
  TJVTables& operator=(const TJVTables&) = delete;

  // RA, SE, HR: begins the transaction of the kind's connection. O1 to O6: ResetOddsFile. Any
  // other kind: rc::Skip.
  int OpenTables(const std::string& recordType);
  // RA, SE, HR: commits (commit = 1) or rolls back (any other value) the kind's transaction. O1 to
  // O6: writes the odds lines held (whatever the commit byte). Any other kind: rc::Invalid.
  int CloseTables(const std::string& recordType, uint8_t commit);
  // True between OpenTables and CloseTables of that kind.
  bool TablesOpen(const std::string& recordType) const;

  // Stores one record of the stored-data import.
  int ReflectRecord(std::string_view line);
  // The same, taking the record's bytes instead of copying them: `line` is left with the bytes of the
  // record before (its buffer reused by the next read).
  int TakeRecord(std::string& line);

  // The writers of the current line (called by ReflectRecord).
  int ReflectRA();
  int ReflectSE();
  int ReflectHR();
  // Fill the row that the Reflect operation found (or a new row) from the current line.
  int UpdateRA();
  int UpdateSE();
  int UpdateHR();

  // The odds writers of the current line: its line (without CR LF) into its day file.
  int ReflectO1Text();
  int ReflectO2Text();
  int ReflectO3Text();
  int ReflectO4Text();
  int ReflectO5Text();
  int ReflectO6Text();
  // One downloaded probability line (race date 1-8, racecourse 9-10, race number 11-12, 18 entries
  // from 13) into the probability file of `kind` ("YOSOU", ...): it replaces the line of its race
  // without a date test. rc::Ok or rc::Invalid.
  int ReflectYosoOddsRecord(std::string_view record, const std::string& kind);
  // Forgets the odds file and empties the odds lines (nothing is written).
  void ResetOddsFile();
  // Writes the odds lines held to the file they were loaded from; rc::Ok, or rc::Invalid after an error entry.
  int SaveOddsFile();

  // ---- real-time data
  //
  // A day fetch: BeginSokuhoDay, then per data spec OpenSokuhoTables, ReflectSokuhoRecord for each
  // record, CloseSokuhoTables (1 after a clean read), and at the end FlushSokuhoDay. An odds fetch:
  // ResetOddsFile, ReflectSokuhoRecord for each record, SaveOddsFile. The real-time rows go through
  // conSokuhoRace (in one transaction) and conSokuhoRacese (stored at once, kept by a rollback).

  // Empties the day's lines and creates the day folder when missing: 0 or -900.
  int BeginSokuhoDay(const twrt::Date& raceDay);
  // Begins the transaction of conSokuhoRace: 0 or -900.
  int OpenSokuhoTables();
  // Commits (1) or rolls back (any other value) the transaction of conSokuhoRace: 0 or -900.
  int CloseSokuhoTables(uint8_t commit);
  bool SokuhoTablesOpen() const { return sokuhoOpen_; }
  // Stores one real-time record: RA, SE, HR into the real-time rows, O1 to O6 into the odds files,
  // WH, WE, AV, JC into the day's lines, TC and CC as corrections of the race row, with the local
  // kinds WF into TU.DAT; -903 for any other kind (OA included). The creation date of a record without a valid one is the oldest of all (no
  // 1980-01-01 default).
  int ReflectSokuhoRecord(std::string_view line);
  // The real-time twins of ReflectRA, ReflectSE, ReflectHR. RA and SE: a row that is not newer is
  // deleted by kind "0" and updated by every other kind; a missing row is added unless the kind is
  // "0" or "9"; SE records are ignored by the policy's horse rule. HR: the stored-data rules.
  int ReflectSokuhoRA();
  int ReflectSokuhoSE();
  int ReflectSokuhoHR();
  // Start-time (TC) and course (CC) changes: they correct the race row only while its データ区分 is
  // "2" (the card of the day); 0, or -900.
  int ReflectSokuhoTC();
  int ReflectSokuhoCC();
  // The current line without its CR LF into the day's lines: 0 or -900.
  int AddSokuhoLine();
  // Writes the day files from the day's lines: 0, -902 (no lines: nothing is touched) or -900.
  int FlushSokuhoDay(const twrt::Date& raceDay);
  TSokuhoDay& SokuhoDay() { return *sokuhoDay_; }

  // The current record.
  std::string Line;        // as delivered, CR LF included (an odds record's line moves on into OddsLines)
  std::string RecordType;  // characters 1-2
  std::string DataKubun;   // character 3
  twrt::Date MakeDate;     // characters 4-11; 1980-01-01 when they are no valid date

  // The odds file of the current record, and the file whose lines OddsLines holds.
  std::string OddsFilePath;
  std::string LoadedOddsFilePath;
  std::vector<std::string> OddsLines;

  // The database folder.
  const std::string& DBPath() const { return dbPath_; }
  const TTablesPolicy& Policy() const { return policy_; }

 protected:
  // The writer of the data link `policy` belongs to (TNVTables).
  TJVTables(TdmdHL& dm, std::string dbPath, const TTablesPolicy& policy);

  // The local kinds (public on TNVTables). OA: the current record into its day file
  // NAR/OA/<yyyy>/<mmdd>.DAT, in arrival order. WF: the current record into TU.DAT, one line per race
  // date in ascending order; a line of the same date is replaced unless it was made later. While
  // TU.DAT is the loaded file (OpenTables("WF")) the line goes into the lines held, written at
  // CloseTables; otherwise TU.DAT is read, the line put in and the file written at once, and the odds
  // lines held stay as they are. A real-time WF always reaches the file at once. rc::Ok or rc::Invalid.
  int ReflectOAText();
  int ReflectWFText();
  // TU.DAT of the local data.
  std::string TUFile() const;

 private:
  enum class Kind { RA, SE, HR };
  // ReflectRecord once Line holds the record.
  int ReflectLine();
  int Failed(const char* operation, const std::string& message, const std::string& detail);
  int Failed(const char* operation, const std::string& message, const std::string& detail, std::string_view record);
  int FailedOn(const char* operation, const std::exception& e);
  // The error entry of a failed Update operation (for SE the detail names the registration number).
  int UpdateFailed(Kind kind, const std::exception& e);
  int Update(Kind kind);
  twrt::jv::TableRows& RowsOf(Kind kind);
  // The stored-data rules once the row of the key was looked up (RA and SE).
  int ApplyRowRules(twrt::jv::TableRows& rows, int (TJVTables::*update)());
  // The common case first: a record for a race not stored yet becomes a new row with one statement.
  // False when the row exists, the record's kind adds no row, or a field fails (the rules then run
  // in full, with their own results and error entries). `update` names the operation for errors.
  bool AppendedNew(Kind kind, int& result);
  void RequireOpen(Kind kind, const char* type) const;
  int ReflectOddsText(const char* operation, const char* kind, std::size_t length);
  // The odds writer of the current record's kind ("O1" to "O6").
  int ReflectOddsKind();
  // Makes `path` the loaded odds file: the lines held go to their own file first, then the file is
  // made when missing and read. On a failure the lines held and their file stay as they were.
  void SwitchOddsFile(const std::string& path);
  void WriteOddsFile();
  twrt::db::Connection& ConnectionOf(Kind kind);

  // The real-time rows, made at the first OpenSokuhoTables.
  struct SokuhoRows;
  int FailedSokuho(const char* operation, const std::exception& e);
  int ApplySokuhoRowRules(twrt::jv::TableRows& rows, Kind kind);
  int ReflectSokuhoRow(Kind kind);
  // The HR rules once the row of the key was looked up (stored and real-time alike).
  int ApplyHRRowRules(twrt::jv::TableRows& rows);
  int Update(Kind kind, twrt::jv::TableRows& rows);
  int ReflectSokuhoChange(const char* operation, std::size_t length);
  SokuhoRows& Sokuho();
  void RequireSokuhoOpen() const;

  // True for the record types with odds day files here: "O1" to "O6", and "OA" with the local kinds.
  bool IsOddsKind(std::string_view type) const;
  // ReflectWFText; `atOnce` (the real-time path) also writes TU.DAT when its lines are held.
  int StoreWFLine(bool atOnce);
  // Puts one WF line into `lines` (one line per race date, ascending).
  void InsertWFLine(std::vector<std::string>& lines, std::string_view line) const;
  std::string Process(const char* operation) const;

  const TTablesPolicy& policy_;
  TdmdHL& dm_;
  std::string dbPath_;
  twrt::jv::TableRows ra_, se_, hr_;
  bool open_[3] = {false, false, false};
  std::vector<twrt::db::Value> key_;
  std::vector<twrt::db::Value> values_;
  const TSokuhoPolicy& sokuhoPolicy_ = policy_.sokuho;
  std::unique_ptr<SokuhoRows> sokuhoRows_;
  std::unique_ptr<TSokuhoDay> sokuhoDay_ = std::make_unique<TSokuhoDay>(twrt::paths::appPath(), sokuhoPolicy_);
  bool sokuhoOpen_ = false;
};

// The O1-layout line (960 characters) of one downloaded probability line: "O1", data kind "8",
// `today` as creation date, the race id with zeros for meeting and day, zero announcement time and
// counts, the 18 entries of positions 13-156 (blank-padded when the line is shorter), blanks.
std::string YosoOddsToO1Line(std::string_view line, const twrt::Date& today);

// The calling order of a stored-data read, one file at a time: the tables of the file's record
// kind are opened at its first record, the batch is committed after every `commitCount` records
// stored and at the end of the file, and rolled back after a failed record.
class TJVBatch {
 public:
  TJVBatch(TJVTables& tables, int commitCount);

  // First record of a file: opens the tables of its kind. rc::Ok, rc::Skip (a kind without tables: skip the
  // file) or rc::Invalid.
  int BeginFile(std::string_view recordType);
  // One record of the open file. rc::Ok stored (counted towards the batch), rc::Older ignored (not counted),
  // rc::Skip a kind without a writer: the batch is committed first, the caller skips the rest of the
  // file; any other result: the batch is rolled back and the caller stops.
  int Reflect(std::string_view record);
  // The same, taking the record's bytes (see TJVTables::TakeRecord).
  int ReflectTaking(std::string& record);
  // End of the file: commits the batch. rc::Ok or rc::Invalid.
  int EndFile();
  // Rolls back a batch still open (a stopped read); nothing to do without one.
  void Abandon();

  bool FileOpen() const { return open_; }
  const std::string& RecordType() const { return type_; }
  // Records stored since the last commit.
  int BatchCount() const { return batch_; }

 private:
  TJVTables& tables_;
  int commitCount_;
  std::string type_;
  bool open_ = false;
  int batch_ = 0;
  // The batch's part once the writer answered `r`.
  int Stored(int r);
};
