#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// The two race data links (JRA and local racing): every call the program makes of them.
// Records are JV-Data lines: raw CP932 bytes ending in CR LF, never transcoded here.
namespace twrt {

enum class LinkKind { JVLink, NVLink };

// Names and identifiers of one link. Kept in this one place: the software identifier is what the
// program sends to the link when it initialises it (an identifier, not a secret).
struct LinkIdentity {
  const char* progId;       // "JVDTLab.JVLink", "NVDTLablib.NVLink"
  const char* wrapper;      // "TJVLink", "TNVLink"
  const char* displayName;  // "JV-Link", "UmaConn"
  const char* softwareId;   // "SA302918/SD470359", "SA580214/SD926048"
  const char* minVersion;   // version text the windows compare with: "0200", "0203"
};
const LinkIdentity& linkIdentity(LinkKind kind);

// Initialisation text: software identifier + "/TURFWRIGHT/" + version ("Ver.2.0.0" for the main program).
std::string linkInitText(LinkKind kind, std::string_view version = "Ver.2.0.0");

// Result codes of the links that the program relies on or that the file link gives.
namespace linkrc {
constexpr int Ok = 0;
constexpr int NoData = -1;       // open: nothing new; rtOpen: no data for the key; read: end of one file
constexpr int Downloading = -3;  // read: the file is still downloading
constexpr int NoSid = -101;
constexpr int SidTooLong = -102;
constexpr int BadSid = -103;
constexpr int BadSpec = -111;
constexpr int BadFromTime = -112;
constexpr int BadKey = -114;
constexpr int BadOption = -115;
constexpr int NotInitialised = -201;
constexpr int AlreadyOpen = -202;  // also login: a login is already open
constexpr int NotOpen = -203;
constexpr int SetupCancelled = -2;  // the settings dialog was cancelled
constexpr int SettingsNotSaved = -100;
constexpr int Internal = -401;
constexpr int FileMissing = -503;
}  // namespace linkrc

// An automation error of a link: the call raised instead of answering a code.
class DataLinkFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The link cannot be created (not installed).
class DataLinkUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataLink {
 public:
  virtual ~DataLink() = default;

  virtual LinkKind kind() const = 0;

  // Initialisation with the software identifier text (linkInitText). 0 on success.
  virtual int init(const std::string& initText) = 0;
  // Stored-data open of `spec` ("RACE") from `fromTime` (yyyymmddhhnnss); option 1 normal, 3 or 4 setup.
  // 0: `readCount` files to read, `downloadCount` of them still to download, `lastFileTimestamp`
  // the timestamp to store for the next differential open. -1: nothing new. Other: error code.
  virtual int open(const std::string& spec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
                   std::string& lastFileTimestamp) = 0;
  // Files downloaded so far; negative: error code.
  virtual int status() = 0;
  // `size` in: the buffer size; out: the record's length. Above 0: `record` holds one record with its
  // CR LF and `fileName` names its file; -1: one file has ended; 0: all files are read; below -1: error.
  virtual int read(std::string& record, int& size, std::string& fileName) = 0;
  // The next read continues with the next file.
  virtual void skip() = 0;
  // Stops a running download.
  virtual void cancel() = 0;
  // Ends an open or real-time open. 0 on success.
  virtual int close() = 0;
  // Real-time open of `spec` for `key`: 0 = records follow through read; -1 = no data; other: error.
  virtual int rtOpen(const std::string& spec, const std::string& key) = 0;
  // The link's own settings.
  virtual int settingsDialog() = 0;

  // Properties.
  virtual std::string version() const = 0;      // 4 characters, e.g. "0410"
  virtual std::string saveFolder() const = 0;   // empty when the link has none
  virtual int64_t totalReadSize() const = 0;    // bytes of all files of the open
  virtual int64_t currentFileSize() const = 0;  // bytes of the file being read
  virtual void setParentWindow(int64_t handle) = 0;

  // Betting service (local link only; the JRA link raises DataLinkFault).
  // 0 = logged in; -202 = a login is already open.
  virtual int login(const std::string& loginId, const std::string& password) = 0;
  virtual int logout() = 0;
  // One batch of fixed-width vote lines joined without separators; `mode` is 1. Out: `amount` bought
  // (yen), `purchasable` count, `balance` after the call (yen), and one result character per line in
  // `resultText` ("0" = accepted).
  virtual int vote(const std::string& accountCode, const std::string& joinedLines, int mode, int& amount,
                   int& purchasable, int& balance, std::string& resultText) = 0;
  virtual int deposit() = 0;
};

// The links' names in the program's wrappers.
using TJVLink = DataLink;
using TNVLink = DataLink;

// Creates link instances. create() throws (DataLinkUnavailable or any other exception) when the
// link cannot be created.
class DataLinkFactory {
 public:
  virtual ~DataLinkFactory() = default;
  virtual std::unique_ptr<DataLink> create(LinkKind kind) = 0;
};

// The factory in use (the link folders of the settings unless one was installed).
DataLinkFactory& dataLinks();
// Installs a factory (nullptr restores the real one). The caller keeps ownership.
void setDataLinks(DataLinkFactory* factory);

// The start-up probe: true when the link can be created (the instance is released at once).
bool canCreateDataLink(LinkKind kind);

}  // namespace twrt
