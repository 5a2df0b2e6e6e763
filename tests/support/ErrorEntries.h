#pragma once
#include <string>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "platform/Cp932.h"
#include "platform/TextLines.h"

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

// How often `what` stands in the event log's file, which also holds what child processes wrote to it.
inline int entriesInLogFile(const TErrorLog& log, const std::string& what) {
  std::string bytes;
  if (!readFileBytes(log.fileName(), bytes)) return 0;
  const std::string text = cp932::toUtf8(bytes);
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

}  // namespace twrt::test
