/*
 * Sets up the shared table writer with the local link's rules.
 */
#include "datalink/ClassTablesNV.h"

#include <utility>

TNVTables::TNVTables(TdmdHL& dm, std::string dbPath) : TJVTables(dm, std::move(dbPath), kTablesPolicyNV) {}
