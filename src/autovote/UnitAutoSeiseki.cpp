// The day's record of the hit checks and results mails of the automatic mode.
#include "autovote/UnitAutoSeiseki.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/DateTime.h"
#include "platform/FileAppend.h"
#include "platform/TextLines.h"

namespace {

constexpr std::string_view kTekichu = "TEKICHU";
constexpr std::string_view kTekichuGyosu = "TEKICHU2";
constexpr std::string_view kSeiseki = "SEISEKI";

bool isJoCode(std::string_view s) {
  return s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9';
}

// The fields of a line, split at commas (the record holds no quoted text).
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> f;
  for (std::size_t p = 0;;) {
    const std::size_t comma = line.find(',', p);
    f.push_back(line.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p));
    if (comma == std::string_view::npos) return f;
    p = comma + 1;
  }
}

std::optional<int64_t> numberIn(std::string_view s, int64_t lo, int64_t hi) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> v = twrt::parse::integer(s);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

std::string raceFields(std::string_view kind, std::string_view jo, int raceNo) {
  if (!isJoCode(jo) || raceNo < 1 || raceNo > 99)
    throw std::invalid_argument("レースが不正です : " + std::string(jo) + " " + std::to_string(raceNo));
  return std::string(kind) + "," + std::string(jo) + "," + std::to_string(raceNo);
}

// Adds `line` with its CR LF to the end of `file`. A last line that a crash cut short of its line end first gets
// a bare LF: the new line starts a line of its own, and the cut one stays unread (or, cut right after its CR, is
// whole).
void addLine(const std::string& file, const std::string& line) {
  std::error_code ec;
  std::string bytes;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
  const bool ended = !exists || (twrt::readFileBytes(file, bytes) && (bytes.empty() || bytes.back() == '\n'));
  twrt::appendWhole(file, (ended ? "" : "\n") + line + "\r\n");
}

}  // namespace

TAutoSeisekiKiroku TAutoSeisekiKiroku::Read(const std::string& file) {
  TAutoSeisekiKiroku k;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return k;
  std::string bytes;
  if (!twrt::readFileBytes(file, bytes)) throw std::runtime_error(file + ": ファイルを読み込めません");
  const std::string_view all(bytes);
  for (std::size_t p = 0; p < all.size();) {
    // Each LF ends a line, so no line hides the next; only a line ending in CR LF is whole (the last line of
    // the file also when only its LF is missing, all before it having been written).
    const std::size_t lf = all.find('\n', p);
    const std::size_t end = lf == std::string_view::npos ? all.size() : lf;
    std::string_view line = all.substr(p, end - p);
    p = end + 1;
    if (!line.ends_with('\r')) continue;  // cut short by a crash, ended before the next line was added
    line.remove_suffix(1);
    const std::vector<std::string_view> f = fieldsOf(line);
    if (f.size() < 3 || !isJoCode(f[1])) continue;
    const std::optional<int64_t> raceNo = numberIn(f[2], 1, 99);
    if (!raceNo) continue;
    if (f[0] == kSeiseki && f.size() == 3) {
      k.SeisekiMail.emplace_back(std::string(f[1]), static_cast<int>(*raceNo));
    } else if ((f[0] == kTekichu && f.size() >= 4) || (f[0] == kTekichuGyosu && f.size() >= 5)) {
      const bool gyosu = f[0] == kTekichuGyosu;
      Tekichu t{std::string(f[1]), static_cast<int>(*raceNo), twrt::Yen{}, std::nullopt, {}};
      const std::optional<int64_t> pay = numberIn(f[3], 0, std::numeric_limits<int64_t>::max());
      if (gyosu) t.Gyosu = numberIn(f[4], 0, std::numeric_limits<int64_t>::max());
      bool whole = pay.has_value() && (!gyosu || t.Gyosu.has_value());
      for (std::size_t i = gyosu ? 5 : 4; whole && i < f.size(); ++i) {
        const std::optional<int64_t> s = numberIn(f[i], 0, 235959);
        if (s)
          t.StartTimes.push_back(static_cast<int32_t>(*s));
        else
          whole = false;
      }
      if (!whole) continue;
      t.Haraimodoshi = twrt::Yen{*pay};
      k.TekichuList.push_back(std::move(t));
    }
  }
  return k;
}

const TAutoSeisekiKiroku::Tekichu* TAutoSeisekiKiroku::FindTekichu(std::string_view jo, int raceNo,
                                                                   const std::vector<int32_t>& startTimes) const {
  for (auto t = TekichuList.rbegin(); t != TekichuList.rend(); ++t) {
    if (t->JoCode != jo || t->RaceNo != raceNo) continue;
    const bool covers = std::all_of(startTimes.begin(), startTimes.end(), [&](int32_t s) {
      return std::find(t->StartTimes.begin(), t->StartTimes.end(), s) != t->StartTimes.end();
    });
    if (covers) return &*t;
  }
  return nullptr;
}

bool TAutoSeisekiKiroku::SeisekiMailSent(std::string_view jo, int raceNo) const {
  return std::any_of(SeisekiMail.begin(), SeisekiMail.end(),
                     [&](const auto& m) { return m.first == jo && m.second == raceNo; });
}

void TAutoSeisekiKiroku::AddTekichu(const std::string& file, std::string_view jo, int raceNo, twrt::Yen haraimodoshi,
                                    int64_t gyosu, const std::vector<int32_t>& startTimes) {
  if (haraimodoshi < twrt::Yen{}) throw std::invalid_argument("払戻金額が不正です : " + std::to_string(haraimodoshi.value));
  if (gyosu < 0) throw std::invalid_argument("行数が不正です : " + std::to_string(gyosu));
  std::string line =
      raceFields(kTekichuGyosu, jo, raceNo) + "," + std::to_string(haraimodoshi.value) + "," + std::to_string(gyosu);
  for (const int32_t s : startTimes) line += "," + std::to_string(s);
  addLine(file, line);
}

void TAutoSeisekiKiroku::AddSeisekiMail(const std::string& file, std::string_view jo, int raceNo) {
  addLine(file, raceFields(kSeiseki, jo, raceNo));
}
