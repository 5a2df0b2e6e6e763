#pragma once
// Faults at every file call through FileAppend (each open, write, sync, close, folder made, folder sync and
// removal): the calls an action makes, counted; the n-th of them failing with an error; a kill just before it.
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/FileAppend.h"
#include "support/KillPoints.h"

namespace twrt::test {

// The file calls that `action` makes, run here.
inline int fileCalls(const std::function<void()>& action) {
  int calls = 0;
  setFileFaultForTest([&](FileCall, const std::string&) {
    ++calls;
    return 0;
  });
  action();
  setFileFaultForTest(nullptr);
  return calls;
}

// While it lives, the `n`-th file call (counted as fileCalls counts them) fails with `err`; `hit` tells whether
// it was reached, `call` and `path` what it was.
class FileFaultAt {
 public:
  FileFaultAt(int n, int err) {
    setFileFaultForTest([this, n, err](FileCall c, const std::string& p) {
      if (++calls_ != n) return 0;
      hit = true;
      call = c;
      path = p;
      return err;
    });
  }
  ~FileFaultAt() { setFileFaultForTest(nullptr); }
  FileFaultAt(const FileFaultAt&) = delete;
  FileFaultAt& operator=(const FileFaultAt&) = delete;

  bool hit = false;
  FileCall call{};
  std::string path;

 private:
  int calls_ = 0;
};

// Runs `action` in a child that ends just before its `n`-th file call. True when the child ended there.
inline bool killedAtFileCall(int n, const std::function<void()>& action) {
  return killedInChild([&] {
    int calls = 0;
    setFileFaultForTest([&](FileCall, const std::string&) {
      if (++calls == n) ::_exit(0);
      return 0;
    });
    action();
  });
}

// The name of a file call, for a trace.
inline const char* fileCallName(FileCall c) {
  switch (c) {
    case FileCall::Open: return "open";
    case FileCall::Write: return "write";
    case FileCall::SyncFile: return "sync of the file";
    case FileCall::Close: return "close";
    case FileCall::MakeFolder: return "folder made";
    case FileCall::SyncFolder: return "sync of the folder";
    case FileCall::Remove: return "removal";
    case FileCall::Rename: return "move";
  }
  return "?";
}

}  // namespace twrt::test
