#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/DateTime.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite
struct sqlite3_stmt;

// The race database layer over SQLite: named connections opened by file, explicit transactions,
// tables reached by their primary key, and queries with bound parameters.
//
// Every connection runs in WAL mode with a busy timeout. Identifiers in SQL are always constants of
// the program; every value goes in as a bound parameter.
namespace twrt::db {

// A failed database operation. code() is the SQLite result code (-1 for errors of this layer).
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, int code = -1, int extendedCode = -1);
  int code() const { return code_; }
  int extendedCode() const { return extendedCode_; }
  // Another connection holds the lock (the busy timeout ran out).
  bool busy() const;
  // A key, NOT NULL, CHECK or type constraint refused the write.
  bool constraint() const;

 private:
  int code_;
  int extendedCode_;
};

// A column value: NULL, integer, real or text (UTF-8).
using Value = std::variant<std::monostate, int64_t, double, std::string>;

inline Value null() { return std::monostate{}; }
inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }
// Text of a value: empty for NULL, the decimal digits of a number.
std::string asText(const Value& v);
// Integer of a value: 0 for NULL; a text must hold a whole number, else DbError.
int64_t asInteger(const Value& v);

// Dates are stored as ISO text YYYY-MM-DD; an absent or invalid date is NULL. These two are the only
// conversions between the two forms.
Value dateValue(const std::optional<Date>& d);
// The stored date, or nullopt for NULL (and for a text that is no valid date).
std::optional<Date> toDate(const Value& v);
// True when `a` is later than `b`; NULL (nullopt) is older than every date.
inline bool dateLater(const std::optional<Date>& a, const std::optional<Date>& b) { return a > b; }

constexpr int kDefaultBusyTimeoutMs = 5000;

class Connection;

// Something that lives on a connection and must let go of it when the connection closes.
class Attached {
 public:
  virtual ~Attached();
  Connection& connection() const { return *con_; }

 protected:
  explicit Attached(Connection& con);
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  virtual void connectionClosing() = 0;

 private:
  friend class Connection;
  Connection* con_;
};

// One named connection to one database file. A connection, and whatever lives on it, is used by one thread at
// a time (SQLite does not lock it for each call).
class Connection {
 public:
  explicit Connection(std::string name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& name() const { return name_; }
  // The file this connection opens; kept when the connection closes, so it can be opened again.
  const std::string& path() const { return path_; }
  void setPath(std::string path);

  // Opens the file (closing first when open). The file must exist and be a database: a missing or
  // unreadable file is a DbError and leaves the connection closed. Never creates a file.
  void open(const std::string& path);
  // Opens the file of path(); DbError when there is none.
  void open();
  // Closes the tables and queries on it, rolls back an open transaction, and closes the file.
  void close();
  bool connected() const { return db_ != nullptr; }

  // Milliseconds a statement waits for another connection's lock before it fails as busy.
  void setBusyTimeout(int ms);
  int busyTimeout() const { return busyTimeoutMs_; }

  // BEGIN IMMEDIATE: takes the write lock now (waiting up to the busy timeout).
  void beginTrans();
  void commitTrans();
  // Rolls back the open transaction; nothing to do without one.
  void rollbackTrans();
  bool inTransaction() const;
  // Makes the commits so far durable (a commit in WAL mode waits for no sync): syncs the
  // write-ahead log. DbError when closed or when the sync fails.
  void syncCommits();

  // Runs one statement with its parameters bound in order; returns the number of rows changed.
  int64_t execute(const std::string& sql, const std::vector<Value>& params = {});

  // PRAGMA user_version of the open file (the version of its schema); DbError when closed.
  int userVersion();

  // The open database; DbError when the connection is closed.
  SQLite::Database& database();

 private:
  friend class Attached;
  void ensureOpen() const;

  std::string name_;
  std::string path_;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
  std::unique_ptr<SQLite::Database> db_;
  std::vector<Attached*> attached_;
};

// A statement with bound parameters. Parameters are numbered from 1 or named (":name").
class Query : public Attached {
 public:
  Query(Connection& con, std::string sql);
  ~Query() override;

  Query& bind(int index, const Value& v);
  Query& bind(const std::string& name, const Value& v);
  Query& bindDate(int index, const std::optional<Date>& d) { return bind(index, dateValue(d)); }
  Query& bindDate(const std::string& name, const std::optional<Date>& d) { return bind(name, dateValue(d)); }
  void clearBindings();

  // Steps to the next row; false at the end (the statement is then reset for another run).
  bool next();
  // As next(), without copying the row: its columns are read from the statement itself, by value() or the
  // typed reads below, until the next step, reset or bind.
  bool step();
  // Runs the statement to its end; the number of rows changed.
  int64_t exec();
  // Back to before the first row; the bindings stay.
  void reset();

  int columnCount();
  std::string columnName(int i);
  Value value(int i) const;
  Value value(const std::string& column) const;
  std::string text(const std::string& column) const { return asText(value(column)); }
  int64_t integer(const std::string& column) const { return asInteger(value(column)); }
  std::optional<Date> date(const std::string& column) const { return toDate(value(column)); }
  bool isNull(const std::string& column) const { return db::isNull(value(column)); }

  // Typed reads of column i of the current row: the same as isNull, asInteger and asText of value(i). The
  // text stays valid until the next step, reset or bind (that of a column holding no text, until the next
  // textAt).
  bool isNullAt(int i) const;
  int64_t integerAt(int i) const;
  std::string_view textAt(int i) const;

 private:
  void connectionClosing() override;
  sqlite3_stmt* stmt();
  void check(int rc) const;
  void finalize();
  void requireColumn(int i) const;
  int columnIndex(const std::string& column) const;

  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<Value> row_;  // the row copied by next()
  std::vector<std::string> names_;
  bool onRow_ = false;
  bool copied_ = false;            // the current row is in row_
  int columns_ = 0;                // of the current row
  mutable std::string textBuffer_;  // textAt of a column that is no text
};

enum class Access { ReadWrite, ReadOnly };

// How a seek positions: on the first or last row equal to the (partial) key, or on the first row
// after it (greater, or greater or equal), or the last row before it.
enum class SeekOption { FirstEq, LastEq, AfterEq, After, BeforeEq, Before };

enum class TableState { Inactive, Browse, Edit, Insert };

// The index name that makes a table walk and seek by its primary key.
inline constexpr const char* kPrimaryKey = "PrimaryKey";

// A table reached directly: walked in key order (index "PrimaryKey") or in stored order (no index),
// positioned by seeks on the primary key, and edited row by row.
class Table : public Attached {
 public:
  Table(Connection& con, std::string tableName, Access access = Access::ReadWrite, std::string indexName = {});
  ~Table() override;

  const std::string& tableName() const { return table_; }
  Access access() const { return access_; }
  void setIndexName(std::string name);
  const std::string& indexName() const { return index_; }

  // Declared fields: when set, only these columns (and the lookup fields) are reachable.
  void setFields(std::vector<std::string> names);
  // A read-only field computed from a code table: the value of `resultField` in the row of
  // `lookup` whose `lookupKey` equals this row's `keyField`. NULL when there is no such row or the
  // code table's connection is closed.
  void addLookupField(const std::string& name, const std::string& keyField, const Table& lookup,
                      const std::string& lookupKey, const std::string& resultField);

  // Opens the table on its connection and moves to the first row.
  void open();
  // Closes the table; pending edits are dropped.
  void close();
  bool active() const { return state_ != TableState::Inactive; }
  TableState state() const { return state_; }

  // Navigation in index order; each returns false (and sets eof) when there is no such row.
  bool first();
  bool last();
  bool next();
  bool prior();
  bool eof() const { return !rowid_.has_value(); }
  bool isEmpty();
  int64_t recordCount();

  // Positions by the primary key (the whole key or its first columns, in key order). Needs the
  // index "PrimaryKey". False, and eof, when no row matches.
  bool seek(const std::vector<Value>& key, SeekOption option = SeekOption::FirstEq);

  // Reachable field names in table order, lookup fields last.
  std::vector<std::string> fieldNames() const;
  bool hasField(const std::string& field) const;

  // Values of the current row (of the edit buffer while editing); NULL without a current row.
  Value value(const std::string& field) const;
  std::string text(const std::string& field) const { return asText(value(field)); }
  int64_t integer(const std::string& field) const { return asInteger(value(field)); }
  std::optional<Date> date(const std::string& field) const { return toDate(value(field)); }
  bool isNull(const std::string& field) const { return db::isNull(value(field)); }

  // Starts editing the current row / a new row (all NULL).
  void edit();
  void append();
  void setValue(const std::string& field, const Value& v);
  void setDate(const std::string& field, const std::optional<Date>& d) { setValue(field, dateValue(d)); }
  void setNull(const std::string& field) { setValue(field, null()); }
  // Writes the edit buffer. A refused write (duplicate key, constraint) is a DbError and keeps the
  // buffer, so the caller can cancel.
  void post();
  void cancel();
  // Deletes the current row and moves to the row after it.
  void remove();

 private:
  struct Lookup {
    std::string name, keyField;
    const Table* table;
    std::string lookupKey, resultField;
    std::map<std::string, Value> cache;
  };

  void connectionClosing() override;
  void requireActive() const;
  void requireBrowse() const;
  void requireWritable() const;
  void requireIndex() const;
  int columnIndex(const std::string& field) const;  // table column, -1 when none
  bool reachable(const std::string& field) const;
  SQLite::Statement& statement(const std::string& sql);
  SQLite::Statement& reused(SQLite::Statement& st);
  bool fetch(SQLite::Statement& st);
  bool fetchWith(const std::string& sql, const std::vector<Value>& params);
  bool fetchWith(SQLite::Statement& st, const std::vector<Value>& params);
  bool loadRowid(int64_t rowid);
  const std::string& selectList() const;
  std::string orderBy(bool desc) const;
  std::vector<Value> currentKey() const;
  Value lookupValue(Lookup& lk) const;

  std::string table_;
  Access access_;
  std::string index_;
  TableState state_ = TableState::Inactive;
  std::vector<std::string> columns_;
  std::string select_;  // SELECT rowid and every column
  std::unordered_map<std::string, int> columnIndex_;
  std::vector<int> keyColumns_;
  std::vector<std::string> declared_;
  mutable std::vector<Lookup> lookups_;
  std::optional<int64_t> rowid_;
  std::vector<Value> row_;
  std::vector<Value> buffer_;
  std::vector<bool> dirty_;
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
  std::vector<SQLite::Statement*> seekStatements_;  // of statements_, by seek option and key length
};

// Compacts one database file: VACUUM INTO a new file next to it ("<path>N", the first N from 0 whose
// file does not exist), checks the copy (same schema, same row count in each of `tables`), and
// renames it over the original. Fails with DbError while any other connection has the file open.
// On any failure the original file keeps every row; a copy already written stays where it is.
void compact(const std::string& path, const std::vector<std::string>& tables);

// Test seam: called with "copied" after the copy is written and "renaming" just before the rename;
// a hook that throws makes the compaction fail at that point. nullptr removes it.
void setCompactHookForTest(std::function<void(std::string_view step)> hook);

}  // namespace twrt::db
