#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/DataLink.h"

namespace refresher {

// The data kinds fetched, in this order, each with option 1 (normal).
inline constexpr const char* kDataKinds[] = {"TOKU", "BLOD", "MING", "SLOP", "YSCH"};
inline constexpr int kFetchOption = 1;
inline constexpr int kFetchDays = 7;
inline constexpr int kDownloadPollMsecs = 500;
// Polling one data kind gives up after this long by the clock.
inline constexpr int kDownloadLimitSecs = 10 * 60;

// Makes the JRA data link fetch the stored data of the last seven days into its own store, reading no
// record. Never shown, so a plain class. Each failed kind writes one line to `errors`.
class TfrmInitJVLink {
 public:
  explicit TfrmInitJVLink(std::ostream& errors);
  ~TfrmInitJVLink();

  // Creates the link and fetches every data kind; a failed kind does not stop the next. Swallows
  // every exception (it counts as a failure).
  void FormCreate();
  // Opens one data kind and waits for its download: 0, -902 (no data), -905 (download error), -900,
  // -901 (the time limit passed; the download is cancelled) or -999 (the link raised; it is
  // initialised again). FailureText says what failed.
  int OpenChikuseki(const std::string& dataSpec, const std::string& fromTime, int option);
  // One poll: 1 still downloading, 0 done, a negative status of the link unchanged, -900 beyond the count.
  int WaitDownload();
  int CloseJVLink();

  std::string InitText;
  int ReadCount = 0;
  int DownloadCount = 0;
  std::string LastFileTimestamp;
  std::string FailureText;
  int Failures = 0;  // data kinds (or the set-up of the link) that failed

 private:
  void Fail(const std::string& what, int code);

  std::ostream& errors_;
  std::unique_ptr<twrt::DataLink> JVLinkModuleMain;
};

}  // namespace refresher
