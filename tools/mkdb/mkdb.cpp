// mkdb OUTPUT SCRIPT...: makes the database file OUTPUT from the SQL scripts, in one transaction.
// The file is written under a temporary name and renamed into place only when every script ran.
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

int main(int argc, char** argv) {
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
