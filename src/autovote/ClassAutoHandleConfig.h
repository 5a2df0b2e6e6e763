#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/DateTime.h"

// The automatic mode's own settings: timing of the per-race processing and of the hit checks, retries,
// substitute tickets, logging, shutdown after the run and the report mails. They are kept in twrtauto.ini in
// the program folder (CP932), key by key with a default for every key, and the mail account in the per-user
// store (MAILACCOUNT, and MAILPASS protected like the betting codes). One instance, AutoHandleConfig, lives
// while the automatic-mode window is open.
class TAutoHandleConfig {
 public:
  // Stores the program folder; every setting starts empty, 0 or false.
  TAutoHandleConfig();

  // Reads every key (a missing file or key gives its default), then the mail account. A number outside its
  // key's range takes the default and the read error box shows once; the later keys and the account are
  // still read. A file that cannot be read leaves every default and is not written over later.
  void LoadFromFile();
  // Writes every field and flushes the file, then the mail account; a failure shows the write error box.
  void SaveToFile();
  // MAILACCOUNT and MAILPASS when the key exists, else both empty. A password in plain text is stored
  // protected at once; one that cannot be decrypted reads as empty and unavailable (an error entry that
  // names the value, never its content) and is kept by the next save unless a new one is given.
  void LoadMailAccount();
  // Writes both values, the password protected, creating the key when missing; failures are error entries.
  void SaveMailAccount();

  // twrtauto.ini in the program folder.
  std::string IniFileName() const;
  // An end-condition amount as the window and the file take it: 0 when empty, whole yen (digits only, blanks
  // around them allowed) up to the largest the 32-bit keys hold, nullopt for anything else.
  static std::optional<int32_t> ShuryoJokenYen(const std::string& text);
  // The SMTP port of the mails: MailSmtpPort with the advanced setting on, else 25.
  int32_t SmtpPort() const;
  // When a race of that post time is processed: the fixed 2 minutes plus ShoriTimeNN minutes and ShoriTimeSS
  // seconds before it.
  twrt::DateTime ShoriTime(const twrt::DateTime& postTime) const;
  // When the hit check pass n (0 the first) of a race of that post time is due: TekichuHanteiStart minutes
  // after it, then every TekichuHanteiSpan minutes.
  twrt::DateTime TekichuHanteiTime(const twrt::DateTime& postTime, int pass) const;

  std::string AppPath;  // program folder, no trailing "/"

  // [Kanri]
  std::string SimYMD{};
  twrt::DateTime LatestDate{};
  twrt::DateTime MailLatestDate{};
  // [Kihon]
  uint16_t ShoriTimeNN{};  // minutes added to the fixed 2 minutes before post time
  uint16_t ShoriTimeSS{};  // seconds added likewise
  uint16_t SokuhoSpan{};
  uint16_t TekichuHanteiStart{};  // minutes after post time of the first hit check
  uint16_t TekichuHanteiSpan{};   // minutes between hit checks
  bool CourseHenkoCancel{};
  bool WaitGoseiShareZero{};
  bool JokenGendogakuTekiyo{};
  int32_t JokenGendogaku{};
  uint8_t JokenGendogakuKind{};
  uint8_t TsushinRetryCount{};
  uint8_t TohyoRetryCount{};
  uint8_t RetryWaitTime{};  // seconds
  bool NagashiMatome{};
  int32_t KonyuKingakuJogen{};  // end conditions, yen
  int32_t ShushiPlus{};
  int32_t ShushiMinus{};
  // The three end-condition keys as the file holds them (empty when missing), in the order above. A text that
  // is no end-condition amount (ShuryoJokenYen) leaves its number 0 and is kept: SaveToFile writes the text as it
  // stands while its ShuryoJokenKeep is set, until the window takes an amount for it.
  std::array<std::string, 3> ShuryoJokenStored{};
  std::array<bool, 3> ShuryoJokenKeep{};
  uint8_t TimeAdjust{};
  // [Option]
  bool KishuHenkoJogai{};
  bool DaiyoEnabled1{};
  bool DaiyoEnabled2{};
  bool DaiyoEnabled3{};
  bool DaiyoEnabled4{};
  bool DaiyoEnabled5{};
  bool DaiyoEnabled6{};
  bool DaiyoEnabled7{};
  bool DaiyoEnabled8{};
  bool Daiyo1_UmaTanOnly{};
  bool Daiyo4_UmaTanOnly{};
  bool LogDetailOutput{};
  bool Shutdown{};
  uint8_t HaibunTekichuRitsuKubun{};  // 0 up, 1 down, 2 half up
  // [Mail]
  uint8_t MailHoshiki{};
  bool MailEnabled{};
  std::string MailServer{};
  std::string MailFrom{};
  std::string MailTo{};
  uint8_t MailNaiyoKubun{};  // 0 詳細, 1 簡易
  uint8_t MailKetaKubun{};   // 0 20文字, 1 16文字
  bool MailTohyoCancel{};
  bool MailTekichuHantei{};
  bool MailPutSeisekiInfo{};
  bool MailAllSeisekiInfo{};
  bool MailRetry{};
  bool MailSeisekiInfoPay{};
  bool MailSeisekiInfoPayTogaiOnly{};
  bool MailSeisekiInfoChakujun{};
  bool MailSmtp{};
  int32_t MailSmtpPort{};  // 1-65535

  // From the per-user store.
  std::string MailAccount;
  std::string MailPass;
  bool MailPassAvailable = true;  // false when the stored password could not be decrypted
};

extern TAutoHandleConfig* AutoHandleConfig;
