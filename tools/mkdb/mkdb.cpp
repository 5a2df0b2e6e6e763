// mkdb OUTPUT SCRIPT...: makes the database file OUTPUT from the SQL scripts, in one transaction.
// The file is written under a temporary name and renamed into place only when every script ran.
//
// mkdb --install SHIPPED TARGET [--reference]: puts a shipped database file into the program folder without
// losing what a user stored there. A missing TARGET is copied. A TARGET with the shipped schema (tables,
// indexes and user_version) is kept as it is. Any other TARGET is renamed to TARGET.<n>.bak and the shipped
// file copied in its place. With --reference the file holds only shipped data (code tables): it is replaced
// whenever its bytes differ.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

static std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

static std::string schemaOf(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  std::string text = "user_version=" + std::to_string(db.execAndGet("PRAGMA user_version").getInt()) + "\n";
  SQLite::Statement q(db,
                      "SELECT type, name, IFNULL(sql, '') FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                      "ORDER BY type, name");
  while (q.executeStep())
    text += q.getColumn(0).getString() + " " + q.getColumn(1).getString() + " " + q.getColumn(2).getString() + "\n";
  return text;
}

static void copyInto(const std::string& from, const std::string& to) {
  const std::string tmp = to + ".new";
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
  fs::rename(tmp, to);
}

static int install(const std::string& shipped, const std::string& target, bool reference) {
  try {
    fs::create_directories(fs::path(target).parent_path());
    if (!fs::exists(target)) {
      copyInto(shipped, target);
      return 0;
    }
    if (reference) {
      if (readAll(shipped) != readAll(target)) copyInto(shipped, target);
      return 0;
    }
    bool same = false;
    try {
      same = schemaOf(shipped) == schemaOf(target);
    } catch (const std::exception&) {
      same = false;  // a file that is no database is kept aside like an old one
    }
    if (same) return 0;
    std::string bak;
    for (int n = 1;; ++n) {
      bak = target + "." + std::to_string(n) + ".bak";
      if (!fs::exists(bak)) break;
    }
    fs::rename(target, bak);
    copyInto(shipped, target);
    std::cerr << "mkdb: " << target << " had another schema; kept as " << bak << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mkdb: " << target << ": " << e.what() << "\n";
    return 1;
  }
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--install")
    return install(argv[2], argv[3], argc >= 5 && std::string(argv[4]) == "--reference");
  if (argc < 3) {
    std::cerr << "usage: mkdb OUTPUT SCRIPT...\n";
    return 2;
  }
  const std::string out = argv[1];
  const std::string tmp = out + ".new";
  try {
    std::error_code ec;
    fs::remove(tmp, ec);
    {
      SQLite::Database db(tmp, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      db.exec("PRAGMA journal_mode=DELETE");
      SQLite::Transaction tr(db);
      for (int i = 2; i < argc; ++i) db.exec(readAll(argv[i]));
      tr.commit();
      db.exec("VACUUM");
    }
    fs::rename(tmp, out);
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(tmp, ec);
    std::cerr << "mkdb: " << out << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
