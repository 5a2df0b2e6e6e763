// Purchases through the JRA betting library and the local-racing service, and the summary and purchase mail of
// every account's purchase.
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
#include "autovote/ClassRakutenBetting.h"
#include "autovote/FormIpatNinshoCode.h"
#include "autovote/UnitKonyuKiroku.h"
#include "datalink/FormNVLink.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DataLink.h"
#include "platform/IpatLibrary.h"
#include "platform/ResultCodes.h"

namespace {

constexpr char kBetProcess[] = "自動運転 - IPAT投票";
constexpr char kRakutenLoginProcess[] = "自動運転 - 楽天ログイン";
constexpr char kRakutenBetProcess[] = "自動運転 - 楽天投票";
constexpr char kKirokuProcess[] = "自動運転 - 購入記録出力";
// The local code of the 800s that is tried again (stage 17 投票結果, reason 898 応答がありません).
constexpr int32_t kRakutenRetriedCode = -17898;

// Stage texts (the first two of the five digits of a local result code) and reason texts (the last three).
struct CodeText {
  int number;
  const char* text;
};
// Looked up by number, not by position, so gaps between the numbers are fine and entries may be
// added in any order. Stage 0 is empty on purpose: a code such as -805 reads as "00805", and its
// text begins with an empty line.
constexpr CodeText kRakutenStages[] = {
    {0, ""},
    {1, "処理：認証コードチェック"},
    {2, "処理：投票パラメタ変換"},
    {3, "処理：コンボ情報取得"},
    {11, "処理：トップページへのアクセス"},
    {12, "処理：ログイン"},
    {13, "処理：ログアウト"},
    {14, "処理：投票要領情報取得"},
    {15, "処理：投票"},
    {16, "処理：合計確認"},
    {17, "処理：投票結果"},
    {22, "処理：照会ページへのアクセス"},
    {31, "処理：入金ページへのアクセス"},
    {32, "処理：入金指示"},
    {33, "処理：入金確認"},
    {34, "処理：入金結果"},
};
// Matched against the last three digits of a code. A reason missing here still gets a text,
// because RakutenErrorText writes the digits themselves. Whether a reason stops the purchase is
// decided by IsRakuten800Code and IsRakutenStopCode, not by this table.
constexpr CodeText kRakutenReasons[] = {
    {0, "結果コード：正常"},
    {1, "理由：パラメタにデータがありません"},
    {2, "理由：通信タイムオーバーとなりました"},
    {3, "理由：アクセスに失敗しました"},
    {4, "理由：パラメタが不正です"},
    {5, "理由：ログインまたはログアウトに失敗"},
    {6, "理由：対象競馬場なし"},
    {7, "理由：開催情報ファイル取得に失敗"},
    {8, "理由：投票画面遷移に失敗"},
    {601, "理由：開催情報エラー"},
    {602, "理由：式別エラー"},
    {603, "理由：式別取消"},
    {604, "理由：レース番号エラー"},
    {606, "理由：馬／枠番エラー"},
    {607, "理由：出走取消／除外"},
    {609, "理由：投票内容エラー"},
    {610, "理由：同枠取消"},
    {699, "理由：フォーマットエラー"},
    {799, "理由：該当レース締切済み"},
    {800, "理由：楽天サイトシステムエラー"},
    {801, "理由：楽天サイトがサービスを停止している"},
    {802, "理由：楽天サーバとの通信に失敗"},
    {803, "理由：購入限度額を超過しました。購入限度額をご確認下さい"},
    {804, "理由：一部投票申込が受け付けられませんでした"},
    {805, "理由：締切または取消により、投票は受け付けられませんでした"},
    {806, "理由：発売開始前、または開催情報エラー"},
    {807, "理由：暗証番号が違います"},
    {808, "理由：暗証番号がロックされています"},
    {809, "理由：１日の購入件数上限を超えるため、投票は受け付けられませんでした"},
    {810, "理由：投票金額の入力ミスです"},
    {811, "理由：MAX受付IDオーバー"},
    {812, "理由：サービス終了済み"},
    {813, "理由：コール数オーバー"},
    {814, "理由：加入者仕掛中"},
    {815, "理由：入力パラメータエラー"},
    {816, "理由：楽天本会員でも準会員でもない"},
    {817, "理由：楽天準会員"},
    {818, "理由：規約に同意していない"},
    {819, "理由：暗証番号認証トークン不正"},
    {820, "理由：暗証番号認証トークン有効期限切れ"},
    {821, "理由：暗証番号が未入力"},
    {897, "理由：不正な操作が行われました"},
    {898, "理由：応答がありません(取消馬指定ありまたはパラメタ不正)"},
    {899, "理由：締切後または取消馬指定ありまたは購入限度額オーバー"},
    {900, "理由：エラー全般（原因が特定できません）"},
    {901, "理由：キャンセルされました"},
    {902, "理由：楽天ウェブサービス内のエラー（api logic error）"},
    {903, "理由：メンテナンス・リクエスト過多（service unavailable）"},
    {904, "理由：メンテナンス・リクエスト過多（api system error）"},
    {999, "理由：予期せぬエラーが発生しました"},
};

// N is deduced from the array, so a table can grow without a separate count. Null means the number
// has no entry; callers must test for it before building a string.
template <std::size_t N>
const char* codeText(const CodeText (&table)[N], int number) {
  for (const CodeText& t : table)
    if (t.number == number) return t.text;
  return nullptr;
}

// The absolute value of a result code with at least `width` digits (leading zeros).
std::string codeDigits(int32_t code, int width) {
  char b[32];
  // The code is widened before the absolute value is taken, so even the smallest int32_t has one.
  // The precision pads with zeros and never cuts: -898 with width 5 gives "00898", while a longer
  // code keeps all its digits.
  std::snprintf(b, sizeof b, "%.*lld", width, std::llabs(static_cast<long long>(code)));
  return b;
}
constexpr char kMailProcess[] = "自動運転 - メール本文設定～メール送信処理呼び出し";

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

// A racecourse text for which StrToIntDef falls back to 0 counts as JRA, as do codes up to 10; 11
// and above are local.
bool isJra(std::string_view jo) { return StrToIntDef(jo, 0) <= 10; }

// Turns missing settings into an exception that reaches the purchase's caller, instead of a null
// dereference halfway through a purchase.
TConfig& config() {
  if (!Config) throw std::logic_error("設定が読み込まれていません");
  return *Config;
}

// The text without the blanks and control characters at both ends.
std::string_view trimmed(std::string_view s) {
  // The bytes are compared as unsigned: where char is signed, the bytes of multi-byte characters
  // would be negative and would be cut off as blanks.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  // The view points into the caller's text and must not outlive it. A text of blanks alone ends
  // with b == e and gives an empty view.
  return s.substr(b, e - b);
}

// An entry of the result list that belongs to a call that was made.
bool made(const _TohyoKekkaWork& e) { return e.Called || e.Code != 0 || e.Kingaku != twrt::Yen{} || !e.Kekka.empty(); }

// The outputs of a call's entry set afresh, the call marked as made.
void startCall(_TohyoKekkaWork& out) {
  // Code is left alone, since the caller assigns it from the call's return value. Called is set
  // before the betting call runs, so an entry whose call raises still counts as made in the
  // summary.
  out.Kingaku = twrt::Yen{};
  out.KonyuKanoSu = 0;
  out.Yobi = 0;
  out.Zandaka = twrt::Yen{};
  out.Kekka.clear();
  out.Called = true;
}

// Goes by the amount alone; the result code plays no part.
bool bought(const _TohyoKekkaWork& e) { return e.Kingaku > twrt::Yen{}; }

// Wider than bought: an answer with amount 0 but marks such as "101" shows one line bought.
// Sending that batch again could buy the line twice, so this test guards the retries.
bool showsPurchase(const _TohyoKekkaWork& e) { return bought(e) || e.Kekka.find(u'0') != std::u16string::npos; }

void pumpMessages() { QCoreApplication::processEvents(); }

// The lines of purchase call `call`: entries call × 50 to call × 50 + 49 of the bucket joined without
// separators (an empty entry adds nothing).
std::string callBatch(const std::vector<std::string>& lines, std::size_t call) {
  // The range is also bounded by the bucket's size, so a call past the end gives an empty text,
  // which buyBatches takes as the end of the lines. With 70 entries, call 1 joins entries 50 to
  // 69.
  std::string batch;
  for (std::size_t k = call * TAutoTohyo::kLinesPerCall; k < (call + 1) * TAutoTohyo::kLinesPerCall && k < lines.size();
       ++k)
    batch += lines[k];
  return batch;
}

// The hourglass for its lifetime (when there is a GUI application).
class WaitCursor {
 public:
  // The cast gives null both without an application object and with a plain QCoreApplication;
  // override cursors exist only in a QApplication.
  WaitCursor() : on_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The
    // destructor also does it when an exception leaves the scope.
    if (on_) QApplication::restoreOverrideCursor();
  }
  // A copy would restore a second time and take away a cursor set elsewhere.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

twrt::Yen _RaceTohyoWork::FumeiKingaku() const {
  twrt::Yen yen;
  // Adds both services, so the caller need not know which one the race belongs to; slots of the
  // other service that were never written add 0.
  for (std::size_t n = 1; n <= 5; ++n) yen += Ipat[n].Fumei + Rakuten[n].Fumei;
  return yen;
}

// Shared by the screen log line of kaitoLost and the result text of LogTohyoKekka, so both give
// the user the same advice.
std::string TAutoTohyo::KaitoFumeiText(const std::string& purchase) {
  return "購入されたかどうか分からない投票があります（" + purchase +
         "）。購入されたものとして数えます。投票サービスの投票履歴で購入を確認してください";
}

// Both hooks capture this object, which is one reason why it must stay uncopied. They can be
// replaced after construction, and buyBatches accepts an empty one.
TAutoTohyo::TAutoTohyo(TAutoHandleRun& run) : run_(run) {
  // The purchases always write the long marker; the call's results are run_.TohyoKekka[call].
  OnWriteIpatTohyoLog = [this](std::size_t call, int account, const std::vector<std::string>& lines,
                               int32_t sequence, const std::u16string&) {
    run_.WriteIpatTohyoLog(call, account, lines, sequence, true);
  };
  OnWriteRakutenTohyoLog = [this](std::size_t call, int account, const std::vector<std::string>& lines,
                                  int32_t sequence, const std::u16string&) {
    run_.WriteRakutenTohyoLog(call, account, lines, sequence, true);
  };
}

// Defined here because the header only declares TRakutenBetting, and the unique_ptr member needs
// the complete type to destroy it.
TAutoTohyo::~TAutoTohyo() = default;

void TAutoTohyo::log(const std::string& text) { run_.AutoLog.WriteAutoLog(text, 0, true, false); }

void TAutoTohyo::wait() const { WaitWithMessages(run_.AutoConfig.RetryWaitTime * 1000); }

// Index 4 is the fifth digit from the left after padding: -2801 becomes "0002801" and is a stop
// code, -2701 becomes "0002701" and is not. The position holds for codes of up to seven digits.
bool TAutoTohyo::IsStopCode(int32_t code) { return codeDigits(code, 7)[4] == '8'; }

// Index 2 is the first digit of the reason: -17805 gives "17805" and is of the 800s, -12005 gives
// "12005" and is not.
bool TAutoTohyo::IsRakuten800Code(int32_t code) { return codeDigits(code, 5)[2] == '8'; }

// -17898 is exempt here but still satisfies IsRakuten800Code, so such a vote is tried again while
// its login stays open. -17805 ends the account's purchase.
bool TAutoTohyo::IsRakutenStopCode(int32_t code) { return code != kRakutenRetriedCode && IsRakuten800Code(code); }

// ---------------------------------------------------------------------------------------------
// Buckets

std::size_t TAutoTohyo::TohyoMatomeSize(int joCode) {
  // Built from the same constants that limit the calls in buyBatches, so that a full bucket can be
  // sent completely. Change the limits there, not the product.
  return (joCode <= 10 ? kIpatCalls : kRakutenCalls) * kLinesPerCall;
}

void TAutoTohyo::InitTohyoMatome(int joCode, std::vector<std::string>& lines, int32_t& count) {
  count = 0;
  // assign replaces the old contents as well as the size, so no line of an earlier race can be
  // bought again.
  lines.assign(TohyoMatomeSize(joCode), std::string());
}

// ---------------------------------------------------------------------------------------------
// JRA purchase

void TAutoTohyo::IpatTohyo(_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                           int32_t count) {
  // The summary that follows counts only this purchase's calls, also when it fails before the first.
  run_.TohyoKekka.clear();
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) return;  // nothing is bought but in a live run
  TConfig& cfg = config();
  // The slots of the settings count from 0 and accounts from 1. For account 0 the index wraps to a
  // huge number, so at() raises instead of reading a wrong slot.
  const TIpatCode& slot = cfg.IpatCode.at(static_cast<std::size_t>(account) - 1);
  // The race's slots are indexed by the account itself, with entry 0 unused; account 0 has already
  // been refused by the line above.
  _TohyoKozaWork& koza = race.Ipat.at(static_cast<std::size_t>(account));
  log("使用投票口座 = " + slot.Name + "  買い目の数 = " + std::to_string(count));

  // Lives outside the attempt because it adds up over all calls of the account; afterAnswer copies
  // it into the slot after each call that bought.
  twrt::Yen accountSum;
  // One attempt: select the account, record and send the batch, then let afterAnswer choose what
  // follows. A record that could not be written ends the account at once, without a retry.
  buyBatches(kIpatCalls, account, sequence, lines, OnWriteIpatTohyoLog,
             [&](std::size_t call, const std::string& batch, _TohyoKekkaWork& e,
                 const std::function<void()>& writeLog) {
               cfg.ApplyIpatCode(account);
               if (!recordedBet(false, call, account, sequence, lines, e, koza, [&] {
                     return ExecIpatBet(slot.InetID, slot.KanyushaNo, slot.AnshoNo, slot.ParsNo, batch, 1, e);
                   }))
                 return Next::EndAccount;
               return afterAnswer(e, koza, accountSum, IsStopCode(e.Code), "IPAT投票時エラー", kBetProcess, writeLog);
             });
}

// Shared loop of both services; the service's own work lies in `attempt`. With 120 lines, calls 0
// to 2 send 50, 50 and 20 lines and call 3 finds an empty batch and ends the purchase. An
// exception from an attempt leaves the loop without the vote log of that call.
void TAutoTohyo::buyBatches(std::size_t calls, int account, int32_t sequence, const std::vector<std::string>& lines,
                            const TohyoLogHook& logHook, const Attempt& attempt) {
  run_.InitTohyoKekka(calls);
  // The first try is not a retry: a count of 0 still makes one attempt, a count of 2 makes up to
  // three.
  const int attempts = run_.AutoConfig.TohyoRetryCount + 1;
  for (std::size_t i = 0; i < calls; ++i) {
    // A purchase that could not be recorded: nothing more is bought.
    if (run_.TohyoStopped()) return;
    const std::string batch = callBatch(lines, i);
    // Lines are expected without gaps from the start of the bucket: the first empty stretch of 50
    // entries ends the purchase, and anything behind it would not be sent. Call 0 goes out even
    // when empty, so the summary has a result to show.
    if (i > 0 && batch.empty()) return;

    // A reference into the run's list, held through all attempts of the call; the list must not be
    // resized meanwhile.
    _TohyoKekkaWork& e = run_.TohyoKekka[i];
    // Reads the marks when it is called, not when it is made, so it logs the answer of the latest
    // attempt.
    const std::function<void()> writeLog = [&] {
      if (logHook) logHook(i, account, lines, sequence, e.Kekka);
    };
    for (int n = 0; n < attempts; ++n) {
      const Next next = attempt(i, batch, e, writeLog);
      // Leaves before the vote log below, which is why afterAnswer writes the log itself when a
      // stop code comes with lines bought.
      if (next == Next::EndAccount) return;
      if (next == Next::EndBatch) break;
    }
    // Reached after a batch that ended and also when the attempts are used up, so a call that
    // bought nothing passes through the log hook too.
    writeLog();
  }
}

// The order is the point: the record is written first, then the bet is made, then the answer is
// added. Whatever interrupts the bet, a record of what was being sent already exists. Each attempt
// passes through here and writes a record of its own.
bool TAutoTohyo::recordedBet(bool nar, std::size_t call, int account, int32_t sequence,
                             const std::vector<std::string>& lines, _TohyoKekkaWork& e, _TohyoKozaWork& koza,
                             const std::function<int32_t()>& bet) {
  KonyuKiroku record;
  record.call = run_.TohyoLogCallOf(nar, call, account, lines, sequence, true);
  const std::string first = record.call.lines.empty() ? std::string() : record.call.lines.front();
  // Characters 5 and 6 of a line are the racecourse and 7 and 8 the race number, counted from 0:
  // "0511" at that place gives racecourse "05" and race 11. Shorter lines, or a call without
  // lines, give an empty racecourse and race 0.
  record.jo = first.size() >= 9 ? first.substr(5, 2) : std::string();
  record.raceNo = first.size() >= 9 ? StrToIntDef(first.substr(7, 2), 0) : 0;
  record.madeAt = twrt::now();
  // The rows the earlier calls of the purchase put in the vote log are theirs, also where a line repeats one.
  std::vector<std::string> earlier;
  for (std::size_t j = 0; j < call && j < run_.TohyoKekka.size(); ++j) {
    const _TohyoKekkaWork& p = run_.TohyoKekka[j];
    // Leaves out calls whose answer was lost and calls with no line marked bought.
    if (!p.FumeiText.empty() || p.Kekka.find(u'0') == std::u16string::npos) continue;
    TohyoLogCall c = run_.TohyoLogCallOf(nar, j, account, lines, sequence, true);
    c.kekka = p.Kekka;
    // The time of the answer is used where one was kept, so the rows are rebuilt with the time of
    // that call and not of this one.
    if (p.KaitoJikoku != twrt::DateTime{}) c.writtenAt = p.KaitoJikoku;
    for (std::string& row : TohyoLogCallRows(c, record.madeAt)) earlier.push_back(std::move(row));
  }
  // Determined before the record is written, because it is part of what is written.
  record.filedBefore = KonyuKirokuFiledBefore(record, earlier);
  const std::string app = twrt::paths::appPath();
  std::string file;
  try {
    file = run_.Kiroku.Write(app, record);
  } catch (const std::exception& ex) {
    // Nothing is bought that could not be recorded first.
    const std::string name = run_.RaceKozaText(nar, account, first);
    const std::string failure = name + " " + twrt::errorText(ex);
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Exception, kKirokuProcess, twrt::errorText(ex),
                                    "購入記録を書き込めなかったため購入しませんでした : " + name);
    log("※ 購入記録を書き込めないため投票しませんでした（" + failure + "）。これ以上投票せずに自動運転を終了します");
    // The first failure is kept; later ones do not replace it. ShukeiTohyoKekka reads this text to
    // tell an account that was never tried from one that bought nothing.
    if (run_.KonyuKirokuFailure.empty()) run_.KonyuKirokuFailure = failure;
    return false;
  }
  try {
    // The bet fills the outputs of the entry itself and returns the code. If it raises, the code
    // is not assigned, and the entry is marked by its FumeiText instead.
    e.Code = bet();
  } catch (const std::exception& ex) {
    kaitoLost(nar, account, record, file, e, koza, twrt::errorText(ex));
    throw;
  } catch (...) {
    // Exceptions of other types are caught as well, since the bet may have gone through whatever
    // was thrown. The bare throw passes on the original exception.
    kaitoLost(nar, account, record, file, e, koza, "不明な例外");
    throw;
  }
  e.KonyuKiroku = file;
  // Read again by the later calls of this purchase, when they rebuild the rows of this one.
  e.KaitoJikoku = twrt::now();
  TohyoLogCall& answered = record.call;
  answered.kekka = e.Kekka;
  answered.writtenAt = e.KaitoJikoku;
  try {
    // A failure here is logged and no more: the bet is already made, and raising would make an
    // answered call look like a failed one.
    run_.Kiroku.Answer(file, answered);
  } catch (const std::exception& ex) {
    // The answer stays held: the vote log is written from it.
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, kKirokuProcess, twrt::errorText(ex), "");
  }
  // Refused or empty answers leave nothing to confirm. An answer with amount 0 but a line marked
  // bought keeps its record.
  if (!showsPurchase(e)) run_.ClearKonyuKiroku(call);
  return true;
}

// Each step has its own try block, so a failure to mark the record does not keep the amount from
// being counted or the user from being told.
void TAutoTohyo::kaitoLost(bool nar, int account, const KonyuKiroku& record, const std::string& file,
                           _TohyoKekkaWork& e, _TohyoKozaWork& koza, const std::string& why) {
  // Never fails: the call's own exception goes on.
  e.KonyuKiroku = file;
  e.KaitoJikoku = twrt::now();
  try {
    run_.Kiroku.Lost(file);
  } catch (const std::exception& ex) {
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, kKirokuProcess, twrt::errorText(ex), "");
  }
  try {
    // If the amount cannot be worked out, FumeiKingaku keeps the value it had, and the steps below
    // still report the lost answer.
    e.FumeiKingaku = TKonyuKirokuYen(twrt::paths::appPath()).sent(record);
  } catch (const std::exception& ex) {
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, kKirokuProcess, twrt::errorText(ex), "");
  }
  try {
    const std::string first = record.call.lines.empty() ? std::string() : record.call.lines.front();
    // A text that is not empty is what marks the entry as lost, for ShukeiTohyoKekka and for the
    // scan of earlier calls in recordedBet.
    e.FumeiText = run_.RaceKozaText(nar, account, first) + " " + twrt::fmt::thousands(e.FumeiKingaku.value) + "円";
    // The lost amount goes into both fields, so Kingaku - Fumei remains the confirmed part: 3,000
    // yen confirmed and 1,000 lost give 4,000 and 1,000. The exception then ends buyBatches, so no
    // later call overwrites the sum from accountSum.
    koza.Kingaku += e.FumeiKingaku;
    koza.Fumei += e.FumeiKingaku;
    run_.KaitoFumei.push_back(e.FumeiText);
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Invalid, "自動運転 - 購入確認", "購入を確認できない投票 : " + e.FumeiText,
                                    "投票の応答が得られませんでした（" + why + "）\r\n購入記録 : " + file);
    log("※ " + KaitoFumeiText(e.FumeiText));
  } catch (const std::exception&) {
  }
}

TAutoTohyo::Next TAutoTohyo::afterAnswer(const _TohyoKekkaWork& e, _TohyoKozaWork& koza, twrt::Yen& accountSum,
                                         bool stopCode, const char* screenText, const char* process,
                                         const std::function<void()>& writeLog) {
  // The amount is tested before the code, so an answer that bought something ends the batch as a
  // success even with a code other than 0. An answer of code 0 without an amount goes on to the
  // failure path below.
  if (bought(e)) {
    accountSum += e.Kingaku;
    // Assigned, not added, because accountSum already holds the earlier calls: 5,000 and then
    // 3,000 yen leave 8,000 in the slot. The balance and count are simply those of the latest call
    // that bought.
    koza.Kingaku = accountSum;
    koza.Zandaka = e.Zandaka;
    koza.KonyuKanoSu = e.KonyuKanoSu;
    return Next::EndBatch;
  }
  log(screenText);
  if (ErrorLog) ErrorLog->AddErrorLogNoDialog(e.Code, process, "", "");
  // An answer that shows lines bought is not tried again: the lines are logged as they stand.
  const bool bought = showsPurchase(e);
  if (stopCode) {
    // Needed here because EndAccount makes buyBatches return before its own vote log.
    if (bought) writeLog();
    return Next::EndAccount;
  }
  // No log is written here: buyBatches writes it after the batch ends, and a second one would
  // repeat the lines.
  if (bought) return Next::EndBatch;
  wait();
  return Next::Retry;
}

int32_t TAutoTohyo::ExecIpatBet(const std::string& inetId, const std::string& kanyushaNo, const std::string& anshoNo,
                                const std::string& parsNo, const std::string& lines, int32_t flag,
                                _TohyoKekkaWork& out) {
  // Comes before the library call, so an exception or a retry cannot leave the amount or marks of
  // an earlier attempt in the entry.
  startCall(out);
  twrt::IpatBetAnswer answer;
  const int32_t code =
      twrt::ipatLibrary().bet(twrt::IpatCodes{inetId, kanyushaNo, anshoNo, parsNo}, lines, flag, answer);
  out.Kingaku = twrt::Yen(answer.amount);
  out.KonyuKanoSu = answer.purchasable;
  out.Yobi = answer.fourth;
  out.Zandaka = twrt::Yen(answer.balance);
  // Copied mark by mark into the wider text; a bought line stays '0', which showsPurchase looks
  // for.
  out.Kekka.assign(answer.marks.begin(), answer.marks.end());
  pumpMessages();
  // Only reports. Whether the code leads to a retry or a stop is decided by afterAnswer.
  if (code != 0 && ErrorLog) ErrorLog->AddLog("IPAT投票エラー エラーコード=" + std::to_string(code));
  return code;
}

// ---------------------------------------------------------------------------------------------
// Local-racing purchase

TRakutenBetting& TAutoTohyo::rakuten() {
  // A betting object set from outside takes precedence, and the import window is then not needed.
  if (RakutenBetting) return *RakutenBetting;
  if (!frmNVLink) throw twrt::DataLinkUnavailable("UmaConnを利用できません");
  // Made anew at each request, which destroys the previous wrapper: a reference returned earlier
  // must not be used after the next call. RakutenTohyo therefore asks once and keeps it for the
  // whole purchase.
  windowBetting_ = std::make_unique<TRakutenLinkBetting>(frmNVLink->Betting());
  return *windowBetting_;
}

void TAutoTohyo::RakutenTohyo(_RaceTohyoWork& race, int account, int32_t sequence,
                              const std::vector<std::string>& lines, int32_t count) {
  run_.TohyoKekka.clear();
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) return;  // nothing is bought but in a live run
  // Checked by hand because the slot below is taken with the unchecked operator[]; 0 would
  // silently write to the unused entry.
  if (account < 1 || account > 5) throw std::out_of_range("投票口座番号が不正です : " + std::to_string(account));
  TConfig& cfg = config();
  _TohyoKozaWork& koza = race.Rakuten[static_cast<std::size_t>(account)];
  log("使用投票口座 = 楽天銀行  買い目の数 = " + std::to_string(count));

  // Every local line is bought with the account in use, whatever bucket holds it; with none in use the
  // logins fail.
  const int slot = cfg.SelRakutenNo;
  const bool inUse = slot >= 1 && slot <= 5;
  // A copy, so all calls of this purchase log in with the same codes. Without an account in use
  // they stay at the defaults.
  const TRakutenCode codes = inUse ? cfg.RakutenCode[static_cast<std::size_t>(slot) - 1] : TRakutenCode{};
  // With no account in use there is nothing to compare, so a login still marked open counts as
  // changed and is closed first.
  const auto codesChanged = [&] { return inUse ? cfg.IsRakutenCodeChanged(slot) : cfg.RakutenLoggedIn == 1; };
  TRakutenBetting& betting = rakuten();

  twrt::Yen accountSum;
  buyBatches(kRakutenCalls, account, sequence, lines, OnWriteRakutenTohyoLog,
             [&](std::size_t call, const std::string& batch, _TohyoKekkaWork& e,
                 const std::function<void()>& writeLog) {
               if (codesChanged()) {
                 // A login open under other codes has to be closed before the new one, or the vote
                 // would run on the former account.
                 cfg.RakutenLoggedIn = 0;
                 betting.RakutenLogout();
               }
               // The login's code goes to the entry too: made() then counts the entry through Code
               // although startCall never ran, and the summary reports the login failure.
               e.Code = betting.RakutenLogin(codes.ID, codes.Password);
               if (e.Code != 0) {
                 log("楽天ログイン時エラー");
                 if (ErrorLog) ErrorLog->AddErrorLogNoDialog(e.Code, kRakutenLoginProcess, "", "");
                 // A failed login is retried whatever its code, without the stop-code test, and
                 // before any purchase record is written, as nothing has been sent.
                 wait();
                 return Next::Retry;
               }
               if (!recordedBet(true, call, account, sequence, lines, e, koza,
                                [&] { return execRakutenBet(betting, codes.Code3, batch, e); }))
                 return Next::EndAccount;
               // A vote that bought, or whose reason is of the 800s, leaves the login open; any other closes it.
               if (e.Code == 0 || IsRakuten800Code(e.Code)) {
                 // The codes are stored with the flag so that a later change of the account
                 // settings can be noticed against the open login.
                 cfg.RakutenLoggedIn = 1;
                 cfg.LoggedInRakutenID = codes.ID;
                 cfg.LoggedInRakutenPassword = codes.Password;
                 cfg.LoggedInRakutenCode3 = codes.Code3;
               } else {
                 cfg.RakutenLoggedIn = 0;
                 betting.RakutenLogout();
               }
               // The code that kept the login open and the code that stops the purchase are
               // separate tests: -17898 keeps the login and is retried.
               return afterAnswer(e, koza, accountSum, IsRakutenStopCode(e.Code), "楽天投票時エラー",
                                  kRakutenBetProcess, writeLog);
             });
}

int32_t TAutoTohyo::execRakutenBet(TRakutenBetting& betting, const std::string& code3, const std::string& lines,
                                   _TohyoKekkaWork& out) {
  startCall(out);
  // Starts at 0 so that outputs the service leaves unset read as nothing bought.
  int32_t amount = 0, purchasable = 0, balance = 0;
  std::string kekka;
  const int32_t code = betting.RakutenBet(code3, lines, amount, purchasable, balance, kekka);
  out.Kingaku = twrt::Yen(amount);
  out.KonyuKanoSu = purchasable;
  out.Zandaka = twrt::Yen(balance);
  out.Kekka.assign(kekka.begin(), kekka.end());
  return code;
}

// For example -17805 splits into "17" and "805" and gives "処理：投票結果" and the reason for a closed or
// cancelled race on two lines.
std::string TAutoTohyo::RakutenErrorText(int32_t code) {
  if (code == 0) return std::string();
  const std::string s = codeDigits(code, 5);
  const std::string stageDigits = s.substr(0, 2), reasonDigits = s.substr(2, 3);
  // The default -1 matches no entry, so digits that cannot be read end up in the unknown text as
  // well.
  const char* stage = codeText(kRakutenStages, StrToIntDef(stageDigits, -1));
  const char* reason = codeText(kRakutenReasons, StrToIntDef(reasonDigits, -1));
  const std::string stageText = stage ? std::string(stage) : "不明(" + stageDigits + ")";
  const std::string reasonText = reason ? std::string(reason) : "理由：不明(" + reasonDigits + ")";
  return stageText + "\r\n" + reasonText;
}

// ---------------------------------------------------------------------------------------------
// Summary and result text

void TAutoTohyo::ShukeiTohyoKekka(twrt::Yen& raceBought, const std::vector<std::string>& lines, std::string_view jo,
                                  std::string& mailText) {
  // An account whose first call was not made for want of its record bought nothing and has no result: the
  // screen log and the end of the run say why.
  if (!run_.KonyuKirokuFailure.empty() && std::none_of(run_.TohyoKekka.begin(), run_.TohyoKekka.end(), made)) return;
  // Every call that bought counts, also after one that failed; the purchase was normal only when every
  // call made answered 0 and bought.
  int32_t lastCode = 0;
  twrt::Yen accountSum;
  // Describes the answered calls; a lost answer leaves it alone, because its text replaces the
  // result in LogTohyoKekka.
  bool normal = true;
  std::string fumei;  // a call whose answer was lost counts all it sent
  for (const _TohyoKekkaWork& e : run_.TohyoKekka) {
    // The list is created with an entry for each possible call, and those never used must not
    // count as failures.
    if (!made(e)) continue;
    if (!e.FumeiText.empty()) {
      // With several lost answers the last text would stand, while the amounts of all are added.
      fumei = e.FumeiText;
      raceBought += e.FumeiKingaku;
      run_.TohyoRuikei += e.FumeiKingaku;
      accountSum += e.FumeiKingaku;
      continue;
    }
    // The last code other than 0 is the one shown, also when later calls succeed.
    if (e.Code != 0) lastCode = e.Code;
    // Code 0 without an amount is not normal either; if no other call failed, the result is code 0
    // with its own caption.
    if (e.Code != 0 || !bought(e)) normal = false;
    if (!bought(e)) continue;
    raceBought += e.Kingaku;
    run_.TohyoRuikei += e.Kingaku;
    accountSum += e.Kingaku;
  }
  // Catches the case where no entry was made at all, for which the loop never touched `normal`.
  if (accountSum <= twrt::Yen{}) normal = false;
  // Worked example: call 0 buys 5,000 yen and call 1 answers -17805. The sum is 5,000, the
  // purchase is not normal, and the text begins "一部投票エラー（コード=-17805）".
  const std::string resultText =
      LogTohyoKekka(normal ? std::nullopt : std::optional<int32_t>(lastCode), accountSum, jo, raceBought, fumei);
  if (run_.AutoConfig.MailEnabled) AddTohyoMailText(raceBought, lines, jo, mailText, resultText);
}

std::string TAutoTohyo::LogTohyoKekka(std::optional<int32_t> errorCode, twrt::Yen accountSum, std::string_view jo,
                                      twrt::Yen raceBought, const std::string& fumei) {
  std::string text = "投票結果正常";
  // A lost answer comes before any error code, since the user has to check the vote history
  // whatever the other calls answered.
  if (!fumei.empty()) {
    text = std::string(kKaitoFumeiResult) + "\r\n" + KaitoFumeiText(fumei);
  } else if (errorCode) {
    const int32_t code = *errorCode;
    std::string caption;
    // An error code holding 0 differs from an empty one: empty means normal, 0 means the service
    // reported no error yet nothing was bought.
    if (code == 0)
      caption = kNoPurchaseCaption;
    else if (isJra(jo))
      caption = twrt::ipatLibrary().errorCaption(code);
    else
      caption = RakutenErrorText(code);
    // Judged by the race's amount, not the account's, so an account that bought nothing reads "一部"
    // when an earlier account of the race did buy.
    text = std::string(raceBought > twrt::Yen{} ? "一部投票エラー（コード=" : "投票エラー（コード=") +
           std::to_string(code) + "）" + "\r\n" + caption;
  }
  log("投票結果 …… " + text);
  log("投票金額 = " + twrt::YenText(accountSum));
  return text;
}

void TAutoTohyo::AddTohyoMailText(twrt::Yen raceBought, const std::vector<std::string>& lines, std::string_view jo,
                                  std::string& mailText, const std::string& resultText) {
  // Each part begins a line: a part that does not end its line gets the line end before the next one.
  std::string part = resultText;
  if (run_.AutoConfig.MailNaiyoKubun == 0)
    part += "\r\n" + (isJra(jo) ? run_.IpatKaimeListText(lines) : run_.RakutenKaimeListText(lines));
  // Skips empty parts, so a missing one leaves no blank line, and adds a line end only where the
  // text before it has none.
  const auto addPart = [&part](const std::string& text) {
    if (text.empty()) return;
    if (!part.ends_with("\r\n")) part += "\r\n";
    part += text;
  };
  addPart(DaiyoPairsText ? DaiyoPairsText() : std::string());
  if (raceBought > twrt::Yen{}) addPart(run_.KaimeLineText("投票計", raceBought));
  const twrt::DateTime t = twrt::now();
  // Appended, so the parts of several accounts follow one another in the race's mail, each with
  // the time at which it was built.
  mailText += "\r\n(" + twoDigits(t.hour) + ":" + twoDigits(t.minute) + ")" + "\r\n" + part + "\r\n";
}

// Expects the slots after the purchases of the race are done, as it shows the latest balance
// stored in each.
std::string TAutoTohyo::ZandakaText(const _RaceTohyoWork& race, std::string_view jo) const {
  std::string text = "\r\n";
  const bool jra = isJra(jo);
  for (std::size_t n = 1; n <= 5; ++n) {
    // A slot whose whole amount comes from a lost answer, say Kingaku 1,000 and Fumei 1,000, is
    // skipped below, because its balance was never received.
    const _TohyoKozaWork& koza = jra ? race.Ipat[n] : race.Rakuten[n];
    // Only a slot with a call that answered knows its balance.
    if (koza.Kingaku - koza.Fumei <= twrt::Yen{}) continue;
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
  // The same live-run and test-mode conditions as the purchases, so a run that buys nothing sends
  // no purchase mail.
  if (run_.RunMode != AutoRunMode::Live || !run_.AutoConfig.MailEnabled || run_.TestMode) return;
  if (trimmed(mailText).empty()) return;
  try {
    log("メール本文設定");
    // The log is saved before the mail is handed over, so it is on record even if sending fails. A
    // failure to save lands in the catch below and the mail is not sent.
    run_.AutoLog.SaveAutoLog();
    // The running total covers the run, not only this race, so the footer can appear for a race
    // that bought nothing; ZandakaText then adds no account lines.
    const std::string footer = run_.TohyoRuikei > twrt::Yen{}
                                   ? "\r\n" + run_.KaimeLineText("投票累計", run_.TohyoRuikei) + ZandakaText(race, jo)
                                   : std::string();
    const std::string subject = GetJomei(jo) + twoDigits(raceNo) + "R";
    // mailText begins with a line end from AddTohyoMailText, which separates it from this heading
    // line.
    const std::string body =
        subject + GetTrackShortName(trackCode) + std::to_string(race.Kyori) + "m" + mailText + footer;
    if (run_.OnSendMail) run_.OnSendMail(2, subject, body);
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, kMailProcess, twrt::errorText(e), "");
  }
}

// ---------------------------------------------------------------------------------------------
// Instant deposit

int32_t TAutoTohyo::IpatSokuPatNyukin() {
  TConfig& cfg = config();
  // The dialog is shown only when no account is selected; otherwise the deposit goes straight to
  // the selected one.
  if (cfg.SelInetID.empty()) {
    bool ok;
    if (ShowIpatNinshoCode) {
      ok = ShowIpatNinshoCode();
    } else {
      TfrmIpatNinshoCode dialog;
      ok = dialog.exec() == QDialog::Accepted;
    }
    // OK alone is not enough: the dialog must also have left an account selected.
    if (!ok || cfg.SelInetID.empty()) return rc::Invalid;
  }
  // Created after the dialog, so the dialog is used with the normal cursor, and restored on return
  // or exception.
  WaitCursor hourglass;
  // Lets the hourglass and the closed dialog be drawn before the library call holds up the thread.
  pumpMessages();
  cfg.ApplySelectedIpatCode();
  const int32_t result = twrt::ipatLibrary().instantDeposit(
      twrt::IpatCodes{cfg.SelInetID, cfg.SelKanyushaNo, cfg.SelAnshoNo, cfg.SelParsNo});
  pumpMessages();
  return result;
}
