#pragma once
#include <string>

// The screen log of the automatic-mode window, for the routines below that window that write to it while it
// is open. The window installs itself when it opens and clears the reference when it closes.
class TAutoLogSink {
 public:
  virtual ~TAutoLogSink() = default;
  // Adds `emptyLinesBefore` empty lines, then the text, with the time stamp and the indent when asked.
  virtual void WriteAutoLog(const std::string& text, int emptyLinesBefore, bool timeStamp, bool indent) = 0;
  // Writes the whole screen log to its file.
  virtual void SaveAutoLog() = 0;
};

// The open automatic-mode window's screen log, nullptr while that window is not open.
inline TAutoLogSink* AutoLogSink = nullptr;
