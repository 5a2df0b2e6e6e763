#pragma once
#include <QCoreApplication>
#include <vector>

#include "frame/UnitGeneral.h"
#include "support/FakeClock.h"

namespace twrt::test {

// Stands in for the waits of WaitWithMessages for its lifetime: records each wait, moves the fake
// clock (when given) by it and processes pending events once, so no test waits for real.
class FakeWaiter : public Waiter {
 public:
  explicit FakeWaiter(FakeClock* clock = nullptr) : clock_(clock) { SetWaiter(this); }
  ~FakeWaiter() override { SetWaiter(nullptr); }
  FakeWaiter(const FakeWaiter&) = delete;
  FakeWaiter& operator=(const FakeWaiter&) = delete;

  void wait(int ms) override {
    waits.push_back(ms);
    if (clock_ && ms > 0) clock_->advanceMsecs(ms);
    QCoreApplication::processEvents();
  }

  std::vector<int> waits;

 private:
  FakeClock* clock_;
};

}  // namespace twrt::test
