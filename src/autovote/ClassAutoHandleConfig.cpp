/*
 * Moves the automatic-mode settings between the object's fields, the ini file and the per-user
 * store, and derives the processing times and the mail port from them. One key table drives both
 * reading and writing, so a setting added there is handled in both directions. The three
 * end-condition amounts are also read as text, and that text, not the table's number, decides the
 * field and what a later save writes. A load has to come before a save: a newly built object holds
 * zeros and empty texts, not the table's defaults, and a save would write those.
 */
#include "autovote/ClassAutoHandleConfig.h"

#include <climits>
#include <exception>
#include <string_view>
#include <vector>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/AppPaths.h"
#include "platform/Protector.h"
#include "platform/ResultCodes.h"
#include "platform/UserStore.h"

TAutoHandleConfig* AutoHandleConfig = nullptr;

namespace {

using twrt::DateTime;
using Key = twrt::inikeys::Key<TAutoHandleConfig>;

constexpr char kKanri[] = "Kanri";
constexpr char kKihon[] = "Kihon";
constexpr char kOption[] = "Option";
constexpr char kMail[] = "Mail";

constexpr char kReadError[] = "SYSTEM-ERROR\r\n自動運転設定ファイル読込エラー";
constexpr char kWriteError[] = "SYSTEM-ERROR\r\n自動運転設定ファイル書込エラー";

constexpr char kMailAccount[] = "MAILACCOUNT";
constexpr char kMailPass[] = "MAILPASS";
constexpr char kSaveProcess[] = "自動運転オプション レジストリ保存";
constexpr char kReadProcess[] = "自動運転オプション レジストリ読込";

const DateTime kFirstDate{twrt::Date{2006, 1, 1}};

// The end-condition keys, in the order of TAutoHandleConfig::ShuryoJokenStored.
constexpr std::array<const char*, 3> kShuryoJokenKeys{"KonyuKingakuJogen", "ShushiPlus", "ShushiMinus"};

// The field name doubles as the key name in the file, so renaming a field also renames its key,
// and values already stored under the old name are no longer found.
#define KEY(section, name, def) \
  Key { section, #name, &TAutoHandleConfig::name, def }

// Every key of twrtauto.ini in reading and writing order.
const std::vector<Key>& keys() {
  // Built once on the first call. The entries hold member pointers, not addresses, so the same
  // table serves any instance once Bind has tied it to one.
  static const std::vector<Key> table = {
      KEY(kKanri, SimYMD, ""),
      KEY(kKanri, LatestDate, kFirstDate),
      KEY(kKanri, MailLatestDate, kFirstDate),
      KEY(kKihon, ShoriTimeNN, 1),
      KEY(kKihon, ShoriTimeSS, 0),
      KEY(kKihon, SokuhoSpan, 10),
      KEY(kKihon, TekichuHanteiStart, 10),
      KEY(kKihon, TekichuHanteiSpan, 3),
      KEY(kKihon, CourseHenkoCancel, false),
      KEY(kKihon, WaitGoseiShareZero, false),
      KEY(kKihon, JokenGendogakuTekiyo, false),
      KEY(kKihon, JokenGendogaku, 0),
      KEY(kKihon, JokenGendogakuKind, 0),
      KEY(kKihon, TsushinRetryCount, 1),
      KEY(kKihon, TohyoRetryCount, 1),
      KEY(kKihon, RetryWaitTime, 3),
      KEY(kKihon, NagashiMatome, true),
      KEY(kKihon, KonyuKingakuJogen, 0),
      KEY(kKihon, ShushiPlus, 0),
      KEY(kKihon, ShushiMinus, 0),
      KEY(kKihon, TimeAdjust, 1),
      KEY(kOption, KishuHenkoJogai, false),
      KEY(kOption, DaiyoEnabled1, false),
      KEY(kOption, DaiyoEnabled2, false),
      KEY(kOption, DaiyoEnabled3, false),
      KEY(kOption, DaiyoEnabled4, false),
      KEY(kOption, DaiyoEnabled5, false),
      KEY(kOption, DaiyoEnabled6, false),
      KEY(kOption, DaiyoEnabled7, false),
      KEY(kOption, DaiyoEnabled8, false),
      KEY(kOption, Daiyo1_UmaTanOnly, false),
      KEY(kOption, Daiyo4_UmaTanOnly, false),
      KEY(kOption, LogDetailOutput, true),
      KEY(kOption, Shutdown, false),
      KEY(kOption, HaibunTekichuRitsuKubun, 2),
      KEY(kMail, MailHoshiki, 0),
      KEY(kMail, MailEnabled, false),
      KEY(kMail, MailServer, ""),
      KEY(kMail, MailFrom, ""),
      KEY(kMail, MailTo, ""),
      KEY(kMail, MailNaiyoKubun, 1),
      KEY(kMail, MailKetaKubun, 1),
      KEY(kMail, MailTohyoCancel, false),
      KEY(kMail, MailTekichuHantei, false),
      KEY(kMail, MailPutSeisekiInfo, false),
      KEY(kMail, MailAllSeisekiInfo, false),
      KEY(kMail, MailRetry, false),
      KEY(kMail, MailSeisekiInfoPay, true),
      KEY(kMail, MailSeisekiInfoPayTogaiOnly, false),
      KEY(kMail, MailSeisekiInfoChakujun, true),
      KEY(kMail, MailSmtp, false),
      Key{kMail, "MailSmtpPort", &TAutoHandleConfig::MailSmtpPort, 25, twrt::inikeys::Range{1, 65535}},
  };
  return table;
}

#undef KEY

std::string keyPath() { return std::string("\\") + kRegistryKey; }

// Without an ErrorLog the entry is dropped, so callers need no check of their own.
void logError(bool dialog, int code, const char* process, const std::string& content, const std::string& detail) {
  if (!ErrorLog) return;
  if (dialog)
    ErrorLog->AddErrorLog(code, process, content, detail);
  else
    ErrorLog->AddErrorLogNoDialog(code, process, content, detail);
}

}  // namespace

TAutoHandleConfig::TAutoHandleConfig() : AppPath(twrt::paths::appPath()) {}

std::string TAutoHandleConfig::IniFileName() const { return AppPath + "/twrtauto.ini"; }

int32_t TAutoHandleConfig::SmtpPort() const { return MailSmtp ? MailSmtpPort : 25; }

DateTime TAutoHandleConfig::ShoriTime(const DateTime& postTime) const {
  // With the defaults 1 and 0 this is 120 + 60 + 0 = 180 seconds, so a 15:40:00 post time gives
  // 15:37:00.
  return postTime.addSeconds(-(2 * 60 + int64_t{ShoriTimeNN} * 60 + ShoriTimeSS));
}

DateTime TAutoHandleConfig::TekichuHanteiTime(const DateTime& postTime, int pass) const {
  // With the defaults 10 and 3, pass 0 falls 10 minutes after post time and pass 2 falls 10 + 2 *
  // 3 = 16 minutes after.
  return postTime.addSeconds((int64_t{TekichuHanteiStart} + int64_t{pass} * TekichuHanteiSpan) * 60);
}

// Trims blanks and tabs at both ends, then builds the number digit by digit. A sign, a comma or a
// blank between digits gives nullopt; a text of blanks alone never enters the digit loop and gives
// 0.
std::optional<int32_t> TAutoHandleConfig::ShuryoJokenYen(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  int64_t yen = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    yen = yen * 10 + (text[i] - '0');
    // Tested after every digit, so yen itself cannot overflow on a long run of digits: 2147483647
    // passes, 2147483648 is refused.
    if (yen > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(yen);
}

void TAutoHandleConfig::LoadFromFile() {
  std::vector<twrt::inikeys::BoundKey> bound = twrt::inikeys::Bind(*this, keys());
  // The end-condition keys once more as text, to keep what is no amount.
  static const twrt::inikeys::Default kNoText{""};
  // These entries carry no range and an empty default, so a missing key arrives as an empty text,
  // which counts as 0 yen.
  for (std::size_t i = 0; i < kShuryoJokenKeys.size(); ++i)
    bound.push_back({kKihon, kShuryoJokenKeys[i], &ShuryoJokenStored[i], &kNoText, std::nullopt});
  const bool good = twrt::inikeys::ReadKeys(bound, IniFileName(), AppPath);
  // Has to stay in the order of kShuryoJokenKeys, because the loop below pairs key, text and
  // number by index.
  int32_t* const numbers[] = {&KonyuKingakuJogen, &ShushiPlus, &ShushiMinus};
  for (std::size_t i = 0; i < kShuryoJokenKeys.size(); ++i) {
    // Replaces whatever the numeric read left in the field. "5000" gives 5000 with the keep flag
    // off; "abc" gives 0 with the flag on.
    const std::optional<int32_t> yen = ShuryoJokenYen(ShuryoJokenStored[i]);
    ShuryoJokenKeep[i] = !yen;
    *numbers[i] = yen.value_or(0);
  }
  LoadMailAccount();
  // Shown last, when all fields and the mail account have already been set.
  if (!good) twrt::inikeys::ErrorBox(kReadError);
}

void TAutoHandleConfig::SaveToFile() {
  std::vector<twrt::inikeys::BoundKey> bound = twrt::inikeys::Bind(*this, keys());
  // Points the entry of a kept amount at its stored text instead of its number. Without this the 0
  // standing in for an unreadable text would be written over it. The names are compared by
  // content.
  for (twrt::inikeys::BoundKey& k : bound)
    for (std::size_t i = 0; i < kShuryoJokenKeys.size(); ++i)
      if (ShuryoJokenKeep[i] && std::string_view(k.name) == kShuryoJokenKeys[i]) k.field = &ShuryoJokenStored[i];
  // The account goes to its own store even when the file could not be written.
  if (!twrt::inikeys::WriteKeys(bound, IniFileName(), [this] { SaveMailAccount(); }))
    twrt::inikeys::ErrorBox(kWriteError);
}

void TAutoHandleConfig::LoadMailAccount() {
  // Cleared first, so that a reload which ends early does not leave the values of the previous
  // load.
  MailAccount.clear();
  MailPass.clear();
  MailPassAvailable = true;
  try {
    twrt::UserStore store;
    if (!store.keyExists(kRegistryKey)) return;
    const auto account = store.readString(kRegistryKey, kMailAccount);
    const auto stored = store.readString(kRegistryKey, kMailPass);
    MailAccount = account.value_or("");
    // Having no stored password is not a failure: the account stays set and MailPassAvailable
    // stays true.
    if (!stored || stored->empty()) return;
    twrt::Protector protector;
    auto pass = protector.reveal(*stored);
    if (!pass) {
      // Tells an unreadable password apart from one that was never stored, as MailPass is empty in
      // both cases.
      MailPassAvailable = false;
      logError(false, rc::Invalid, kReadProcess,
               "メールのパスワード（" + std::string(kMailPass) + "）を復号できません。パスワードを入力し直してください", "");
      return;
    }
    MailPass = std::move(*pass);
    if (!twrt::Protector::isProtected(*stored)) {
      // Has its own try because the password is already usable in memory. Left to the outer
      // handler, a failed write would clear both account and password.
      try {
        store.writeString(kRegistryKey, kMailPass, protector.protect(MailPass));
      } catch (const std::exception&) {
        logError(false, rc::Invalid, kReadProcess, "メールのパスワード（" + std::string(kMailPass) + "）を保護して保存できません", "");
      }
    }
  } catch (const std::exception&) {
    // An exception after the account was assigned would otherwise leave it standing without its
    // password.
    MailAccount.clear();
    MailPass.clear();
  }
}

void TAutoHandleConfig::SaveMailAccount() {
  try {
    twrt::UserStore store;
    twrt::Protector protector;
    // Stays empty when MailPass is empty and the stored value is missing or can be decrypted, so
    // clearing the password also clears it in the store.
    std::string pass;
    if (!MailPass.empty()) {
      pass = protector.protect(MailPass);
    } else if (auto stored = store.readString(kRegistryKey, kMailPass); stored && !protector.reveal(*stored)) {
      pass = *stored;  // a password that cannot be decrypted here stays until a new one is given
    }
    // Account and password go out in one call, after the password has been prepared, so an
    // exception from protecting it leaves the stored pair as it was.
    store.writeStrings(kRegistryKey, {{kMailAccount, MailAccount}, {kMailPass, pass}});
  } catch (const twrt::UserStoreError&) {
    // A store error is reported with the path of the key; other exceptions are reported below with
    // their own text.
    logError(true, rc::Invalid, kSaveProcess, "レジストリキーを開けない", keyPath());
  } catch (const std::exception& e) {
    logError(true, rc::Exception, kSaveProcess, twrt::errorText(e), "");
  }
}
