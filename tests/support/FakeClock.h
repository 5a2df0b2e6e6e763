/*
 * Makes itself the application's clock while it lives, so code that asks for the time gets a value
 * the test moves by hand. The destructor passes null, not the clock before it, so fakes do not
 * nest.
 */
#pragma once
#include "platform/Clock.h"

namespace twrt::test {

// A clock that stands still until moved; installed for its lifetime.
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime start) : now_(start) { setAppClock(this); }
  ~FakeClock() override { setAppClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  DateTime now() const override { return now_; }
  void set(DateTime t) { now_ = t; }
  void advanceSeconds(int64_t s) { now_ = now_.addSeconds(s); }
  void advanceMsecs(int64_t ms) { now_ = DateTime::fromMsecs(now_.toMsecs() + ms); }

 private:
  DateTime now_;
};

inline DateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime{Date{y, m, d}, h, mi, s, 0};
}

}  // namespace twrt::test
