#pragma once
// A table writer (JRA or local) on fresh copies of the shipped databases in a temporary program folder, with the
// event log and scripted dialogs installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datalink/ClassTablesJV.h"
#include "datalink/ClassTablesNV.h"
#include "frame/ClassErrorLog.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

namespace twrt::test {

template <class Tables>
struct TablesFixtureOf : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 8, 12, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  Tables tables{data.dm(), data.dbPath() + "/"};

  TablesFixtureOf() { ErrorLog = &log; }
  ~TablesFixtureOf() override { ErrorLog = nullptr; }

  // Reflects records of one kind as one committed batch; the results in order.
  std::vector<int> reflect(const std::string& kind, const std::vector<std::string>& records) {
    std::vector<int> out;
    EXPECT_EQ(tables.OpenTables(kind), 0);
    for (const auto& r : records) out.push_back(tables.ReflectRecord(r));
    EXPECT_EQ(tables.CloseTables(kind, 1), 0);
    return out;
  }
  int reflectOne(const std::string& kind, const std::string& record) { return reflect(kind, {record}).at(0); }

  // Error entries written, by their process line.
  std::vector<std::string> processes() const { return errorProcesses(log); }
};

using TablesJVFixture = TablesFixtureOf<TJVTables>;
using TablesNVFixture = TablesFixtureOf<TNVTables>;

}  // namespace twrt::test
