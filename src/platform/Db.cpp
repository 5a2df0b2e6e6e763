/*
 * Gives access to SQLite databases through a connection that owns the handle, a query that steps
 * one prepared statement, and a table cursor that walks rows by key and edits them in a buffer; it
 * can also compact a database file by swapping in a rebuilt copy. Queries and tables register with
 * their connection, which makes them release their statements before the handle goes. The table
 * keeps no SQLite cursor open: each move is a one-row SELECT starting from the current key or
 * rowid. Failures are reported as DbError, with SQLite's codes where there are some.
 */
#include "platform/Db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/SystemErrorText.h"

namespace twrt::db {
namespace {

namespace fs = std::filesystem;

// Runs a call into SQLite and turns its exception into ours.
template <class F>
auto sqlite(F&& f) -> decltype(f()) {
  // Only the library's own exception is translated; a DbError thrown inside f passes through with
  // its message and code.
  try {
    return f();
  } catch (const SQLite::Exception& e) {
    throw DbError(e.what(), e.getErrorCode(), e.getExtendedErrorCode());
  }
}

// A quoted identifier. Identifiers are constants of the program or names checked against the schema.
std::string ident(const std::string& name) {
  std::string s = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, as SQL asks, so that it does not end the identifier.
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

// SQLite numbers parameters from 1. Binding an index alone sets NULL, and text is copied by
// SQLite, so v need not live until the statement runs.
void bindValue(SQLite::Statement& st, int index, const Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          st.bind(index);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          st.bind(index, static_cast<int64_t>(x));
        } else if constexpr (std::is_same_v<T, double>) {
          st.bind(index, x);
        } else {
          st.bind(index, x);
        }
      },
      v);
}

Value columnValue(const SQLite::Column& c) {
  // The type is that of the stored value, not of the declared column, so one column may yield
  // different types from row to row. Text and blobs both become std::string.
  const int type = c.getType();
  if (type == SQLite::INTEGER) return static_cast<int64_t>(c.getInt64());
  if (type == SQLite::FLOAT) return c.getDouble();
  if (type == SQLite::Null) return null();
  return c.getString();
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes, while a folder or a missing
  // path does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void syncPath(const std::string& path, bool folder) {
  // O_NONBLOCK keeps open from waiting on a pipe, and O_NOCTTY keeps a terminal from becoming the
  // controlling one. A descriptor opened for reading is enough for fsync.
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY) | O_CLOEXEC);
  if (fd < 0) throw DbError("同期できません : " + path);
  // The result is held back so that the descriptor is closed before an error is thrown.
  int r = ::fsync(fd);
  ::close(fd);
  if (r != 0) throw DbError("同期できません : " + path);
}

std::function<void(std::string_view)>& compactHook() {
  // One hook for the whole process, created at first use and empty until a test sets it.
  static std::function<void(std::string_view)> hook;
  return hook;
}

}  // namespace

// ---- errors and values ----

DbError::DbError(const std::string& message, int code, int extendedCode)
    : std::runtime_error(message), code_(code), extendedCode_(extendedCode) {}

// Compares the primary codes; the extended code is kept separately in extendedCode_.
bool DbError::busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }
bool DbError::constraint() const { return code_ == SQLITE_CONSTRAINT; }

std::string asText(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[64];
    // Fifteen significant digits print 0.1 as 0.1 without its binary tail. Two doubles that differ
    // only beyond that give the same text.
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  return {};
}

int64_t asInteger(const Value& v) {
  if (auto i = std::get_if<int64_t>(&v)) return *i;
  if (isNull(v)) return 0;
  if (auto d = std::get_if<double>(&v)) {
    // The range is tested first because converting a double that does not fit int64_t is
    // undefined; the bounds sit just inside 2^63, about 9.22e18. So 3.0 gives 3, while 3.5 and NaN
    // throw.
    if (*d >= -9.2e18 && *d <= 9.2e18 && *d == static_cast<double>(static_cast<int64_t>(*d)))
      return static_cast<int64_t>(*d);
    throw DbError("整数ではありません : " + asText(v));
  }
  // Unlike NULL, which counts as 0, empty text throws, and so does text such as 12.0.
  const std::string& s = std::get<std::string>(v);
  if (auto n = parse::integer(s)) return *n;
  throw DbError("整数ではありません : " + s);
}

Value dateValue(const std::optional<Date>& d) {
  // A date that is not in the calendar, such as the default 0-0-0, is stored as NULL. The padded
  // form used otherwise sorts as text in date order.
  if (!d || !d->valid()) return null();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year, d->month, d->day);
  return std::string(buf);
}

std::optional<Date> toDate(const Value& v) {
  const std::string* s = std::get_if<std::string>(&v);
  if (!s || s->size() != 10 || (*s)[4] != '-' || (*s)[7] != '-') return std::nullopt;
  auto num = [&](size_t at, size_t len) {
    int n = 0;
    for (size_t i = at; i < at + len; ++i) {
      char c = (*s)[i];
      // The -1 for a character that is no digit fails the validity check below, so bad text ends
      // as nullopt.
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  Date d{num(0, 4), num(5, 2), num(8, 2)};
  if (!d.valid()) return std::nullopt;
  return d;
}

// ---- attached objects ----

Attached::Attached(Connection& con) : con_(&con) { con.attached_.push_back(this); }

Attached::~Attached() {
  // This reaches into the connection, so the connection object has to outlive everything attached
  // to it.
  auto& v = con_->attached_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// ---- connection ----

Connection::Connection(std::string name) : name_(std::move(name)) {}

Connection::~Connection() {
  // An exception must not leave a destructor, so a failure while closing is dropped here.
  try {
    close();
  } catch (...) {
  }
}

void Connection::setPath(std::string path) { path_ = std::move(path); }

void Connection::open(const std::string& path) {
  // The old connection is closed and the new path stored before anything can be refused, so a
  // failed open leaves the object closed but ready to retry with open().
  close();
  path_ = path;
  // Without the create flag SQLite would not make the file either; this test gives a missing file
  // its own message.
  if (!isRegularFile(path)) throw DbError("データベースファイルが存在しません : " + path, SQLITE_CANTOPEN);
  // A connection serves one thread at a time, so SQLite need not lock it for every call.
  auto db = sqlite([&] {
    return std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, busyTimeoutMs_);
  });
  sqlite([&] {
    // SQLite answers with the mode now in force, which may still be the old one, so the answer has
    // to be compared.
    std::string mode = lower(db->execAndGet("PRAGMA journal_mode=WAL").getString());
    if (mode != "wal") throw DbError("WAL モードにできません : " + path);
    // In WAL mode a commit then waits for no sync: a crash keeps the file consistent, and a power
    // cut can lose only the last commits (synced at each checkpoint).
    db->exec("PRAGMA synchronous=NORMAL");
    // Reads the schema, so that a damaged file fails here rather than at its first use.
    db->execAndGet("SELECT count(*) FROM sqlite_master");
    return 0;
  });
  // Taken over only after all checks have passed; an exception above destroys the local handle and
  // leaves the connection closed.
  db_ = std::move(db);
}

void Connection::open() {
  if (path_.empty()) throw DbError("データベースファイルが指定されていません : " + name_);
  // The copy keeps the argument from being a reference to path_, which open assigns to.
  open(std::string(path_));
}

void Connection::close() {
  if (!db_) return;
  // Copy: closing an object may detach it.
  auto attached = attached_;
  // Statements are released before the handle, because SQLite cannot fully close a connection that
  // still has some.
  for (Attached* a : attached) a->connectionClosing();
  try {
    // Unfinished work is discarded on closing, not committed. A failure here is ignored, since the
    // handle goes away next.
    if (inTransaction()) db_->exec("ROLLBACK");
  } catch (...) {
  }
  db_.reset();
}

int Connection::userVersion() {
  ensureOpen();
  return sqlite([&] { return db_->execAndGet("PRAGMA user_version").getInt(); });
}

void Connection::setBusyTimeout(int ms) {
  // Remembered as well as applied, so a later open uses the same timeout.
  busyTimeoutMs_ = ms;
  if (db_)
    sqlite([&] {
      db_->setBusyTimeout(ms);
      return 0;
    });
}

void Connection::ensureOpen() const {
  if (!db_) throw DbError("データベースに接続されていません : " + name_);
}

SQLite::Database& Connection::database() {
  ensureOpen();
  return *db_;
}

void Connection::beginTrans() {
  ensureOpen();
  if (inTransaction()) throw DbError("トランザクションは既に開始されています : " + name_);
  // IMMEDIATE takes the write lock at once, so a competing writer shows up here, after the busy
  // timeout, and not halfway through the work.
  sqlite([&] { return db_->exec("BEGIN IMMEDIATE"); });
}

void Connection::commitTrans() {
  ensureOpen();
  if (!inTransaction()) throw DbError("トランザクションが開始されていません : " + name_);
  sqlite([&] { return db_->exec("COMMIT"); });
}

void Connection::syncCommits() {
  ensureOpen();
  const std::string wal = path_ + "-wal";
  // Commits since the last checkpoint sit in the log file, so syncing it lets them survive a power
  // cut. No log file means there is nothing to sync.
  if (isRegularFile(wal)) syncPath(wal, false);
}

void Connection::rollbackTrans() {
  // Silent without a transaction, unlike commitTrans, so error handling may call it even if SQLite
  // has already rolled back by itself.
  if (!db_ || !inTransaction()) return;
  sqlite([&] { return db_->exec("ROLLBACK"); });
}

// SQLite is asked instead of a flag being kept, so a transaction begun through execute, or ended
// by SQLite after an error, is seen correctly. Autocommit is off exactly while a transaction is
// open.
bool Connection::inTransaction() const { return db_ && sqlite3_get_autocommit(db_->getHandle()) == 0; }

int64_t Connection::execute(const std::string& sql, const std::vector<Value>& params) {
  ensureOpen();
  return sqlite([&] {
    SQLite::Statement st(*db_, sql);
    for (size_t i = 0; i < params.size(); ++i) bindValue(st, static_cast<int>(i + 1), params[i]);
    st.exec();
    // The count belongs to the latest INSERT, UPDATE or DELETE on the connection; a statement such
    // as CREATE TABLE does not set it back to 0.
    return static_cast<int64_t>(db_->getChanges());
  });
}

// ---- query ----

namespace {

// The column of the statement's current row as a value.
Value rawColumnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_NULL: return null();
    default: {
      // The pointer is fetched before the length so that both describe the same form of the value.
      // An empty value may come as a null pointer.
      const auto* data = static_cast<const char*>(sqlite3_column_blob(st, i));
      const int bytes = sqlite3_column_bytes(st, i);
      return data ? std::string(data, static_cast<std::size_t>(bytes)) : std::string();
    }
  }
}

}  // namespace

// Nothing is prepared yet, so a query may be made before the connection opens. The text is kept,
// and stmt() prepares it at first use and again after finalize.
Query::Query(Connection& con, std::string sql) : Attached(con), sql_(std::move(sql)) {}

Query::~Query() { finalize(); }

void Query::finalize() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  onRow_ = false;
  copied_ = false;
  row_.clear();
}

void Query::connectionClosing() { finalize(); }

void Query::check(int rc) const {
  if (rc == SQLITE_OK) return;
  sqlite3* db = connection().database().getHandle();
  throw DbError(sqlite3_errmsg(db), rc, sqlite3_extended_errcode(db));
}

sqlite3_stmt* Query::stmt() {
  if (!stmt_) {
    sqlite3* db = connection().database().getHandle();
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql_.c_str(), static_cast<int>(sql_.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
      // Finalizing a null statement does nothing. Since stmt_ is still null, the next call tries
      // to prepare again.
      sqlite3_finalize(st);
      check(rc);
    }
    stmt_ = st;
  }
  return stmt_;
}

namespace {

int bindRaw(sqlite3_stmt* st, int index, const Value& v) {
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return sqlite3_bind_null(st, index);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return sqlite3_bind_int64(st, index, x);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(st, index, x);
        } else {
          // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's value may be gone before
          // the step. Passing the size keeps embedded zero bytes.
          return sqlite3_bind_text(st, index, x.c_str(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
        }
      },
      v);
}

}  // namespace

Query& Query::bind(int index, const Value& v) {
  // SQLite refuses new bindings while a statement stands on a row, so a query left before its last
  // row needs reset() first.
  sqlite3_stmt* st = stmt();
  if (index < 1 || index > sqlite3_bind_parameter_count(st))
    throw DbError("パラメータがありません : " + std::to_string(index));
  check(bindRaw(st, index, v));
  return *this;
}

Query& Query::bind(const std::string& name, const Value& v) {
  sqlite3_stmt* st = stmt();
  // The name includes its prefix character, as in :id; 0 means that the statement has no such
  // parameter.
  const int index = sqlite3_bind_parameter_index(st, name.c_str());
  if (index == 0) throw DbError("パラメータがありません : " + name);
  check(bindRaw(st, index, v));
  return *this;
}

// Bindings survive a reset, so this is the way to turn all parameters back to NULL.
void Query::clearBindings() { check(sqlite3_clear_bindings(stmt())); }

bool Query::step() {
  sqlite3_stmt* st = stmt();
  // The old row is given up before stepping, so after a failure no stale values can be read.
  onRow_ = false;
  copied_ = false;
  row_.clear();
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    columns_ = sqlite3_column_count(st);
    // Names are collected at the first row, so columnIndex finds nothing before a step has
    // returned one.
    if (names_.empty())
      for (int i = 0; i < columns_; ++i) names_.emplace_back(sqlite3_column_name(st, i));
    onRow_ = true;
    return true;
  }
  if (rc == SQLITE_DONE) {
    // Resetting at the end releases the read lock and rewinds the query. A loop has to stop at
    // false, because another step would run the query again with the same bindings.
    check(sqlite3_reset(st));
    return false;
  }
  sqlite3* db = connection().database().getHandle();
  // Built before the reset, because further calls on the handle may replace its message.
  DbError error(sqlite3_errmsg(db), rc, sqlite3_extended_errcode(db));
  sqlite3_reset(st);
  throw error;
}

bool Query::next() {
  if (!step()) return false;
  row_.reserve(static_cast<std::size_t>(columns_));
  // Unlike step, which leaves the values in SQLite, this copies the whole row, and the readers
  // below then use row_ because copied_ is set.
  for (int i = 0; i < columns_; ++i) row_.push_back(rawColumnValue(stmt_, i));
  copied_ = true;
  return true;
}

int64_t Query::exec() {
  sqlite3_stmt* st = stmt();
  // Starts from the beginning even if the query stood on a row; the bindings stay.
  sqlite3_reset(st);
  onRow_ = false;
  copied_ = false;
  row_.clear();
  int rc;
  // Rows are thrown away, but the statement has to be stepped to its end to do all its work.
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    sqlite3* db = connection().database().getHandle();
    DbError error(sqlite3_errmsg(db), rc, sqlite3_extended_errcode(db));
    sqlite3_reset(st);
    throw error;
  }
  check(sqlite3_reset(st));
  return static_cast<int64_t>(sqlite3_changes(connection().database().getHandle()));
}

void Query::reset() {
  if (stmt_) sqlite3_reset(stmt_);
  onRow_ = false;
  copied_ = false;
  row_.clear();
}

int Query::columnCount() { return sqlite3_column_count(stmt()); }

// Asks the prepared statement, so it works before the first step, unlike columnIndex.
std::string Query::columnName(int i) {
  sqlite3_stmt* st = stmt();
  if (i < 0 || i >= sqlite3_column_count(st)) throw DbError("列がありません : " + std::to_string(i));
  return sqlite3_column_name(st, i);
}

int Query::columnIndex(const std::string& column) const {
  // The comparison is exact, including case, and of two columns with the same name the first is
  // found.
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == column) return static_cast<int>(i);
  throw DbError("列がありません : " + column);
}

void Query::requireColumn(int i) const {
  // onRow_ is cleared by each step, exec, reset and finalize, so values of a row that has been
  // left cannot be read.
  if (!onRow_) throw DbError("行がありません");
  if (i < 0 || i >= columns_) throw DbError("列がありません : " + std::to_string(i));
}

Value Query::value(int i) const {
  requireColumn(i);
  return copied_ ? row_[static_cast<std::size_t>(i)] : rawColumnValue(stmt_, i);
}

Value Query::value(const std::string& column) const {
  // Tested before the name is looked up, so that a query without a row reports this and not a
  // missing column.
  if (!onRow_) throw DbError("行がありません");
  return value(columnIndex(column));
}

bool Query::isNullAt(int i) const {
  requireColumn(i);
  return copied_ ? db::isNull(row_[static_cast<std::size_t>(i)]) : sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

int64_t Query::integerAt(int i) const {
  requireColumn(i);
  if (copied_) return asInteger(row_[static_cast<std::size_t>(i)]);
  // Integers and NULL are answered without building a Value; other types go through asInteger,
  // which throws unless they hold a whole number.
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt_, i);
    case SQLITE_NULL: return 0;
    default: return asInteger(rawColumnValue(stmt_, i));
  }
}

std::string_view Query::textAt(int i) const {
  requireColumn(i);
  if (copied_) {
    const Value& v = row_[static_cast<std::size_t>(i)];
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    // A number has no stored text to point to, so it is formatted into textBuffer_, and the next
    // number formatted replaces it. Views of text last no longer than the current row; copy what
    // must be kept.
    textBuffer_ = asText(v);
    return textBuffer_;
  }
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string_view();
    }
    case SQLITE_NULL: return {};
    default: textBuffer_ = asText(rawColumnValue(stmt_, i)); return textBuffer_;
  }
}

// ---- table ----

Table::Table(Connection& con, std::string tableName, Access access, std::string indexName)
    : Attached(con), table_(std::move(tableName)), access_(access), index_(std::move(indexName)) {}

Table::~Table() = default;

void Table::setIndexName(std::string name) {
  // Two choices exist: the primary key, or an empty name, which orders by rowid.
  if (!name.empty() && name != kPrimaryKey) throw DbError("インデックスがありません : " + name);
  index_ = std::move(name);
  // These are bare pointers into statements_, which still owns the statements.
  seekStatements_.clear();
}

// The names are checked against the table in open(). They limit which columns can be read and set
// by name, while each fetch still loads all columns.
void Table::setFields(std::vector<std::string> names) { declared_ = std::move(names); }

void Table::addLookupField(const std::string& name, const std::string& keyField, const Table& lookup,
                           const std::string& lookupKey, const std::string& resultField) {
  // The address of the lookup table is stored, so that table has to live as long as this field is
  // read.
  lookups_.push_back(Lookup{name, keyField, &lookup, lookupKey, resultField, {}});
}

void Table::connectionClosing() { close(); }

void Table::open() {
  // Opening an open table changes nothing, not even its position.
  if (active()) return;
  auto& db = connection().database();
  std::vector<std::string> cols;
  std::vector<std::pair<int, int>> keys;  // (position in key, column)
  sqlite([&] {
    SQLite::Statement st(db, "SELECT name, pk FROM pragma_table_info(?)");
    st.bind(1, table_);
    while (st.executeStep()) {
      cols.push_back(st.getColumn(0).getString());
      int pk = st.getColumn(1).getInt();
      // pk is 0 outside the primary key and otherwise the place in it, from 1. For columns a, b
      // with PRIMARY KEY (b, a) this collects (2, 0) and (1, 1), and the sort below restores the
      // key order b, a.
      if (pk > 0) keys.emplace_back(pk, static_cast<int>(cols.size()) - 1);
    }
    return 0;
  });
  // SQLite returns no rows for an unknown table instead of an error.
  if (cols.empty()) throw DbError("テーブルがありません : " + table_);
  for (const auto& f : declared_)
    if (std::find(cols.begin(), cols.end(), f) == cols.end()) throw DbError("項目がありません : " + table_ + "." + f);
  std::sort(keys.begin(), keys.end());
  columns_ = std::move(cols);
  columnIndex_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) columnIndex_[columns_[i]] = static_cast<int>(i);
  keyColumns_.clear();
  for (auto& k : keys) keyColumns_.push_back(k.second);
  // rowid comes first, so column i of the table is result column i + 1 in fetch.
  select_ = "SELECT rowid";
  for (const auto& c : columns_) select_ += ", " + ident(c);
  select_ += " FROM " + ident(table_);
  for (auto& lk : lookups_) {
    if (columnIndex(lk.keyField) < 0) throw DbError("項目がありません : " + table_ + "." + lk.keyField);
    lk.cache.clear();
  }
  // first() insists on Browse, so the state is set before it. If the first read fails, close()
  // takes the table back to Inactive.
  state_ = TableState::Browse;
  try {
    first();
  } catch (...) {
    close();
    throw;
  }
}

void Table::close() {
  statements_.clear();
  // Cleared together with statements_, since these pointers would otherwise dangle.
  seekStatements_.clear();
  state_ = TableState::Inactive;
  rowid_.reset();
  row_.clear();
  buffer_.clear();
  dirty_.clear();
  for (auto& lk : lookups_) lk.cache.clear();
}

void Table::requireActive() const {
  if (!active()) throw DbError("テーブルが開かれていません : " + table_);
}

void Table::requireBrowse() const {
  requireActive();
  if (state_ != TableState::Browse) throw DbError("編集中です : " + table_);
}

void Table::requireWritable() const {
  if (access_ == Access::ReadOnly) throw DbError("読み取り専用です : " + table_);
}

void Table::requireIndex() const {
  if (index_ != kPrimaryKey || keyColumns_.empty()) throw DbError("インデックスが設定されていません : " + table_);
}

int Table::columnIndex(const std::string& field) const {
  auto it = columnIndex_.find(field);
  return it == columnIndex_.end() ? -1 : it->second;
}

bool Table::reachable(const std::string& field) const {
  if (columnIndex(field) < 0) return false;
  // Without declared fields every column of the table can be reached.
  return declared_.empty() || std::find(declared_.begin(), declared_.end(), field) != declared_.end();
}

SQLite::Statement& Table::reused(SQLite::Statement& st) {
  st.tryReset();  // a statement whose last step failed still reports that failure here
  sqlite([&] {
    // A parameter that is not bound this time becomes NULL instead of keeping the value of the
    // last use.
    st.clearBindings();
    return 0;
  });
  return st;
}

SQLite::Statement& Table::statement(const std::string& sql) {
  // Statements are cached by their text until the table closes. Each sits behind its own pointer,
  // so the addresses kept in seekStatements_ stay good while the map grows.
  auto it = statements_.find(sql);
  if (it != statements_.end()) return reused(*it->second);
  auto& db = connection().database();
  auto st = sqlite([&] { return std::make_unique<SQLite::Statement>(db, sql); });
  return *statements_.emplace(sql, std::move(st)).first->second;
}

const std::string& Table::selectList() const { return select_; }

std::string Table::orderBy(bool desc) const {
  std::string s = " ORDER BY ";
  if (index_ != kPrimaryKey || keyColumns_.empty()) return s + (desc ? "rowid DESC" : "rowid");
  for (size_t i = 0; i < keyColumns_.size(); ++i) {
    if (i) s += ", ";
    // DESC applies to a single column in SQL, so it is repeated for each one.
    s += ident(columns_[keyColumns_[i]]) + (desc ? " DESC" : "");
  }
  return s;
}

bool Table::fetch(SQLite::Statement& st) {
  return sqlite([&] {
    if (!st.executeStep()) {
      // Without a hit there is no current row, and next() and prior() return false until first(),
      // last() or a seek finds one.
      rowid_.reset();
      row_.clear();
      st.reset();
      return false;
    }
    rowid_ = st.getColumn(0).getInt64();
    row_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) row_.push_back(columnValue(st.getColumn(static_cast<int>(i + 1))));
    // Reset at once, so that no read lock is held between two moves.
    st.reset();
    return true;
  });
}

bool Table::fetchWith(const std::string& sql, const std::vector<Value>& params) {
  return fetchWith(statement(sql), params);
}

bool Table::fetchWith(SQLite::Statement& st, const std::vector<Value>& params) {
  sqlite([&] {
    for (size_t i = 0; i < params.size(); ++i) bindValue(st, static_cast<int>(i + 1), params[i]);
    return 0;
  });
  return fetch(st);
}

bool Table::loadRowid(int64_t rowid) { return fetchWith(selectList() + " WHERE rowid = ?", {Value{rowid}}); }

std::vector<Value> Table::currentKey() const {
  std::vector<Value> key;
  // Reads the stored row, so callers make sure that there is one.
  for (int c : keyColumns_) key.push_back(row_[c]);
  return key;
}

bool Table::first() {
  requireBrowse();
  return fetchWith(selectList() + orderBy(false) + " LIMIT 1", {});
}

bool Table::last() {
  requireBrowse();
  return fetchWith(selectList() + orderBy(true) + " LIMIT 1", {});
}

bool Table::next() {
  requireBrowse();
  if (!rowid_) return false;
  // The move starts from the key values and not from a cursor, so it works even if another
  // connection has deleted the current row meanwhile.
  if (index_ == kPrimaryKey && !keyColumns_.empty()) return seek(currentKey(), SeekOption::After);
  return fetchWith(selectList() + " WHERE rowid > ?" + orderBy(false) + " LIMIT 1", {Value{*rowid_}});
}

bool Table::prior() {
  requireBrowse();
  if (!rowid_) return false;
  if (index_ == kPrimaryKey && !keyColumns_.empty()) return seek(currentKey(), SeekOption::Before);
  return fetchWith(selectList() + " WHERE rowid < ?" + orderBy(true) + " LIMIT 1", {Value{*rowid_}});
}

bool Table::isEmpty() {
  requireActive();
  // EXISTS stops at the first row, whereas recordCount() has to count them all.
  auto& st = statement("SELECT EXISTS (SELECT 1 FROM " + ident(table_) + ")");
  return sqlite([&] {
    st.executeStep();
    bool any = st.getColumn(0).getInt() != 0;
    st.reset();
    return !any;
  });
}

int64_t Table::recordCount() {
  requireActive();
  auto& st = statement("SELECT count(*) FROM " + ident(table_));
  return sqlite([&] {
    st.executeStep();
    int64_t n = st.getColumn(0).getInt64();
    st.reset();
    return n;
  });
}

bool Table::seek(const std::vector<Value>& key, SeekOption option) {
  requireBrowse();
  requireIndex();
  // Fewer values than key columns are allowed; they match the leading columns.
  if (key.empty() || key.size() > keyColumns_.size()) throw DbError("キーの項目数が違います : " + table_);
  // The statement of each option and key length is made once while the table is open.
  const std::size_t slot = static_cast<std::size_t>(option) * keyColumns_.size() + key.size() - 1;
  // Relies on Before being the last option. With three key columns, option value 2 and two key
  // values give slot 2 * 3 + 2 - 1 = 7.
  constexpr std::size_t kOptions = static_cast<std::size_t>(SeekOption::Before) + 1;
  if (seekStatements_.size() <= slot) seekStatements_.resize(kOptions * keyColumns_.size());
  if (SQLite::Statement* st = seekStatements_[slot]) return fetchWith(reused(*st), key);
  {
    std::string lhs, rhs, where;
    for (size_t i = 0; i < key.size(); ++i) {
      const std::string col = ident(columns_[keyColumns_[i]]);
      lhs += (i ? ", " : "") + col;
      rhs += i ? ", ?" : "?";
      where += (i ? " AND " : "") + col + " = ?";
    }
    std::string cond;
    bool desc = false;
    switch (option) {
      case SeekOption::FirstEq: cond = where; break;
      case SeekOption::LastEq:
        cond = where;
        desc = true;
        break;
      // Row values compare from left to right, like the ORDER BY: with (1, 5), AfterEq finds (1,
      // 5) or the next higher row, such as (1, 6) or (2, 0).
      case SeekOption::AfterEq: cond = "(" + lhs + ") >= (" + rhs + ")"; break;
      // With a partial key this passes over all rows that share the given leading values.
      case SeekOption::After: cond = "(" + lhs + ") > (" + rhs + ")"; break;
      case SeekOption::BeforeEq:
        cond = "(" + lhs + ") <= (" + rhs + ")";
        // The nearest lower row comes first only in descending order, and LIMIT 1 takes the first.
        desc = true;
        break;
      case SeekOption::Before:
        cond = "(" + lhs + ") < (" + rhs + ")";
        desc = true;
        break;
    }
    SQLite::Statement& st = statement(selectList() + " WHERE " + cond + orderBy(desc) + " LIMIT 1");
    seekStatements_[slot] = &st;
    return fetchWith(st, key);
  }
}

std::vector<std::string> Table::fieldNames() const {
  std::vector<std::string> names;
  if (declared_.empty()) {
    names = columns_;
  } else {
    names = declared_;
  }
  for (const auto& lk : lookups_) names.push_back(lk.name);
  return names;
}

bool Table::hasField(const std::string& field) const {
  if (reachable(field)) return true;
  for (const auto& lk : lookups_)
    if (lk.name == field) return true;
  return false;
}

Value Table::lookupValue(Lookup& lk) const {
  Value key = value(lk.keyField);
  // NULL for a closed lookup connection is not cached, so the field works once that connection is
  // open.
  if (db::isNull(key) || !lk.table->connection().connected()) return null();
  // The type index keeps integer 1 and text 1 from sharing an entry.
  std::string cacheKey = std::to_string(key.index()) + ":" + asText(key);
  if (auto it = lk.cache.find(cacheKey); it != lk.cache.end()) return it->second;
  auto& db = lk.table->connection().database();
  Value result = sqlite([&] {
    SQLite::Statement st(db, "SELECT " + ident(lk.resultField) + " FROM " + ident(lk.table->tableName()) + " WHERE " +
                                 ident(lk.lookupKey) + " = ? LIMIT 1");
    bindValue(st, 1, key);
    return st.executeStep() ? columnValue(st.getColumn(0)) : null();
  });
  // A key without a match is cached as NULL too. Later changes in the lookup table stay unseen
  // until this table is closed.
  lk.cache.emplace(cacheKey, result);
  return result;
}

Value Table::value(const std::string& field) const {
  requireActive();
  if (reachable(field)) {
    int i = columnIndex(field);
    // Unsaved values are visible during an edit, and lookup fields follow them because lookupValue
    // reads its key through here.
    if (state_ == TableState::Edit || state_ == TableState::Insert) return buffer_[i];
    return rowid_ ? row_[i] : null();
  }
  for (auto& lk : lookups_)
    if (lk.name == field) return (rowid_ || state_ == TableState::Insert) ? lookupValue(lk) : null();
  throw DbError("項目がありません : " + table_ + "." + field);
}

void Table::edit() {
  requireBrowse();
  requireWritable();
  if (!rowid_) throw DbError("行がありません : " + table_);
  // row_ stays as it was, so cancel() only has to drop the buffer.
  buffer_ = row_;
  dirty_.assign(columns_.size(), false);
  state_ = TableState::Edit;
}

void Table::append() {
  requireBrowse();
  requireWritable();
  // rowid_ still names the previous row, so cancel() returns to it.
  buffer_.assign(columns_.size(), null());
  dirty_.assign(columns_.size(), false);
  state_ = TableState::Insert;
}

void Table::setValue(const std::string& field, const Value& v) {
  requireActive();
  requireWritable();
  if (state_ != TableState::Edit && state_ != TableState::Insert) throw DbError("編集中ではありません : " + table_);
  if (!reachable(field)) throw DbError("項目がありません : " + table_ + "." + field);
  int i = columnIndex(field);
  buffer_[i] = v;
  // Marked even if the value is unchanged, so post() writes it.
  dirty_[i] = true;
}

void Table::post() {
  requireActive();
  if (state_ != TableState::Edit && state_ != TableState::Insert) throw DbError("編集中ではありません : " + table_);
  std::vector<int> cols;
  // Only fields that were set are written: an insert leaves the others to their column defaults,
  // and an update does not overwrite what someone else changed in them since edit().
  for (size_t i = 0; i < columns_.size(); ++i)
    if (dirty_[i]) cols.push_back(static_cast<int>(i));
  std::string sql;
  if (state_ == TableState::Insert) {
    if (cols.empty()) {
      // SQL has no INSERT with an empty column list, so a row without set fields needs this form.
      sql = "INSERT INTO " + ident(table_) + " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t k = 0; k < cols.size(); ++k) {
        names += (k ? ", " : "") + ident(columns_[cols[k]]);
        marks += k ? ", ?" : "?";
      }
      sql = "INSERT INTO " + ident(table_) + " (" + names + ") VALUES (" + marks + ")";
    }
  } else {
    if (cols.empty()) {
      // An edit that set nothing ends without touching the database.
      state_ = TableState::Browse;
      return;
    }
    std::string sets;
    for (size_t k = 0; k < cols.size(); ++k) sets += (k ? ", " : "") + ident(columns_[cols[k]]) + " = ?";
    sql = "UPDATE " + ident(table_) + " SET " + sets + " WHERE rowid = ?";
  }
  auto& st = statement(sql);
  auto& db = connection().database();
  int64_t rowid = sqlite([&] {
    int n = 1;
    // Values go in the order in which the columns were written into the SQL, and the rowid of an
    // update comes last.
    for (int c : cols) bindValue(st, n++, buffer_[c]);
    if (state_ == TableState::Edit) bindValue(st, n, Value{*rowid_});
    st.exec();
    st.reset();
    return state_ == TableState::Insert ? static_cast<int64_t>(db.getLastInsertRowid()) : *rowid_;
  });
  // Reached only after the statement succeeded; if it throws, the edit and its buffer remain, so
  // the caller can correct the values or cancel.
  state_ = TableState::Browse;
  buffer_.clear();
  dirty_.clear();
  // Read back because defaults, type conversion and triggers may have changed what was stored.
  loadRowid(rowid);
}

void Table::cancel() {
  requireActive();
  state_ = TableState::Browse;
  buffer_.clear();
  dirty_.clear();
}

void Table::remove() {
  requireActive();
  requireWritable();
  // A pending edit is discarded, and the delete then applies to the stored row.
  if (state_ != TableState::Browse) cancel();
  if (!rowid_) throw DbError("行がありません : " + table_);
  int64_t rowid = *rowid_;
  // Saved now because the move after the delete replaces row_ while it runs.
  std::vector<Value> key = currentKey();
  auto& st = statement("DELETE FROM " + ident(table_) + " WHERE rowid = ?");
  sqlite([&] {
    bindValue(st, 1, Value{rowid});
    st.exec();
    st.reset();
    return 0;
  });
  if (index_ == kPrimaryKey && !keyColumns_.empty()) {
    // The row after the deleted one becomes current; if there is none, the table is left without a
    // current row.
    seek(key, SeekOption::After);
  } else {
    fetchWith(selectList() + " WHERE rowid > ?" + orderBy(false) + " LIMIT 1", {Value{rowid}});
  }
}

// ---- compaction ----

void setCompactHookForTest(std::function<void(std::string_view)> hook) { compactHook() = std::move(hook); }

namespace {

void step(std::string_view name) {
  // An exception from the hook takes the same way out of compact() as a real failure at that
  // point.
  if (compactHook()) compactHook()(name);
}

std::vector<std::string> schemaOf(SQLite::Database& db) {
  std::vector<std::string> rows;
  // Sorted so that two files compare equal regardless of the order in which their schemas are
  // stored. Automatic indexes have a NULL sql, which ifnull turns into empty text.
  SQLite::Statement st(db, "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master ORDER BY type, name");
  while (st.executeStep())
    rows.push_back(st.getColumn(0).getString() + '\x1f' + st.getColumn(1).getString() + '\x1f' +
                   st.getColumn(2).getString() + '\x1f' + st.getColumn(3).getString());
  return rows;
}

std::vector<int64_t> countsOf(SQLite::Database& db, const std::vector<std::string>& tables) {
  std::vector<int64_t> counts;
  for (const auto& t : tables) {
    if (!db.tableExists(t)) {
      // -1 tells a missing table from an empty one, so it matches only if the table is missing in
      // both files.
      counts.push_back(-1);
      continue;
    }
    counts.push_back(db.execAndGet("SELECT count(*) FROM " + ident(t)).getInt64());
  }
  return counts;
}

}  // namespace

void compact(const std::string& path, const std::vector<std::string>& tables) {
  if (!isRegularFile(path)) throw DbError("データベースファイルが存在しません : " + path, SQLITE_CANTOPEN);
  sqlite([&] {
    // The guard connection keeps every writer out until the copy has replaced the file. The file
    // leaves WAL mode first, which only succeeds when no other connection has it open, and which
    // leaves no WAL or shared-memory file behind to be confused with the copy.
    SQLite::Database guard(path, SQLite::OPEN_READWRITE, 0);
    const bool wasWal = lower(guard.execAndGet("PRAGMA journal_mode").getString()) == "wal";
    if (wasWal && lower(guard.execAndGet("PRAGMA journal_mode=DELETE").getString()) != "delete")
      throw DbError("データベースが使用中です : " + path, SQLITE_BUSY);
    bool renamed = false;
    try {
      guard.exec("BEGIN IMMEDIATE");
      // Asked again under the lock, since another connection may have switched the file back to
      // WAL before the lock was taken.
      if (lower(guard.execAndGet("PRAGMA journal_mode").getString()) != "delete")
        throw DbError("データベースが使用中です : " + path, SQLITE_BUSY);
      // Read while writers are locked out, so the copy has to match exactly.
      const auto schema = schemaOf(guard);
      const auto counts = countsOf(guard, tables);

      std::string tmp;
      for (int n = 0;; ++n) {
        tmp = path + std::to_string(n);
        std::error_code ec;
        // Tries the path with 0, 1 and so on appended until a name is free. symlink_status does
        // not follow links, so a dangling link counts as taken.
        if (!fs::exists(fs::symlink_status(tmp, ec))) break;
      }
      {
        // VACUUM cannot run inside a transaction and the guard is in one, so a second connection
        // does the copying. The guard's lock stops writers but still admits readers.
        SQLite::Database reader(path, SQLite::OPEN_READONLY, 0);
        SQLite::Statement vacuum(reader, "VACUUM INTO ?");
        vacuum.bind(1, tmp);
        vacuum.exec();
      }
      step("copied");
      {
        SQLite::Database copy(tmp, SQLite::OPEN_READONLY, 0);
        // Compares the whole schema, but row counts only for the tables the caller named.
        if (schemaOf(copy) != schema || countsOf(copy, tables) != counts)
          throw DbError("最適化したファイルの内容が元と一致しません : " + tmp);
      }
      // The content has to reach the disk before the rename; otherwise a power cut could leave the
      // path naming an incomplete file.
      syncPath(tmp, false);
      step("renaming");
      std::error_code ec;
      // The rename replaces the file in one step, so the path names either the old file or the
      // finished copy.
      fs::rename(tmp, path, ec);
      if (ec) throw DbError("ファイル名を変更できません : " + tmp + " : " + systemErrorText(ec));
      renamed = true;
      try {
        // The new name is an entry in the folder, so the folder needs its own sync. A path without
        // a folder part means the current one.
        syncPath(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string(), true);
      } catch (const DbError&) {
        // The rename is done; a folder that cannot be synced does not undo it.
      }
      // The guard changed no data in this transaction, so this just releases the lock. The copy is
      // not in WAL mode; Connection::open() switches it.
      guard.exec("ROLLBACK");
    } catch (...) {
      try {
        // The journal mode cannot be changed within a transaction, so the rollback comes first.
        if (sqlite3_get_autocommit(guard.getHandle()) == 0) guard.exec("ROLLBACK");
        // After the rename the guard still holds the replaced file, so switching its mode back
        // makes sense only before that.
        if (wasWal && !renamed) guard.exec("PRAGMA journal_mode=WAL");
      } catch (...) {
      }
      // The inner try keeps a failed cleanup from hiding the first error, which is passed on here.
      throw;
    }
    return 0;
  });
}

}  // namespace twrt::db
