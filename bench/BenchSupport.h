#pragma once
// Helpers shared by the benchmarks: scratch folders, fresh databases, whole files and digit fields.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/DataModuleHL.h"
#include "platform/Db.h"

namespace twrt::bench {

namespace fs = std::filesystem;

// Fixtures shared by the benchmarks of one run (a generated year, the application object): made on first
// use and released by the program's main after the last benchmark, newest first, while the program's
// and Qt's own statics still stand. A fixture left to the static destructors would outlive Qt's.
inline std::vector<std::function<void()>>& sharedReleases() {
  static std::vector<std::function<void()>> releases;
  return releases;
}

inline void releaseShared() {
  auto& releases = sharedReleases();
  while (!releases.empty()) {
    const std::function<void()> release = std::move(releases.back());
    releases.pop_back();
    release();
  }
}

template <class T>
T& shared() {
  static T* const made = [] {
    auto owned = std::make_unique<T>();
    T* t = owned.get();
    sharedReleases().push_back([p = owned.release()] { delete p; });
    return t;
  }();
  return *made;
}

// A positive whole number from the environment, else `fallback` (the size of a generated range).
inline int envCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// A whole file read with read(2); empty when it cannot be opened.
inline std::string readWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0) bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return bytes;
}

// Bytes pos..pos+len-1 (0-based) as a number; -1 when they run past the text or hold a non-digit.
inline int64_t digitsAt(std::string_view s, std::size_t pos, std::size_t len) {
  if (pos + len > s.size()) return -1;
  int64_t v = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const unsigned d = static_cast<unsigned char>(s[pos + i]) - static_cast<unsigned>('0');
    if (d > 9) return -1;
    v = v * 10 + d;
  }
  return v;
}

// A fresh folder under the system's temporary folder, removed at the end of the scope.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "twrt-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies of the shipped database files in `folder`/db (or, without `copyShipped`, the files already
// there), connected through a data module of its own.
class FreshDatabase {
 public:
  explicit FreshDatabase(const std::string& folder, bool copyShipped = true) : db_(folder + "/db") {
    fs::create_directories(db_);
    if (copyShipped)
      for (const char* name : {"race.db", "racese.db", "code.db"})
        fs::copy_file(fs::path(TWRT_SHIPPED_DB_DIR) / name, fs::path(db_) / name, fs::copy_options::overwrite_existing);
    dm_ = std::make_unique<TdmdHL>();
    ConnectDatabases(*dm_, db_);
    if (!dm_->conRace.connected() || !dm_->conRacese.connected()) throw std::runtime_error("database not connected");
  }
  TdmdHL& dm() { return *dm_; }
  // The database folder with its final "/".
  std::string dbPath() const { return db_ + "/"; }
  std::string file(const char* name) const { return db_ + "/" + name; }

 private:
  std::string db_;
  std::unique_ptr<TdmdHL> dm_;
};

// Every row of a table, as the columns and their values.
struct TableRows {
  std::vector<std::string> columns;
  std::vector<std::vector<db::Value>> rows;
  bool operator==(const TableRows&) const = default;
};

inline TableRows readRows(db::Connection& con, const std::string& table) {
  TableRows t;
  db::Query q(con, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
  while (q.next()) {
    if (t.columns.empty())
      for (int i = 0; i < q.columnCount(); ++i) t.columns.push_back(q.columnName(i));
    std::vector<db::Value> row;
    for (size_t i = 0; i < t.columns.size(); ++i) row.push_back(q.value(static_cast<int>(i)));
    t.rows.push_back(std::move(row));
  }
  return t;
}

// The floor: the same rows written by one prepared INSERT per table in one transaction.
inline void insertRows(db::Connection& con, const std::string& table, const TableRows& t) {
  std::string names, marks;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    names += (i ? ", \"" : "\"") + t.columns[i] + "\"";
    marks += i ? ", ?" : "?";
  }
  db::Query ins(con, "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")");
  for (const auto& row : t.rows) {
    for (size_t i = 0; i < row.size(); ++i) ins.bind(static_cast<int>(i + 1), row[i]);
    ins.exec();
  }
}

// The rows of the three race tables of a data module, and the floor that writes them again: one
// prepared INSERT per table, one transaction per file.
struct RaceRows {
  TableRows ra, hr, se;
  explicit RaceRows(TdmdHL& dm)
      : ra(readRows(dm.conRace, tables::RaceShosai)),
        hr(readRows(dm.conRace, tables::Haraimodoshi)),
        se(readRows(dm.conRacese, tables::UmagotoRace)) {}
  size_t count() const { return ra.rows.size() + hr.rows.size() + se.rows.size(); }
  bool differsFrom(const RaceRows& o) const { return !(ra == o.ra && hr == o.hr && se == o.se); }
  void insertInto(TdmdHL& dm) const {
    dm.conRace.beginTrans();
    insertRows(dm.conRace, tables::RaceShosai, ra);
    insertRows(dm.conRace, tables::Haraimodoshi, hr);
    dm.conRace.commitTrans();
    dm.conRacese.beginTrans();
    insertRows(dm.conRacese, tables::UmagotoRace, se);
    dm.conRacese.commitTrans();
  }
};

}  // namespace twrt::bench
