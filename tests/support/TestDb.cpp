/*
 * Copies the shipped databases into a test's folder, replacing earlier copies, and connects a data
 * module to them. The global dmdHL points at that module while the TempDataModule lives.
 */
#include "support/TestDb.h"

#include <filesystem>
#include <stdexcept>

namespace twrt::test {
namespace fs = std::filesystem;

std::string shippedDbFolder() { return TWRT_SHIPPED_DB_DIR; }

std::string copyShippedDatabases(const std::string& folder) {
  fs::create_directories(folder);
  for (const char* name : {"race.db", "racese.db", "code.db"}) {
    fs::path from = fs::path(shippedDbFolder()) / name;
    if (!fs::is_regular_file(from)) throw std::runtime_error("shipped database missing: " + from.string());
    fs::copy_file(from, fs::path(folder) / name, fs::copy_options::overwrite_existing);
  }
  return folder;
}

TempDataModule::TempDataModule(const std::string& programDir)
    : dbPath_(copyShippedDatabases(programDir + "/db")), previous_(dmdHL) {
  ConnectDatabases(dm_, dbPath_);
  dmdHL = &dm_;
}

// The pointer goes back before dm_ is destroyed, since members outlive the destructor body.
TempDataModule::~TempDataModule() { dmdHL = previous_; }

}  // namespace twrt::test
