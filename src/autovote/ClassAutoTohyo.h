#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Yen.h"

class TAutoHandleRun;
class TRakutenBetting;
struct KonyuKiroku;
struct _TohyoKekkaWork;

// What one betting account bought in one race: the amount (sum of its calls that bought) and the balance and
// purchasable count of its last call that bought.
struct _TohyoKozaWork {
  twrt::Yen Kingaku;
  twrt::Yen Zandaka;
  int32_t KonyuKanoSu = 0;
  // Of Kingaku, what calls whose answer was lost sent: bought, or possibly bought.
  twrt::Yen Fumei;
};

// The fields of a race entry that the purchases write and their mail reads: JRA slots and local slots,
// indexed by account 1 to 5 (0 unused), and the race's distance.
struct _RaceTohyoWork {
  std::array<_TohyoKozaWork, 6> Ipat{};
  std::array<_TohyoKozaWork, 6> Rakuten{};
  int32_t Kyori = 0;
  // What the calls of the race whose answer was lost sent, over every slot.
  twrt::Yen FumeiKingaku() const;
};

// The purchases of the automatic mode through the JRA betting library and the local-racing service, and the
// summary, result text and purchase mail that follow every account's purchase. Owned by TAutoHandleRun, whose
// result list (TohyoKekka), screen log, mail lines and settings it uses.
//
// An account's lines go 50 a call, at most 54 calls (JRA) or 60 (local); a call that buys nothing is tried
// again after a wait up to TohyoRetryCount times, unless its code is of the stop class, which ends the
// account's purchase. An answer that shows a purchase (an amount, or a line marked bought) is never tried
// again.
class TAutoTohyo {
 public:
  static constexpr std::size_t kLinesPerCall = 50;
  static constexpr std::size_t kIpatCalls = 54;     // calls of a JRA account in one race
  static constexpr std::size_t kRakutenCalls = 60;  // calls of a local account in one race

  explicit TAutoTohyo(TAutoHandleRun& run);
  ~TAutoTohyo();
  TAutoTohyo(const TAutoTohyo&) = delete;
  TAutoTohyo& operator=(const TAutoTohyo&) = delete;

  // ---- Seams to the parts built beside this one (unset: nothing happens, or an empty text)

  // The vote log of call `call` of `account`: the lines of the account's bucket, the run's sequence number and
  // the call's per-line results (one character a line of the call; '0' = bought).
  using TohyoLogHook = std::function<void(std::size_t call, int account, const std::vector<std::string>& lines,
                                          int32_t sequence, const std::u16string& kekka)>;
  // Set to the run's WriteIpatTohyoLog and WriteRakutenTohyoLog; tests may watch the calls here.
  TohyoLogHook OnWriteIpatTohyoLog;
  TohyoLogHook OnWriteRakutenTohyoLog;
  // The substitute notes of the race for the purchase mail.
  std::function<std::string()> DaiyoPairsText;
  // The local-racing betting calls (not owned). Unset: those of the local import window (frmNVLink); without
  // the window a local purchase raises twrt::DataLinkUnavailable.
  TRakutenBetting* RakutenBetting = nullptr;
  // Shows the JRA account dialog modally; true when it closed with OK. Unset: TfrmIpatNinshoCode.
  std::function<bool()> ShowIpatNinshoCode;

  // ---- Buckets and results

  // Lines a bucket holds: 2,700 for a JRA racecourse (code 10 or less), 3,000 for a local one.
  static std::size_t TohyoMatomeSize(int joCode);
  // One bucket made ready for a race: count 0 and TohyoMatomeSize empty lines.
  static void InitTohyoMatome(int joCode, std::vector<std::string>& lines, int32_t& count);

  // ---- JRA purchase

  // Buys `account`'s lines (its bucket: `lines`, `count` lines appended) for a JRA race, writing the result
  // list, the race's slot values and the vote logs. Only in a live run with test mode off. An exception
  // (a library fault, an account outside 1-5, no settings) passes to the caller.
  void IpatTohyo(_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                 int32_t count);
  // The one call of the library's bet: the outputs of `out` are set afresh; a code that is not 0 goes to the
  // event log.
  int32_t ExecIpatBet(const std::string& inetId, const std::string& kanyushaNo, const std::string& anshoNo,
                      const std::string& parsNo, const std::string& lines, int32_t flag, _TohyoKekkaWork& out);

  // ---- Local-racing purchase

  // Buys the lines of bucket `account` (its lines: `lines`, `count` lines appended) for a local race with the
  // local account in use, logging in before every attempt, writing the result list, the race's local slot
  // `account`, the login bookkeeping of the configuration and the vote logs (as account `account`). Only in a
  // live run with test mode off. The login is left open at the end. An exception (a link fault, an account
  // outside 1-5, no settings) passes to the caller.
  void RakutenTohyo(_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                    int32_t count);
  // The stage and the reason of a local-racing result code, as two lines; empty for 0.
  static std::string RakutenErrorText(int32_t code);
  // The reason of a local-racing result code (the third of the five digits of its absolute value) is in the
  // 800s: a retry cannot mend it, and the login stays open.
  static bool IsRakuten800Code(int32_t code);
  // A local-racing result code that ends the account's purchase: the 800s but -17898.
  static bool IsRakutenStopCode(int32_t code);

  // ---- After every account's purchase (both services)

  // The summary of the result list: every call that bought adds its amount to `raceBought` and to the run's
  // running total; the result text goes to the screen log and, with mails on, the account's part to `mailText`.
  // Nothing at all for an account that made no call because its purchase record could not be written.
  void ShukeiTohyoKekka(twrt::Yen& raceBought, const std::vector<std::string>& lines, std::string_view jo,
                        std::string& mailText);
  // The result text: "投票結果正常" when `errorCode` is empty, else the error form with the code and its caption
  // ("一部" when the race has bought something). Writes the two screen-log lines.
  // With `fumei` (what a call whose answer was lost may have bought) the text is kKaitoFumeiResult and
  // KaitoFumeiText(fumei).
  std::string LogTohyoKekka(std::optional<int32_t> errorCode, twrt::Yen accountSum, std::string_view jo,
                            twrt::Yen raceBought, const std::string& fumei = {});
  // The account's part of the race's purchase mail: the time "(hh:nn)" after an empty line, then the result
  // text, the ticket list (MailNaiyoKubun 0 "詳細"), the substitute lines and the "投票計" line of the race's
  // amount when it is above 0, each part beginning a line; the part ends in CR LF.
  void AddTohyoMailText(twrt::Yen raceBought, const std::vector<std::string>& lines, std::string_view jo,
                        std::string& mailText, const std::string& resultText);
  // The account lines of the purchase mail: each slot of the race's service that bought, with its balance and
  // purchasable count.
  std::string ZandakaText(const _RaceTohyoWork& race, std::string_view jo) const;
  // Sends the race's purchase mail (a live run with mails on, test mode off and a mail text that is not blank).
  // Never fails: an error becomes an error entry.
  void SendTohyoMail(const _RaceTohyoWork& race, int raceNo, std::string_view jo, const std::string& mailText,
                     int trackCode);

  // ---- Instant deposit

  // Deposit into the JRA account in use (the account dialog first when there is none): the library's result,
  // or -900 when no account is in use afterwards.
  int32_t IpatSokuPatNyukin();

  // The seven digits of a result code's absolute value have "8" as the fifth: a retry cannot mend it.
  static bool IsStopCode(int32_t code);
  // The caption of a result text of code 0 that bought nothing.
  static constexpr char kNoPurchaseCaption[] = "購入された買い目がありません";
  // The result text of an account whose call's answer was lost (KaitoFumeiText follows).
  static constexpr char kKaitoFumeiResult[] = "投票結果不明（投票の応答が得られませんでした）";
  // What a call whose answer was lost may have bought (`purchase`: race, account and amount) and what to do.
  static std::string KaitoFumeiText(const std::string& purchase);

 private:
  enum class Next { Retry, EndBatch, EndAccount };
  // One attempt of call `call`: sends the batch, fills the call's entry and says what follows.
  using Attempt = std::function<Next(std::size_t call, const std::string& batch, _TohyoKekkaWork& e,
                                     const std::function<void()>& writeLog)>;
  // The calls of an account's purchase: the result list := `calls` entries; call i sends entries i × 50 to
  // i × 50 + 49 of the bucket (call 0 always, a later call only with lines), tried up to TohyoRetryCount + 1
  // times, then its vote log.
  void buyBatches(std::size_t calls, int account, int32_t sequence, const std::vector<std::string>& lines,
                  const TohyoLogHook& logHook, const Attempt& attempt);
  // What follows the answer of one attempt: a purchase goes to the account's total and slot (the batch
  // ends); a failure is logged and then ends the account's purchase (a stop code; lines shown bought are
  // logged first), ends the batch (lines shown bought) or waits for the next attempt.
  Next afterAnswer(const _TohyoKekkaWork& e, _TohyoKozaWork& koza, twrt::Yen& accountSum, bool stopCode,
                   const char* screenText, const char* process, const std::function<void()>& writeLog);

  // The betting call `bet` of call `call` of bucket `account`, made only once the purchase record of the call's
  // lines is on the device; its result code goes to the entry. False, with nothing called and the run told to
  // buy nothing more, when the record cannot be written. The answer is added to the record, and the record of
  // an answer that shows no purchase goes at once; the vote-log step removes the others.
  // A call that raises after its record was written may have bought: what it sent counts in the entry, in
  // `koza` and in the run's lost answers, its record kept for the user's word, and the exception passes on.
  bool recordedBet(bool nar, std::size_t call, int account, int32_t sequence, const std::vector<std::string>& lines,
                   _TohyoKekkaWork& e, _TohyoKozaWork& koza, const std::function<int32_t()>& bet);
  void kaitoLost(bool nar, int account, const KonyuKiroku& record, const std::string& file, _TohyoKekkaWork& e,
                 _TohyoKozaWork& koza, const std::string& why);

  void log(const std::string& text);
  void wait() const;
  TRakutenBetting& rakuten();
  // The local vote call: the outputs of `out` are set afresh.
  static int32_t execRakutenBet(TRakutenBetting& betting, const std::string& code3, const std::string& lines,
                                _TohyoKekkaWork& out);

  TAutoHandleRun& run_;
  std::unique_ptr<TRakutenBetting> windowBetting_;
};
