#pragma once
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace twrt::test {

// While it lives, a sanitized build leaves the allocations made out of its leak check. Only for a test that
// throws through Qt's own event code on purpose: Qt's widget and GUI libraries are built without unwind
// cleanups, so the frames the exception passes strand their locals (a mouse event's copies), which no code
// of the program can reach.
class QtUnwindLeaks {
 public:
  QtUnwindLeaks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~QtUnwindLeaks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  QtUnwindLeaks(const QtUnwindLeaks&) = delete;
  QtUnwindLeaks& operator=(const QtUnwindLeaks&) = delete;
};

}  // namespace twrt::test
