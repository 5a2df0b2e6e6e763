/*
 * Appends timestamped lines to a journal and looks up the scripted keys for the nth call of an
 * operation. Both give way quietly: a journal that cannot be opened loses the line, and a script
 * that does not apply yields nullopt. The script is read afresh for each lookup, and the caller
 * keeps the count of calls.
 */
#include "platform/ServiceScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"

namespace twrt {

void appendJournal(const std::string& file, const std::string& text) {
  DateTime t = now();
  std::string line = fmt::shortDate(t.date) + " " + fmt::longTime(t) + " " + text + "\n";
  int fd = openRegularFile(file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

std::string journalPrintable(const std::string& s) {
  std::string out = s;
  // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole; the cast keeps them from
  // counting as negative where char is signed.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::optional<std::map<std::string, std::string>> scriptFor(const std::string& file, const std::string& call, int n) {
  if (!paths::exists(file)) return std::nullopt;
  try {
    IniFile ini(file);
    if (!ini.hasSection(call)) return std::nullopt;
    int64_t after = ini.readInteger(call, "After", 0);
    if (n <= after) return std::nullopt;
    // After=2 with Times=3 skips calls 1 and 2, applies to 3, 4 and 5 and ends before 6. Without
    // Times there is no upper end.
    if (ini.hasKey(call, "Times") && n > after + ini.readInteger(call, "Times", 0)) return std::nullopt;
    std::map<std::string, std::string> keys;
    for (const auto& key : ini.keys(call)) {
      std::string name = key;
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      keys[name] = ini.readString(call, key, "");
    }
    return keys;
  } catch (const IniError&) {
    return std::nullopt;  // an unreadable script scripts nothing
  }
}

}  // namespace twrt
