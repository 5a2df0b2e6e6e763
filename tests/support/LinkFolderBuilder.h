#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DataLink.h"

// Lays out a data-link folder for tests (see platform/FileDataLink.h for the layout).
namespace twrt::test {

class LinkFolderBuilder {
 public:
  // Creates the folder when missing.
  explicit LinkFolderBuilder(std::string folder);

  const std::string& folder() const { return folder_; }
  std::string file(const std::string& rel) const { return folder_ + "/" + rel; }

  LinkFolderBuilder& version(const std::string& text);
  // Creates save/ with its data/ and cache/ sub-folders.
  LinkFolderBuilder& saveFolder();

  // One stored file of `spec` delivered at `stamp` (yyyymmddhhnnss); each record gets CR LF unless it
  // ends in one already. Returns the file's path.
  std::string stored(const std::string& spec, const std::string& stamp, const std::string& name,
                     const std::vector<std::string>& records);
  // One file of a real-time open of `spec` with `key`. Returns the file's path.
  std::string realtime(const std::string& spec, const std::string& key, const std::string& name,
                       const std::vector<std::string>& records);

  // A betting account of accounts.ini; password and code are kept hashed.
  LinkFolderBuilder& account(const std::string& section, const std::string& loginId, const std::string& password,
                             const std::string& code, int64_t balance, int64_t depositAmount = 0);
  int64_t balance(const std::string& section) const;

  // One key of script.ini: script("open", "Downloads", "2").
  LinkFolderBuilder& script(const std::string& call, const std::string& key, const std::string& value);
  LinkFolderBuilder& clearScript();

  std::string journal() const;
  // The calls of the journal in order, each without its time and its result ("login()",
  // "rtopen(0B12,20240106)").
  std::vector<std::string> journalCalls() const;

  // A record line: `head` padded with blanks to `length` bytes including the final CR LF.
  static std::string record(const std::string& head, size_t length);
  // Joined records as the file holds them.
  static std::string joined(const std::vector<std::string>& records);

 private:
  std::string folder_;
};

// The records of a delivered file, each with its CR LF (bytes after the last CR LF are left out).
std::vector<std::string> recordsOf(const std::string& path);
// The names of the files and folders in a folder, sorted; none when it is missing.
std::vector<std::string> filesIn(const std::string& dir);

// Calls on a link with their outputs gathered, for tests.
struct LinkOpen {
  int rc = 0;
  int readCount = 0;
  int downloadCount = 0;
  std::string lastFileTimestamp;
};
LinkOpen openLink(DataLink& link, const std::string& spec, const std::string& fromTime, int option = 1);

struct LinkRead {
  int rc = 0;
  std::string record;
  std::string fileName;  // empty with 0
  bool operator==(const LinkRead&) const = default;
};
void PrintTo(const LinkRead& r, std::ostream* os);
// One read with the buffer size the program passes; checks that size and result agree.
LinkRead readLink(DataLink& link);
// Reads until 0 or an error (at most `limit` reads).
std::vector<LinkRead> readAllLink(DataLink& link, int limit = 100000);

}  // namespace twrt::test
