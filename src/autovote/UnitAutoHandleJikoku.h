#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "autovote/ClassAutoHandleConfig.h"
#include "frame/AutoLogSink.h"
#include "platform/DateTime.h"

// The times the timer tick of a run works with: when a race is processed, when its hit checks start and
// when the next hit-check pass is due.

// A post time as stored in 発走時刻 (four digits: hour 00-23, then minute 00-59); nullopt for any other text.
struct THassoJikoku {
  int Hour = 0;
  int Minute = 0;
};
std::optional<THassoJikoku> ParseHassoJikoku(std::string_view text);

// The day a race's times are computed on: today (Clock) in test mode, else the run date.
twrt::Date JikokuBaseDay(const twrt::Date& runDate, bool today);

// When the race of post time hour:minute is processed: the base day and the post time, less the fixed
// 2 minutes and ShoriTimeNN minutes and ShoriTimeSS seconds. An hour outside 0-23, minutes outside 0-59,
// or ShoriTimeNN or ShoriTimeSS above 59 (a hand-edited file) give nullopt after the screen-log line
// "処理実行時刻取得に失敗" (time stamp) and the error entry -999 "自動運転 - 処理実行時刻取得".
std::optional<twrt::DateTime> GetShoriJikoku(int hour, int minute, bool today, const twrt::Date& runDate,
                                             const TAutoHandleConfig& config, TAutoLogSink& log);
// When the hit checks of the race of post time hour:minute start: the base day and the post time plus
// TekichuHanteiStart minutes. Bad values as above (TekichuHanteiStart above 59) give nullopt after the line
// "的中判定開始時刻取得に失敗" and the error entry -999 "自動運転 - 的中判定開始時刻取得".
std::optional<twrt::DateTime> GetTekichuHanteiJikoku(int hour, int minute, bool today, const twrt::Date& runDate,
                                                     const TAutoHandleConfig& config, TAutoLogSink& log);

// A race is due for processing once the time has passed its processing time (not at it).
inline bool IsShoriDue(const twrt::DateTime& now, const twrt::DateTime& shoriJikoku) { return now > shoriJikoku; }
// A race is checked from its hit-check start on (at it included).
inline bool IsTekichuHanteiDue(const twrt::DateTime& now, const twrt::DateTime& start) { return now >= start; }

// Whole minutes from `from` to `to`, hours and days included; negative when `to` is earlier.
int64_t WholeMinutesBetween(const twrt::DateTime& from, const twrt::DateTime& to);
// A hit-check pass is due when at least `spanMinutes` whole minutes have passed since the last pass.
bool IsTekichuHanteiPassDue(const twrt::DateTime& lastPass, const twrt::DateTime& now, int spanMinutes);
