/*
 * Keeps one shared power double and clears it whenever it is installed.
 */
#include "support/RecordingPower.h"

namespace twrt::test {

RecordingPower& recordedPower() {
  static RecordingPower p;
  return p;
}

void installRecordedPower() {
  recordedPower().reset();
  setPower(&recordedPower());
}

}  // namespace twrt::test
