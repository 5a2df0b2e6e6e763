#pragma once
#include <iosfwd>
#include <memory>

#include "platform/DataLink.h"

// The companion refresher program: on a Saturday it has the JRA data link fetch the last seven days
// of five stored data kinds into its own store. It shows nothing and writes no file.
namespace refresher {

// Never shown, so a plain class; its create handler decides the exit code.
class TfrmMain {
 public:
  explicit TfrmMain(std::ostream& errors);
  TfrmMain();  // failures to standard error
  ~TfrmMain();

  // The whole run: checks that the link can be created and, on a Saturday, fetches. The exit code
  // (RefresherExitCodes.h).
  int FormCreate();

  int ExitCode = 0;

 private:
  std::ostream& errors_;
  std::unique_ptr<twrt::DataLink> JVLink;  // held to the end of the run
};

// The program entry: a core application (no display needed), then the run; its exit code.
int RefresherMain(int argc, char** argv);

}  // namespace refresher
