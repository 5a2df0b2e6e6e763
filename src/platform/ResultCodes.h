#pragma once

// Result codes of the program's operations.
namespace rc {
constexpr int Ok = 0;
constexpr int Invalid = -900;  // invalid input or failure
constexpr int Cancelled = -901;
constexpr int NotFound = -902;  // nothing found or empty
constexpr int Skip = -903;      // record kind not handled
constexpr int DownloadError = -905;
constexpr int ListFull = -906;
constexpr int Older = -907;  // stored data newer than the record
constexpr int Exception = -999;
}  // namespace rc
