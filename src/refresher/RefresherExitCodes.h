#pragma once
#include <sysexits.h>

// Exit codes of TurfwrightService; the README's table lists the same.
namespace refresher {
constexpr int ExitNormal = 33;                       // a normal run, on any day
constexpr int ExitLinkUnavailable = EX_UNAVAILABLE;  // 69: the JRA data link cannot be created
constexpr int ExitKindFailed = EX_TEMPFAIL;          // 75: on a Saturday, some data kind failed
}  // namespace refresher
