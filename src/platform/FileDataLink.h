#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DataLink.h"

// A data link served from a link folder:
//
//   <link folder>/
//     version                                4 characters (a default for the kind when missing or malformed)
//     save/                                  the link's save folder (data/ and cache/)
//     stored/<SPEC>/<yyyymmddhhnnss>-<name>  one delivered file of records; the 14 digits are its timestamp
//     realtime/<SPEC>/<key>/<name>           the records served for a real-time open of SPEC with that key
//     accounts.ini                           local link: betting accounts and balances
//     script.ini                             optional: scripted results and faults
//     journal.log                            every call with its arguments, secrets left out
//
// accounts.ini, one section per account (section names are free):
//   LoginId=<login id>
//   Password=<hash of the password, see hashLinkSecret>
//   Code=<hash of the third code sent with each vote>
//   Balance=<yen>
//   Deposit=<yen added by each deposit, default 0>
//
// script.ini, one section per call (init, open, status, read, skip, cancel, close, rtopen, settings,
// login, logout, vote, deposit):
//   Result=<code>   the call answers this code and does nothing else
//   Fault=<text>    the call raises DataLinkFault with this text (an automation error)
//   After=<n>       the first n calls of this instance work normally (default 0)
//   Times=<n>       the script applies to n calls, then the call works normally again (default: all)
//   Downloads=<n>   open: files still to download among those selected (default 0; always applies)
//   Marks=<chars>   vote: per-line result characters that replace the computed ones
// The file is read at every call, so a test may change it between calls.
//
// Betting (local link): login checks LoginId and Password of accounts.ini; a second login before the
// logout gives -202. The login "show", "form" is the service's own account form: the login id and the
// password typed there (through dialogs(), so tests answer it) log in as above; a wrong pair is told in a
// box, a cancelled form answers -12901. A vote needs the login and the account's Code, mode 1 and 1 to 50
// lines of 90 characters; it debits the cost of the accepted lines from Balance (see vote() for the rules
// and the codes), and deposit adds the account's Deposit amount and tells its answer in a box, as the
// service does. A scripted result shows nothing. The JRA link has no betting calls: they raise.
namespace twrt {

// Hash of a betting secret as accounts.ini keeps it (argon2id string; never the secret itself).
std::string hashLinkSecret(const std::string& secret);
bool linkSecretMatches(const std::string& hash, const std::string& secret);

// Opens (or replaces) a betting account of a local link folder's accounts.ini, its password and code hashed;
// creates the folder. Throws IniError when the file cannot be written.
void writeLinkAccount(const std::string& folder, const std::string& section, const std::string& loginId,
                      const std::string& password, const std::string& code, int64_t balance,
                      int64_t depositAmount = 0);

class FileDataLink : public DataLink {
 public:
  FileDataLink(LinkKind kind, std::string folder);

  const std::string& folder() const { return folder_; }

  LinkKind kind() const override { return kind_; }
  int init(const std::string& initText) override;
  int open(const std::string& spec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
           std::string& lastFileTimestamp) override;
  int status() override;
  int read(std::string& record, int& size, std::string& fileName) override;
  void skip() override;
  void cancel() override;
  int close() override;
  int rtOpen(const std::string& spec, const std::string& key) override;
  int settingsDialog() override;

  std::string version() const override;
  std::string saveFolder() const override;
  int64_t totalReadSize() const override;
  int64_t currentFileSize() const override;
  void setParentWindow(int64_t handle) override;

  int login(const std::string& loginId, const std::string& password) override;
  int logout() override;
  int vote(const std::string& accountCode, const std::string& joinedLines, int mode, int& amount, int& purchasable,
           int& balance, std::string& resultText) override;
  int deposit() override;

  // Width of one vote line of the local betting service.
  static constexpr size_t VoteLineWidth = 90;
  // Most lines one vote call takes.
  static constexpr size_t MaxVoteLines = 50;

 private:
  struct File {
    std::string path;
    std::string name;
    int64_t size = 0;
  };
  struct Scripted {
    std::optional<int> result;
    std::optional<std::string> fault;
    std::optional<std::string> marks;
  };
  enum class Mode { None, Stored, Realtime };

  // The scripted answer of this call of `call`, counting the call; raises its fault.
  Scripted script(const std::string& call, const std::string& journalText);
  int scriptedDownloads() const;
  void journal(const std::string& line) const;
  int journaled(const std::string& text, int result) const;
  std::string path(const std::string& rel) const;
  void resetRead();
  // Loads the current file when needed; a code below -1 when it cannot be served.
  int loadCurrent();
  void requireBetting(const char* call) const;
  // The section of the account with this login id and password.
  std::optional<std::string> accountOf(const std::string& loginId, const std::string& password) const;
  int formLogin();
  // The deposit's answer as the service tells it; `add` and `balance` in yen after a deposit.
  int depositAnswer(int result, int64_t add = 0, int64_t balance = 0) const;

  LinkKind kind_;
  std::string folder_;
  std::string sid_;
  bool initialised_ = false;
  int64_t parentWindow_ = 0;
  std::map<std::string, int> calls_;

  Mode mode_ = Mode::None;
  std::vector<File> files_;
  size_t fileIndex_ = 0;
  bool advancePending_ = false;
  bool loaded_ = false;
  std::string content_;
  size_t pos_ = 0;
  int downloadCount_ = 0;
  int downloaded_ = 0;
  bool cancelled_ = false;

  std::optional<std::string> loggedIn_;  // section of the logged-in account
};

// Link folder settings: $XDG_CONFIG_HOME/turfwright/datalink.ini, section "JVLink" or "NVLink",
// key "Folder"; TWRT_JVLINK_DIR and TWRT_NVLINK_DIR override the setting.
std::string dataLinkSettingsFile();
std::string storedLinkFolder(LinkKind kind);

// A folder setting of the data-link settings file (key "Folder" of `section`) that the environment variable
// `variable` overrides, with where the folder in effect comes from.
struct FolderSetting {
  std::string section;   // "JVLink", "NVLink", "JRABet"
  std::string variable;  // "TWRT_JVLINK_DIR", ...
  std::string folder;    // the folder in effect; empty when neither sets one
  bool fromVariable = false;
  // Where the folder is set: "TWRT_JVLINK_DIR", or "<settings file> [JVLink] Folder".
  std::string source() const;
};
FolderSetting folderSetting(const std::string& section, const std::string& variable);
FolderSetting linkFolderSetting(LinkKind kind);

// The folder in effect: the environment override, else the stored setting (empty when neither).
std::string linkFolder(LinkKind kind);
// Stores the setting; throws IniError when it cannot be written.
void storeLinkFolder(LinkKind kind, const std::string& folder);

// The real factory: a FileDataLink on the link folder in effect; a link counts as installed when
// that folder exists, otherwise create() throws DataLinkUnavailable.
class FileDataLinkFactory : public DataLinkFactory {
 public:
  std::unique_ptr<DataLink> create(LinkKind kind) override;
};

}  // namespace twrt
