/*
 * Drives one tick of a live run: handle cancel, look for a race that is due, hand it over for
 * purchase, run the hit-check pass, then test the end conditions. All state sits in the run
 * object, chiefly its race list and its purchase and payout totals. Hit checks come before a
 * purchase so that the end conditions are judged on current totals. The walks over the race list
 * share one helper that stops at the first processing time that cannot be computed, and hit checks
 * and results mails go through a single routine that takes a flag for each.
 */
#include "autovote/ClassAutoHandleTimer.h"

#include <QCoreApplication>
#include <cstdio>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/UnitAutoHandleJikoku.h"
#include "frame/ClassErrorLog.h"
#include "platform/Clock.h"
#include "platform/Power.h"
#include "platform/ResultCodes.h"

namespace {

// The races of the list up to the first entry without a racecourse code.
template <class List, class F>
void forListedRaces(List& list, F f) {
  // The walk ends at the first entry without a racecourse code, or as soon as `f` returns false,
  // so entries behind either are not visited.
  for (auto& race : list) {
    if (race.JoCode.empty()) return;
    if (!f(race)) return;
  }
}

std::string hhnn(const twrt::DateTime& t) {
  char text[8];
  std::snprintf(text, sizeof text, "%.2d:%.2d", t.hour % 100, t.minute % 100);
  return text;
}

}  // namespace

TAutoHandleTimer::TAutoHandleTimer(TAutoHandleRun& run) : run_(run) {}

void TAutoHandleTimer::AutoHandleTick() {
  // 1
  if (OnPumpMessages)
    OnPumpMessages();
  else
    QCoreApplication::processEvents();
  // Tested after the message pump, so a cancel click handled there takes effect in this tick. This
  // path sends no results mails and does not switch the computer off.
  if (run_.CancelRequest) {
    run_.AutoLog.WriteAutoLog(kCancelled, 1, true, false);
    EndAutoHandle();
    return;
  }
  // 2 (none once a purchase could not be recorded). Nothing is bought while an end condition holds by the figures
  // of the run and of the hit checks due by now.
  std::optional<twrt::DateTime> konyuMae;  // when those hit checks were made
  // With no race due, `konyuMae` stays empty, and the pass below may then hit-check every race it
  // visits.
  if (const std::optional<std::size_t> due = run_.TohyoStopped() ? std::nullopt : DueRace()) {
    konyuMae = tekichuHanteiKonyuMae();
    if (shuryo(false)) return;
    if (OnTohyoTask)
      OnTohyoTask(*due);
    else
      run_.TohyoTask(*due);
  }
  // 3
  const bool passed = tekichuHanteiPass(konyuMae);
  // 4
  shuryo(passed);
}

bool TAutoHandleTimer::shuryo(bool passed) {
  // A run that ends before this tick's pass still sends the results mails the pass would have sent.
  if (!passed && !ShuryoRiyu().empty()) seisekiMailBeforeEnd();
  // The end mails and log lines are written before the run is closed, and the power-off comes
  // last, after the log has been saved.
  if (!CheckShuryoJoken()) return false;
  EndAutoHandle();
  if (run_.AutoConfig.Shutdown) ShutdownPC();
  return true;
}

std::optional<std::size_t> TAutoHandleTimer::DueRace() {
  for (std::size_t i = 0; i < run_.RaceKanri.size(); ++i) {
    _RaceKanriWork& race = run_.RaceKanri[i];
    if (race.JoCode.empty()) break;
    if (race.LinkCount == 0 || race.Done) continue;
    const std::optional<twrt::DateTime> t =
        GetShoriJikoku(race.HassoHour, race.HassoMinute, run_.TestMode, run_.RunDate, run_.AutoConfig, run_.AutoLog);
    // A missing time ends the search, whereas a race that is merely not ready is skipped and later
    // ones are still tried.
    if (!t) break;
    const twrt::DateTime now = twrt::now();
    if (!IsShoriDue(now, *t)) continue;
    // A moved post time is compared again at the next tick.
    if (run_.CheckHassoJikokuHenko(i)) continue;
    // Tested after the post-time comparison, so a race waiting for its retry still has its post
    // time compared on each tick that reaches it.
    if (now < race.NextTry) continue;
    return i;
  }
  return std::nullopt;
}

void TAutoHandleTimer::TekichuHanteiPass() { tekichuHanteiPass(std::nullopt); }

bool TAutoHandleTimer::tekichuHanteiPass(const std::optional<twrt::DateTime>& konyuMae) {
  if (!IsTekichuHanteiPassDue(run_.LastTekichuHantei, twrt::now(), run_.AutoConfig.TekichuHanteiSpan)) return false;
  // For example, with `konyuMae` 10:00:00 and a hit-check time of 10:00:05, a purchase lasting
  // until 10:00:10 leaves the race due now but untried, so it is checked here. The last-pass time
  // moves only when a race was visited; otherwise the pass stays due at the next tick.
  forTekichuHanteiDue([&](_RaceKanriWork& race, const twrt::DateTime& s) {
    // A race whose hit check was tried before the purchase of this tick is not tried again in it.
    checkRace(race, !(konyuMae && IsTekichuHanteiDue(*konyuMae, s)), true);
    run_.LastTekichuHantei = twrt::now();
  });
  return true;
}

void TAutoHandleTimer::seisekiMailBeforeEnd() {
  forTekichuHanteiDue([this](_RaceKanriWork& race, const twrt::DateTime&) { checkRace(race, false, true); });
}

std::optional<twrt::DateTime> TAutoHandleTimer::tekichuHanteiKonyuMae() {
  if (run_.TestMode) return std::nullopt;
  // Taken before the walk: a race that falls due after the walk has gone by it must not count as
  // tried.
  const twrt::DateTime at = twrt::now();
  forTekichuHanteiDue([this](_RaceKanriWork& race, const twrt::DateTime&) { checkRace(race, true, false); });
  return at;
}

void TAutoHandleTimer::forTekichuHanteiDue(const std::function<void(_RaceKanriWork&, const twrt::DateTime&)>& f) {
  forListedRaces(run_.RaceKanri, [&](_RaceKanriWork& race) {
    const std::optional<twrt::DateTime> s = GetTekichuHanteiJikoku(race.HassoHour, race.HassoMinute, run_.TestMode,
                                                                   run_.RunDate, run_.AutoConfig, run_.AutoLog);
    if (!s) return false;
    if (IsTekichuHanteiDue(twrt::now(), *s)) f(race, *s);
    return true;
  });
}

void TAutoHandleTimer::checkRace(_RaceKanriWork& race, bool hantei, bool seisekiMail) {
  if (run_.TestMode) race.TekichuDone = true;
  _RaceTekichuWork work;
  work.KeibajoCode = race.JoCode;
  work.RaceBango = race.RaceNo;
  work.TrackCode = race.TrackCode;
  work.Kyori = race.Kyori;
  work.LinkCount = race.LinkCount;
  work.TekichuHanteiZumi = race.TekichuDone;
  work.SeisekiMailMachi = race.SeisekiMailPending;
  work.KonyuzumiStartTimes = race.KonyuzumiStartTimes;
  work.ZenkaiHaraimodoshi = race.ZenkaiHaraimodoshi;
  // The flags are copied back whatever happens, so a mail sent before an exception is not sent again.
  struct CopyBack {
    _RaceKanriWork& race;
    _RaceTekichuWork& work;
    // Declared after `work`, this object is destroyed first, so `work` is still alive when its
    // flags are read.
    ~CopyBack() {
      race.TekichuDone = work.TekichuHanteiZumi;
      race.SeisekiMailPending = work.SeisekiMailMachi;
    }
  } copyBack{race, work};
  if (hantei && race.LinkCount > 0 && race.Done && race.RaceKingaku > twrt::Yen{} && !race.TekichuDone)
    run_.Tekichu.TekichuHantei(work);
  // Reads the flag in `work`, not in `race`, so a change made by the hit check just above already
  // counts.
  if (seisekiMail && run_.AutoConfig.MailAllSeisekiInfo && work.SeisekiMailMachi) run_.Tekichu.SendSeisekiMail(work);
}

int TAutoHandleTimer::RemainingRaces() const {
  int remaining = 0;
  forListedRaces(run_.RaceKanri, [&remaining](const _RaceKanriWork& race) {
    if (race.LinkCount > 0 && !(race.Done && race.TekichuDone)) ++remaining;
    return true;
  });
  return remaining;
}

// The first match wins, so recording failures outrank the amounts. A bound of 0 is switched off.
// With 10,000 yen bought, 4,000 paid out and a loss bound of 5,000, the balance of -6,000 is at or
// below -5,000 and the run ends.
std::string TAutoHandleTimer::ShuryoRiyu() const {
  const twrt::Yen none;
  const twrt::Yen shushi = run_.HaraimodoshiGokei - run_.KonyuKingakuGokei;
  if (!run_.TohyoLogFailure.empty()) return kKirokuFuka + ("（" + run_.TohyoLogFailure + "）");
  if (!run_.KonyuKirokuFailure.empty()) return kKirokuKonyuFuka + ("（" + run_.KonyuKirokuFailure + "）");
  if (run_.KonyuKingakuJogen != none && run_.KonyuKingakuGokei >= run_.KonyuKingakuJogen) return kJogen;
  if (run_.ShushiPlus != none && shushi >= run_.ShushiPlus) return kPlus;
  if (run_.ShushiMinus != none && shushi <= none - run_.ShushiMinus) return kMinus;
  if (RemainingRaces() == 0) return kKanryo;
  return {};
}

bool TAutoHandleTimer::CheckShuryoJoken() {
  const std::string riyu = ShuryoRiyu();
  if (riyu.empty()) return false;
  run_.AutoLog.WriteAutoLog(riyu, 0, true, false);
  std::string body = hhnn(twrt::now()) + "\r\n" + kShuryo;
  // Normal completion adds no reason to the mail; the log line above carries it in either case.
  if (riyu != kKanryo) body += "\r\n" + riyu;
  for (const std::string& fumei : run_.KaitoFumei) body += "\r\n※ " + TAutoTohyo::KaitoFumeiText(fumei);
  run_.Mail.SendMail(TMailKind::Shuryo, "", body);
  return true;
}

void TAutoHandleTimer::EndAutoHandle() {
  TAutoHandleStartView* view = run_.Start.View;
  if (view) view->SwitchTimer(false);
  run_.StopFlag = true;
  for (const std::string& fumei : run_.KaitoFumei)
    run_.AutoLog.WriteAutoLog("※ " + TAutoTohyo::KaitoFumeiText(fumei), 1, true, false);
  run_.AutoLog.WriteAutoLog(kShuryo, 1, true, false);
  run_.AutoLog.WriteAutoLog("", 0, false, false);
  run_.AutoLog.WriteAutoLog("", 0, false, false);
  // Saved after the closing lines so that they are part of what is saved.
  run_.AutoLog.SaveAutoLog();
  if (ErrorLog) ErrorLog->SetShowDialog(true);
  if (view) view->ShowRunning(false);
}

void TAutoHandleTimer::ShutdownPC() {
  if (OnShutdownPC) {
    OnShutdownPC();
    return;
  }
  PowerOff();
}

void TAutoHandleTimer::PowerOff() {
  const twrt::PowerResult r = twrt::power().powerOff();
  // Logged without a dialog, since the computer may be unattended.
  if (!r.ok && ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 電源オフ", r.error, "");
}
