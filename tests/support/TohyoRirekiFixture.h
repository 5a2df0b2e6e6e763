#pragma once
// Day files of the voting history and payout rows for the history tests: fresh copies of the shipped databases
// in a temporary program folder, with an event log, scripted dialogs and a fixed clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassErrorLog.h"
#include "platform/CommaText.h"
#include "platform/DateTime.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/JVRecordBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "support/VoteLines.h"

namespace twrt::test {

// The first 15 fields of a history line as the vote logs write them.
struct HistoryLine {
  std::string date = "20240106";
  std::string jo = "06";
  std::string raceNo = "11";
  int kakeshiki = 4;
  std::string hoshiki = "0";
  std::vector<int> leg1{}, leg2{}, leg3{};
  int multi = 0;
  int units = 1;
  std::string uketsuke = "0000";
  std::string time = "10:15";
  std::string marker = "KPBETLOG001_101500_001";  // written by the run started at 10:15:00

  std::string text() const {
    return commatext::join({marker, date, uketsuke, time, "00", date, jo, raceNo,
                            std::to_string(kakeshiki), hoshiki, legOf(18, leg1) + legOf(18, leg2) + legOf(18, leg3),
                            std::to_string(multi), units5(units), "abc*****", "1"});
  }
};

// A payout record of a race with every flag "0" and no payouts yet.
inline jv::HR payoutRecord(const Date& day, const std::string& jo, int raceNo, int toroku = 16) {
  jv::HR r;
  r.dataKubun('2').makeDate(day).race(day, jo, raceNo).kaiji(1).nichiji(1).toroku(toroku).shusso(toroku).zeroFlags();
  return r;
}

struct TohyoRirekiFixture : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 8, 12, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};

  TohyoRirekiFixture() { ErrorLog = &log; }
  ~TohyoRirekiFixture() override { ErrorLog = nullptr; }

  // Stores payout records through the table writer as one committed batch.
  void storePayouts(const std::vector<std::string>& records) {
    TJVTables tables(data.dm(), data.dbPath() + "/");
    ASSERT_EQ(tables.OpenTables("HR"), 0);
    for (const auto& r : records) ASSERT_EQ(tables.ReflectRecord(r), 0);
    ASSERT_EQ(tables.CloseTables("HR", 1), 0);
  }

  std::string dayFile(const std::string& kind, const std::string& yyyymmdd) const {
    return datapath::tohyoDayFile(home.app(), kind, yyyymmdd);
  }
  // Writes a day file of the lines (each ending in CR LF).
  void writeDayFile(const std::string& kind, const std::string& yyyymmdd, const std::vector<std::string>& lines) {
    const std::string path = dayFile(kind, yyyymmdd);
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
  }

  // The worked day 2024-01-06 at 中山: 11R a merged 馬連 (axis 5, partners 1 and 9, 3 units) whose 払戻 row pays
  // 1-5 1,230 yen, 12R a 単勝 of 2 units without a 払戻 row; `more` lines follow in the skjra day file.
  void workedDay(const std::vector<std::string>& more = {}) {
    jv::HR r = payoutRecord({2024, 1, 6}, "06", 11);
    r.pay(jv::HRBet::Umaren, 1, {1, 5}, 1230, 2);
    storePayouts({r});
    std::vector<std::string> lines = {
        HistoryLine{.raceNo = "11", .kakeshiki = 4, .hoshiki = "3", .leg1 = {5}, .leg3 = {1, 9}, .units = 3}.text(),
        HistoryLine{.raceNo = "12", .kakeshiki = 1, .leg1 = {7}, .units = 2}.text()};
    lines.insert(lines.end(), more.begin(), more.end());
    writeDayFile("skjra", "20240106", lines);
  }

  // Error entries written, by their process line.
  std::vector<std::string> processes() const { return errorProcesses(log); }
};

}  // namespace twrt::test
