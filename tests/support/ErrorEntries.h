#pragma once
#include <string>
#include <vector>

#include "frame/ClassErrorLog.h"

namespace twrt::test {

// The process lines ("処理 : ...") of the error entries written to a log, in order.
inline std::vector<std::string> errorProcesses(const TErrorLog& log) {
  static const std::string kHead = "\r\n処理 : ";
  std::vector<std::string> out;
  for (const auto& l : log.lines()) {
    const auto p = l.find(kHead);
    if (p == std::string::npos) continue;
    const auto e = l.find("\r\n", p + 2);
    out.push_back(l.substr(p + kHead.size(), e - p - kHead.size()));
  }
  return out;
}

}  // namespace twrt::test
