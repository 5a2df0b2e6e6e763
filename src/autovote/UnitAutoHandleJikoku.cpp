/*
 * Works out when a race is processed and when its hit checks start, and measures the time between
 * passes. Both time functions hand their own calculation to Jikoku, which builds the post time on
 * the base day and turns an exception into a log line, an error entry and nullopt. Callers
 * therefore have to test the result before using it.
 */
#include "autovote/UnitAutoHandleJikoku.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "frame/ClassErrorLog.h"
#include "platform/Clock.h"
#include "platform/ResultCodes.h"

namespace {

// The time of day h:m:s in seconds; a value outside the clock face is thrown.
int64_t EncodeTime(int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    char text[64];
    std::snprintf(text, sizeof text, "時刻の値が不正です（%d:%d:%d）", hour, minute, second);
    throw std::out_of_range(text);
  }
  // 15:40:00 gives (15 * 60 + 40) * 60 = 56400.
  return (int64_t{hour} * 60 + minute) * 60 + second;
}

// `fromPost` of the post time on the base day; a failure is logged and gives nullopt.
template <class FromPost>
std::optional<twrt::DateTime> Jikoku(int hour, int minute, bool today, const twrt::Date& runDate,
                                     TAutoLogSink& log, const char* failLine, const char* process, FromPost fromPost) {
  // The check of hour and minute and the calculation passed in both run inside this try, so a bad
  // value from either is reported the same way.
  try {
    twrt::DateTime post;
    post.date = JikokuBaseDay(runDate, today);
    return fromPost(post.addSeconds(EncodeTime(hour, minute, 0)));
  } catch (const std::exception& e) {
    log.WriteAutoLog(failLine, 0, true, false);
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, process, e.what(), "");
    return std::nullopt;
  }
}

}  // namespace

std::optional<THassoJikoku> ParseHassoJikoku(std::string_view text) {
  // The length is tested first, as the digits are read by position: "0930" gives 9 and 30, while
  // "930" and "2400" give nullopt.
  if (text.size() != 4) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int hour = (text[0] - '0') * 10 + (text[1] - '0'), minute = (text[2] - '0') * 10 + (text[3] - '0');
  if (hour > 23 || minute > 59) return std::nullopt;
  return THassoJikoku{hour, minute};
}

twrt::Date JikokuBaseDay(const twrt::Date& runDate, bool today) { return today ? twrt::today() : runDate; }

std::optional<twrt::DateTime> GetShoriJikoku(int hour, int minute, bool today, const twrt::Date& runDate,
                                             const TAutoHandleConfig& config, TAutoLogSink& log) {
  return Jikoku(hour, minute, today, runDate, log, "処理実行時刻取得に失敗", "自動運転 - 処理実行時刻取得",
                [&](const twrt::DateTime& post) {
                  // Called only for its range check; the result is dropped. A ShoriTimeSS of 75
                  // throws here, before a time is computed from it.
                  EncodeTime(0, config.ShoriTimeNN, config.ShoriTimeSS);
                  return config.ShoriTime(post);
                });
}

std::optional<twrt::DateTime> GetTekichuHanteiJikoku(int hour, int minute, bool today, const twrt::Date& runDate,
                                                     const TAutoHandleConfig& config, TAutoLogSink& log) {
  return Jikoku(hour, minute, today, runDate, log, "的中判定開始時刻取得に失敗", "自動運転 - 的中判定開始時刻取得",
                [&](const twrt::DateTime& post) {
                  // The value goes in as minutes with hour 0, so 59 is the largest start accepted.
                  EncodeTime(0, config.TekichuHanteiStart, 0);
                  return config.TekichuHanteiTime(post, 0);
                });
}

int64_t WholeMinutesBetween(const twrt::DateTime& from, const twrt::DateTime& to) {
  // The division drops the fraction toward zero: 119999 ms give 1, and -59999 ms give 0.
  return (to.toMsecs() - from.toMsecs()) / 60000;
}

bool IsTekichuHanteiPassDue(const twrt::DateTime& lastPass, const twrt::DateTime& now, int spanMinutes) {
  // With a span of 5 and a last pass at 10:00:00, 10:04:59 counts 4 minutes and is not due;
  // 10:05:00 is.
  return WholeMinutesBetween(lastPass, now) >= spanMinutes;
}
