#pragma once
#include "platform/DateTime.h"

// The one source of the current time. Tests install a fake.
namespace twrt {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

class SystemClock : public Clock {
 public:
  DateTime now() const override;  // local time
};

// The clock in use; the system clock unless one was installed.
const Clock& appClock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void setAppClock(const Clock* clock);

inline DateTime now() { return appClock().now(); }
inline Date today() { return appClock().now().date; }

}  // namespace twrt
