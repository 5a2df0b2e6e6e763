/*
 * Stands in for a betting service, working from a folder on disk: it checks the caller's codes
 * against accounts.ini, prices the vote lines, debits the balance and records the calls in a
 * journal. A bet or deposit first asks the script for a fault or a fixed answer, then checks the
 * codes, finds the account and only then changes the balance. Accounts are read from the file at
 * each call, so the balance lives on disk, while the instance itself keeps counts of its calls for
 * the script. Failures come back as codes, except a scripted fault, which is thrown to the caller.
 * The last part hands out the library in use, which can be swapped.
 */
#include "platform/FileIpatLibrary.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/AppPaths.h"
#include "platform/CheckedInt.h"
#include "platform/DateTime.h"
#include "platform/FileDataLink.h"
#include "platform/IniFile.h"
#include "platform/ServiceScript.h"

namespace twrt {

namespace {

constexpr char kSettingsSection[] = "JRABet";
// When set, this variable overrides the stored Folder key of the section above.
constexpr char kFolderEnv[] = "TWRT_JRABET_DIR";

// Per-line marks of a bet.
constexpr char LineBought = '0';
constexpr char LineRefused = '1';
constexpr char LineOverBalance = '2';
// Fills the whole mark string when a call fails before lines are judged, and stands for lines that
// a scripted mark string is too short to cover.
constexpr char LineNotProcessed = '9';

struct CodeCaption {
  int32_t code;
  const char* caption;
};

// The codes of the stand-in and their captions.
constexpr CodeCaption kCaptions[] = {
    {ipatrc::Ok, "正常に終了しました"},
    {ipatrc::Communication, "通信エラーが発生しました。しばらくしてから再度実行してください"},
    {ipatrc::WrongCodes, "INET-ID、加入者番号、暗証番号またはP-ARS番号が正しくありません"},
    {ipatrc::OverBalance, "購入限度額を超えるため購入できません"},
    {ipatrc::SalesClosed, "発売時間外のため購入できません"},
    {ipatrc::NoService, "投票サービスのフォルダが設定されていません"},
    {ipatrc::BadLines, "投票内容に誤りがあるため購入できません"},
    {ipatrc::NoLines, "投票データがありません"},
    {ipatrc::TooManyLines, "投票データの件数または形式が正しくありません"},
    {ipatrc::BadFlag, "投票の指定が正しくありません"},
    {ipatrc::Partial, "一部の買い目が受け付けられませんでした"},
    {ipatrc::SystemError, "投票サービスでシステムエラーが発生しました"},
};

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Balances are 64-bit but the answer fields are 32-bit: 3,000,000,000 yen is reported as
// 2,147,483,647, while the file keeps the full figure.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Expects digits only, and at most nine of them so that the int cannot overflow; lineCost() checks
// the digits first and passes two or five.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The INET-ID as the journal shows it.
std::string maskedInetId(const std::string& inetId) {
  // The number of asterisks is fixed, so the journal does not tell the real length: "12345678"
  // becomes "123*****".
  return journalPrintable(inetId.substr(0, std::min<std::size_t>(3, inetId.size()))) + "*****";
}

// Legs a bet type (1-8) combines.
int legsOf(int betType) { return betType <= 2 ? 1 : betType <= 6 ? 2 : 3; }

// Cost in yen of one vote line, or -1 when the service refuses it (see FileIpatLibrary.h for the rules).
int64_t lineCost(std::string_view line) {
  // The width is checked before anything else because the fields below are cut at fixed offsets.
  if (line.size() != FileIpatLibrary::LineWidth || !allDigits(line)) return -1;
  const int month = number(line.substr(1, 2)), day = number(line.substr(3, 2));
  // Any year: 29 February is a valid day of sale.
  if (month < 1 || month > 12 || day < 1 || day > Date::daysInMonth(2024, month)) return -1;
  const int jo = number(line.substr(5, 2)), raceNo = number(line.substr(7, 2));
  if (jo < 1 || jo > 10 || raceNo < 1 || raceNo > 12) return -1;
  const char method = line[9];
  const int betType = line[10] - '0';
  if (betType < 1 || betType > 8) return -1;
  const int legs = legsOf(betType);
  int64_t flags[3];
  for (int leg = 0; leg < 3; ++leg) {
    // The three leg fields start at offsets 11, 29 and 47, and each holds 18 flags of 0 or 1.
    std::string_view f = line.substr(11 + 18 * leg, 18);
    if (f.find_first_not_of("01") != std::string_view::npos) return -1;
    flags[leg] = std::count(f.begin(), f.end(), '1');
  }
  int64_t tickets = 0;
  if (method == '0') {
    // A single ticket needs exactly one mark in each leg the type uses and none in the others:
    // type 4 has two legs, so the counts must be 1, 1, 0.
    for (int leg = 0; leg < 3; ++leg)
      if (flags[leg] != (leg < legs ? 1 : 0)) return -1;
    tickets = 1;
  } else if (method == '3' && legs == 2) {
    // For two legs the multiple choice sits in the third field and the second stays empty: counts
    // 1, 0, 5 make 5 tickets.
    if (flags[0] != 1 || flags[1] != 0 || flags[2] < 1) return -1;
    tickets = flags[2];
  } else if (method == '6' && legs == 3) {
    // For three legs the first two fields hold one mark each and the third the choices: counts 1,
    // 1, 4 make 4 tickets.
    if (flags[0] != 1 || flags[1] != 1 || flags[2] < 1) return -1;
    tickets = flags[2];
  } else {
    return -1;
  }
  // The stake follows the flags, at 11 + 3 * 18 = 65, in units of 100 yen per ticket. Stake 00003
  // on 4 tickets costs 3 * 100 * 4 = 1200 yen.
  const int64_t units = number(line.substr(65, 5));
  if (units < 1) return -1;
  return units * 100 * tickets;
}

// The most an account holds or an instant deposit adds (yen); a value beyond it, or below 0, is a damaged file.
constexpr int64_t kMaxFunds = 1'000'000'000'000;

int64_t checkedFunds(int64_t yen, const std::string& what) {
  if (yen < 0 || yen > kMaxFunds) throw IniError("accounts.ini: " + what + " out of range: " + std::to_string(yen));
  return yen;
}

// Balance or Deposit of an account: 0 when not set; IniError when it is no number of 0 to kMaxFunds yen.
int64_t fundsOf(const IniFile& accounts, const std::string& section, const char* key) {
  const std::string text = accounts.readString(section, key, "");
  if (text.find_first_not_of(" \t") == std::string::npos) return 0;
  const std::optional<int64_t> yen = parse::integer(text);
  if (!yen) throw IniError("accounts.ini: " + std::string(key) + " is no number");
  return checkedFunds(*yen, key);
}

// Checks lengths only; whether the codes are right is left to findAccount().
bool codesWellFormed(const IpatCodes& c) {
  return c.inetId.size() == 8 && c.kanyushaNo.size() == 8 && c.anshoNo.size() == 4 && c.parsNo.size() == 4;
}

// A missing key and a value that is no number both give nullopt, so a caller that must tell them
// apart has to look for the key itself, as script() does for "ghost".
std::optional<int32_t> codeOf(const std::map<std::string, std::string>& keys, const char* key) {
  auto it = keys.find(key);
  if (it == keys.end()) return std::nullopt;
  if (auto v = parse::integer(it->second)) return clamp32(*v);
  return std::nullopt;
}

}  // namespace

std::string ipatErrorCaption(int32_t code) {
  for (const auto& c : kCaptions)
    if (c.code == code) return c.caption;
  return "不明なエラーです（コード=" + std::to_string(code) + "）";
}

FolderSetting ipatServiceFolderSetting() { return folderSetting(kSettingsSection, kFolderEnv); }

std::string ipatServiceFolder() { return ipatServiceFolderSetting().folder; }

void storeIpatServiceFolder(const std::string& folder) {
  if (!paths::makeFolders(paths::configDir())) throw IniError("フォルダを作成できません : " + paths::configDir());
  IniFile ini(dataLinkSettingsFile(), IniFile::Options{0600, false});
  ini.writeString(kSettingsSection, "Folder", folder);
  ini.flush();
}

// The balance and deposit must lie within 0 to kMaxFunds: the range is checked by fundsOf() on
// reading, not here, and a value outside it makes later bets on the account answer SystemError.
void writeIpatServiceAccount(const std::string& folder, const std::string& section, const IpatCodes& codes,
                             int64_t balance, int64_t depositAmount) {
  if (!paths::makeFolders(folder)) throw IniError("フォルダを作成できません : " + folder);
  IniFile ini(paths::join(folder, "accounts.ini"), IniFile::Options{0600, true});
  ini.writeString(section, "InetId", hashLinkSecret(codes.inetId));
  ini.writeString(section, "KanyushaNo", hashLinkSecret(codes.kanyushaNo));
  ini.writeString(section, "AnshoNo", hashLinkSecret(codes.anshoNo));
  ini.writeString(section, "ParsNo", hashLinkSecret(codes.parsNo));
  ini.writeInteger(section, "Balance", balance);
  ini.writeInteger(section, "Deposit", depositAmount);
  ini.flush();
}

FileIpatLibrary::FileIpatLibrary(std::string folder, std::string settingFile)
    : folder_(std::move(folder)), settingFile_(std::move(settingFile)) {}

// With neither path set, folder() looks up the setting at each call, so a newly stored folder
// takes effect without a new instance.
FileIpatLibrary::FileIpatLibrary() = default;

std::string FileIpatLibrary::folder() const { return folder_ ? *folder_ : ipatServiceFolder(); }

std::string FileIpatLibrary::settingFile() const {
  return settingFile_ ? *settingFile_ : paths::join(paths::appPath(), kIpatSettingFileName);
}

std::string FileIpatLibrary::path(const std::string& rel) const { return paths::join(folder(), rel); }

void FileIpatLibrary::journal(const std::string& line) const { appendJournal(path("journal.log"), line); }

FileIpatLibrary::Scripted FileIpatLibrary::script(const std::string& kind, const std::string& journalText) {
  // Counted per kind and before the script is read, so calls without a script also move the count
  // that scriptFor() receives.
  int n = ++calls_[kind];
  Scripted s;
  auto keys = scriptFor(path("script.ini"), kind, n);
  if (!keys) return s;
  if (auto fault = keys->find("fault"); fault != keys->end()) {
    journal(journalText + " raised " + journalPrintable(fault->second));
    throw IpatLibraryFault(fault->second.empty() ? "投票ライブラリのエラー" : fault->second);
  }
  s.result = codeOf(*keys, "result");
  s.amount = codeOf(*keys, "amount");
  // The key's presence alone turns the ghost on; without a valid number its code is SystemError.
  if (keys->count("ghost")) s.ghost = codeOf(*keys, "ghost").value_or(ipatrc::SystemError);
  if (auto m = keys->find("marks"); m != keys->end()) s.marks = m->second;
  return s;
}

std::optional<std::string> FileIpatLibrary::findAccount(const IniFile& accounts, const IpatCodes& codes) const {
  for (const auto& section : accounts.sections()) {
    // All four codes must match within one section, and the first such section wins. The && chain
    // stops at the first mismatch, which matters because argon2id is slow by design.
    if (linkSecretMatches(accounts.readString(section, "InetId", ""), codes.inetId) &&
        linkSecretMatches(accounts.readString(section, "KanyushaNo", ""), codes.kanyushaNo) &&
        linkSecretMatches(accounts.readString(section, "AnshoNo", ""), codes.anshoNo) &&
        linkSecretMatches(accounts.readString(section, "ParsNo", ""), codes.parsNo))
      return section;
  }
  return std::nullopt;
}

// The library keeps the account it works with in its settings file: a hash of the INET-ID only.
void FileIpatLibrary::noteSettings(const std::string& inetId) const {
  const std::string file = settingFile();
  // A failure here is journaled and swallowed, so an unwritable settings file does not stop a bet
  // or deposit.
  try {
    IniFile ini(file, IniFile::Options{0600, true});
    const std::string stored = ini.readString("Account", "InetId", "");
    if (!stored.empty() && linkSecretMatches(stored, inetId)) return;
    journal(stored.empty() ? "settings made" : "settings replaced");
    ini.writeString("Account", "InetId", hashLinkSecret(inetId));
    ini.flush();
  } catch (const std::exception&) {
    journal("settings not written");
  }
}

int32_t FileIpatLibrary::bet(const IpatCodes& codes, const std::string& joinedLines, int32_t flag,
                             IpatBetAnswer& answer) {
  answer = IpatBetAnswer{};
  // Rounds up, so a broken last line still gets a mark in a failed answer.
  const std::size_t count = (joinedLines.size() + LineWidth - 1) / LineWidth;
  const std::string call =
      "bet(" + maskedInetId(codes.inetId) + ",lines=" + std::to_string(count) + ",flag=" + std::to_string(flag) + ")";
  // Leaves balance and purchasable alone, so a failure after the account was read still reports
  // its funds.
  auto fail = [&](int32_t code) {
    answer.marks.assign(count, LineNotProcessed);
    journal(call + " = " + std::to_string(code));
    return code;
  };
  const std::string dir = folder();
  // Returns without journaling, since the journal itself lives in the folder.
  if (dir.empty() || !paths::isFolder(dir)) {
    answer.marks.assign(count, LineNotProcessed);
    return ipatrc::NoService;
  }
  // Stays outside the try block so that a scripted fault reaches the caller instead of becoming
  // SystemError.
  Scripted s = script("bet", call);
  // The result is dereferenced here, so answerOnly() may be true only when a result is set.
  if (s.answerOnly()) return fail(*s.result);
  if (!codesWellFormed(codes)) return fail(ipatrc::WrongCodes);
  noteSettings(codes.inetId);
  try {
    IniFile accounts(path("accounts.ini"), IniFile::Options{0600, true});
    const std::optional<std::string> section = findAccount(accounts, codes);
    if (!section) return fail(ipatrc::WrongCodes);
    int64_t funds = fundsOf(accounts, *section, "Balance");
    auto reportFunds = [&](int64_t f) {
      answer.balance = clamp32(f);
      // Purchasable is in units of 100 yen, rounded down: 12,345 yen gives 123.
      answer.purchasable = clamp32(f / 100);
    };
    reportFunds(funds);
    if (flag != 1) return fail(ipatrc::BadFlag);
    if (joinedLines.empty()) return fail(ipatrc::NoLines);
    if (joinedLines.size() % LineWidth != 0 || count > MaxLines) return fail(ipatrc::TooManyLines);

    std::string marks(count, LineBought);
    std::vector<int64_t> costs(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      costs[i] = lineCost(std::string_view(joinedLines).substr(i * LineWidth, LineWidth));
      if (costs[i] < 0) marks[i] = LineRefused;
    }
    // Scripted marks replace the computed ones by position: "01" for three lines gives "019".
    if (s.marks)
      for (std::size_t i = 0; i < count; ++i) marks[i] = i < s.marks->size() ? (*s.marks)[i] : LineNotProcessed;
    int64_t total = 0;
    std::size_t bought = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (marks[i] == LineBought && costs[i] > 0) {
        total = checkedAdd(total, costs[i]);
        ++bought;
      } else if (marks[i] == LineBought) {
        marks[i] = LineRefused;  // scripted as bought, but no line the service takes
      }
    // At least one line exists here, so zero bought cannot pass as Ok.
    int32_t result = bought == count ? ipatrc::Ok : bought == 0 ? ipatrc::BadLines : ipatrc::Partial;
    // The bet is all or nothing against the balance: with 1000 yen, lines of 600 and 500 are both
    // marked '2' and nothing is debited. Lines already refused keep their mark.
    if (total > funds) {
      std::replace(marks.begin(), marks.end(), LineBought, LineOverBalance);
      total = 0;
      bought = 0;
      result = ipatrc::OverBalance;
    } else if (total > 0) {
      funds = checkedSub(funds, total);
      accounts.writeInteger(*section, "Balance", funds);
      accounts.flush();
    }
    reportFunds(funds);
    answer.amount = clamp32(total);
    answer.fourth = static_cast<int32_t>(bought);
    answer.marks = marks;
    // A ghost bet is debited and saved as usual, but the caller is told a failure code, no amount
    // and unprocessed lines. This has to follow the debit above.
    if (s.ghost) {
      result = *s.ghost;
      answer.amount = 0;
      answer.fourth = 0;
      answer.marks.assign(count, LineNotProcessed);
    } else {
      if (s.result) result = *s.result;
      if (s.amount) answer.amount = *s.amount;
    }
    // Here bought= is the yen debited, not a line count; it can differ from amount= when a script
    // sets the amount or a ghost.
    journal(call + " = " + std::to_string(result) + " amount=" + std::to_string(answer.amount) +
            " bought=" + std::to_string(total) + " balance=" + std::to_string(funds));
    // Uses the local marks, not answer.marks, so the lines of a ghost bet are still journaled as
    // bought.
    for (std::size_t i = 0; i < count; ++i)
      if (marks[i] == LineBought)
        journal("  bought " + joinedLines.substr(i * LineWidth, LineWidth) + " " + std::to_string(costs[i]));
    return result;
  } catch (const std::runtime_error& e) {  // IniError, or arithmetic beyond 64 bits
    journal(call + " " + journalPrintable(e.what()));
    return fail(ipatrc::SystemError);
  }
}

std::string FileIpatLibrary::errorCaption(int32_t code) {
  const std::string dir = folder();
  // Called only for its count and a possible fault; a scripted result does not change the caption.
  if (!dir.empty() && paths::isFolder(dir)) script("caption", "caption(" + std::to_string(code) + ")");
  return ipatErrorCaption(code);
}

int32_t FileIpatLibrary::instantDeposit(const IpatCodes& codes) {
  const std::string call = "deposit(" + maskedInetId(codes.inetId) + ")";
  const std::string dir = folder();
  if (dir.empty() || !paths::isFolder(dir)) return ipatrc::NoService;
  auto answered = [&](int32_t code) {
    journal(call + " = " + std::to_string(code));
    return code;
  };
  Scripted s = script("deposit", call);
  // Any scripted result ends the deposit here and leaves the balance untouched, unlike bet(),
  // which can go on and replace the code at the end.
  if (s.result) return answered(*s.result);
  if (!codesWellFormed(codes)) return answered(ipatrc::WrongCodes);
  noteSettings(codes.inetId);
  try {
    IniFile accounts(path("accounts.ini"), IniFile::Options{0600, true});
    const std::optional<std::string> section = findAccount(accounts, codes);
    if (!section) return answered(ipatrc::WrongCodes);
    const int64_t add = fundsOf(accounts, *section, "Deposit");
    // The sum is checked before it is written, so a deposit that would pass kMaxFunds answers
    // SystemError and the stored balance stays as it was.
    const int64_t funds = checkedFunds(checkedAdd(fundsOf(accounts, *section, "Balance"), add), "Balance");
    accounts.writeInteger(*section, "Balance", funds);
    accounts.flush();
    journal(call + " = 0 amount=" + std::to_string(add) + " balance=" + std::to_string(funds));
    return ipatrc::Ok;
  } catch (const std::runtime_error& e) {  // IniError, or arithmetic beyond 64 bits
    journal(call + " " + journalPrintable(e.what()));
    return answered(ipatrc::SystemError);
  }
}

// ---------------------------------------------------------------------------------------------
// The library in use.

namespace {
// Not owned: the installed object must outlive its use, and setting nullptr brings back the
// file-based library.
IpatLibrary* installedLibrary = nullptr;
}  // namespace

IpatLibrary& ipatLibrary() {
  static FileIpatLibrary real;
  return installedLibrary ? *installedLibrary : real;
}

void setIpatLibrary(IpatLibrary* library) { installedLibrary = library; }

}  // namespace twrt
