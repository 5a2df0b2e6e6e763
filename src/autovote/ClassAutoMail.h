#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FixedPoint.h"
#include "platform/DateTime.h"

class TAutoHandleConfig;
class TAutoHandleRun;

// Kinds of report mails; the kind gives the subject.
enum class TMailKind : uint8_t {
  Shuryo = 1,       // end of the run: "mm/dd自動運転"
  Tohyo = 2,        // purchase, test-mode lists and cancel notices: "mm/dd" + race + " 投票"
  Tekichu = 3,      // hit check of a race: "mm/dd" + race + " 成績"
  SeisekiInfo = 4,  // results of every race: "mm/dd成績情報"
};

// ---- Message text

// A text of the program (UTF-8) as ISO-2022-JP bytes: CP932, then to JIS. The text is CP932 whatever the
// code guess says, so a text it takes for EUC-JP or leaves undecided is still converted as Shift-JIS.
std::string MailJisText(std::string_view text);
// The subject as RFC 2047 words "=?ISO-2022-JP?B?...?=" of at most 75 characters each; a subject too long for
// one word is cut between characters, and each part is converted on its own (so each ends in ASCII).
std::vector<std::string> MailSubjectWords(std::string_view subject);
// The addresses of an address list: items between "," or ";", blanks around them dropped, empty items left out.
std::vector<std::string> MailAddressList(std::string_view text);

struct TMailHeader {
  std::string From;
  std::vector<std::string> To;
  std::string Subject;  // UTF-8
  twrt::DateTime Date;  // local time
  std::string MessageId;
};
// The whole message: Date, From, To, Subject, Message-ID, MIME-Version, Content-Type text/plain with the
// ISO-2022-JP charset, Content-Transfer-Encoding base64, an empty line and the body (already ISO-2022-JP) in
// Base64 lines of at most 76 characters; CR LF line ends.
std::string MailMessageText(const TMailHeader& header, std::string_view jisBody);

// ---- Report mails of the automatic mode

// The report mails of the run that owns it: subjects by kind, conversion, SMTP sending with retries, the
// cancel notice, and the finishing-order and adjustment texts of the mails and the screen log. Its progress
// goes to the run's screen log (each line stamped and saved at once), failures to the event log. A mail that
// fails never changes anything else of the run.
class TAutoMail {
 public:
  explicit TAutoMail(TAutoHandleRun& run);
  TAutoMail(const TAutoMail&) = delete;
  TAutoMail& operator=(const TAutoMail&) = delete;

  // The automatic-mode settings the mails read (MailEnabled, MailServer, MailFrom, MailTo, the account and
  // password, MailSmtp and MailSmtpPort, MailRetry, MailTohyoCancel). Without them no mail is sent.
  const TAutoHandleConfig* Settings = nullptr;

  static constexpr int kMailAttempts = 3;      // with MailRetry on
  static constexpr int kMailRetryWaitMs = 3000;

  // Composes the subject of `kind` (the run date as "mm/dd", `subject` for the race kinds, "　テスト" in test
  // mode), converts the body + CR LF and sends it. Nothing happens with mails off or in a simulation.
  void SendMail(TMailKind kind, const std::string& subject, const std::string& body);
  // Sends one mail: `body` is already ISO-2022-JP; the subject is UTF-8. One attempt, or up to three with
  // MailRetry, 3000 ms apart (WaitWithMessages). 0 when sent, else -999 (bad input fails at once, without
  // a retry). Each failure is the event-log entry "自動運転 - メール送信サブ" with the reason.
  int SendMailSub(const std::string& server, const std::string& sender, const std::string& account,
                  const std::string& password, const std::string& recipients, const std::string& subject,
                  const std::string& body, int32_t port);
  // The test mail of the options dialog: SendMailSub, and on failure the screen log says so with the reason,
  // which also comes back in `error`.
  int SendTestMail(const std::string& server, const std::string& sender, const std::string& account,
                   const std::string& password, const std::string& recipients, const std::string& subject,
                   const std::string& body, int32_t port, std::string& error);
  // The cancel notice of a race: logs the reason; with MailEnabled and MailTohyoCancel also mails it (kind 2).
  void SendErrorMail(const std::string& reason, std::string_view jo, int raceNo);

  // The subject of a mail of `kind` on the run date.
  std::string MailSubject(TMailKind kind, const std::string& subject) const;

  // "[着順]" and a line per place of the first min(starters, 5): "n着 name" from the confirmed order in
  // 馬毎レース情報, "n着 未確定" for the places not yet confirmed; a dead heat gives two lines of one place.
  // Empty when the table cannot be read (the screen log says why).
  std::string ChakujunText(std::string_view jo, int raceNo, int starters, const twrt::Date& raceDate);
  // "的中率調整オプション = " and the hit-rate adjustment in words.
  static std::string ChoseiOptionText(int option, twrt::FixCoef gensanKeisu, twrt::FixCoef choseiKeisu);

 private:
  void log(const std::string& text);
  // A failure of SendMailSub: the event-log entry, and its reason kept for the caller.
  void failed(const std::string& reason);
  TAutoHandleRun& run_;
  std::string lastError_;  // the reason of the last failure of SendMailSub
};
