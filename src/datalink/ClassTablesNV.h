#pragma once
#include <string>

#include "datalink/ClassTablesJV.h"

// The local-racing table writer: stores the records of the local data link as TJVTables stores the
// JRA ones, through the same code, with the local rules of kTablesPolicyNV: odds and probability
// files under "NAR", the 枠単 odds (OA) and the WF records of TU.DAT, the kind-"A" rule of a stored
// row, the going codes as delivered, no skipping of a horse without registration number, the O6 and
// OA day files in arrival order, and in real time horse number 0 ignored instead of data kind "1".
// Error entries name the process "ClassTablesNV - " and the operation.
class TNVTables : public TJVTables {
 public:
  // As TJVTables; TU.DAT is <dbPath>/NAR/TU.DAT (TConfig.NarTUFile).
  TNVTables(TdmdHL& dm, std::string dbPath);

  using TJVTables::ReflectOAText;
  using TJVTables::ReflectWFText;
  using TJVTables::TUFile;
};
