#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileDataLink.h"
#include "platform/IpatLibrary.h"

// The JRA betting library served by a service folder:
//
//   <service folder>/
//     accounts.ini   the betting accounts, one section per account (section names are free):
//                      InetId, KanyushaNo, AnshoNo, ParsNo   hashes of the four codes (hashLinkSecret)
//                      Balance=<yen>   Deposit=<yen added by each instant deposit, default 0>
//                                    each 0 to 10^12 yen; any other value is a damaged file (900), and a
//                                    deposit that would take the balance beyond 10^12 is refused alike
//     script.ini     optional: scripted answers, one section per call kind (bet, caption, deposit):
//                      Result=<code>  alone: the call answers this code and does nothing else; beside
//                                     Marks or Amount: the call works and then answers this code
//                      Amount=<yen>   bet: the amount reported instead of the one bought
//                      Marks=<chars>  bet: per-line marks that replace the computed ones ('0' buys)
//                      Ghost=<code>   bet: the call buys, then answers this code (default 900), amount 0
//                                     and no line marked bought
//                      Fault=<text>   the call raises IpatLibraryFault with this text
//                      After=<n>      the first n calls of this kind work normally (default 0)
//                      Times=<n>      the script applies to n calls, then no more (default: all)
//                    The file is read at every call, so a test may change it between calls.
//     journal.log    every call (the INET-ID's first three characters only), every bought line with its cost
//
// A bet needs a folder, codes of 8, 8, 4 and 4 characters that match an account, flag 1 and 1 to 50 lines
// of 72 digits. A line needs a valid month and day, racecourse 01-10, race 01-12, bet type 1-8, method
// 0 (one ticket: one flag in each leg the bet type uses, the others empty), 3 (two-horse types: leg 1 one
// flag, leg 2 empty, leg 3 the partners) or 6 (three-horse types: legs 1 and 2 one flag each, leg 3 the
// partners) and at least one unit; it costs units x 100 yen x its tickets (1 for method 0, the leg-3 flags
// for 3 and 6). A line that fails is refused alone (marked '1') and the others are bought (a partial
// purchase); a batch that costs more than the balance buys nothing (its lines marked '2'); the lines of a
// call refused as a whole are marked '9'. The purchasable count is the balance in 100-yen tickets; the
// fourth value is the number of lines bought.
//
// Every call writes the settings file it is given with a hash of the INET-ID it works with (never the
// codes), noting in the journal when it had to make the file or replace another account's.
namespace twrt {

class IniFile;

// Result codes of the stand-in. A code whose seven digits (of its absolute value) have "8" as the fifth
// is one a retry cannot mend.
namespace ipatrc {
constexpr int32_t Ok = 0;
constexpr int32_t Communication = 80;  // a transient failure
constexpr int32_t WrongCodes = 801;    // codes missing, of the wrong length or of no account
constexpr int32_t OverBalance = 802;   // the batch costs more than the balance
constexpr int32_t SalesClosed = 803;   // sales of the race are closed (scripted only)
constexpr int32_t NoService = 804;     // no service folder
constexpr int32_t BadLines = 805;      // no line of the call could be bought
constexpr int32_t NoLines = 806;       // the call held no lines
constexpr int32_t TooManyLines = 807;  // over 50 lines, or a length that is no multiple of 72
constexpr int32_t BadFlag = 808;       // the flag is not 1
constexpr int32_t Partial = 809;       // some lines were refused, the others bought
constexpr int32_t SystemError = 900;   // the service could not read its own files
}  // namespace ipatrc

// The caption of a code of the stand-in (its one table); an unknown code gets a text naming it.
std::string ipatErrorCaption(int32_t code);

// The service folder in effect: TWRT_JRABET_DIR, else the setting in the data-link settings file
// (section "JRABet", key "Folder"); empty when neither.
std::string ipatServiceFolder();
FolderSetting ipatServiceFolderSetting();
// Stores the setting; throws IniError when it cannot be written.
void storeIpatServiceFolder(const std::string& folder);

// Opens (or replaces) an account of a service folder's accounts.ini, its codes hashed; creates the folder.
// Throws IniError when the file cannot be written.
void writeIpatServiceAccount(const std::string& folder, const std::string& section, const IpatCodes& codes,
                             int64_t balance, int64_t depositAmount = 0);

class FileIpatLibrary : public IpatLibrary {
 public:
  // The stand-in over `folder`, writing its settings file at `settingFile`.
  FileIpatLibrary(std::string folder, std::string settingFile);
  // The stand-in the program uses: the service folder in effect and the settings file in the program
  // folder, both looked up at every call.
  FileIpatLibrary();

  std::string folder() const;
  std::string settingFile() const;

  int32_t bet(const IpatCodes& codes, const std::string& joinedLines, int32_t flag, IpatBetAnswer& answer) override;
  std::string errorCaption(int32_t code) override;
  int32_t instantDeposit(const IpatCodes& codes) override;

  static constexpr std::size_t LineWidth = 72;
  static constexpr std::size_t MaxLines = 50;

 private:
  struct Scripted {
    std::optional<int32_t> result;
    std::optional<int32_t> amount;
    std::optional<int32_t> ghost;
    std::optional<std::string> marks;
    bool answerOnly() const { return result && !amount && !marks && !ghost; }
  };

  // The scripted answer of this call of `kind`, counting the call; raises its fault.
  Scripted script(const std::string& kind, const std::string& journalText);
  void journal(const std::string& line) const;
  std::string path(const std::string& rel) const;
  // The accounts.ini section whose codes these are; nullopt when none. Throws IniError.
  std::optional<std::string> findAccount(const IniFile& accounts, const IpatCodes& codes) const;
  void noteSettings(const std::string& inetId) const;

  std::optional<std::string> folder_;
  std::optional<std::string> settingFile_;
  std::map<std::string, int> calls_;
};

}  // namespace twrt
