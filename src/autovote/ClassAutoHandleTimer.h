#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/DateTime.h"

class TAutoHandleRun;
struct _RaceKanriWork;

// The timer loop of a live run: one tick hands the due race to the per-race task, runs the hit-check pass
// at its interval and tests the end conditions; the end of the run and the power-off. A due race is handed over
// only once the hit checks due by then are made and no end condition holds; a run that ends before the tick's pass
// still sends the results mails the pass would have sent. Owned by the run
// (TAutoHandleRun), whose race list, totals, bounds, settings, screen log, mails and window view it uses.
class TAutoHandleTimer {
 public:
  explicit TAutoHandleTimer(TAutoHandleRun& run);
  TAutoHandleTimer(const TAutoHandleTimer&) = delete;
  TAutoHandleTimer& operator=(const TAutoHandleTimer&) = delete;

  // Window messages are handled here at the start of a tick (a cancel click); unset: Qt's event loop.
  std::function<void()> OnPumpMessages;
  // Switches the computer off once the run has ended (the window closes the program first); unset: the power
  // control at once.
  std::function<void()> OnShutdownPC;
  // The per-race task for race i of the list; unset: the run's (TohyoTask).
  std::function<void(std::size_t)> OnTohyoTask;

  // One tick. Exceptions pass to the caller (the window's timer handler logs them and re-arms the timer).
  void AutoHandleTick();
  // The race that is due now: the first race of the list with links, not done, past its processing time, whose
  // post time has not moved and whose retry time has come. nullopt when none or when a processing time cannot
  // be computed (that ends the search).
  std::optional<std::size_t> DueRace();
  // The hit-check pass, when TekichuHanteiSpan whole minutes have passed since the last one.
  void TekichuHanteiPass();
  // True when an end condition holds: its message is in the screen log and mailed.
  bool CheckShuryoJoken();
  // The reason the run ends now, or empty; the balance is payouts less purchases, 64-bit.
  std::string ShuryoRiyu() const;
  // Ends the run: timer off, stop flag, the closing lines, the window idle and error dialogs on again.
  void EndAutoHandle();
  void ShutdownPC();
  // The power control's power-off; a refusal is an error entry.
  static void PowerOff();

  // Races (up to the first entry without a racecourse) with links that are not both done and checked.
  int RemainingRaces() const;

  static constexpr const char* kCancelled = "キャンセルされました";
  static constexpr const char* kShuryo = "自動運転終了";
  static constexpr const char* kJogen = "購入金額が設定額に達しました";
  static constexpr const char* kPlus = "収支（プラス）が設定額に達しました";
  static constexpr const char* kMinus = "収支（マイナス）が設定額に達しました";
  static constexpr const char* kKanryo = "全レースの処理を完了";
  // A purchase the service accepted could not be written to the vote log (the race, account and amount follow).
  static constexpr const char* kKirokuFuka = "購入を投票ログに記録できなかったため、これ以上投票しません";
  // A purchase was not made because its purchase record could not be written (the race, account and reason
  // follow).
  static constexpr const char* kKirokuKonyuFuka = "購入記録を書き込めなかったため購入せず、これ以上投票しません";

 private:
  // The pass; a race whose hit check was tried at `konyuMae`, before the purchase of the same tick, has only its
  // results mail. False when it was not due.
  bool tekichuHanteiPass(const std::optional<twrt::DateTime>& konyuMae);
  // The results mails of the races whose hit-check time has come, as the pass sends them, for a run that ends
  // before its pass: no hit check, the time of the last pass left.
  void seisekiMailBeforeEnd();
  // The hit checks of the races whose hit-check time has come, made before a race is bought whatever the interval,
  // without results mails and leaving the time of the last pass: when they were made; nullopt in test mode.
  std::optional<twrt::DateTime> tekichuHanteiKonyuMae();
  // `f` with its hit-check time for each race of the list whose hit-check time has come; a time that cannot be
  // computed ends the walk.
  void forTekichuHanteiDue(const std::function<void(_RaceKanriWork&, const twrt::DateTime&)>& f);
  // With `hantei` the hit check of a race whose hit-check time has come, with `seisekiMail` its results mail; in
  // test mode the race is marked checked.
  void checkRace(_RaceKanriWork& race, bool hantei, bool seisekiMail);
  // Ends the run when an end condition holds, as the tick's last step does: true when it ended. Unless this tick's
  // pass was made (`passed`), the results mails it would have sent go first.
  bool shuryo(bool passed);

  TAutoHandleRun& run_;
};
