#pragma once
#include <string>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

namespace twrt::test {

// An event log of its own for one test, with scripted dialogs and a fixed clock.
struct EngineTestLog {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};

  EngineTestLog() { ErrorLog = &log; }
  ~EngineTestLog() { ErrorLog = nullptr; }

  // The error entries (without stamp) in order.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& l : log.lines()) {
      const auto p = l.find("エラー : ");
      if (p != std::string::npos) out.push_back(l.substr(p));
    }
    return out;
  }
};

}  // namespace twrt::test
