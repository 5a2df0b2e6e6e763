/*
 * Serves a data link and its betting calls from files in a local folder. open or rtOpen selects
 * files, read hands out their records one by one, status makes the files counted as downloads
 * ready, and close drops the selection. The calls ask the folder's script first, which can raise a
 * fault or dictate a result, and they record their outcomes in the journal. Without a scripted
 * result, open and rtOpen need a successful init, and vote and deposit need a login. The last part
 * finds and stores the folder that the factory gives to a new link.
 */
#include "platform/FileDataLink.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ServiceScript.h"
#include "platform/TextLines.h"

namespace twrt {
namespace fs = std::filesystem;

namespace {

// Codes of the betting service: stage (2 digits) and reason (3 digits), negated.
constexpr int VoteNotLoggedIn = -15005;   // 投票: ログインまたはログアウトに失敗
constexpr int VoteNoLines = -15001;       // 投票: パラメタにデータがありません
constexpr int VoteBadParameter = -15004;  // 投票: パラメタが不正です
constexpr int VoteBadFormat = -15699;     // 投票: フォーマットエラー
constexpr int VoteNoValidLine = -15609;   // 投票: 投票内容エラー
constexpr int VoteWrongCode = -15807;     // 投票: 暗証番号が違います
constexpr int VoteOverBalance = -15803;   // 投票: 購入限度額を超過しました
constexpr int VotePartial = -15804;       // 投票: 一部投票申込が受け付けられませんでした
constexpr int VoteSystemError = -15800;   // 投票: 楽天サイトシステムエラー
constexpr int LoginFailed = -12005;       // ログイン: ログインまたはログアウトに失敗
constexpr int LoginCancelled = -12901;    // ログイン: アカウント画面が閉じられた
constexpr int DepositNotLoggedIn = -31005;
constexpr int DepositSystemError = -32800;

// Captions of the service's own account form and deposit answers.
constexpr const char* kAccountCaption = "楽天アカウント";
constexpr const char* kDepositCaption = "楽天入金";

// Per-line result characters of a vote.
constexpr char LineAccepted = '0';
constexpr char LineMalformed = '1';
constexpr char LineOverBalance = '2';
constexpr char LineNotProcessed = '9';

// True for an empty text as well, so each caller also checks the length.
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A data spec: four upper-case letters or digits.
bool validSpec(const std::string& spec) {
  return spec.size() == 4 &&
         std::all_of(spec.begin(), spec.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

// A real-time key: digits starting with a valid date; 8 digits for the day specs, yyyymmdd + racecourse
// + race number for the odds spec, and 8, 12 or 16 digits for others.
bool validKey(const std::string& spec, const std::string& key) {
  // The length is tested before the date is cut out, and it is also what refuses an empty key.
  if (!allDigits(key) || key.size() < 8 || !parse::ymd(std::string_view(key).substr(0, 8))) return false;
  if (spec == "0B12" || spec == "0B14" || spec == "0B15") return key.size() == 8;
  if (spec == "0B30") return key.size() == 12;
  return key.size() == 8 || key.size() == 12 || key.size() == 16;
}

std::string printable(const std::string& s) { return journalPrintable(s); }

// A value beyond the range of int sticks at its limit instead of wrapping: 3,000,000,000 becomes
// INT_MAX.
int clampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Regular files (never links) of a folder with their sizes, sorted by name.
std::vector<std::pair<std::string, int64_t>> filesOf(const std::string& folder) {
  std::vector<std::pair<std::string, int64_t>> out;
  std::error_code ec;
  // A missing folder sets `ec` and gives an empty list, which open and rtOpen report as NoData. An
  // error on the way ends the loop with the files found so far.
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2 || !fs::is_regular_file(st)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A file whose size cannot be read stays in the list with size 0; loadCurrent puts the real
    // size in once the file is read.
    auto size = it->file_size(e2);
    out.emplace_back(name, e2 ? 0 : static_cast<int64_t>(size));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Legs of a local bet type (local numbering): 1-2 one horse, 3-7 two, 8-9 three.
int legsOf(char betType) {
  if (betType == '1' || betType == '2') return 1;
  if (betType >= '3' && betType <= '7') return 2;
  if (betType == '8' || betType == '9') return 3;
  return 0;
}

// Cost in yen of one local vote line, or -1 when the line is malformed. The line must be ASCII digits
// with a bet type 1-9 (column 10), a method (column 11) of "0" (one ticket), "1" (two-horse type, the
// combinations of legs 1 and 2) or "6" (three-horse type, legs 1 to 3), legs of "0"/"1" flags, unused legs
// all "0", at least one flag in each used leg and exactly one for method "0", and at least one 100-yen unit.
// The cost is units x 100 yen x the product of the flag counts of the used legs.
int64_t voteLineCost(std::string_view line) {
  // The width is checked first because everything below cuts fixed columns out of the line.
  if (line.size() != FileDataLink::VoteLineWidth || !allDigits(line)) return -1;
  char betType = line[9], method = line[10];
  int legs = legsOf(betType);
  if (legs == 0) return -1;
  if (!(method == '0' || (method == '1' && legs == 2) || (method == '6' && legs == 3))) return -1;
  int64_t combinations = 1;
  for (int leg = 0; leg < 3; ++leg) {
    // The three legs start at offsets 11, 35 and 59 with 24 flags each; the last ends at 83, where
    // the five digits of the units begin.
    std::string_view flags = line.substr(11 + 24 * leg, 24);
    if (flags.find_first_not_of("01") != std::string_view::npos) return -1;
    auto count = std::count(flags.begin(), flags.end(), '1');
    if (leg >= legs) {
      if (count != 0) return -1;
      continue;
    }
    if (count == 0 || (method == '0' && count != 1)) return -1;
    combinations *= count;
  }
  // The digits were checked above, so stoll cannot throw here.
  int64_t units = std::stoll(std::string(line.substr(83, 5)));
  if (units < 1) return -1;
  // Two flags in leg 1, three in leg 2 and units "00002" cost 2 x 100 x 6 = 1,200 yen. The largest
  // line, 99,999 units with 24 flags in three legs, comes to about 138 billion yen, which needs
  // the 64 bits.
  return units * 100 * combinations;
}

std::string defaultVersion(LinkKind kind) { return kind == LinkKind::JVLink ? "0410" : "0203"; }

// These names are keys of the stored settings: after a change here, folders already saved would no
// longer be found.
const char* settingsSection(LinkKind kind) { return kind == LinkKind::JVLink ? "JVLink" : "NVLink"; }
const char* folderEnv(LinkKind kind) { return kind == LinkKind::JVLink ? "TWRT_JVLINK_DIR" : "TWRT_NVLINK_DIR"; }

// sodium_init gives 1 when the library was already initialised, so only a negative value is a
// failure. The result is kept for the life of the process, a failure too.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

// The text returned holds its own random salt and cost settings, so the same secret gives a
// different text each time. Compare through linkSecretMatches, not as strings. Because the
// settings travel with the hash, other limits here would leave stored hashes verifiable.
std::string hashLinkSecret(const std::string& secret) {
  if (!sodiumReady()) throw std::runtime_error("暗号ライブラリを初期化できません");
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
    throw std::runtime_error("パスワードを保護できません");
  return out;
}

// A stored text without the Argon2 prefix, such as a secret typed into the file in plain form,
// matches nothing.
bool linkSecretMatches(const std::string& hash, const std::string& secret) {
  if (!sodiumReady() || hash.rfind("$argon2", 0) != 0) return false;
  return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

// Writes the keys that accountOf, vote and deposit read back by the same names, so a renamed key
// has to change there too. The password and the code are kept only as hashes and cannot be
// recovered from the file. Throws IniError when the folder cannot be made.
void writeLinkAccount(const std::string& folder, const std::string& section, const std::string& loginId,
                      const std::string& password, const std::string& code, int64_t balance, int64_t depositAmount) {
  if (!paths::makeFolders(folder)) throw IniError("フォルダを作成できません : " + folder);
  IniFile ini(paths::join(folder, "accounts.ini"), IniFile::Options{0600, true});
  ini.writeString(section, "LoginId", loginId);
  ini.writeString(section, "Password", hashLinkSecret(password));
  ini.writeString(section, "Code", hashLinkSecret(code));
  ini.writeInteger(section, "Balance", balance);
  ini.writeInteger(section, "Deposit", depositAmount);
  ini.flush();
}

// Trailing slashes go, but a lone "/" stays: "/data//" becomes "/data".
FileDataLink::FileDataLink(LinkKind kind, std::string folder) : kind_(kind), folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string FileDataLink::path(const std::string& rel) const { return paths::join(folder_, rel); }

void FileDataLink::journal(const std::string& line) const { appendJournal(path("journal.log"), line); }

// Hands the result back so that a call can record and return it in one statement.
int FileDataLink::journaled(const std::string& text, int result) const {
  journal(text + " = " + std::to_string(result));
  return result;
}

// Counts the calls of each name from 1 and looks up the entry for this one. The count rises before
// any check of the caller, so refused calls use up script entries too. A fault wins over a result
// and leaves by exception, after its own journal line.
FileDataLink::Scripted FileDataLink::script(const std::string& call, const std::string& journalText) {
  int n = ++calls_[call];
  Scripted s;
  auto keys = scriptFor(path("script.ini"), call, n);
  if (!keys) return s;
  if (auto fault = keys->find("fault"); fault != keys->end()) {
    journal(journalText + " raised " + printable(fault->second));
    throw DataLinkFault(fault->second.empty() ? "オートメーションエラー" : fault->second);
  }
  // A result that is no integer is ignored, and the call then runs as if it had none.
  if (auto r = keys->find("result"); r != keys->end())
    if (auto v = parse::integer(r->second)) s.result = clampInt(*v);
  if (auto m = keys->find("marks"); m != keys->end()) s.marks = m->second;
  return s;
}

// Without a readable script no file counts as a download, so all are ready at once.
int FileDataLink::scriptedDownloads() const {
  try {
    IniFile ini(path("script.ini"));
    return clampInt(ini.readInteger("open", "Downloads", 0));
  } catch (const IniError&) {
    return 0;
  }
}

int FileDataLink::init(const std::string& initText) {
  std::string call = "init(" + printable(initText) + ")";
  Scripted s = script("init", call);
  // A scripted result, even 0, returns before the state is set: the link does not become
  // initialised by it.
  if (s.result) return journaled(call, *s.result);
  if (initText.empty()) return journaled(call, linkrc::NoSid);
  if (initText.size() > 64) return journaled(call, linkrc::SidTooLong);
  // Refuses a text that the journal could not show unchanged.
  if (printable(initText) != initText) return journaled(call, linkrc::BadSid);
  sid_ = initText;
  initialised_ = true;
  return journaled(call, linkrc::Ok);
}

// Back to the state with nothing open. It also clears a cancel, which therefore lasts only until
// the next successful open or the next close.
void FileDataLink::resetRead() {
  mode_ = Mode::None;
  files_.clear();
  fileIndex_ = 0;
  advancePending_ = false;
  loaded_ = false;
  content_.clear();
  pos_ = 0;
  downloadCount_ = 0;
  downloaded_ = 0;
  cancelled_ = false;
}

// The outputs are cleared before the first return, so a failed call leaves no values of an earlier
// one. The checks run in a fixed order and the first that fails gives the result. Files are
// gathered in `selected` first, and the link's own state changes only when there is something to
// serve.
int FileDataLink::open(const std::string& spec, const std::string& fromTime, int option, int& readCount,
                       int& downloadCount, std::string& lastFileTimestamp) {
  std::string call = "open(" + printable(spec) + "," + printable(fromTime) + "," + std::to_string(option) + ")";
  readCount = 0;
  downloadCount = 0;
  lastFileTimestamp.clear();
  Scripted s = script("open", call);
  if (s.result) return journaled(call, *s.result);
  if (!initialised_) return journaled(call, linkrc::NotInitialised);
  if (mode_ != Mode::None) return journaled(call, linkrc::AlreadyOpen);
  if (!validSpec(spec)) return journaled(call, linkrc::BadSpec);
  if (!parse::ymdhns(fromTime)) return journaled(call, linkrc::BadFromTime);
  if (option < 1 || option > 4) return journaled(call, linkrc::BadOption);

  // Options 1 and 2 take what came after the from-time, the setup options 3 and 4 the from-time on.
  bool setup = option >= 3;
  std::vector<std::pair<std::string, File>> selected;  // timestamp, file
  for (auto& [name, size] : filesOf(path("stored/" + spec))) {
    // Takes names of the form "20240102030405-name": a valid 14-digit time, a hyphen and at least
    // one more character. Other files in the folder are passed over without an error.
    if (name.size() < 16 || name[14] != '-' || !parse::ymdhns(std::string_view(name).substr(0, 14))) continue;
    std::string stamp = name.substr(0, 14);
    // Both sides are 14 digits, so comparing them as text orders them by time. With a from-time of
    // 20240101000000, a file of exactly that time is left out for option 1 and taken for option 3.
    if (setup ? stamp < fromTime : stamp <= fromTime) continue;
    selected.push_back({stamp, File{path("stored/" + spec + "/" + name), name.substr(15), size}});
  }
  if (selected.empty()) return journaled(call, linkrc::NoData);
  // A stable sort keeps files of the same time in the name order that filesOf gave them.
  std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  resetRead();
  mode_ = Mode::Stored;
  // Only the file part is moved out; the times stay in `selected`, where the last one is still
  // needed below.
  for (auto& entry : selected) files_.push_back(std::move(entry.second));
  readCount = static_cast<int>(files_.size());
  // The limit to the number of files keeps the subtraction in read from going below zero.
  downloadCount_ = std::clamp(scriptedDownloads(), 0, readCount);
  downloadCount = downloadCount_;
  lastFileTimestamp = selected.back().first;
  journal(call + " = 0 read=" + std::to_string(readCount) + " download=" + std::to_string(downloadCount) +
          " last=" + lastFileTimestamp);
  return linkrc::Ok;
}

// Each poll makes one more file ready and returns how many are. After cancel the count stands
// still, so read goes on answering Downloading for the files that are left. A real-time selection
// has no downloads and counts as not open here.
int FileDataLink::status() {
  Scripted s = script("status", "status()");
  if (s.result) return journaled("status()", *s.result);
  if (mode_ != Mode::Stored) return journaled("status()", linkrc::NotOpen);
  if (!cancelled_ && downloaded_ < downloadCount_) ++downloaded_;
  return journaled("status()", downloaded_);
}

// Needs fileIndex_ within files_, which read checks first. When the file cannot be read, loaded_
// stays false and the next read tries the same file again.
int FileDataLink::loadCurrent() {
  if (loaded_) return linkrc::Ok;
  File& f = files_[fileIndex_];
  if (!readFileBytes(f.path, content_)) return linkrc::FileMissing;
  // The file may have changed since it was selected, so the size becomes that of the bytes really
  // held.
  f.size = static_cast<int64_t>(content_.size());
  pos_ = 0;
  loaded_ = true;
  return linkrc::Ok;
}

// Returns the size of a record, NoData at the end of each file, or Ok with an empty file name
// after the last file. The end of a file is thus an answer of its own, and the caller reads on to
// reach the next file. Records handed out are not journaled, only the other answers are.
int FileDataLink::read(std::string& record, int& size, std::string& fileName) {
  record.clear();
  Scripted s = script("read", "read()");
  if (s.result) {
    size = 0;
    return journaled("read()", *s.result);
  }
  if (mode_ == Mode::None) {
    size = 0;
    return journaled("read()", linkrc::NotOpen);
  }
  // The step to the next file waits for the following read, so that currentFileSize still speaks
  // of the file just finished. skip sets the same flag, so two skips in a row pass over one file
  // only.
  if (advancePending_) {
    ++fileIndex_;
    advancePending_ = false;
    loaded_ = false;
    content_.clear();
    pos_ = 0;
  }
  size = 0;
  if (fileIndex_ >= files_.size()) {
    fileName.clear();
    return journaled("read()", linkrc::Ok);
  }
  fileName = files_[fileIndex_].name;
  // Files still to download are the last ones of the selection, one more ready per status poll.
  size_t ready = files_.size() - static_cast<size_t>(downloadCount_) + static_cast<size_t>(downloaded_);
  // With five files, two of them downloads, the files at index 0 to 2 can be read before any poll,
  // and index 3 after one status call. The position does not move on this answer, so the same read
  // can be repeated.
  if (fileIndex_ >= ready) return journaled("read() " + fileName, linkrc::Downloading);
  if (int rc = loadCurrent(); rc != linkrc::Ok) return journaled("read() " + fileName, rc);

  // Goes round again only for empty lines; the first line with content is returned.
  while (pos_ < content_.size()) {
    size_t nl = content_.find('\n', pos_);
    size_t end = nl == std::string::npos ? content_.size() : nl;
    size_t start = pos_;
    pos_ = nl == std::string::npos ? content_.size() : nl + 1;
    if (end > start && content_[end - 1] == '\r') --end;
    if (end == start) continue;  // an empty line is no record
    // For "AB\r\n" the line feed is at 3 and `end` was moved back to 2, so four bytes are copied
    // as they stand. A line ending in a bare line feed, or a last line without one, gets CR LF
    // added below, so each record ends alike.
    if (nl != std::string::npos && nl == end + 1) {
      record.assign(content_, start, end - start + 2);  // one copy, CR LF included
    } else {
      record.reserve(end - start + 2);
      record.assign(content_, start, end - start);
      record += "\r\n";
    }
    size = static_cast<int>(record.size());
    return size;
  }
  advancePending_ = true;
  return journaled("read() " + fileName, linkrc::NoData);
}

// A scripted result has no effect here, as the call returns nothing; a scripted fault still leaves
// by exception before the file is passed over.
void FileDataLink::skip() {
  script("skip", "skip()");
  journal("skip()");
  if (mode_ != Mode::None && fileIndex_ < files_.size()) advancePending_ = true;
}

// Keeps the selection open and only stops status from making further files ready; files already
// ready can still be read.
void FileDataLink::cancel() {
  script("cancel", "cancel()");
  journal("cancel()");
  cancelled_ = true;
}

int FileDataLink::close() {
  Scripted s = script("close", "close()");
  // Comes before the scripted result, so a close that is told to fail has closed all the same. A
  // scripted fault leaves earlier and keeps the selection open.
  resetRead();
  if (s.result) return journaled("close()", *s.result);
  return journaled("close()", linkrc::Ok);
}

// Takes the whole folder of the spec and key in name order. Nothing is filtered by time, and with
// no downloads counted every file is ready at once.
int FileDataLink::rtOpen(const std::string& spec, const std::string& key) {
  std::string call = "rtopen(" + printable(spec) + "," + printable(key) + ")";
  Scripted s = script("rtopen", call);
  if (s.result) return journaled(call, *s.result);
  if (!initialised_) return journaled(call, linkrc::NotInitialised);
  if (mode_ != Mode::None) return journaled(call, linkrc::AlreadyOpen);
  if (!validSpec(spec)) return journaled(call, linkrc::BadSpec);
  if (!validKey(spec, key)) return journaled(call, linkrc::BadKey);
  std::string dir = "realtime/" + spec + "/" + key;
  auto found = filesOf(path(dir));
  if (found.empty()) return journaled(call, linkrc::NoData);
  resetRead();
  mode_ = Mode::Realtime;
  for (auto& [name, size] : found) files_.push_back(File{path(dir + "/" + name), name, size});
  return journaled(call, linkrc::Ok);
}

int FileDataLink::settingsDialog() {
  Scripted s = script("settings", "settings()");
  if (s.result) return journaled("settings()", *s.result);
  std::string title = std::string(linkIdentity(kind_).displayName) + "のデータフォルダを選択";
  auto chosen = dialogs().folderName(title, folder_);
  if (!chosen || chosen->empty()) return journaled("settings()", linkrc::SetupCancelled);
  try {
    // The setting is saved before folder_ changes, so after a failed save the link goes on with
    // its old folder.
    storeLinkFolder(kind_, *chosen);
  } catch (const IniError&) {
    return journaled("settings()", linkrc::SettingsNotSaved);
  }
  // Journaled before folder_ changes, so the line lands in the journal of the folder the call was
  // made on.
  journaled("settings()", linkrc::Ok);
  // Files of an open selection keep their paths; the next open serves the new folder.
  folder_ = *chosen;
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  return linkrc::Ok;
}

// Accepts the first line only when exactly four digits are left after trimming: " 0410 " gives
// "0410", while "4.10", an empty file or a missing one gives the default of the kind.
std::string FileDataLink::version() const {
  std::string bytes;
  const std::vector<std::string> lines =
      readFileBytes(path("version"), bytes) ? splitFileLines(bytes) : std::vector<std::string>{};
  if (!lines.empty()) {
    std::string line = lines.front();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b != std::string::npos) line = line.substr(b);
    if (line.size() == 4 && allDigits(line)) return line;
  }
  return defaultVersion(kind_);
}

std::string FileDataLink::saveFolder() const {
  std::string save = path("save");
  return paths::isFolder(save) ? save : std::string();
}

// Starts from the sizes found at opening and may shift while reading, as loadCurrent corrects
// them.
int64_t FileDataLink::totalReadSize() const {
  int64_t total = 0;
  for (const auto& f : files_) total += f.size;
  return total;
}

int64_t FileDataLink::currentFileSize() const { return fileIndex_ < files_.size() ? files_[fileIndex_].size : 0; }

void FileDataLink::setParentWindow(int64_t handle) {
  parentWindow_ = handle;
  journal("parentWindow(" + std::to_string(handle) + ")");
}

// The betting methods call this before script, so a call on the wrong kind of link does not use up
// a script entry.
void FileDataLink::requireBetting(const char* call) const {
  if (kind_ == LinkKind::NVLink) return;
  journal(std::string(call) + "() raised: no such method");
  throw DataLinkFault(std::string("JV-Linkのメソッドがありません（") + call + "）");
}

// Returns the section name of the account, which is kept as the login state and used to find the
// balance later. An accounts file that cannot be read counts as no match, so login reports a
// failure instead of throwing.
std::optional<std::string> FileDataLink::accountOf(const std::string& loginId, const std::string& password) const {
  if (loginId.empty()) return std::nullopt;
  try {
    IniFile accounts(path("accounts.ini"));
    for (const auto& section : accounts.sections()) {
      if (accounts.readString(section, "LoginId", "") != loginId) continue;
      // A wrong password does not end the search: another section may hold the same login id.
      if (linkSecretMatches(accounts.readString(section, "Password", ""), password)) return section;
    }
  } catch (const IniError&) {
  }
  return std::nullopt;
}

// The pair "show", "form" asks for the link's own account form.
int FileDataLink::login(const std::string& loginId, const std::string& password) {
  requireBetting("login");
  Scripted s = script("login", "login()");
  if (s.result) return journaled("login()", *s.result);
  // A second login is refused and the account in use stays; logout has to come first.
  if (loggedIn_) return journaled("login()", linkrc::AlreadyOpen);
  if (loginId == "show" && password == "form") return formLogin();
  loggedIn_ = accountOf(loginId, password);
  return journaled("login()", loggedIn_ ? linkrc::Ok : LoginFailed);
}

// Gives one try: a wrong entry is shown in a message box and ends the call, without asking again.
int FileDataLink::formLogin() {
  const std::optional<LoginInput> typed =
      dialogs().loginForm(kAccountCaption, "楽天競馬のログインIDとパスワードを入力してください。");
  if (!typed) return journaled("login(form)", LoginCancelled);
  loggedIn_ = accountOf(typed->loginId, typed->password);
  if (!loggedIn_) {
    dialogs().message(MsgType::Error, "ログインIDまたはパスワードが正しくありません。", MsgButtons::Ok, kAccountCaption);
    return journaled("login(form)", LoginFailed);
  }
  return journaled("login(form)", linkrc::Ok);
}

// Succeeds without a login as well.
int FileDataLink::logout() {
  requireBetting("logout");
  Scripted s = script("logout", "logout()");
  if (s.result) return journaled("logout()", *s.result);
  loggedIn_.reset();
  return journaled("logout()", linkrc::Ok);
}

// One vote call. The batch is bought as a whole or not at all as far as the balance goes: when the
// accepted lines cost more than the balance, none is bought ("2" for each of them). Malformed lines
// are refused one by one ("1") and the others are bought (a partial purchase). Lines of a call that
// fails as a whole are marked "9". The purchasable count is the balance in 100-yen tickets.
int FileDataLink::vote(const std::string& accountCode, const std::string& joinedLines, int mode, int& amount,
                       int& purchasable, int& balance, std::string& resultText) {
  requireBetting("vote");
  amount = purchasable = balance = 0;
  resultText.clear();
  // Rounded up, so that a cut-off last line also gets its mark when the call is refused: one full
  // line and a single extra character count as 2.
  size_t count = (joinedLines.size() + VoteLineWidth - 1) / VoteLineWidth;
  std::string call = "vote(lines=" + std::to_string(count) + ",mode=" + std::to_string(mode) + ")";
  auto fail = [&](int code) {
    resultText.assign(count, LineNotProcessed);
    return journaled(call, code);
  };
  Scripted s = script("vote", call);
  // A scripted result alone ends the call here. Together with marks the purchase is carried out by
  // those marks, and the result replaces the computed one only at the end.
  if (s.result && !s.marks) return fail(*s.result);
  if (!loggedIn_) return fail(VoteNotLoggedIn);
  try {
    IniFile accounts(path("accounts.ini"), IniFile::Options{0600, true});
    const std::string& section = *loggedIn_;
    // The file is read anew on each vote, so an account removed since the login counts as not
    // logged in.
    if (!accounts.hasSection(section)) return fail(VoteNotLoggedIn);
    int64_t funds = std::max<int64_t>(0, accounts.readInteger(section, "Balance", 0));
    auto reportFunds = [&](int64_t f) {
      balance = clampInt(f);
      purchasable = clampInt(f / 100);
    };
    // Reported before the checks, so that a refusal such as a wrong code still tells the balance.
    // 1,250 yen gives 12 tickets.
    reportFunds(funds);
    if (!linkSecretMatches(accounts.readString(section, "Code", ""), accountCode)) return fail(VoteWrongCode);
    if (mode != 1) return fail(VoteBadParameter);
    if (joinedLines.empty()) return fail(VoteNoLines);
    if (joinedLines.size() % VoteLineWidth != 0) return fail(VoteBadFormat);
    if (count > MaxVoteLines) return fail(VoteBadParameter);

    std::string marks(count, LineAccepted);
    std::vector<int64_t> costs(count, 0);
    for (size_t i = 0; i < count; ++i) {
      int64_t cost = voteLineCost(std::string_view(joinedLines).substr(i * VoteLineWidth, VoteLineWidth));
      if (cost < 0)
        marks[i] = LineMalformed;
      else
        costs[i] = cost;
    }
    // Scripted marks replace those found above, and lines they do not reach count as not
    // processed: "01" for three lines gives "019". The costs stay as computed, 0 for a malformed
    // line.
    if (s.marks)
      for (size_t i = 0; i < count; ++i) marks[i] = i < s.marks->size() ? (*s.marks)[i] : LineNotProcessed;
    int64_t total = 0;
    size_t accepted = 0;
    for (size_t i = 0; i < count; ++i)
      if (marks[i] == LineAccepted) {
        total += costs[i];
        ++accepted;
      }
    int result = accepted == count ? linkrc::Ok : (accepted == 0 ? VoteNoValidLine : VotePartial);
    // With 1,000 yen, two lines of 600 and 500 come to 1,100: both are marked "2" and the balance
    // is left alone. Lines already refused keep their own marks.
    if (total > funds) {
      std::replace(marks.begin(), marks.end(), LineAccepted, LineOverBalance);
      total = 0;
      result = VoteOverBalance;
    } else if (total > 0) {
      funds -= total;
      accounts.writeInteger(section, "Balance", funds);
      // The amount and the new balance are set only after this. If writing fails, the handler
      // below answers with amount 0 and the balance reported before.
      accounts.flush();
    }
    if (s.result) result = *s.result;
    amount = clampInt(total);
    reportFunds(funds);
    resultText = marks;
    journal(call + " = " + std::to_string(result) + " amount=" + std::to_string(total));
    return result;
  } catch (const IniError&) {
    amount = 0;
    return fail(VoteSystemError);
  }
}

// Adds the amount that the account's own Deposit key holds. A scripted result returns without a
// message box; the other outcomes go through depositAnswer.
int FileDataLink::deposit() {
  requireBetting("deposit");
  Scripted s = script("deposit", "deposit()");
  if (s.result) return journaled("deposit()", *s.result);
  if (!loggedIn_) return depositAnswer(journaled("deposit()", DepositNotLoggedIn));
  try {
    IniFile accounts(path("accounts.ini"), IniFile::Options{0600, true});
    if (!accounts.hasSection(*loggedIn_)) return depositAnswer(journaled("deposit()", DepositNotLoggedIn));
    int64_t add = std::max<int64_t>(0, accounts.readInteger(*loggedIn_, "Deposit", 0));
    int64_t funds = std::max<int64_t>(0, accounts.readInteger(*loggedIn_, "Balance", 0));
    accounts.writeInteger(*loggedIn_, "Balance", funds + add);
    // Written before the box appears, so the user is told of a deposit only once it is stored.
    accounts.flush();
    journal("deposit() = 0 amount=" + std::to_string(add));
    return depositAnswer(linkrc::Ok, add, funds + add);
  } catch (const IniError&) {
    return depositAnswer(journaled("deposit()", DepositSystemError));
  }
}

// Shows the outcome in a modal box, then returns `result` unchanged so that the caller can return
// it directly. The amounts are shown only on success.
int FileDataLink::depositAnswer(int result, int64_t add, int64_t balance) const {
  if (result == linkrc::Ok)
    dialogs().message(MsgType::Information,
                      "入金しました。\r\n\r\n入金額：" + fmt::thousands(add) + "円\r\n残高：" + fmt::thousands(balance) + "円",
                      MsgButtons::Ok, kDepositCaption);
  else
    dialogs().message(MsgType::Error,
                      std::string(result == DepositNotLoggedIn ? "ログインしていないため入金できません。"
                                                               : "楽天サイトのシステムエラーのため入金できません。") +
                          "\r\n\r\nエラーコード：" + std::to_string(result),
                      MsgButtons::Ok, kDepositCaption);
  return result;
}

// Settings of the link folders.

std::string dataLinkSettingsFile() { return paths::join(paths::configDir(), "datalink.ini"); }

namespace {
// A settings file that cannot be read gives an empty folder, the same as one that was not set.
std::string storedFolder(const std::string& section) {
  try {
    IniFile ini(dataLinkSettingsFile(), IniFile::Options{0600, false});
    return ini.readString(section, "Folder", "");
  } catch (const IniError&) {
    return {};
  }
}
}  // namespace

std::string storedLinkFolder(LinkKind kind) { return storedFolder(settingsSection(kind)); }

// Names the place the folder came from. Without the variable this is the settings entry, even when
// that entry is empty.
std::string FolderSetting::source() const {
  return fromVariable ? variable : dataLinkSettingsFile() + " [" + section + "] Folder";
}

// The environment variable goes before the stored setting, and one that is set but empty counts as
// missing. While it is set, a folder saved by storeLinkFolder has no effect on new links.
FolderSetting folderSetting(const std::string& section, const std::string& variable) {
  FolderSetting s{section, variable, {}, false};
  if (const char* env = std::getenv(variable.c_str()); env && *env) {
    s.folder = env;
    s.fromVariable = true;
  } else {
    s.folder = storedFolder(section);
  }
  return s;
}

FolderSetting linkFolderSetting(LinkKind kind) { return folderSetting(settingsSection(kind), folderEnv(kind)); }

std::string linkFolder(LinkKind kind) { return linkFolderSetting(kind).folder; }

// Throws IniError when the configuration folder cannot be made; settingsDialog turns that into
// SettingsNotSaved.
void storeLinkFolder(LinkKind kind, const std::string& folder) {
  if (!paths::makeFolders(paths::configDir())) throw IniError("フォルダを作成できません : " + paths::configDir());
  IniFile ini(dataLinkSettingsFile(), IniFile::Options{0600, false});
  ini.writeString(settingsSection(kind), "Folder", folder);
  ini.flush();
}

// Looks the setting up on each call, so a changed folder applies to the next link made. A folder
// that is unset or does not exist is reported as a link that is not installed.
std::unique_ptr<DataLink> FileDataLinkFactory::create(LinkKind kind) {
  std::string folder = linkFolder(kind);
  if (folder.empty() || !paths::isFolder(folder))
    throw DataLinkUnavailable(std::string(linkIdentity(kind).displayName) + "がインストールされていません");
  return std::make_unique<FileDataLink>(kind, folder);
}

// Made on the first call and kept until the program ends; the caller must not delete it.
DataLinkFactory& defaultDataLinkFactory() {
  static FileDataLinkFactory real;
  return real;
}

}  // namespace twrt
