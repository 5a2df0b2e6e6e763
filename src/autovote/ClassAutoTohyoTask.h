#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autovote/ClassAutoHandleStart.h"
#include "autovote/ClassAutoTohyo.h"
#include "frame/UnitGeneral.h"
#include "history/UnitTohyoLine.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"

class TAutoHandleJoken;
class TAutoHandleRun;
class TRace;

// Jockey codes by horse number as recorded at the start of a run (index 1 to 18; 0 unused).
using TKishuCodes = std::array<int32_t, 19>;

// The runners window of a condition: a race passes when from <= runners <= to.
struct TTosuWindow {
  int from = 0;
  int to = 99;
};

// The per-race task of the automatic mode and the routines it is built from: the real-time fetches with
// their retry rule, the post-time check, the composite-share wait, the race filters of a condition, the
// jockey test and the rates of the race. Owned by the run (TAutoHandleRun), whose settings, condition record,
// race object, screen log and mails it uses.
class TAutoTohyoTask {
 public:
  explicit TAutoTohyoTask(TAutoHandleRun& run);
  TAutoTohyoTask(const TAutoTohyoTask&) = delete;
  TAutoTohyoTask& operator=(const TAutoTohyoTask&) = delete;

  // ---- The real-time fetches of the two links (the import windows' fetches, set by the automatic window;
  // unset: the fetch fails with rc::Invalid). Each stores what it receives and returns 0 or a failure code.
  std::function<int(const twrt::Date& day)> RequestSokuhoJV, RequestSokuhoNV;
  std::function<int(const std::string& jo, int raceNo, const twrt::Date& day)> GetOddsJV, GetOddsNV;

  // The fetches with the retry rule: TsushinRetryCount + 1 attempts, the retry line before each attempt after
  // the first, a wait of RetryWaitTime seconds after every failed attempt. The last attempt's result.
  int RequestSokuhoInfoJV(const twrt::Date& day);
  int RequestSokuhoInfoNV(const twrt::Date& day);
  int GetSokuhoOddsJV(const std::string& jo, int raceNo, const twrt::Date& day);
  int GetSokuhoOddsNV(const std::string& jo, int raceNo, const twrt::Date& day);
  // The rule itself: `retryText` + the retry's number + "回目" before each retry.
  int RetryFetch(const std::string& retryText, const std::function<int()>& attempt);

  // ---- The task

  // Everything done for one due race: fresh real-time data and odds, the race reloaded, each linked condition
  // filtered, rated and turned into tickets and vote lines, then merged, bought, mailed and the race marked.
  // 0 (also when it stopped to wait), -900 (an early stop), -999 (an exception, logged). What the caller reads
  // is the state left in the race.
  int TohyoTask(_RaceKanriWork& race);

  // Vote lines of the race being processed, by the conditions' account number 0 to 5.
  TohyoMatomeBuckets Matome;

  // Purchases of one account's lines (its bucket) for a JRA and a local race; they fill the run's purchase
  // results: the run's purchases unless set otherwise.
  std::function<void(_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                     int32_t count)>
      IpatTohyo, RakutenTohyo;
  // Panel 3 of the window's status bar.
  std::function<void(const std::string& text)> ShowStatus;

  // ---- Post time

  // Looks the race up in レース詳細 (run date, racecourse, race number): true when its 発走時刻 differs from
  // hour:minute, which then take the new time (the change is logged). False when the race is not found or
  // its time is unchanged. Database failures are thrown.
  bool CheckHassoJikokuHenko(std::string_view jo, int raceNo, uint16_t& hour, uint16_t& minute);
  bool CheckHassoJikokuHenko(_RaceKanriWork& race) {
    return CheckHassoJikokuHenko(race.JoCode, race.RaceNo, race.HassoHour, race.HassoMinute);
  }
  // The post time hour:minute on the race day of the run (today in test mode, the run date otherwise) less
  // 3 minutes: how long the task waits for odds whose composite shares are not all 0.
  twrt::DateTime GetWaitLimitJikoku(int hour, int minute) const;
  twrt::DateTime GetWaitLimitJikoku(const _RaceKanriWork& race) const {
    return GetWaitLimitJikoku(race.HassoHour, race.HassoMinute);
  }

  // ---- The race and the condition being processed

  // The share table of the registered horses to the screen log; the fraction (0 to 1) of them whose composite
  // share is 0. A race without registered horses gives 0.
  double CheckGoseiShare();
  // Whether the racecourse lies in the voting area of the condition (0 中央, 1 地方, 2 南関東, 3 南関東以外の地方).
  bool IsTohyoAreaRace(std::string_view jo) const;
  static bool IsTohyoArea(int area, std::string_view jo);
  // The allowed-horse table of the ticket builders: every horse 1 to 18 allowed, then with KishuHenkoJogai
  // the registered horses whose jockey is not the recorded one cleared (and listed in the screen log).
  // A race of more than 18 registered horses throws std::out_of_range.
  void CheckKishuHenko(const TKishuCodes& recorded);
  // True when the horse's jockey in the race equals the one recorded for it (horses 1 to 18; others throw
  // std::out_of_range).
  bool IsSameKishu(int horse, const TKishuCodes& recorded) const;
  // Hit rates with the adjustment `option` and the condition's coefficients, expected values, and for a
  // style other than 通常 or a 単勝 or 複勝 condition the rule ranking and per-horse rates.
  void CalcTekichuRitsu(int option);

  // The going filter: the cancel line of the screen log, or nullopt when the condition takes the race. A race
  // of 200 m, or a condition with all four goings, always passes; going 0 cancels otherwise.
  static std::optional<std::string> BabaJotaiCancel(const TRace& race, const TAutoHandleJoken& joken);
  // The runners window of the condition.
  static TTosuWindow GetTosuWindow(const TAutoHandleJoken& joken);

 private:
  void log(const std::string& text, bool timeStamp = true, int emptyLinesBefore = 0);
  void logIndented(const std::string& text);
  void notice(const std::string& reason);
  void save();
  void pump();
  TRace& race() const;

  // The parts of the task; each returns whether the task goes on.
  enum class Next { Go, Stop };
  Next fetch(_RaceKanriWork& race, bool& postTimeChanged);
  Next reload(_RaceKanriWork& race);
  // One condition: Go when it planned its lines (or was cancelled), Stop when the race ends.
  Next joken(_RaceKanriWork& race, _RaceKanriLink& link);
  bool filters(_RaceKanriWork& race);
  void logTanshoRitsu(TanshoRitsuKeisan source);
  void nagashiMatome();
  void testModeMail();
  void purchase(_RaceKanriWork& race);
  void endStep(_RaceKanriWork& race, bool postTimeChanged);

  // State of the task's call.
  std::string jo_;
  int raceNo_ = 0;
  bool jra_ = true;
  int result_ = 0;
  bool purchaseReached_ = false;
  bool mailSent_ = false;  // the purchase mail of the race went (or was tried)
  twrt::Yen bought_;
  std::string mailText_;

  TAutoHandleRun& run_;
};
