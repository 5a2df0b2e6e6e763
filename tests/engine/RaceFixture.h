#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "support/FakeClock.h"
#include "support/RaceRows.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

// A race object on fresh copies of the shipped databases in a temporary program folder, with its
// own event log (error boxes answered by the scripted dialogs).
struct RaceFixture : ::testing::Test {
  twrt::test::TempHome home;
  twrt::test::FakeClock clock{twrt::test::at(2024, 1, 6, 10, 0, 0)};
  twrt::test::ScriptedDialogs dialogs;
  TErrorLog log{false};
  twrt::test::TempDataModule db{home.app()};
  std::unique_ptr<TRace> race = std::make_unique<TRace>(0, db.dm(), log, settings());

  TRaceSettings settings() const {
    TRaceSettings s;
    s.DBPath = db.dbPath() + "/";
    return s;
  }

  // Error entries written to the log so far (their first line).
  int errorCount() const {
    int n = 0;
    for (const std::string& l : log.lines())
      if (l.find("エラー : ") != std::string::npos) ++n;
    return n;
  }
  bool logHas(const std::string& text) const {
    for (const std::string& l : log.lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // A race of n running horses in standard frames, without reading anything.
  void setField(int n, const twrt::Date& date = {2015, 5, 31}, const std::string& jo = "05", int raceNo = 11) {
    race->SetRaceKey(jo, static_cast<uint8_t>(raceNo), date);
    race->SetTosu(static_cast<uint8_t>(n), static_cast<uint8_t>(n));
    for (int h = 1; h <= n; ++h) race->Uma[h].Wakuban = static_cast<uint8_t>(twrt::test::standardWakuban(n, h));
    race->CountStarters();
  }
};
