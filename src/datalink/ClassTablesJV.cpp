/*
 * Turns fixed-width race records into database rows and sorted text files. A record is copied or
 * swapped into Line, its type, data kind and creation date are read from the first eleven bytes,
 * and the type picks the path: RA, SE and HR go through a table row, the O kinds and WF through a
 * list of lines held in memory. Rows are written inside a transaction opened beforehand; the held
 * lines reach the disk when the tables are closed, the lines are saved or another file is loaded.
 * TJVBatch keeps the order of calls for stored data: open, reflect, commit after a set number of
 * records, close. Real-time records use the same parsing with their own connections and simpler
 * row rules.
 */
#include "datalink/ClassTablesJV.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "datalink/UnitDataPath.h"
#include "datalink/UnitJVRecord.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"

using namespace twrt;
using twrt::db::Value;

namespace twrt::jv {
namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The three selected columns are read by position in TableRows::find, so their order must stay.
// Keys a and b give WHERE "a" = ? AND "b" = ?, with the values bound in the order of the keys. A
// key value that is NULL matches no row, since = with NULL is not true in SQL.
std::string findSql(const char* table, const std::vector<std::string>& keys) {
  std::string sql = "SELECT rowid, " + quoted(cols::DataKubun) + ", " + quoted(cols::DataSakuseiNengappi) + " FROM " +
                    quoted(table) + " WHERE ";
  for (size_t i = 0; i < keys.size(); ++i) sql += (i ? " AND " : "") + quoted(keys[i]) + " = ?";
  return sql + " LIMIT 1";
}

// Columns a and b give ("a", "b") VALUES (?, ?); the values must be bound in the order of the
// columns.
std::string insertSql(const char* table, const std::vector<std::string>& cols) {
  std::string names, marks;
  for (size_t i = 0; i < cols.size(); ++i) {
    names += (i ? ", " : "") + quoted(cols[i]);
    marks += i ? ", ?" : "?";
  }
  return "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")";
}

// Inserts unless a row with the same key exists, in one statement. The table needs a unique
// constraint on exactly these key columns, because ON CONFLICT names them as its target.
std::string insertNewSql(const char* table, const std::vector<std::string>& cols,
                         const std::vector<std::string>& keys) {
  std::string conflict;
  for (size_t i = 0; i < keys.size(); ++i) conflict += (i ? ", " : "") + quoted(keys[i]);
  return insertSql(table, cols) + " ON CONFLICT (" + conflict + ") DO NOTHING";
}

// The rowid takes the last placeholder, after one for each column; TableRows::write binds it
// there.
std::string updateSql(const char* table, const std::vector<std::string>& cols) {
  std::string sets;
  for (size_t i = 0; i < cols.size(); ++i) sets += (i ? ", " : "") + quoted(cols[i]) + " = ?";
  return "UPDATE " + quoted(table) + " SET " + sets + " WHERE rowid = ?";
}

}  // namespace

// The parameter is moved into columns_, so the later statements are built from columns_ and no
// longer from columns. This relies on columns_ being declared ahead of the queries in the class,
// since members are initialised in declaration order.
TableRows::TableRows(db::Connection& con, const char* table, std::vector<std::string> columns,
                     const std::vector<std::string>& keyColumns)
    : con_(con),
      columns_(std::move(columns)),
      find_(con, findSql(table, keyColumns)),
      insert_(con, insertSql(table, columns_)),
      insertNew_(con, insertNewSql(table, columns_, keyColumns)),
      update_(con, updateSql(table, columns_)),
      delete_(con, "DELETE FROM " + quoted(table) + " WHERE rowid = ?") {}

// Looks up a row by its key and remembers its rowid, data kind and creation date for the rules,
// for write and for remove. The three are cleared first, so a failed search cannot leave the row
// of the record before in place.
bool TableRows::find(const std::vector<Value>& key) {
  rowid_.reset();
  rowKind_.clear();
  rowDate_.reset();
  for (size_t i = 0; i < key.size(); ++i) find_.bind(static_cast<int>(i + 1), key[i]);
  if (find_.next()) {
    rowid_ = db::asInteger(find_.value(0));
    rowKind_ = db::asText(find_.value(1));
    rowDate_ = db::toDate(find_.value(2));
    // Ends the read as soon as the values are copied out, so the select is not left standing on
    // its row while that row is updated or deleted.
    find_.reset();
  }
  return rowid_.has_value();
}

// Updates the row the last find met, or inserts when it met none, so find must come first. The
// values stand in the order of columns_. An insert does not set rowid_: a second write without a
// new find would insert again.
void TableRows::write(const std::vector<Value>& values) {
  db::Query& q = rowid_ ? update_ : insert_;
  int n = 1;
  for (const Value& v : values) q.bind(n++, v);
  // After the loop n is one past the last column, which is the placeholder of the rowid.
  if (rowid_) q.bind(n, Value{*rowid_});
  q.exec();
}

// True when a row was added: one changed row means inserted, zero means the key was there already.
// It neither uses nor changes the row remembered by find.
bool TableRows::insertIfMissing(const std::vector<Value>& values) {
  int n = 1;
  for (const Value& v : values) insertNew_.bind(n++, v);
  return insertNew_.exec() == 1;
}

void TableRows::remove() {
  if (!rowid_) return;
  delete_.bind(1, Value{*rowid_});
  delete_.exec();
  // The row is gone, so found-row state goes too; a write after this inserts instead of updating a
  // deleted rowid.
  rowid_.reset();
}

}  // namespace twrt::jv

namespace {

// How a field of the record becomes a column value.
enum class As {
  Text,     // decoded text as delivered
  Name,     // decoded text without leading and trailing blanks (full-width ones too)
  Date,     // yyyymmdd; NULL when no valid date
  Int,      // integer; no number fails the record
  Int0,     // integer; no number gives 0
  Digits0,  // integer (no number: 0) kept in a text column as its digits
};

// One column and where its bytes lie in the record. Positions count from 1, as in the record type
// at 1-2 and the data kind at 3.
struct Field {
  std::string column;
  size_t pos;
  size_t len;
  As as;
};

using Fields = std::vector<Field>;

// Gives the names in the order in which cut fills the values; the statements bind by position, so
// both must come from lists of the same order.
std::vector<std::string> columnsOf(const Fields& fields) {
  std::vector<std::string> cols;
  for (const auto& f : fields) cols.push_back(f.column);
  return cols;
}

// The values of `fields` cut from `rec`, into `out` (one per field).
void cut(const Fields& fields, std::string_view rec, std::vector<Value>& out) {
  // The vector is reused from record to record. Each slot is assigned below, so nothing of the
  // record before remains unless a strict number throws midway; then the contents must not be
  // written.
  out.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    std::string_view s = jv::field(rec, f.pos, f.len);
    switch (f.as) {
      case As::Text: out[i] = jv::text(s); break;
      case As::Name: out[i] = jv::trimmedText(s); break;
      case As::Date: out[i] = db::dateValue(jv::date(s)); break;
      // Throws when the bytes are no number, which ends the cut and fails the whole record.
      case As::Int: out[i] = int64_t{jv::strictNumber(s, f.column.c_str())}; break;
      case As::Int0: out[i] = int64_t{jv::numberOr0(s)}; break;
      case As::Digits0: out[i] = std::to_string(jv::numberOr0(s)); break;
    }
  }
}

// The columns shared by the three tables, from the record header.
Fields header(bool withKaiji) {
  Fields f{{cols::DataKubun, 3, 1, As::Text},
           {cols::DataSakuseiNengappi, 4, 8, As::Date},
           {cols::KaisaiNengappi, 12, 8, As::Date},
           {cols::KeibajoCode, 20, 2, As::Text}};
  // Only the HR list asks for these two columns; bytes 22-25 are passed over for RA and SE.
  if (withKaiji) {
    f.push_back({cols::KaisaiKai, 22, 2, As::Int});
    f.push_back({cols::KaisaiNichime, 24, 2, As::Int});
  }
  f.push_back({cols::RaceBango, 26, 2, As::Int});
  return f;
}

// The going codes as delivered (local) or as the digits of their number (JRA).
const Fields& raFields(bool goingAsDelivered = false) {
  auto make = [](bool delivered) {
    const As going = delivered ? As::Text : As::Digits0;
    Fields f = header(false);
    f.insert(f.end(), {{cols::GradeCode, 615, 1, As::Text},
                       {cols::ShubetsuCode, 617, 2, As::Int0},
                       {cols::KigoCode, 619, 3, As::Text},
                       {cols::JuryoCode, 622, 1, As::Int0},
                       {cols::JokenCodeSaijakunen, 635, 3, As::Int0},
                       {cols::Kyori, 698, 4, As::Int0},
                       {cols::TrackCode, 706, 2, As::Int0},
                       {cols::CourseKubun, 710, 2, As::Text},
                       {cols::HassoJikoku, 874, 4, As::Text},
                       {cols::TorokuTosu, 882, 2, As::Int0},
                       {cols::ShussoTosu, 884, 2, As::Int0},
                       {cols::TenkoCode, 888, 1, As::Int0},
                       {cols::ShibaBabaCode, 889, 1, going},
                       {cols::DirtBabaCode, 890, 1, going}});
    return f;
  };
  // Both lists are built once and kept. They have the same columns in the same order and differ in
  // how the two going codes are converted, so the statements prepared from the default list also
  // fit values cut with the other. A blank going code becomes "0" in the first list and stays a
  // blank text in the second.
  static const Fields digits = make(false), delivered = make(true);
  return goingAsDelivered ? delivered : digits;
}

// Bracket, horse number and registration number must be numbers, or the record fails; jockey,
// irregularity code and final order fall back to 0.
const Fields& seFields() {
  static const Fields fields = [] {
    Fields f = header(false);
    f.insert(f.end(), {{cols::Wakuban, 28, 1, As::Int},
                       {cols::Umaban, 29, 2, As::Int},
                       {cols::KettoTorokuBango, 31, 10, As::Int},
                       {cols::Bamei, 41, 36, As::Name},
                       {cols::KishuCode, 297, 5, As::Int0},
                       {cols::IjoKubunCode, 332, 1, As::Int0},
                       {cols::KakuteiChakujun, 335, 2, As::Int0}});
    return f;
  }();
  return fields;
}

// Most of this list is computed. The flag and payout tables below are indexed together with
// cols::kPayouts, so their entries must keep its order.
const Fields& hrFields() {
  static const Fields fields = [] {
    Fields f = header(true);
    f.push_back({cols::TorokuTosu, 28, 2, As::Int});
    f.push_back({cols::ShussoTosu, 30, 2, As::Int});
    // Refund flags by bet type 1-8; position 55 is not read.
    const size_t flagAt[] = {50, 51, 52, 53, 54, 56, 57, 58};
    for (size_t k = 0; k < 8; ++k) f.push_back({cols::HenkanFlag(cols::kPayouts[k]), flagAt[k], 1, As::Int});
    // Horse flags fill bytes 59-86 (58 + 1 to 58 + 28), the two bracket lists 87-94 and 95-102,
    // and the payouts start right after at 103.
    for (int n = 1; n <= 28; ++n) f.push_back({cols::HenkanUmaban(n), 58 + size_t(n), 1, As::Int});
    for (int n = 1; n <= 8; ++n) f.push_back({cols::HenkanWakuban(n), 86 + size_t(n), 1, As::Int});
    for (int n = 1; n <= 8; ++n) f.push_back({cols::HenkanDowaku(n), 94 + size_t(n), 1, As::Int});
    // Payouts by bet type 1-8: where the first entry begins, the combination's length, the entry's length.
    struct Pay {
      size_t first, comboLen, step;
    };
    // The starts follow from the entry lengths: three entries of 13 bytes lead from 103 to 142,
    // five more to 207, and ten entries of 16 bytes lead from 294 to 454.
    const Pay pays[] = {{103, 2, 13}, {142, 2, 13}, {207, 2, 13}, {246, 4, 16},
                        {294, 4, 16}, {454, 4, 16}, {550, 6, 18}, {604, 6, 19}};
    for (size_t k = 0; k < 8; ++k) {
      const Pay& p = pays[k];
      const cols::PayoutColumns& c = cols::kPayouts[k];
      for (int n = 1; n <= c.Slots; ++n) {
        // The second entry of the first bet type begins at 103 + 1 * 13 = 116: its combination is
        // 116-117 and its amount 118-126. The last two bytes of that entry are not read.
        const size_t at = p.first + size_t(n - 1) * p.step;
        f.push_back({cols::PayoutCombo(c, n), at, p.comboLen, As::Text});
        f.push_back({cols::PayoutAmount(c, n), at + p.comboLen, 9, As::Int0});
      }
    }
    return f;
  }();
  return fields;
}

// The numbers are those of Kind cast to int. tableKind, kUpdateNames and the arrays of
// ReflectSokuhoRow count the same way, so RA, SE and HR must stay 0, 1 and 2.
const Fields& fieldsOf(int kind, const TTablesPolicy& policy) {
  switch (kind) {
    case 0: return raFields(policy.goingAsDelivered);
    case 1: return seFields();
    default: return hrFields();
  }
}

const char* const kUpdateNames[] = {"UpdateRA", "UpdateSE", "UpdateHR"};

// The Reflect methods fill key_ by position in exactly this order; changing one without the other
// would search with the wrong values.
const std::vector<std::string> kRaceKey{cols::KaisaiNengappi, cols::KeibajoCode, cols::RaceBango};
const std::vector<std::string> kHorseKey{cols::KaisaiNengappi, cols::KeibajoCode, cols::RaceBango, cols::Umaban};

// Stands in for a creation date that cannot be read in stored data, so such a record loses against
// a row or line with a later date.
const Date kNoMakeDate{1980, 1, 1};

bool ignoreUnconfirmedHorse(std::string_view dataKubun, int) { return dataKubun == "1"; }
bool ignoreHorseNumber0(std::string_view, int umaban) { return umaban == 0; }
bool noArrivalOrder(std::string_view) { return false; }
// For these kinds new lines are appended at the end of the file and found by racecourse and race
// number; the other kinds keep their lines sorted.
bool sanrentanAndWakutanInArrivalOrder(std::string_view kind) { return kind == "O6" || kind == "OA"; }

}  // namespace

// Every difference of the local writer from the JRA writer, field by field.
const TTablesPolicy kTablesPolicyJV{
    {"ClassTablesJV", datapath::Org::JRA, ignoreUnconfirmedHorse},
    /*localKinds=*/false,
    TTablesPolicy::KindA::RecordReplacesOnlyA,
    /*skipUnregisteredHorse=*/true,
    /*goingAsDelivered=*/false,
    noArrivalOrder,
};
const TTablesPolicy kTablesPolicyNV{
    {"ClassTablesNV", datapath::Org::NAR, ignoreHorseNumber0},
    /*localKinds=*/true,
    TTablesPolicy::KindA::RowDecidesAtOnce,
    /*skipUnregisteredHorse=*/false,
    /*goingAsDelivered=*/true,
    sanrentanAndWakutanInArrivalOrder,
};

TJVTables::TJVTables(TdmdHL& dm, std::string dbPath) : TJVTables(dm, std::move(dbPath), kTablesPolicyJV) {}

TJVTables::TJVTables(TdmdHL& dm, std::string dbPath, const TTablesPolicy& policy)
    : policy_(policy),
      dm_(dm),
      dbPath_(std::move(dbPath)),
      ra_(dm.conRace, tables::RaceShosai, columnsOf(raFields()), kRaceKey),
      se_(dm.conRacese, tables::UmagotoRace, columnsOf(seFields()), kHorseKey),
      hr_(dm.conRace, tables::Haraimodoshi, columnsOf(hrFields()), kRaceKey) {
  // Room for an RA record from the start, so copying records up to that length into Line needs no
  // new memory.
  Line.reserve(jv::kLengthRA);
}

TJVTables::~TJVTables() = default;

// RA and HR share one connection, so a transaction begun for one also covers writes of the other;
// SE has its own.
db::Connection& TJVTables::ConnectionOf(Kind kind) {
  switch (kind) {
    case Kind::RA: return dm_.conRace;
    case Kind::SE: return dm_.conRacese;
    case Kind::HR: return dm_.conRace;
  }
  return dm_.conRace;
}

jv::TableRows& TJVTables::RowsOf(Kind kind) {
  switch (kind) {
    case Kind::RA: return ra_;
    case Kind::SE: return se_;
    case Kind::HR: return hr_;
  }
  return ra_;
}

// Short way for a record whose key is new: one insert, with no search before it. True means the
// record is dealt with and result is set. False leaves result untouched, and the caller goes on
// with find and the row rules.
bool TJVTables::AppendedNew(Kind kind, int& result) {
  // These kinds create no row, so they must reach the row rules, where they delete, update or do
  // nothing.
  if (DataKubun == "0" || DataKubun == "9") return false;
  const int k = static_cast<int>(kind);
  try {
    cut(fieldsOf(k, policy_), Line, values_);
  } catch (const jv::RecordError&) {
    // A field that cannot be converted is not reported yet: a newer row may exist, and then the
    // answer is Older and not an error. If the record is to be stored after all, Update cuts it
    // again and logs the failure.
    return false;
  }
  try {
    // Nothing inserted means the key exists, so the dates have to be compared first.
    if (!RowsOf(kind).insertIfMissing(values_)) return false;
    result = rc::Ok;
  } catch (const std::exception& e) {
    result = UpdateFailed(kind, e);
  }
  return true;
}

namespace {
bool isOddsType(std::string_view type) {
  return type.size() == 2 && type[0] == 'O' && type[1] >= '1' && type[1] <= '6';
}

// Commits (1) or rolls back (any other value). A commit that failed leaves nothing half-written:
// the batch goes back as a whole, and the error is thrown on.
void endTransaction(db::Connection& con, uint8_t commit) {
  try {
    if (commit == 1)
      con.commitTrans();
    else
      con.rollbackTrans();
  } catch (...) {
    // A rollback that fails as well is swallowed here, so that the rethrow below passes on the
    // error that came first.
    try {
      con.rollbackTrans();
    } catch (...) {
    }
    throw;
  }
}

// Leaves kind unset when it returns false, so callers must test the result before using it.
bool tableKind(std::string_view type, int& kind) {
  if (type == "RA")
    kind = 0;
  else if (type == "SE")
    kind = 1;
  else if (type == "HR")
    kind = 2;
  else
    return false;
  return true;
}
}  // namespace

int TJVTables::Failed(const char* operation, const std::string& message, const std::string& detail) {
  return Failed(operation, message, detail, Line);
}

std::string TJVTables::Process(const char* operation) const {
  return std::string(policy_.sokuho.unit) + " - " + operation;
}

bool TJVTables::IsOddsKind(std::string_view type) const {
  return isOddsType(type) || (policy_.localKinds && type == "OA");
}

// Writes the error entry and then the record itself, when a log is attached. The result is
// rc::Invalid with or without a log, so callers can return it directly.
int TJVTables::Failed(const char* operation, const std::string& message, const std::string& detail,
                      std::string_view record) {
  if (ErrorLog) {
    ErrorLog->AddErrorLog(rc::Invalid, Process(operation), message, detail);
    ErrorLog->AddLog(jv::logText(record));
  }
  return rc::Invalid;
}

int TJVTables::FailedOn(const char* operation, const std::exception& e) {
  // The first 19 bytes hold the type, data kind, creation date and race date, enough to find the
  // record again.
  return Failed(operation, e.what(), jv::head(Line, 19));
}

// Prepares one record type: an O kind starts with no file loaded, WF loads its file, RA, SE and HR
// begin a transaction. A type without a place here gives Skip, which is not logged.
int TJVTables::OpenTables(const std::string& recordType) {
  if (IsOddsKind(recordType)) {
    // Held lines are dropped without being written, so CloseTables or SaveOddsFile has to run
    // before the next open if they are to be kept.
    ResetOddsFile();
    return rc::Ok;
  }
  try {
    if (policy_.localKinds && recordType == "WF") {
      // TU.DAT becomes the loaded file: its lines are held until CloseTables writes them back.
      ResetOddsFile();
      const std::string path = TUFile();
      OddsFilePath = path;
      SwitchOddsFile(path);
      return rc::Ok;
    }
    int k;
    if (!tableKind(recordType, k)) return rc::Skip;
    ConnectionOf(static_cast<Kind>(k)).beginTrans();
    // Set after beginTrans has succeeded; when that throws, the kind stays closed and RequireOpen
    // rejects its records.
    open_[k] = true;
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Invalid, Process("OpenTables"), e.what(), "レコード種別 = " + recordType);
    return rc::Invalid;
  }
}

// Ends what OpenTables began. For the text kinds commit plays no part: the held lines are written
// with either value. For tables 1 commits and other values roll back.
int TJVTables::CloseTables(const std::string& recordType, uint8_t commit) {
  if (IsOddsKind(recordType) || (policy_.localKinds && recordType == "WF")) {
    try {
      WriteOddsFile();
      return rc::Ok;
    } catch (const std::exception& e) {
      if (ErrorLog)
        ErrorLog->AddErrorLog(rc::Invalid, Process("CloseTables"), e.what(), "レコード種別 = " + recordType);
      return rc::Invalid;
    }
  }
  int k;
  if (!tableKind(recordType, k)) return rc::Invalid;
  db::Connection& con = ConnectionOf(static_cast<Kind>(k));
  // Cleared before the transaction ends, so the kind counts as closed even when the commit fails.
  open_[k] = false;
  try {
    endTransaction(con, commit);
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Invalid, Process("CloseTables"), e.what(), "レコード種別 = " + recordType);
    return rc::Invalid;
  }
}

// Tells about the three table kinds; text kinds give false even while their file is loaded.
bool TJVTables::TablesOpen(const std::string& recordType) const {
  int k;
  return tableKind(recordType, k) && open_[k];
}

void TJVTables::RequireOpen(Kind kind, const char* type) const {
  if (!open_[static_cast<int>(kind)]) throw jv::RecordError(std::string("テーブルが開かれていません（") + type + "）");
}

// Copies the record and leaves the caller's bytes alone; TakeRecord avoids the copy.
int TJVTables::ReflectRecord(std::string_view line) {
  Line.assign(line.data(), line.size());
  return ReflectLine();
}

int TJVTables::TakeRecord(std::string& line) {
  // The caller gets the old contents of Line in exchange and must treat its string as used up; the
  // buffer can be filled again for the next record.
  Line.swap(line);
  return ReflectLine();
}

// Common entry for stored data. The header is cut before the length of the record is checked,
// since the type decides which length applies.
int TJVTables::ReflectLine() {
  try {
    RecordType.assign(jv::field(Line, 1, 2));
    DataKubun.assign(jv::field(Line, 3, 1));
    MakeDate = jv::date(jv::field(Line, 4, 8)).value_or(kNoMakeDate);
    if (RecordType == "RA") return ReflectRA();
    if (RecordType == "SE") return ReflectSE();
    if (RecordType == "HR") return ReflectHR();
    if (isOddsType(RecordType)) return ReflectOddsKind();
    if (policy_.localKinds && RecordType == "OA") return ReflectOAText();
    if (policy_.localKinds && RecordType == "WF") return ReflectWFText();
    // WH, WE, AV, JC, TC and CC belong to the real-time writers, which store them only from the
    // real-time fetches; in a stored-data read they are skipped like any other kind.
    return rc::Skip;
  } catch (const std::exception& e) {
    return FailedOn("ReflectRecord", e);
  }
}

// Called after isOddsType has accepted the type, so the digit is 1 to 6 and default means 6.
int TJVTables::ReflectOddsKind() {
  switch (RecordType[1]) {
    case '1': return ReflectO1Text();
    case '2': return ReflectO2Text();
    case '3': return ReflectO3Text();
    case '4': return ReflectO4Text();
    case '5': return ReflectO5Text();
    default: return ReflectO6Text();
  }
}

// Decides what a record does to the row find has just looked for. With a row dated one day after
// the record the result is Older; with equal dates the record wins. Kind "0" deletes the row,
// while kind "9" updates an existing row but creates none.
int TJVTables::ApplyRowRules(jv::TableRows& rows, int (TJVTables::*update)()) {
  using KindA = TTablesPolicy::KindA;
  if (rows.found()) {
    // Local: a row of kind "A" is replaced or deleted whatever its creation date.
    const bool atOnce = policy_.kindA == KindA::RowDecidesAtOnce && rows.rowKind() == "A";
    if (!atOnce && db::dateLater(rows.rowDate(), MakeDate)) return rc::Older;
    // Tested after the dates, so a deletion older than the row leaves the row standing.
    if (DataKubun == "0") {
      rows.remove();
      return rc::Ok;
    }
    // JRA: a record of kind "A" replaces only a row of that kind.
    if (policy_.kindA == KindA::RecordReplacesOnlyA && DataKubun == "A" && rows.rowKind() != "A") return rc::Older;
    return (this->*update)();
  }
  if (DataKubun == "9" || DataKubun == "0") return rc::Ok;
  return (this->*update)();
}

int TJVTables::Update(Kind kind) { return Update(kind, RowsOf(kind)); }

// Writes to the row found in rows, or inserts. The rows are passed in so that real-time data can
// use the same code on its own tables; find must have run on the same object.
int TJVTables::Update(Kind kind, jv::TableRows& rows) {
  try {
    // Cut again here because AppendedNew may have returned before cutting, or given up in the
    // middle.
    cut(fieldsOf(static_cast<int>(kind), policy_), Line, values_);
    rows.write(values_);
    return rc::Ok;
  } catch (const std::exception& e) {
    return UpdateFailed(kind, e);
  }
}

// Logs under the name of the update step. For SE the registration number from bytes 31-40 is
// added, as the first 19 bytes do not tell which horse it was.
int TJVTables::UpdateFailed(Kind kind, const std::exception& e) {
  if (kind == Kind::SE)
    return Failed("UpdateSE", e.what(), jv::head(Line, 19) + "\r\n血統登録番号 = " + jv::text(jv::field(Line, 31, 10)));
  return FailedOn(kUpdateNames[static_cast<int>(kind)], e);
}

int TJVTables::ReflectRA() {
  try {
    // Comes first because the fields are cut at fixed positions, which mean nothing in a record of
    // another length.
    jv::requireLength(Line, "RA", jv::kLengthRA);
    RequireOpen(Kind::RA, "RA");
    // Must stand ahead of AppendedNew, which would otherwise insert a row for this kind.
    if (DataKubun == "1") return rc::Ok;
    if (int r; AppendedNew(Kind::RA, r)) return r;
    // A race number that is no number searches for race 0 here. Storing such a record still fails,
    // because the column itself is converted strictly.
    key_ = {db::dateValue(jv::date(jv::field(Line, 12, 8))), jv::text(jv::field(Line, 20, 2)),
            int64_t{jv::numberOr0(jv::field(Line, 26, 2))}};
    ra_.find(key_);
    return ApplyRowRules(ra_, &TJVTables::UpdateRA);
  } catch (const std::exception& e) {
    return FailedOn("ReflectRA", e);
  }
}

int TJVTables::UpdateRA() { return Update(Kind::RA); }

int TJVTables::ReflectSE() {
  try {
    jv::requireLength(Line, "SE", jv::kLengthSE);
    RequireOpen(Kind::SE, "SE");
    // The numbers are read before the skip below, so an unreadable one is an error even in a
    // record that would have been ignored.
    const int32_t raceNo = jv::strictNumber(jv::field(Line, 26, 2), "レース番号");
    const int32_t umaban = jv::strictNumber(jv::field(Line, 29, 2), "馬番");
    const int32_t kettoNo = jv::strictNumber(jv::field(Line, 31, 10), "血統登録番号");
    // Under this policy a horse with registration number 0 or data kind "1" is accepted without
    // being stored.
    if (policy_.skipUnregisteredHorse && (kettoNo == 0 || DataKubun == "1")) return rc::Ok;
    if (int r; AppendedNew(Kind::SE, r)) return r;
    key_ = {db::dateValue(jv::date(jv::field(Line, 12, 8))), jv::text(jv::field(Line, 20, 2)), int64_t{raceNo},
            int64_t{umaban}};
    se_.find(key_);
    return ApplyRowRules(se_, &TJVTables::UpdateSE);
  } catch (const std::exception& e) {
    return FailedOn("ReflectSE", e);
  }
}

int TJVTables::UpdateSE() { return Update(Kind::SE); }

int TJVTables::ReflectHR() {
  try {
    jv::requireLength(Line, "HR", jv::kLengthHR);
    RequireOpen(Kind::HR, "HR");
    if (int r; AppendedNew(Kind::HR, r)) return r;
    key_ = {db::dateValue(jv::date(jv::field(Line, 12, 8))), jv::text(jv::field(Line, 20, 2)),
            int64_t{jv::strictNumber(jv::field(Line, 26, 2), "レース番号")}};
    hr_.find(key_);
    return ApplyHRRowRules(hr_);
  } catch (const std::exception& e) {
    return FailedOn("ReflectHR", e);
  }
}

// The HR rules, shared by stored and real-time data. Unlike the other tables, an existing row is
// deleted by kind "9" as well as by "0", and a kind that is no digit is an error. That last check
// applies when a row exists; otherwise such a record is inserted.
int TJVTables::ApplyHRRowRules(jv::TableRows& rows) {
  if (rows.found()) {
    if (db::dateLater(rows.rowDate(), MakeDate)) return rc::Older;
    // An empty kind becomes a blank, which fails the digit test below instead of being read out of
    // range.
    const char kind = DataKubun.empty() ? ' ' : DataKubun[0];
    if (kind < '0' || kind > '9')
      throw jv::RecordError("データ区分が数字ではありません : '" + jv::text(DataKubun) + "'");
    if (kind == '0' || kind == '9') {
      rows.remove();
      return rc::Ok;
    }
    return Update(Kind::HR, rows);
  }
  if (DataKubun == "9" || DataKubun == "0") return rc::Ok;
  return Update(Kind::HR, rows);
}

int TJVTables::UpdateHR() { return Update(Kind::HR); }

// ---- odds files ----

namespace {

// The key of an odds line: race date (12-19), racecourse (20-21) and race number (26-27).
std::string oddsKey(std::string_view line) {
  // Ten bytes from 12 take the date and the racecourse together. With the race number this makes
  // 12 characters of fixed width, so a plain text comparison orders by date, then racecourse, then
  // race.
  std::string key(jv::field(line, 12, 10));
  key += jv::field(line, 26, 2);
  return key;
}

// The same racecourse (20-21) and race number (26-27).
bool sameRace(std::string_view a, std::string_view b) {
  // The race date is left out because the lines of one odds file share it: year and month-day are
  // part of its path.
  return jv::field(a, 20, 2) == jv::field(b, 20, 2) && jv::field(a, 26, 2) == jv::field(b, 26, 2);
}

// A creation date as the stored-data writer compares it: no valid date counts as 1980-01-01.
Date creationDate(std::string_view eight) { return jv::date(eight).value_or(kNoMakeDate); }

// Splits at LF, drops a CR before it and leaves out empty lines. "AB", CR, LF, "CD" gives AB and
// CD: the first line ends at index 2 after the CR is taken off, the next starts at 4, and a
// missing final LF does no harm.
std::vector<std::string> readLines(const std::string& path) {
  std::string bytes;
  if (!readFileBytes(path, bytes)) throw std::runtime_error("オッズファイルを読み込めません : " + path);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string::npos ? bytes.size() : nl;
    size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
    if (end > pos && bytes[end - 1] == '\r') --end;
    if (end > pos) lines.emplace_back(bytes, pos, end - pos);
    pos = next;
  }
  return lines;
}

// The lines, each with CR LF, as the whole of the file (written aside and renamed over it).
void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  writeLinesAtomically(path, lines, 0644);
}

}  // namespace

// Forgets the file without writing it. Path and lines must be cleared together, or lines of one
// file could later be written to another.
void TJVTables::ResetOddsFile() {
  OddsFilePath.clear();
  LoadedOddsFilePath.clear();
  OddsLines.clear();
}

void TJVTables::WriteOddsFile() {
  // With no lines held nothing is written, so a loaded file is not replaced by an empty one. After
  // a write the lines stay loaded.
  if (OddsLines.empty() || LoadedOddsFilePath.empty()) return;
  writeLines(LoadedOddsFilePath, OddsLines);
}

// Writes the held lines and reports failure as a code. The file stays loaded, so later records go
// on with the same list.
int TJVTables::SaveOddsFile() {
  try {
    WriteOddsFile();
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Invalid, Process("SaveOddsFile"), e.what(), LoadedOddsFilePath);
    return rc::Invalid;
  }
}

void TJVTables::SwitchOddsFile(const std::string& path) {
  // Records for the same file in a row need no disk access: the list in memory is simply changed
  // further.
  if (path == LoadedOddsFilePath) return;
  // The lines of the file before are written ahead of the change; if that throws, they are still
  // held together with their path.
  WriteOddsFile();
  if (ForceFile(path) != 1) throw std::runtime_error("オッズファイルを作成できません : " + path);
  // Read into a separate list and swapped in afterwards, so a read error leaves the old lines and
  // the old path matching.
  std::vector<std::string> lines = readLines(path);
  OddsLines.swap(lines);
  LoadedOddsFilePath = path;
}

// Puts one odds line into the file of its race day, holding one line for a race. Kinds in sorted
// order are inserted at their key, the others appended. The result is Ok even when the stored line
// is newer and stays.
int TJVTables::ReflectOddsText(const char* operation, const char* kind, std::size_t length) {
  try {
    jv::requireLength(Line, kind, length);
    const std::string_view line = jv::withoutLineEnd(Line);
    const std::string key = oddsKey(line);
    const std::string_view announced = jv::field(line, 28, 8);
    OddsFilePath =
        datapath::oddsFile(dbPath_, policy_.sokuho.org, kind, jv::field(line, 12, 4), jv::field(line, 16, 4));
    SwitchOddsFile(OddsFilePath);
    // The line is moved out of Line, not copied (odds lines are long); Line is left empty.
    auto taken = [&, length = line.size()] {
      // The length was captured beforehand because line is a view into Line and cannot be used
      // once Line is moved. Cutting to it removes the line end. After taken() the view announced
      // is dead too, while key is a copy of its own.
      std::string out = std::move(Line);
      Line.clear();
      out.resize(length);
      return out;
    };
    // In arrival order only the line of the same racecourse and race counts; the others are passed over.
    const bool arrival = policy_.arrivalOrder(kind);
    for (size_t i = 0; i < OddsLines.size(); ++i) {
      // In sorted order a negative result means the place is further on. In arrival order a
      // different race gives -1, so the loop passes it and a new race ends up behind the last
      // line.
      const int c = arrival ? (sameRace(OddsLines[i], line) ? 0 : -1) : oddsKey(OddsLines[i]).compare(key);
      if (c < 0) continue;
      if (c > 0) {
        // The first greater key marks the place: with races 01 and 03 held, race 02 goes in at
        // index 1.
        OddsLines.emplace(OddsLines.begin() + static_cast<long>(i), taken());
        return rc::Ok;
      }
      // The same race: a later creation date replaces the line, the same date only a later announcement.
      const std::string_view stored = OddsLines[i];
      const Date storedDate = creationDate(jv::field(stored, 4, 8));
      // The announcement is compared as eight characters of text. An equal or earlier one with the
      // same creation date leaves the stored line as it is.
      if (MakeDate > storedDate || (MakeDate == storedDate && announced > jv::field(stored, 28, 8)))
        OddsLines[i] = taken();
      return rc::Ok;
    }
    // Reached when the list is empty, when the key is greater than all those held, or when the
    // race is new in arrival order.
    OddsLines.emplace_back(taken());
    return rc::Ok;
  } catch (const std::exception& e) {
    return FailedOn(operation, e);
  }
}

int TJVTables::ReflectO1Text() { return ReflectOddsText("ReflectO1Text", "O1", jv::kLengthO1); }
int TJVTables::ReflectO2Text() { return ReflectOddsText("ReflectO2Text", "O2", jv::kLengthO2); }
int TJVTables::ReflectO3Text() { return ReflectOddsText("ReflectO3Text", "O3", jv::kLengthO3); }
int TJVTables::ReflectO4Text() { return ReflectOddsText("ReflectO4Text", "O4", jv::kLengthO4); }
int TJVTables::ReflectO5Text() { return ReflectOddsText("ReflectO5Text", "O5", jv::kLengthO5); }
int TJVTables::ReflectO6Text() { return ReflectOddsText("ReflectO6Text", "O6", jv::kLengthO6); }
int TJVTables::ReflectOAText() { return ReflectOddsText("ReflectOAText", "OA", jv::kLengthOA); }

std::string TJVTables::TUFile() const { return datapath::narTUFile(dbPath_); }

// Keeps one line for each race date, sorted by that date. On an equal date the new line wins
// unless the stored one has a later creation date; with equal creation dates it replaces the line.
// MakeDate must already belong to line.
void TJVTables::InsertWFLine(std::vector<std::string>& lines, std::string_view line) const {
  const std::string_view key = jv::field(line, 12, 8);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int c = jv::field(lines[i], 12, 8).compare(key);
    if (c < 0) continue;
    if (c > 0)
      lines.emplace(lines.begin() + static_cast<long>(i), line);
    else if (!(creationDate(jv::field(lines[i], 4, 8)) > MakeDate))
      lines[i].assign(line);
    return;
  }
  lines.emplace_back(line);
}

int TJVTables::ReflectWFText() { return StoreWFLine(false); }

// Stores a WF line for both kinds of read. With the file loaded the line joins the held list, and
// atOnce decides whether it is written now or left for the close.
int TJVTables::StoreWFLine(bool atOnce) {
  try {
    jv::requireLength(Line, "WF", jv::kLengthWF);
    const std::string_view line = jv::withoutLineEnd(Line);
    const std::string path = TUFile();
    if (LoadedOddsFilePath == path) {
      // TU.DAT is held (a stored import, or what one left loaded): a real-time line is written now.
      InsertWFLine(OddsLines, line);
      if (atOnce) writeLines(path, OddsLines);
      return rc::Ok;
    }
    // Not the loaded file: read, put in, write back; the lines held stay.
    if (ForceFile(path) != 1) throw std::runtime_error("ファイルを作成できません : " + path);
    // Works on a list of its own and not through SwitchOddsFile, so odds lines of another file
    // stay loaded.
    std::vector<std::string> lines = readLines(path);
    InsertWFLine(lines, line);
    writeLines(path, lines);
    return rc::Ok;
  } catch (const std::exception& e) {
    return FailedOn("ReflectWFText", e);
  }
}

// Builds an O1 line from a shorter record. Its date, racecourse and race number (bytes 1-8, 9-10,
// 11-12) move to 12-19, 20-21 and 26-27, where oddsKey looks for them, and the 144 bytes of
// entries start at 44 after 16 zeros.
std::string YosoOddsToO1Line(std::string_view line, const Date& today) {
  std::string entries(jv::field(line, 13, 144));
  // A record that ends early has its missing entries filled with blanks, which keeps the line's
  // length fixed.
  entries.resize(144, ' ');
  std::string out = "O18" + fmt::ymd(today);
  out += jv::field(line, 1, 8);
  out += jv::field(line, 9, 2);
  out += "0000";
  out += jv::field(line, 11, 2);
  out +=
      "00000000"
      "0000"
      "0000";
  out += entries;
  out.resize(960, ' ');
  return out;
}

// Stores a converted line in its own sorted file, using the same held list as the odds kinds. A
// line for the same race is replaced without comparing dates, so the last record wins.
int TJVTables::ReflectYosoOddsRecord(std::string_view record, const std::string& kind) {
  try {
    const std::string_view rec = jv::withoutLineEnd(record);
    // Twelve bytes hold the whole key; a shorter record could be given neither a file nor a place
    // in it.
    if (rec.size() < 12) throw jv::RecordError("レコード長が不正です（" + std::to_string(rec.size()) + " バイト）");
    const std::string path =
        datapath::shisuFile(dbPath_, policy_.sokuho.org, kind, jv::field(rec, 1, 4), jv::field(rec, 5, 4));
    std::string line = YosoOddsToO1Line(rec, today());
    // Date, racecourse and race number lie side by side here, so these 12 bytes equal the oddsKey
    // of the converted line.
    const std::string key(jv::field(rec, 1, 12));
    OddsFilePath = path;
    SwitchOddsFile(path);
    for (size_t i = 0; i < OddsLines.size(); ++i) {
      const int c = oddsKey(OddsLines[i]).compare(key);
      if (c < 0) continue;
      if (c > 0)
        OddsLines.emplace(OddsLines.begin() + static_cast<long>(i), std::move(line));
      else
        OddsLines[i] = std::move(line);
      return rc::Ok;
    }
    OddsLines.push_back(std::move(line));
    return rc::Ok;
  } catch (const std::exception& e) {
    // The record is passed along for the log because Line is not filled on this path and may hold
    // another record.
    return Failed("ReflectYosoOddsRecord", e.what(), jv::head(record, 12), record);
  }
}

// ---- the calling order of a stored-data read ----

TJVBatch::TJVBatch(TJVTables& tables, int commitCount) : tables_(tables), commitCount_(commitCount) {}

int TJVBatch::BeginFile(std::string_view recordType) {
  // A file still open from before is rolled back to its last commit, so call EndFile first to keep
  // its records.
  Abandon();
  type_.assign(recordType);
  batch_ = 0;
  const int r = tables_.OpenTables(type_);
  open_ = r == rc::Ok;
  return r;
}

int TJVBatch::Reflect(std::string_view record) { return Stored(tables_.ReflectRecord(record)); }

int TJVBatch::ReflectTaking(std::string& record) { return Stored(tables_.TakeRecord(record)); }

// Turns the result of one record into the next step of the batch. An older record changes nothing
// and is not counted. Other failures roll back what was stored since the last commit.
int TJVBatch::Stored(int r) {
  if (r == rc::Older) return r;
  if (r == rc::Skip) {
    // The rest of the file is skipped: what it stored so far is committed now, so the next file
    // does not meet an open transaction.
    const int c = EndFile();
    return c == rc::Ok ? rc::Skip : c;
  }
  if (r != rc::Ok) {
    Abandon();
    return r;
  }
  // With commitCount_ 3 the third, sixth and ninth stored record each end a transaction and begin
  // a new one. A count of 0 or less is not reached, so the commit then comes from EndFile.
  if (++batch_ == commitCount_) {
    batch_ = 0;
    // Cleared until the reopening has worked; if either step fails, Abandon and EndFile do not
    // close a second time. For odds kinds this step writes and drops the held lines, and the next
    // record loads its file again.
    open_ = false;
    if (tables_.CloseTables(type_, 1) != rc::Ok) return rc::Invalid;
    if (tables_.OpenTables(type_) != rc::Ok) return rc::Invalid;
    open_ = true;
  }
  return rc::Ok;
}

int TJVBatch::EndFile() {
  // Calling it with nothing open is allowed and gives Ok, for instance after a type that was
  // skipped.
  if (!open_) return rc::Ok;
  open_ = false;
  batch_ = 0;
  return tables_.CloseTables(type_, 1);
}

void TJVBatch::Abandon() {
  if (!open_) return;
  open_ = false;
  batch_ = 0;
  // The result is dropped: a failure has been logged by CloseTables, and the caller already has
  // its own result to return.
  tables_.CloseTables(type_, 0);
}

// ---- real-time data ----

struct TJVTables::SokuhoRows {
  // The real-time counterparts of ra_, se_ and hr_, with the same columns and keys on other
  // connections. The two card updates share the connection of RA and HR, so they fall into the
  // same transaction.
  explicit SokuhoRows(TdmdHL& dm)
      : ra(dm.conSokuhoRace, tables::RaceShosai, columnsOf(raFields()), kRaceKey),
        se(dm.conSokuhoRacese, tables::UmagotoRace, columnsOf(seFields()), kHorseKey),
        hr(dm.conSokuhoRace, tables::Haraimodoshi, columnsOf(hrFields()), kRaceKey),
        kaisai(dm.conSokuhoRace, CardUpdateSql(jv::quoted(cols::HassoJikoku) + " = ?")),
        course(dm.conSokuhoRace,
               CardUpdateSql(jv::quoted(cols::Kyori) + " = ?, " + jv::quoted(cols::TrackCode) + " = ?")) {}
  // An update of one race's row of the day's card (データ区分 '2'), keyed by day, course and race number.
  static std::string CardUpdateSql(const std::string& sets) {
    // The new values take the first placeholders, followed by date, racecourse and race number.
    // One new value makes four binds, two make five.
    return "UPDATE " + jv::quoted(tables::RaceShosai) + " SET " + sets + " WHERE " + jv::quoted(cols::KaisaiNengappi) +
           " = ? AND " + jv::quoted(cols::KeibajoCode) + " = ? AND " + jv::quoted(cols::RaceBango) + " = ? AND " +
           jv::quoted(cols::DataKubun) + " = '2'";
  }
  jv::TableRows ra, se, hr;
  db::Query kaisai, course;  // 発走時刻 (TC) and 距離, トラックコード (CC) of a row of the day's card
};

// Prepares the real-time statements at first use, so a run that reads stored data does not need
// these tables.
TJVTables::SokuhoRows& TJVTables::Sokuho() {
  if (!sokuhoRows_) sokuhoRows_ = std::make_unique<SokuhoRows>(dm_);
  return *sokuhoRows_;
}

void TJVTables::RequireSokuhoOpen() const {
  if (!sokuhoOpen_) throw jv::RecordError("速報テーブルが開かれていません");
}

int TJVTables::FailedSokuho(const char* operation, const std::exception& e) {
  if (ErrorLog) {
    ErrorLog->AddErrorLog(rc::Invalid, std::string(sokuhoPolicy_.unit) + " - " + operation, e.what(),
                          jv::head(Line, 19));
    ErrorLog->AddLog(jv::logText(Line));
  }
  return rc::Invalid;
}

int TJVTables::BeginSokuhoDay(const Date& raceDay) { return sokuhoDay_->Begin(raceDay); }

int TJVTables::FlushSokuhoDay(const Date& raceDay) { return sokuhoDay_->Flush(raceDay); }

int TJVTables::OpenSokuhoTables() {
  try {
    // Prepared before the transaction begins, so a statement that cannot be prepared leaves no
    // transaction open.
    Sokuho();
    dm_.conSokuhoRace.beginTrans();
    sokuhoOpen_ = true;
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog)
      ErrorLog->AddErrorLog(rc::Invalid, std::string(sokuhoPolicy_.unit) + " - OpenSokuhoTables", e.what(), "");
    return rc::Invalid;
  }
}

int TJVTables::CloseSokuhoTables(uint8_t commit) {
  // Reset first: even after a failed commit further RA, SE and HR records are refused until the
  // tables are opened again.
  sokuhoOpen_ = false;
  db::Connection& con = dm_.conSokuhoRace;
  try {
    endTransaction(con, commit);
    return rc::Ok;
  } catch (const std::exception& e) {
    if (ErrorLog)
      ErrorLog->AddErrorLog(rc::Invalid, std::string(sokuhoPolicy_.unit) + " - CloseSokuhoTables", e.what(), "");
    return rc::Invalid;
  }
}

// Entry for real-time data. The O kinds take the same path as stored ones, so their lines stay in
// memory until they are saved or another file is loaded.
int TJVTables::ReflectSokuhoRecord(std::string_view line) {
  try {
    Line.assign(line.data(), line.size());
    RecordType.assign(jv::field(Line, 1, 2));
    DataKubun.assign(jv::field(Line, 3, 1));
    // An unreadable date falls back to the default Date here, not to kNoMakeDate as in stored
    // data.
    MakeDate = jv::date(jv::field(Line, 4, 8)).value_or(Date{});
    if (RecordType == "RA") return ReflectSokuhoRA();
    if (RecordType == "SE") return ReflectSokuhoSE();
    if (RecordType == "HR") return ReflectSokuhoHR();
    if (isOddsType(RecordType)) return ReflectOddsKind();
    // True makes the line reach its file at once, since no CloseTables call follows in a real-time
    // read.
    if (policy_.localKinds && RecordType == "WF") return StoreWFLine(true);
    if (RecordType == "WH" || RecordType == "WE" || RecordType == "AV" || RecordType == "JC") return AddSokuhoLine();
    if (RecordType == "TC") return ReflectSokuhoTC();
    if (RecordType == "CC") return ReflectSokuhoCC();
    return rc::Skip;
  } catch (const std::exception& e) {
    return FailedSokuho("ReflectSokuhoRecord", e);
  }
}

// The stored rules without the special cases for kind "A": a later row stays, kind "0" deletes,
// and "9" updates an existing row but creates none.
int TJVTables::ApplySokuhoRowRules(jv::TableRows& rows, Kind kind) {
  if (rows.found()) {
    if (db::dateLater(rows.rowDate(), MakeDate)) return rc::Older;
    if (DataKubun == "0") {
      rows.remove();
      return rc::Ok;
    }
    return Update(kind, rows);
  }
  if (DataKubun == "9" || DataKubun == "0") return rc::Ok;
  return Update(kind, rows);
}

// Does the work of the three real-time tables. Unlike stored data it looks for the row first and
// makes no attempt at a direct insert.
int TJVTables::ReflectSokuhoRow(Kind kind) {
  static const char* const types[] = {"RA", "SE", "HR"};
  static const char* const operations[] = {"ReflectRA", "ReflectSE", "ReflectHR"};
  static const std::size_t lengths[] = {jv::kLengthRA, jv::kLengthSE, jv::kLengthHR};
  const int k = static_cast<int>(kind);
  try {
    jv::requireLength(Line, types[k], lengths[k]);
    RequireSokuhoOpen();
    SokuhoRows& rows = Sokuho();
    // Racecourse and date begin each of the three keys; the cases add the race number, and SE the
    // horse number, to match kRaceKey and kHorseKey.
    key_ = {db::dateValue(jv::date(jv::field(Line, 12, 8))), jv::text(jv::field(Line, 20, 2))};
    switch (kind) {
      case Kind::RA:
        key_.push_back(int64_t{jv::numberOr0(jv::field(Line, 26, 2))});
        rows.ra.find(key_);
        return ApplySokuhoRowRules(rows.ra, kind);
      case Kind::SE: {
        key_.push_back(int64_t{jv::strictNumber(jv::field(Line, 26, 2), "レース番号")});
        const int32_t umaban = jv::strictNumber(jv::field(Line, 29, 2), "馬番");
        // Asked before the search, so an ignored horse neither changes nor deletes a row. Its
        // horse number must still be readable, or the record fails above.
        if (sokuhoPolicy_.ignoreHorse(DataKubun, umaban)) return rc::Ok;
        key_.push_back(int64_t{umaban});
        rows.se.find(key_);
        return ApplySokuhoRowRules(rows.se, kind);
      }
      case Kind::HR:
        key_.push_back(int64_t{jv::strictNumber(jv::field(Line, 26, 2), "レース番号")});
        rows.hr.find(key_);
        return ApplyHRRowRules(rows.hr);
    }
    return rc::Invalid;
  } catch (const std::exception& e) {
    return FailedOn(operations[k], e);
  }
}

int TJVTables::ReflectSokuhoRA() { return ReflectSokuhoRow(Kind::RA); }
int TJVTables::ReflectSokuhoSE() { return ReflectSokuhoRow(Kind::SE); }
int TJVTables::ReflectSokuhoHR() { return ReflectSokuhoRow(Kind::HR); }

// Changes single columns of a race already stored. No creation date is compared, so the last
// record to arrive decides.
int TJVTables::ReflectSokuhoChange(const char* operation, std::size_t length) {
  try {
    jv::requireLength(Line, RecordType, length);
    const Value date = db::dateValue(jv::date(jv::field(Line, 12, 8)));
    const Value jo = jv::text(jv::field(Line, 20, 2));
    const Value raceNo = int64_t{jv::numberOr0(jv::field(Line, 26, 2))};
    SokuhoRows& rows = Sokuho();
    if (RecordType == "TC") {
      // Hour and minute are joined into one text: "15" and "40" give "1540".
      std::string hhmm(jv::field(Line, 36, 2));
      hhmm += jv::field(Line, 38, 2);
      rows.kaisai.bind(1, Value{jv::text(hhmm)}).bind(2, date).bind(3, jo).bind(4, raceNo).exec();
    } else {
      // Distance comes from bytes 36-39 and the track code from 40-41; a value that is no number
      // is stored as 0.
      rows.course.bind(1, Value{int64_t{jv::numberOr0(jv::field(Line, 36, 4))}})
          .bind(2, Value{int64_t{jv::numberOr0(jv::field(Line, 40, 2))}})
          .bind(3, date)
          .bind(4, jo)
          .bind(5, raceNo)
          .exec();
    }
    // The number of changed rows is not looked at, so a change for a race without a matching row
    // also gives Ok.
    return rc::Ok;
  } catch (const std::exception& e) {
    return FailedSokuho(operation, e);
  }
}

int TJVTables::ReflectSokuhoTC() { return ReflectSokuhoChange("ReflectSokuhoTC", jv::kLengthTC); }
int TJVTables::ReflectSokuhoCC() { return ReflectSokuhoChange("ReflectSokuhoCC", jv::kLengthCC); }

// Checks the length and hands the line to the day's list, which is written to files by
// FlushSokuhoDay.
int TJVTables::AddSokuhoLine() {
  try {
    jv::requireLength(Line, RecordType, jv::recordLength(RecordType));
  } catch (const std::exception& e) {
    return FailedSokuho("AddSokuhoLine", e);
  }
  // Outside the try block because Add reports a line it cannot file through its own error entry
  // and result, which is passed on unchanged.
  return sokuhoDay_->Add(jv::withoutLineEnd(Line));
}
