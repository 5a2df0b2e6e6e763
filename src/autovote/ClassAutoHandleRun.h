#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/ClassAutoHandleJokenList.h"
#include "autovote/ClassAutoHandleSimulation.h"
#include "autovote/ClassAutoHandleStart.h"
#include "autovote/ClassAutoHandleTimer.h"
#include "autovote/ClassAutoKaime.h"
#include "autovote/ClassAutoLog.h"
#include "autovote/ClassAutoMail.h"
#include "autovote/ClassAutoTekichu.h"
#include "autovote/ClassAutoTohyo.h"
#include "autovote/ClassAutoTohyoTask.h"
#include "autovote/UnitKonyuKiroku.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassTempKaime.h"
#include "engine/ClassTohyoKaime.h"
#include "frame/UnitGeneral.h"
#include "history/UnitTohyoLine.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"

class TRace;

// Mode of the automatic window's run.
enum class AutoRunMode : int {
  None = 0,
  Live = 1,        // a live run on the race day
  Simulation = 2,  // a simulation over a past day
};

// Result of one purchase call (a batch of at most 50 vote lines).
struct _TohyoKekkaWork {
  int32_t Code = 0;         // 0 no error, else the betting service's code
  twrt::Yen Kingaku;        // bought by the call; 0 for a call that bought nothing or was not made
  int32_t KonyuKanoSu = 0;  // further tickets the account may buy, as the service reports it
  int32_t Yobi = 0;         // a fourth value the JRA library fills and nothing reads
  twrt::Yen Zandaka;        // balance of the account after the call
  std::u16string Kekka;     // one character per vote line of the call, in line order; u'0' = accepted
  bool Called = false;      // the call was made
  std::string KonyuKiroku;  // the purchase record of the call while it is kept (UnitKonyuKiroku)
  twrt::DateTime KaitoJikoku{};  // when the call answered: the time of writing of its vote-log rows
  // A call that raised after it was made: its race, account and amount sent as a user reads them; empty for a
  // call that answered. Its amount is every line it sent.
  std::string FumeiText;
  twrt::Yen FumeiKingaku;
};

// The run of the automatic-mode window: the state a run keeps between its steps and the routines that report
// it, in the screen log, in the ticket-list files of the day folder and in the lines of the report mails.
//
// This holds the working objects of the window (settings, the shared condition record, the condition list,
// the race and the ticket lists), the screen log, the ticket lists and the mail-line texts; the race list, the
// timer loop, the purchases, the hit check and the mails add their state and routines here. The window owns
// one instance from its creation to its closing: while it is open, `AutoConfig` is AutoHandleConfig, `Joken`
// is AutoHandleJoken and `AutoLog` is the screen log (AutoLogSink).
//
// Bet types carry their numbering in their type: `Kakeshiki` for JRA races and for the program's own records,
// `NarKakeshiki` for local vote lines. Amounts are yen.
class TAutoHandleRun {
 public:

  TAutoHandleRun();
  ~TAutoHandleRun();
  TAutoHandleRun(const TAutoHandleRun&) = delete;
  TAutoHandleRun& operator=(const TAutoHandleRun&) = delete;

  // ---- State of the run

  // The automatic-mode settings (MailEnabled, MailKetaKubun: 0 "20文字" with amounts ending in 円, 1 "16文字").
  TAutoHandleConfig AutoConfig;
  bool TestMode = false;  // the window's test-mode box: tickets are mailed, not bought
  AutoRunMode RunMode = AutoRunMode::None;
  twrt::Date RunDate;     // race day of the run
  int32_t StartTime = 0;  // "hhnnss" of the last live run's start as a number, 0 before the first
  std::string DayFolder;  // the day folder of the run's files
  bool CancelRequest = false;  // キャンセル was pressed; read at the start of the next step

  // ---- Race list and run state (made by the start and by the simulation)

  // One entry per race of the run day that a live run has not passed over, in the order post time, racecourse.
  std::vector<_RaceKanriWork> RaceKanri;
  uint16_t RaceCount = 0;  // races with at least one link
  uint16_t LinkCount = 0;  // links of all races
  uint16_t SeqNo = 0;      // conditions processed by the per-race task; 0 at the start
  twrt::Yen KonyuKingakuGokei;  // bought total of the end check
  twrt::Yen HaraimodoshiGokei;  // payout total: the hit check adds to it; only grows
  // The end conditions as typed (0 = none): purchase cap, profit bound, loss bound. The run ends at a
  // balance of -ShushiMinus or less.
  twrt::Yen KonyuKingakuJogen;
  twrt::Yen ShushiPlus;
  twrt::Yen ShushiMinus;
  twrt::DateTime LastTekichuHantei{};  // the last hit-check pass; the start's time at the start
  bool StopFlag = false;               // the run has ended: the timer stays off
  twrt::Yen SimulationYoteiGokei;      // planned total of the simulation
  // The start of a live run ("開始"), and the race list and links of the simulation.
  TAutoHandleStart Start{*this};
  // The simulation over a typed race day ("シミュレーション").
  TAutoHandleSimulation Simulation{*this};

  // ---- Working objects

  TAutoHandleJoken Joken;          // the condition last loaded or built
  TAutoHandleJokenList JokenList;  // the conditions of the grid
  TTempKaime TempKaime;            // candidate tickets of the race and condition being processed
  std::unique_ptr<TRace> Race;     // the race being processed; made by the window when the database is there

  TAutoLog AutoLog;  // the screen log; its file is AutoLogFileName()
  TAutoMail Mail{*this};  // the report mails of the run

  // The decided tickets of the race and condition being processed, and the merged vote lines of an account.
  TTohyoKaime TohyoKaime;
  // The ticket construction of the race and condition being processed, into TohyoKaime, and the substitute
  // pairs of the race (OnOutputDaiyoPairs writes them unless it is set otherwise).
  TAutoKaime Kaime{AutoLog, TohyoKaime};

  // The tickets mailed in test mode, with their running line count and amount. OutputKaimeList adds to them;
  // OutputTohyoList refills the list; the per-race task clears all three.
  std::vector<std::string> TestModeList;
  int32_t TestModeCount = 0;
  twrt::Yen TestModeKingaku;

  // Purchase results of the account being bought, entry i for call i.
  std::vector<_TohyoKekkaWork> TohyoKekka;
  // Running bought total of the run: the purchase summaries add to it; 0 at the start.
  twrt::Yen TohyoRuikei;
  // A purchase the service accepted whose vote-log rows could not be written whole: the race, the account and
  // the amount, as a user reads them; empty while every purchase is recorded (and at the start). Once set the
  // run buys nothing more, and the next end check ends it.
  std::string TohyoLogFailure;
  // Likewise a purchase not made because its purchase record could not be written: the race, the account and
  // the reason.
  std::string KonyuKirokuFailure;
  // Purchase calls of the run whose answer was lost (they count as bought): race, account and amount sent, as a
  // user reads them; the run goes on. Empty at the start.
  std::vector<std::string> KaitoFumei;
  // Whether a purchase that could not be recorded stops the run's buying.
  bool TohyoStopped() const { return !TohyoLogFailure.empty() || !KonyuKirokuFailure.empty(); }

  // The records of the purchase calls made in this program run whose record is still kept, with their answers.
  // The start (開始) finishes them; they outlive it.
  TKonyuKiroku Kiroku;

  // The purchases, their summaries and the purchase mail.
  TAutoTohyo Tohyo;
  // The hit check, the results mails, the run's payout total and the hit information.
  TAutoTekichu Tekichu{*this};

  // The per-race task and its routines (fetches, post-time check, filters, rates).
  TAutoTohyoTask Task{*this};
  // The task for race `raceIndex` of the race list, and its post-time check and waiting limit, which the timer
  // loop uses too. An index outside the list throws std::out_of_range.
  int TohyoTask(std::size_t raceIndex) { return Task.TohyoTask(RaceKanri.at(raceIndex)); }
  bool CheckHassoJikokuHenko(std::size_t raceIndex) { return Task.CheckHassoJikokuHenko(RaceKanri.at(raceIndex)); }
  twrt::DateTime GetWaitLimitJikoku(std::size_t raceIndex) const {
    return Task.GetWaitLimitJikoku(RaceKanri.at(raceIndex));
  }

  // The timer loop: one tick, the end conditions, the end of the run and the power-off.
  TAutoHandleTimer Timer{*this};
  void AutoHandleTick() { Timer.AutoHandleTick(); }
  bool CheckShuryoJoken() { return Timer.CheckShuryoJoken(); }
  void EndAutoHandle() { Timer.EndAutoHandle(); }
  void ShutdownPC() { Timer.ShutdownPC(); }

  // Hooks of OutputTohyoList: the substitute notes of the race (added to TestModeList and to the screen log; by
  // default Kaime.OutputDaiyoPairs), and the test-mode mail (kind, subject part, body). Unset hooks do nothing.
  std::function<void()> OnOutputDaiyoPairs;
  std::function<void(int kind, const std::string& subject, const std::string& body)> OnSendMail;

  // ---- Files

  // DayFolder := the automatic-mode day folder of `day` under the program folder, created when missing.
  // Throws std::runtime_error when it cannot be made.
  void SetDayFolder(const twrt::Date& day);
  // The screen-log file: DayFolder + "/AutoLog" + yymmdd of the run date + "_" + the start time + ".log"; empty
  // before the first run (no run date yet).
  std::string AutoLogFileName() const;

  // The ticket list of one race and condition: writes DayFolder/Auto<yymmdd>_<course><RR>R_<row>.txt, adds the
  // tickets to the test-mode list and the screen log. Failures (a file that cannot be written) are thrown.
  void OutputKaimeList(std::string_view jo, int raceNo, int jokenRow, Kakeshiki kakeshiki);
  // The merged vote lines of one betting account (1 to 5) of a race: refills the test-mode list, writes
  // DayFolder/Auto<yymmdd>_<course><RR>R_PatNo<n>_Nagashi.txt, and mails the list in test mode. Nothing happens
  // without merged lines. Failures are thrown.
  void OutputTohyoList(std::string_view jo, int raceNo, int account);

  // ---- Mail lines

  // The purchase-mail list of an account's JRA or local vote lines, in the order they were sent (50 a call):
  // one line per single or merged line up to the first line not in use, each with the mark of its purchase
  // result; every line ends in CR LF. Never fails: any error gives "（買い目リストを作成できない）".
  std::string IpatKaimeListText(const std::vector<std::string>& lines) const;
  std::string RakutenKaimeListText(const std::vector<std::string>& lines) const;
  // "○" when line `index` was accepted by its call (`perCall` lines a call), "？" when its call's answer was
  // lost, else "×". Throws std::out_of_range
  // for a call past the purchase results.
  std::string TohyoKekkaMark(std::size_t index, std::size_t perCall) const;

  // A single ticket of a vote line and a merged line (axis, second axis, partners) as mail lines.
  std::string IpatKaimeLine(std::string_view line, Kakeshiki kakeshiki, twrt::Yen amount) const;
  std::string IpatNagashiLine(std::string_view line, Kakeshiki kakeshiki, twrt::Yen amount) const;
  std::string RakutenKaimeLine(std::string_view line, NarKakeshiki kakeshiki, twrt::Yen amount) const;
  std::string RakutenNagashiLine(std::string_view line, NarKakeshiki kakeshiki, twrt::Yen amount) const;

  // One mail line: a head, a blank and the amount as "(1200)円" ("(1200)" with MailKetaKubun 1). The head is
  // the label padded or cut to 8 bytes, or the ticket text (KumibanText).
  std::string KaimeLineText(std::string_view label, twrt::Yen amount) const;
  std::string KaimeLineText(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen amount) const;
  std::string KaimeLineText(NarKakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen amount) const;
  // A merged line: axis, the second axis of three-horse types and the partner list joined by the bet type's
  // separator, a blank and the amount.
  std::string IpatNagashiLineText(std::string_view axis, std::string_view axis2, std::string_view partners,
                                  Kakeshiki kakeshiki, twrt::Yen amount) const;
  std::string RakutenNagashiLineText(std::string_view axis, std::string_view axis2, std::string_view partners,
                                     NarKakeshiki kakeshiki, twrt::Yen amount) const;

  // A ticket: horse numbers with two digits, frame numbers with one, joined by "-" or ">" ("03-11", "2>7");
  // empty for a bet type not listed.
  static std::string KumibanText(Kakeshiki kakeshiki, int h1, int h2, int h3);
  static std::string KumibanText(NarKakeshiki kakeshiki, int h1, int h2, int h3);
  // The first lines of a race mail: course name, race number "%.2d" + "R", the track letter, the distance +
  // "m" when not 0, CR LF, and the current time as "(hh:nn)".
  static std::string RaceHeaderText(std::string_view jo, int raceNo, int trackCode, int distance);

  // ---- Purchase results

  // The purchase results := n entries, every number 0 and every per-line result empty.
  void InitTohyoKekka(std::size_t n);

  // ---- Vote logs

  // The rows of purchase call `call` of bucket `account` (1 to 5) that the service accepted (TohyoKekka[call])
  // go to the JRA or local vote log (UnitTohyoLog), marked with the start time and `sequence` in the long form,
  // written at the time the call answered (TohyoKekka[call].KaitoJikoku, else now); then the call's purchase
  // record goes. A failure is written to the event log and the screen log and goes no further; when the call had
  // accepted lines, both name the race, the account and the amount not recorded, TohyoLogFailure is set and the
  // record stays for the next start.
  void WriteIpatTohyoLog(std::size_t call, int account, const TohyoMatomeBuckets& buckets, int32_t sequence,
                         bool longMarker);
  void WriteRakutenTohyoLog(std::size_t call, int account, const TohyoMatomeBuckets& buckets, int32_t sequence,
                            bool longMarker);
  // The same over the lines of the account's bucket.
  void WriteIpatTohyoLog(std::size_t call, int account, const std::vector<std::string>& bucketLines,
                         int32_t sequence, bool longMarker);
  void WriteRakutenTohyoLog(std::size_t call, int account, const std::vector<std::string>& bucketLines,
                            int32_t sequence, bool longMarker);
  // Purchase call `call` of bucket `account` (1 to 5) for its vote log, without its results: the kind, the call's
  // lines, the marker of the long form, the run date, the account and its INET-ID. Throws for an account
  // outside 1-5 and for a JRA call without settings.
  TohyoLogCall TohyoLogCallOf(bool nar, std::size_t call, int account, const std::vector<std::string>& bucketLines,
                              int32_t sequence, bool longMarker) const;
  // The race of a vote line and the account, as a user reads them ("東京11R 口座1（メイン）"). Never fails.
  std::string RaceKozaText(bool nar, int account, std::string_view line) const;
  // Removes the purchase record of call `call` of the purchase results, if any; a failure is an error entry
  // (the record stays for the next start).
  void ClearKonyuKiroku(std::size_t call);

 private:
  std::string amountPart(twrt::Yen amount) const;
  void writeList(const std::string& path, const std::vector<std::string>& lines) const;
  void logLine(const std::string& text, bool timeStamp);
  void writeTohyoLog(bool nar, std::size_t call, int account, const std::vector<std::string>* bucketLines,
                     int32_t sequence, bool longMarker);
  // What names the accepted lines of a call whose vote log failed; empty when the call accepted none.
  std::string unrecordedPurchase(bool nar, std::size_t call, int account,
                                 const std::vector<std::string>* bucketLines) const;
};
