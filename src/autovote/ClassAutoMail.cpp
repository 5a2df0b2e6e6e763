// Report mails of the automatic mode: message text, SMTP sending with retries, and the texts they carry.
#include "autovote/ClassAutoMail.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/ClassAutoHandleRun.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitGeneral.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/Mailer.h"
#include "platform/ResultCodes.h"
#include "platform/jconvert.h"

namespace {

// Head and tail take 18 characters of the 75 allowed, which leaves room for 42 bytes of JIS: they
// give 56 base64 characters, 74 in all, while 43 bytes give 60 and so 78.
constexpr std::string_view kWordHead = "=?ISO-2022-JP?B?";
constexpr std::string_view kWordTail = "?=";
constexpr std::size_t kMaxWord = 75;
// A multiple of four, so each full line holds whole base64 groups, 57 bytes of the body.
constexpr std::size_t kBase64Line = 76;

// Two process names tell the entries apart in the event log: the first is for failures while
// SendMail prepares a mail, the second for those recorded by SendMailSub.
constexpr char kProcessSend[] = "自動運転 - メール送信";
constexpr char kProcessSendSub[] = "自動運転 - メール送信サブ";

std::string base64(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A CP932 text as JIS. The text is CP932 whatever the guess says.
std::string jisOf(std::string_view sjis) {
  // Short CP932 text can look like another encoding. Any guess other than ASCII or CP932 is
  // overruled by converting with SjisToJis, which does not depend on the guess.
  const int code = twrt::DetectKanjiCode(sjis);
  if (code == twrt::kKanjiAscii || code == twrt::kKanjiSjis) return twrt::ConvertKanjiCode(sjis, twrt::kKanjiJis);
  return twrt::SjisToJis(sjis);
}

// The encoded word of a part of a subject, in CP932.
std::string encodedWord(std::string_view sjis) {
  return std::string(kWordHead) + base64(jisOf(sjis)) + std::string(kWordTail);
}

// Strips blanks and tabs only; line breaks stay in the result. A text of nothing but blanks gives
// an empty string.
std::string trimBlanks(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

// The domain of the sender's address for the message id.
std::string domainOf(const std::string& address) {
  // The last @ counts. A sender written with a display name and angle brackets leaves a closing >
  // in the domain, which fails the character test below and gives localhost.
  const std::size_t at = address.rfind('@');
  std::string d = at == std::string::npos ? std::string() : address.substr(at + 1);
  for (char c : d)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return "localhost";
  return d.empty() ? "localhost" : d;
}

void errorEntry(const char* process, const std::string& content) {
  if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, process, content, "");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Message text

std::string MailJisText(std::string_view text) { return jisOf(twrt::cp932::fromUtf8(text)); }

// Fills each word with as many characters as fit. Every word is converted to JIS on its own, so it
// can be decoded without its neighbours. An empty subject gives no words.
std::vector<std::string> MailSubjectWords(std::string_view subject) {
  const std::string sjis = twrt::cp932::fromUtf8(subject);
  std::vector<std::string> words;
  std::size_t start = 0, end = 0;  // the part sjis[start, end) fits one word
  while (end < sjis.size()) {
    // A lead byte at the very end of the text counts as a single byte, so next never passes the
    // end.
    const bool pair = twrt::cp932::isLeadByte(static_cast<unsigned char>(sjis[end])) && end + 1 < sjis.size();
    const std::size_t next = end + (pair ? 2 : 1);
    // The whole part is encoded again for each character, because JIS escape sequences and base64
    // padding keep the length from growing evenly. The test end > start guarantees each word at
    // least one character.
    if (end > start && encodedWord(std::string_view(sjis).substr(start, next - start)).size() > kMaxWord) {
      words.push_back(encodedWord(std::string_view(sjis).substr(start, end - start)));
      // The character that did not fit becomes the first of the next word.
      start = end;
    }
    end = next;
  }
  if (end > start) words.push_back(encodedWord(std::string_view(sjis).substr(start, end - start)));
  return words;
}

std::vector<std::string> MailAddressList(std::string_view text) {
  std::vector<std::string> list;
  std::size_t from = 0;
  // With no separator left, sep is the text's length and from then passes it, which ends the loop.
  // The text "a; ,b" gives a and b, as the blank item between the separators is dropped.
  while (from <= text.size()) {
    const std::size_t sep = std::min(text.find_first_of(",;", from), text.size());
    std::string item = trimBlanks(text.substr(from, sep - from));
    if (!item.empty()) list.push_back(std::move(item));
    from = sep + 1;
  }
  return list;
}

// The body must already be JIS, because the charset header is fixed. Sender, recipients and
// message id are written as given; only the subject is encoded.
std::string MailMessageText(const TMailHeader& h, std::string_view jisBody) {
  // Built as local time, so the Date header carries the machine's offset from UTC.
  const QDateTime date(QDate(h.Date.date.year, h.Date.date.month, h.Date.date.day),
                       QTime(h.Date.hour, h.Date.minute, h.Date.second));
  std::string to;
  for (const std::string& a : h.To) to += (to.empty() ? "" : ", ") + a;
  std::string subject;
  // Further words go on folded lines that start with a blank; mail readers drop that space between
  // encoded words and show one unbroken subject.
  for (const std::string& w : MailSubjectWords(h.Subject)) subject += (subject.empty() ? "" : "\r\n ") + w;

  std::string m = "Date: " + date.toString(Qt::RFC2822Date).toStdString() + "\r\n";
  m += "From: " + h.From + "\r\n";
  m += "To: " + to + "\r\n";
  m += "Subject: " + subject + "\r\n";
  m += "Message-ID: " + h.MessageId + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "\r\n";
  const std::string b = base64(jisBody);
  // 200 base64 characters become lines of 76, 76 and 48; an empty body adds no line.
  for (std::size_t i = 0; i < b.size(); i += kBase64Line) m += b.substr(i, kBase64Line) + "\r\n";
  return m;
}

// ---------------------------------------------------------------------------------------------
// Report mails

TAutoMail::TAutoMail(TAutoHandleRun& run) : run_(run) {}

// Saves after every line, so the log file shows how far a mail had got even when a later step
// hangs.
void TAutoMail::log(const std::string& text) {
  run_.AutoLog.WriteAutoLog(text, 0, true, false);
  run_.AutoLog.SaveAutoLog();
}

// The date comes from the run and not the clock. On 5 July the subject 東京11R of a vote mail
// becomes "07/05東京11R 投票". An unknown kind throws, which SendMail turns into an event log entry
// without sending.
std::string TAutoMail::MailSubject(TMailKind kind, const std::string& subject) const {
  const std::string date = twoDigits(run_.RunDate.month) + "/" + twoDigits(run_.RunDate.day);
  std::string s;
  switch (kind) {
    case TMailKind::Shuryo:
      s = date + "自動運転";
      break;
    case TMailKind::Tohyo:
      s = date + subject + " 投票";
      break;
    case TMailKind::Tekichu:
      s = date + subject + " 成績";
      break;
    case TMailKind::SeisekiInfo:
      s = date + "成績情報";
      break;
    default:
      throw std::invalid_argument("メール種別が正しくありません（" + std::to_string(static_cast<int>(kind)) + "）");
  }
  if (run_.TestMode) s += "　テスト";
  return s;
}

void TAutoMail::SendMail(TMailKind kind, const std::string& subject, const std::string& body) {
  // A simulation run sends nothing, whereas TestMode does not stop the mail and only marks its
  // subject.
  if (!Settings || !Settings->MailEnabled || run_.RunMode == AutoRunMode::Simulation) return;
  try {
    log("メール件名設定");
    const std::string s = MailSubject(kind, subject);
    log("ポート番号設定");
    const int32_t port = Settings->SmtpPort();
    log("メール本文エンコード開始");
    // The line break is added before encoding, so the body ends with a complete line. SendMailSub
    // expects the result as JIS.
    const std::string text = MailJisText(body + "\r\n");
    log("メール本文エンコード終了");
    log("メール送信処理開始");
    const int r = SendMailSub(Settings->MailServer, Settings->MailFrom, Settings->MailAccount, Settings->MailPass,
                              Settings->MailTo, s, text, port);
    // SendMailSub reports failure by its return value and has already recorded the reason, so only
    // the outcome is logged here.
    log(r == rc::Ok ? "メール送信処理正常終了" : "メール送信処理エラー");
  } catch (const std::exception& e) {
    errorEntry(kProcessSend, twrt::errorText(e));
  }
}

int TAutoMail::SendMailSub(const std::string& server, const std::string& sender, const std::string& account,
                           const std::string& password, const std::string& recipients, const std::string& subject,
                           const std::string& body, int32_t port) {
  // Cleared first so that SendTestMail cannot pick up the reason of an earlier call.
  lastError_.clear();
  try {
    twrt::MailRequest req;
    req.server = trimBlanks(server);
    req.port = port;
    req.sender = trimBlanks(sender);
    req.recipients = MailAddressList(recipients);
    // Account and password are passed untrimmed, unlike the server and the addresses, since blanks
    // may belong to them.
    req.userName = account;
    req.password = password;
    // Checked before any connection is made: a request that fails here gets one error entry and no
    // retry.
    std::string reason = twrt::checkMailRequest(req);
    // The request has no field filled with the subject at this point, so it is tested separately.
    if (reason.empty() && hasLineBreak(subject)) reason = "件名に改行が含まれています";
    if (!reason.empty()) {
      failed(reason);
      return rc::Exception;
    }
    const twrt::DateTime now = twrt::now();
    // Id and date are made once, before the loop, so every retry sends the identical message and a
    // receiver can recognise a repeat by its id.
    const std::string id = "<" + twrt::fmt::ymdhns(now) + "." +
                           QUuid::createUuid().toString(QUuid::Id128).toStdString() + "@" + domainOf(req.sender) +
                           ">";
    req.message = MailMessageText({req.sender, req.recipients, subject, now, id}, body);

    const int attempts = Settings && Settings->MailRetry ? kMailAttempts : 1;
    // Ends only through the returns or an exception. With n attempts there are at most n - 1
    // waits, and without retry a failure returns at once.
    for (int attempt = 1;; ++attempt) {
      // Every attempt has a connection of its own.
      log("SMTP接続");
      log("メール送信");
      const twrt::MailResult r = twrt::mailer().send(req);
      log("SMTP切断");
      if (r.sent) return rc::Ok;
      // Each failed attempt makes its own error entry, and lastError_ keeps the latest reason even
      // when a later attempt succeeds.
      failed(r.error);
      if (attempt >= attempts) return rc::Exception;
      WaitWithMessages(kMailRetryWaitMs);
      log("メール送信リトライ");
    }
  } catch (const std::exception& e) {
    failed(twrt::errorText(e));
    return rc::Exception;
  }
}

void TAutoMail::failed(const std::string& reason) {
  lastError_ = reason;
  errorEntry(kProcessSendSub, reason);
}

int TAutoMail::SendTestMail(const std::string& server, const std::string& sender, const std::string& account,
                            const std::string& password, const std::string& recipients, const std::string& subject,
                            const std::string& body, int32_t port, std::string& error) {
  // Calls SendMailSub directly, so the test mail goes out even with mails switched off in the
  // settings.
  const int r = SendMailSub(server, sender, account, password, recipients, subject, body, port);
  // The result decides, not lastError_, which still holds text after a send that succeeded on a
  // retry.
  error = r == rc::Ok ? std::string() : lastError_;
  if (r != rc::Ok) {
    run_.AutoLog.WriteAutoLog("メール送信処理エラー", 0, true, false);
    if (!error.empty()) run_.AutoLog.WriteAutoLog(error, 0, false, true);
    run_.AutoLog.SaveAutoLog();
  }
  return r;
}

void TAutoMail::SendErrorMail(const std::string& reason, std::string_view jo, int raceNo) {
  // Logged before the settings are tested, so the reason shows on screen even when no mail is
  // wanted. It is not saved here: the first log line of SendMail does that, or else the next save.
  run_.AutoLog.WriteAutoLog(reason, 0, true, false);
  if (!Settings || !Settings->MailEnabled || !Settings->MailTohyoCancel) return;
  const std::string body =
      TAutoHandleRun::RaceHeaderText(jo, raceNo, 0, 0) + "\r\n投票が中止されました\r\n事由：" + reason;
  // Race 5 gives "05R" after the course name; MailSubject then adds the run's date and 投票.
  SendMail(TMailKind::Tohyo, GetJomei(jo) + twoDigits(raceNo) + "R", body);
}

// ---------------------------------------------------------------------------------------------
// Texts of the mails and the screen log

std::string TAutoMail::ChakujunText(std::string_view jo, int raceNo, int starters, const twrt::Date& raceDate) {
  namespace c = twrt::cols;
  // A failure gives an empty text and a log line instead of an exception, so the caller can go on
  // without the placings.
  try {
    struct Entry {
      int place = 0;
      std::string name;
    };
    // Ten slots for five places, because dead heats can return more rows: places 1, 2, 3, 4, 5, 5
    // are six. An eleventh row makes at() throw, which empties the result.
    std::array<Entry, 10> entries;
    const int places = std::max(0, std::min(starters, 5));
    // One placeholder for each expected place: 4 starters give four, 8 give five, and 0 or fewer
    // give none.
    for (int i = 1; i <= places; ++i) entries[static_cast<std::size_t>(i - 1)] = {i, "未確定"};

    log("テーブル参照開始");
    if (!dmdHL) throw std::logic_error("データモジュールがありません");
    const auto q = [](const char* s) { return "\"" + std::string(s) + "\""; };
    // Rows with place 0 are left out, and equal places are ordered by horse number. The order
    // matters because rows fill the slots in sequence.
    const std::string sql = "select " + q(c::KakuteiChakujun) + ", " + q(c::Bamei) + " from " +
                            q(twrt::tables::UmagotoRace) + " where " + q(c::KaisaiNengappi) + " = :開催年月日 and " +
                            q(c::KeibajoCode) + " = :競馬場コード and " + q(c::RaceBango) + " = :レース番号 and " +
                            q(c::KakuteiChakujun) + " <> 0 and " + q(c::KakuteiChakujun) + " <= 5 order by " +
                            q(c::KakuteiChakujun) + ", " + q(c::Umaban);
    twrt::db::Query query(dmdHL->conRacese, sql);
    log(std::string("開催年月日：") + twrt::fmt::shortDate(raceDate));
    log("競馬場コード：" + std::string(jo));
    log("レース番号：" + std::to_string(raceNo));
    query.bindDate(":開催年月日", raceDate);
    query.bind(":競馬場コード", std::string(jo));
    query.bind(":レース番号", int64_t{raceNo});
    for (std::size_t n = 1; query.next(); ++n) {
      const int64_t place = query.integer(c::KakuteiChakujun);
      const std::string name = query.text(c::Bamei);
      log(std::to_string(n) + "頭目 確定着順：" + std::to_string(place) + "着");
      log(std::to_string(n) + "頭目 馬名：" + name);
      // The slot follows the row number, not the place. With places 1, 2, 2, 4 and eight starters,
      // the third row overwrites placeholder 3 with place 2, and the fifth slot stays 未確定.
      entries.at(n - 1) = {static_cast<int>(place), name};
    }

    log("着順情報文字列生成");
    std::string text = "[着順]";
    for (const Entry& e : entries) {
      // Slots are filled from the front without gaps, so the first place 0 marks the end.
      if (e.place == 0) break;
      text += "\r\n" + std::to_string(e.place) + "着 " + e.name;
    }
    log("テーブル参照終了");
    return text;
  } catch (const std::exception& e) {
    log(std::string("本文構成（着順情報）処理時エラー（") + twrt::errorText(e) + "）");
    return {};
  }
}

// Each coefficient is used only by its own option, shown to one decimal: 1.26 appears as 1.3. An
// option outside 0 to 2 leaves the text ending after the equals sign.
std::string TAutoMail::ChoseiOptionText(int option, twrt::FixCoef gensanKeisu, twrt::FixCoef choseiKeisu) {
  std::string text = "的中率調整オプション = ";
  char b[64];
  if (option == 0) {
    text += "使用しない";
  } else if (option == 1) {
    std::snprintf(b, sizeof b, "%3.1f", gensanKeisu.Factor());
    text += std::string("平均的中率×") + b + "を誤差として的中率から減算する";
  } else if (option == 2) {
    std::snprintf(b, sizeof b, "%3.1f", choseiKeisu.Factor());
    text += std::string("的中率×") + b + "を誤差補正した的中率として扱う";
  }
  return text;
}
