/*
 * Supplies the current time through one replaceable clock: callers reach the installed clock, or
 * the system one, through appClock(). Only a pointer is kept, so an installed clock must live
 * until it is replaced.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace twrt {
namespace {
const Clock* installed = nullptr;
}

DateTime SystemClock::now() const {
  auto tp = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm lt{};
  localtime_r(&secs, &lt);
  DateTime t;
  t.date = Date{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday};
  t.hour = lt.tm_hour;
  t.minute = lt.tm_min;
  t.second = lt.tm_sec;
  // What whole seconds leave over: 1500 ms is second 1, msec 500.
  t.msec = static_cast<int>(ms % 1000);
  return t;
}

const Clock& appClock() {
  static const SystemClock system;
  return installed ? *installed : system;
}

void setAppClock(const Clock* clock) { installed = clock; }

}  // namespace twrt
