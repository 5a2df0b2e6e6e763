#pragma once

// A working window that follows changed settings: the main window's settings broadcast calls it
// after the options dialog closed with OK and after each import.
class TConfigChangeAware {
 public:
  virtual ~TConfigChangeAware() = default;
  virtual void ConfigChanged() = 0;
};
