#pragma once
// Helpers of the purchase tests: buckets of vote lines, screen-log lines, error entries and a condition.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTohyo.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassErrorLog.h"

namespace twrt::test {

// A bucket of racecourse `joCode` with `n` lines as the per-race task leaves it: line(k) first, then empty ones.
template <class LineOf>
std::vector<std::string> tohyoBucket(int joCode, std::size_t n, LineOf line) {
  std::vector<std::string> lines;
  int32_t count = 0;
  TAutoTohyo::InitTohyoMatome(joCode, lines, count);
  for (std::size_t k = 0; k < n; ++k) lines.at(k) = line(k);
  return lines;
}

// Screen-log lines (without their time stamp) that begin with `head`.
inline std::vector<std::string> screenLines(const TAutoHandleRun& run, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& l : run.AutoLog.Lines())
    if (l.size() > 9 && l.compare(9, head.size(), head) == 0) out.push_back(l.substr(9));
  return out;
}

// Error entries of `code` and `process` without content or detail.
inline std::size_t errorEntryCount(const TErrorLog& log, int code, const std::string& process) {
  const std::string entry = TErrorLog::ErrorText(code, process, "", "");
  return static_cast<std::size_t>(
      std::count_if(log.lines().begin(), log.lines().end(), [&](auto& l) { return l.find(entry) != std::string::npos; }));
}

// A condition on every race of the racecourses of `jo` in `area` (0 JRA, 1 local), 単勝 at 100 yen, bought through
// account 1.
inline std::string everyRaceJoken(int area, const std::string& jo) {
  TAutoHandleJoken j;
  j.Enabled = true;
  j.TohyoArea = area;
  j.JoList = jo;
  j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
  j.KakeshikiCode = Kakeshiki::Tansho;
  j.Kitaichi1 = "100";
  j.HaibunKingaku = "100";
  j.TanshoRitsuKeisanCode = 1;
  j.PatNo = 1;
  return j.GetCommaText();
}

}  // namespace twrt::test
