// Purchases through the JRA betting library, and the summary and purchase mail of every account's purchase.
#include "autovote/ClassAutoTohyo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormIpatNinshoCode.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/CheckedInt.h"
#include "platform/Clock.h"
#include "platform/IpatLibrary.h"
#include "platform/ResultCodes.h"

namespace {

constexpr char kBetProcess[] = "自動運転 - IPAT投票";
constexpr char kMailProcess[] = "自動運転 - メール本文設定～メール送信処理呼び出し";

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

bool isJra(std::string_view jo) { return StrToIntDef(jo, 0) <= 10; }

TConfig& config() {
  if (!Config) throw std::logic_error("設定が読み込まれていません");
  return *Config;
}

// The text without the blanks and control characters at both ends.
std::string_view trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// An entry of the result list that belongs to a call that was made.
bool made(const _TohyoKekkaWork& e) { return e.Called || e.Code != 0 || e.Kingaku != 0 || !e.Kekka.empty(); }

bool showsPurchase(const _TohyoKekkaWork& e) { return e.Kingaku >= 1 || e.Kekka.find(u'0') != std::u16string::npos; }

void pumpMessages() { QCoreApplication::processEvents(); }

// The hourglass for its lifetime (when there is a GUI application).
class WaitCursor {
 public:
  WaitCursor() : on_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

TAutoTohyo::TAutoTohyo(TAutoHandleRun& run) : run_(run) {
  // The purchases always write the long marker; the call's results are run_.TohyoKekka[call].
  OnWriteIpatTohyoLog = [this](std::size_t call, int account, const std::vector<std::string>& lines,
                               int32_t sequence, const std::u16string&) {
    run_.WriteIpatTohyoLog(call, account, lines, sequence, true);
  };
}

void TAutoTohyo::log(const std::string& text) { run_.AutoLog.WriteAutoLog(text, 0, true, false); }

bool TAutoTohyo::IsStopCode(int32_t code) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7lld", std::llabs(static_cast<long long>(code)));
  return b[4] == '8';
}

// ---------------------------------------------------------------------------------------------
// Buckets

std::size_t TAutoTohyo::TohyoMatomeSize(int joCode) {
  return (joCode <= 10 ? kIpatCalls : kRakutenCalls) * kLinesPerCall;
}

void TAutoTohyo::InitTohyoMatome(int joCode, std::vector<std::string>& lines, int32_t& count) {
  count = 0;
  lines.assign(TohyoMatomeSize(joCode), std::string());
}

// ---------------------------------------------------------------------------------------------
// JRA purchase

void TAutoTohyo::IpatTohyo(_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                           int32_t count) {
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) return;  // nothing is bought but in a live run
  TConfig& cfg = config();
  const TIpatCode& slot = cfg.IpatCode.at(static_cast<std::size_t>(account) - 1);
  _TohyoKozaWork& koza = race.Ipat.at(static_cast<std::size_t>(account));
  log("使用投票口座 = " + slot.Name + "  買い目の数 = " + std::to_string(count));

  int64_t accountSum = 0;
  run_.InitTohyoKekka(kIpatCalls);
  const int attempts = run_.AutoConfig.TohyoRetryCount + 1;
  for (std::size_t i = 0; i < kIpatCalls; ++i) {
    std::string batch;
    for (std::size_t k = i * kLinesPerCall; k < (i + 1) * kLinesPerCall && k < lines.size(); ++k) batch += lines[k];
    if (i > 0 && batch.empty()) return;

    _TohyoKekkaWork& e = run_.TohyoKekka[i];
    for (int attempt = 0; attempt < attempts; ++attempt) {
      cfg.ApplyIpatCode(account);
      e.Code = ExecIpatBet(slot.InetID, slot.KanyushaNo, slot.AnshoNo, slot.ParsNo, batch, 1, e);
      if (e.Kingaku >= 1) {
        accountSum = twrt::checkedAdd(accountSum, e.Kingaku);
        koza.Kingaku = accountSum;
        koza.Zandaka = e.Zandaka;
        koza.KonyuKanoSu = e.KonyuKanoSu;
        break;
      }
      log("IPAT投票時エラー");
      if (ErrorLog) ErrorLog->AddErrorLogNoDialog(e.Code, kBetProcess, "", "");
      // An answer that shows lines bought is not tried again: the lines are logged as they stand.
      const bool bought = showsPurchase(e);
      if (IsStopCode(e.Code)) {
        if (bought && OnWriteIpatTohyoLog) OnWriteIpatTohyoLog(i, account, lines, sequence, e.Kekka);
        return;
      }
      if (bought) break;
      WaitWithMessages(run_.AutoConfig.RetryWaitTime * 1000);
    }
    if (OnWriteIpatTohyoLog) OnWriteIpatTohyoLog(i, account, lines, sequence, e.Kekka);
  }
}

int32_t TAutoTohyo::ExecIpatBet(const std::string& inetId, const std::string& kanyushaNo, const std::string& anshoNo,
                                const std::string& parsNo, const std::string& lines, int32_t flag,
                                _TohyoKekkaWork& out) {
  out.Kingaku = 0;
  out.KonyuKanoSu = 0;
  out.Yobi = 0;
  out.Zandaka = 0;
  out.Kekka.clear();
  out.Called = true;
  twrt::IpatBetAnswer answer;
  const int32_t code =
      twrt::ipatLibrary().bet(twrt::IpatCodes{inetId, kanyushaNo, anshoNo, parsNo}, lines, flag, answer);
  out.Kingaku = answer.amount;
  out.KonyuKanoSu = answer.purchasable;
  out.Yobi = answer.fourth;
  out.Zandaka = answer.balance;
  out.Kekka.assign(answer.marks.begin(), answer.marks.end());
  pumpMessages();
  if (code != 0 && ErrorLog) ErrorLog->AddLog("IPAT投票エラー エラーコード=" + std::to_string(code));
  return code;
}

// ---------------------------------------------------------------------------------------------
// Summary and result text

void TAutoTohyo::ShukeiTohyoKekka(int64_t& raceBought, const std::vector<std::string>& lines, std::string_view jo,
                                  std::string& mailText) {
  // Every call that bought counts, also after one that failed; the purchase was normal only when every
  // call made answered 0 and bought.
  int32_t lastCode = 0;
  int64_t accountSum = 0;
  bool normal = true;
  for (const _TohyoKekkaWork& e : run_.TohyoKekka) {
    if (!made(e)) continue;
    if (e.Code != 0) lastCode = e.Code;
    if (e.Code != 0 || e.Kingaku <= 0) normal = false;
    if (e.Kingaku <= 0) continue;
    raceBought = twrt::checkedAdd(raceBought, e.Kingaku);
    run_.TohyoRuikei = twrt::checkedAdd(run_.TohyoRuikei, e.Kingaku);
    accountSum = twrt::checkedAdd(accountSum, e.Kingaku);
  }
  if (accountSum <= 0) normal = false;
  const std::string resultText =
      LogTohyoKekka(normal ? std::nullopt : std::optional<int32_t>(lastCode), accountSum, jo, raceBought);
  if (run_.AutoConfig.MailEnabled) AddTohyoMailText(raceBought, lines, jo, mailText, resultText);
}

std::string TAutoTohyo::LogTohyoKekka(std::optional<int32_t> errorCode, int64_t accountSum, std::string_view jo,
                                      int64_t raceBought) {
  std::string text = "投票結果正常";
  if (errorCode) {
    const int32_t code = *errorCode;
    std::string caption;
    if (code == 0)
      caption = kNoPurchaseCaption;
    else if (isJra(jo))
      caption = twrt::ipatLibrary().errorCaption(code);
    else if (RakutenErrorText)
      caption = RakutenErrorText(code);
    text = std::string(raceBought > 0 ? "一部投票エラー（コード=" : "投票エラー（コード=") + std::to_string(code) +
           "）" + "\r\n" + caption;
  }
  log("投票結果 …… " + text);
  log("投票金額 = " + std::to_string(accountSum) + "円");
  return text;
}

void TAutoTohyo::AddTohyoMailText(int64_t raceBought, const std::vector<std::string>& lines, std::string_view jo,
                                  std::string& mailText, const std::string& resultText) {
  std::string listPart;
  if (run_.AutoConfig.MailNaiyoKubun == 0)
    listPart = "\r\n" + (isJra(jo) ? run_.IpatKaimeListText(lines) : run_.RakutenKaimeListText(lines));
  const std::string daiyoPart = DaiyoPairsText ? DaiyoPairsText() : std::string();
  const std::string totalPart = raceBought > 0 ? run_.KaimeLineText("投票計", raceBought) : std::string();
  const twrt::DateTime t = twrt::now();
  mailText += "\r\n(" + twoDigits(t.hour) + ":" + twoDigits(t.minute) + ")" + "\r\n" + resultText + listPart +
              daiyoPart + totalPart + "\r\n";
}

std::string TAutoTohyo::ZandakaText(const _RaceTohyoWork& race, std::string_view jo) const {
  std::string text = "\r\n";
  const bool jra = isJra(jo);
  for (std::size_t n = 1; n <= 5; ++n) {
    const _TohyoKozaWork& koza = jra ? race.Ipat[n] : race.Rakuten[n];
    if (koza.Kingaku <= 0) continue;
    if (jra) {
      text += "\r\n投票口座 " + config().IpatCode[n - 1].Name + "\r\n";
    } else {
      text += "投票口座 楽天銀行\r\n";
    }
    text +=
        run_.KaimeLineText("残高", koza.Zandaka) + "\r\n" + "購入可能件数" + std::to_string(koza.KonyuKanoSu) + "\r\n";
  }
  return text;
}

void TAutoTohyo::SendTohyoMail(const _RaceTohyoWork& race, int raceNo, std::string_view jo, const std::string& mailText,
                               int trackCode) {
  if (run_.RunMode != AutoRunMode::Live || !run_.AutoConfig.MailEnabled || run_.TestMode) return;
  if (trimmed(mailText).empty()) return;
  try {
    log("メール本文設定");
    run_.AutoLog.SaveAutoLog();
    const std::string footer = run_.TohyoRuikei > 0
                                   ? "\r\n" + run_.KaimeLineText("投票累計", run_.TohyoRuikei) + ZandakaText(race, jo)
                                   : std::string();
    const std::string subject = GetJomei(jo) + twoDigits(raceNo) + "R";
    const std::string body =
        subject + GetTrackShortName(trackCode) + std::to_string(race.Kyori) + "m" + mailText + footer;
    if (run_.OnSendMail) run_.OnSendMail(2, subject, body);
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, kMailProcess, e.what(), "");
  }
}

// ---------------------------------------------------------------------------------------------
// Instant deposit

int32_t TAutoTohyo::IpatSokuPatNyukin() {
  TConfig& cfg = config();
  if (cfg.SelInetID.empty()) {
    bool ok;
    if (ShowIpatNinshoCode) {
      ok = ShowIpatNinshoCode();
    } else {
      TfrmIpatNinshoCode dialog;
      ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok || cfg.SelInetID.empty()) return rc::Invalid;
  }
  WaitCursor hourglass;
  pumpMessages();
  cfg.ApplySelectedIpatCode();
  const int32_t result = twrt::ipatLibrary().instantDeposit(
      twrt::IpatCodes{cfg.SelInetID, cfg.SelKanyushaNo, cfg.SelAnshoNo, cfg.SelParsNo});
  pumpMessages();
  return result;
}
