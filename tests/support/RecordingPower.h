#pragma once
#include <functional>
#include <string>

#include "platform/Power.h"

namespace twrt::test {

// Power control that only records the call. The test main installs one for every test (recordedPower(),
// cleared before each test), so no test ever reaches the real one.
class RecordingPower : public Power {
 public:
  PowerResult powerOff() override {
    ++calls;
    if (onPowerOff) onPowerOff();
    return failWith.empty() ? PowerResult{true, {}} : PowerResult{false, failWith};
  }
  void reset() {
    calls = 0;
    failWith.clear();
    onPowerOff = nullptr;
  }

  int calls = 0;
  std::string failWith;               // not empty: the power-off fails with this reason
  std::function<void()> onPowerOff;  // told at the call (what was already done by then)
};

// The double the test main installs.
RecordingPower& recordedPower();
// Installs recordedPower() again and clears it; the test main does this before each test.
void installRecordedPower();

}  // namespace twrt::test
