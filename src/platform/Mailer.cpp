/*
 * Sends one prepared message over SMTP with a libcurl easy handle and turns every failure into a
 * Japanese text for the user. A send first checks the request, then builds the recipient list and
 * URL, sets the options and blocks the caller until the transfer ends. libcurl pulls the message
 * through a read callback, so the request must stay unchanged during the call. Callers obtain the
 * sender through one process-wide pointer, with a built-in libcurl sender behind it.
 */
#include "platform/Mailer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/CurlGlobal.h"

namespace twrt {
namespace {

Mailer* installed = nullptr;

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

struct Source {
  const std::string* data;
  std::size_t offset = 0;
};

// Hands libcurl the next piece of the message; returning 0 at its end finishes the upload. With a
// buffer of 16384 bytes, a message of 20000 goes out as 16384, then 3616, then 0.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* src = static_cast<Source*>(user);
  const std::size_t room = size * count;
  const std::size_t n = std::min(room, src->data->size() - src->offset);
  std::memcpy(buffer, src->data->data() + src->offset, n);
  src->offset += n;
  return n;
}

std::string bracketed(const std::string& address) { return "<" + address + ">"; }

// What a failure of the transfer means for the user; libcurl's own text follows in brackets.
std::string failureText(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "SMTPサーバーが見つかりません";
    case CURLE_COULDNT_CONNECT:
      return "SMTPサーバーに接続できません";
    case CURLE_OPERATION_TIMEDOUT:
      return "SMTPサーバーが時間内に応答しません";
    // Arises only when encryption was demanded, which the send does just for requests with a user
    // name.
    case CURLE_USE_SSL_FAILED:
      return "SMTPサーバーが暗号化（STARTTLS）に対応していないため、ログインせずに中止しました";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "SMTPサーバーの証明書を確認できません";
    case CURLE_SSL_CONNECT_ERROR:
      return "SMTPサーバーとの暗号化通信を始められません";
    case CURLE_LOGIN_DENIED:
      return "SMTPサーバーがログインを拒否しました";
    default:
      return "メールを送信できません";
  }
}

}  // namespace

std::string checkMailRequest(const MailRequest& r) {
  if (r.server.empty()) return "SMTPサーバーが指定されていません";
  // The name is pasted into a URL, where these characters would end the host part or turn its
  // beginning into a login.
  if (hasLineBreak(r.server) || r.server.find_first_of(" /?#@") != std::string::npos)
    return "SMTPサーバーの名前が正しくありません";
  if (r.port < 1 || r.port > 65535) return "ポート番号が範囲外です（1～65535）：" + std::to_string(r.port);
  if (r.sender.empty()) return "送信元メールアドレスが指定されていません";
  // The address becomes part of an SMTP command line, which a line break would end early.
  if (hasLineBreak(r.sender)) return "送信元メールアドレスに改行が含まれています";
  if (r.recipients.empty()) return "送信先メールアドレスが指定されていません";
  for (const std::string& to : r.recipients) {
    if (to.empty()) return "送信先メールアドレスに空の宛先があります";
    if (hasLineBreak(to)) return "送信先メールアドレスに改行が含まれています";
  }
  return {};
}

std::string mailUrl(const std::string& server, int port) {
  const std::string host = server.find(':') != std::string::npos ? "[" + server + "]" : server;
  return std::string(port == 465 ? "smtps://" : "smtp://") + host + ":" + std::to_string(port);
}

Mailer& mailer() {
  static CurlMailer curl;
  return installed ? *installed : curl;
}

void setMailer(Mailer* m) { installed = m; }

MailResult CurlMailer::send(const MailRequest& request) {
  MailResult r;
  r.error = checkMailRequest(request);
  if (!r.error.empty()) return r;
  initCurl();
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    r.error = "メールを送信できません（SMTPクライアントを作成できません）";
    return r;
  }
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_slist* list = nullptr;
  for (const std::string& to : request.recipients) {
    curl_slist* next = curl_slist_append(list, bracketed(to).c_str());
    if (!next) {
      // A failed append leaves the earlier list intact and still owned here, so it is freed before
      // returning.
      curl_slist_free_all(list);
      r.error = "メモリが不足しているためメールを送信できません";
      return r;
    }
    list = next;
  }
  // libcurl keeps only the pointer to this list, so it has to outlive the transfer.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcpt(list, curl_slist_free_all);
  Source source{&request.message};
  const std::string url = mailUrl(request.server, request.port);
  const std::string from = bracketed(request.sender);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSecs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeoutSecs);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
  curl_easy_setopt(c, CURLOPT_READDATA, &source);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.message.size()));
  // Only the login in the request counts; a .netrc file of the user is not consulted.
  curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.c_str());
  if (!request.userName.empty()) {
    // The login goes only over an encrypted connection: STARTTLS is required.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_USERNAME, request.userName.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  } else {
    // This only rules out STARTTLS; on port 465 the smtps scheme still encrypts from the first
    // byte.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    r.sent = true;
    return r;
  }
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  // The buffer stays empty when libcurl has no details, and the general text of the code stands
  // in.
  std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  // The reply code is added only when the text lacks it: a detail already containing 535 is left
  // alone.
  if (code >= 400 && detail.find(std::to_string(code)) == std::string::npos) detail += ", SMTP " + std::to_string(code);
  r.error = failureText(rc) + "（" + detail + "）";
  // No error text ever carries the password, whatever a server sent back.
  if (!request.password.empty()) {
    for (std::size_t p; (p = r.error.find(request.password)) != std::string::npos;)
      r.error.replace(p, request.password.size(), "****");
  }
  return r;
}

}  // namespace twrt
