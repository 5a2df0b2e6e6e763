#pragma once
#include <string>

#include "frame/DataModuleHL.h"

namespace twrt::test {

// The folder of the pristine database files the build made beside the program folder (no run of the
// program touches them; the program folder's db/ is the user's).
std::string shippedDbFolder();

// Copies race.db, racese.db and code.db as shipped into `folder` (made when missing); returns the folder.
std::string copyShippedDatabases(const std::string& folder);

// A data module connected to fresh copies of the shipped files in <programDir>/db, installed as
// dmdHL for its lifetime (the previous one is put back afterwards).
class TempDataModule {
 public:
  explicit TempDataModule(const std::string& programDir);
  ~TempDataModule();
  TempDataModule(const TempDataModule&) = delete;
  TempDataModule& operator=(const TempDataModule&) = delete;

  TdmdHL& dm() { return dm_; }
  const std::string& dbPath() const { return dbPath_; }

 private:
  std::string dbPath_;
  TdmdHL dm_;
  TdmdHL* previous_;
};

}  // namespace twrt::test
