// Real-time corrections of the race: going, scratches and jockey changes from the day files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "datalink/ClassSokuhoDay.h"
#include "datalink/UnitDataPath.h"
#include "datalink/UnitJVRecord.h"
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"

namespace {

// Counts non-empty lines only; the 257th makes sokuhoLines throw instead of returning a shortened
// list.
constexpr std::size_t kMaxSokuhoLines = 256;

// Two hexadecimal digits (a ban'ei moisture in tenths).
int hexByte(std::string_view two) {
  // The length is checked first because the loop would accept any number of digits. "1F" gives 1 *
  // 16 + 15 = 31.
  if (two.size() != 2) throw std::invalid_argument("含水率が16進数ではありません : '" + std::string(two) + "'");
  int v = 0;
  for (char c : two) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      throw std::invalid_argument("含水率が16進数ではありません : '" + twrt::jv::text(two) + "'");
    v = v * 16 + d;
  }
  return v;
}

// A going code; a blank code (not announced) is 0 as in the card, anything else must be a number.
int goingCode(std::string_view f, const char* what) {
  if (f.find_first_not_of(' ') == std::string_view::npos) return 0;
  return twrt::jv::strictNumber(f, what);
}

}  // namespace

bool TRace::sokuhoApplies() const {
  // A course code that is not a number counts as 0 and so takes the "3" limit. The limits are
  // compared as text, which suits a DataKubun of one character.
  const bool local = StrToIntDef(JoCode, 0) > 10;
  return DataKubun < (local ? "7" : "3");
}

std::vector<std::string> TRace::sokuhoLines(std::string_view kind) const {
  char rr[8];
  std::snprintf(rr, sizeof rr, "%02d", RaceNo);
  const std::string ymd = twrt::fmt::ymd(KaisaiDate);
  // The WE file is not split by race, so its name gets no race number; the other kinds get two
  // digits, "05" for race 5.
  const std::string path = twrt::datapath::sokuhoFile(Settings.AppPath, ymd, kind, JoCode, kind == "WE" ? "" : rr);
  TSokuhoDay::Restore(Settings.AppPath, ymd);
  std::vector<std::string> lines;
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) {
    std::error_code ec;
    // A missing file simply means no corrections. The link itself is examined, not its target, so
    // a link that leads nowhere counts as an existing file that cannot be read and throws.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return lines;
    throw std::runtime_error("速報ファイルを読み込めません : " + path);
  }
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    // A last line without a line break is still taken, and this step past the break is what ends
    // the loop.
    const std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
    if (end > pos && bytes[end - 1] == '\r') --end;
    if (end > pos) {
      if (lines.size() == kMaxSokuhoLines)
        throw std::range_error("速報ファイルの行数が " + std::to_string(kMaxSokuhoLines) + " を超えています : " + path);
      lines.emplace_back(bytes, pos, end - pos);
    }
    pos = next;
  }
  // The order decides the result, since the readers let a later line overwrite an earlier one.
  // Being stable, the sort leaves lines that compare equal in file order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return TSokuhoDay::LineLess(a, b); });
  return lines;
}

int TRace::ReadSokuhoRaceInfo() {
  namespace jv = twrt::jv;
  try {
    if (!sokuhoApplies()) return rc::Ok;
    for (const std::string& line : sokuhoLines("WE")) {
      // Announcements later than the start time are passed over. The times are compared as text,
      // which needs the same fixed width on both sides.
      if (jv::field(line, 30, 4) > std::string_view(HassoJikoku)) continue;
      const std::string_view kind = jv::field(line, 34, 1);
      if (kind != "1" && kind != "3") continue;
      if (IsBaneiJo(JoCode)) {
        BabaJotai = BanneiBabaJotai(hexByte(jv::field(line, 36, 2)));
      } else {
        // Both codes are parsed before one is selected, so a malformed code fails the read even
        // for the surface this race does not use.
        const int turf = goingCode(jv::field(line, 36, 1), "馬場状態芝");
        const int dirt = goingCode(jv::field(line, 37, 1), "馬場状態ダート");
        BabaJotaiCode = static_cast<uint8_t>(SelectBabaJotai(TrackCode, turf, dirt));
        BabaJotai = GetBabaJotaiName(BabaJotaiCode);
      }
    }
    return rc::Ok;
  } catch (const std::exception& e) {
    // Going values set by lines before the failing one stay in force.
    log_.AddErrorLog(rc::Exception, "RACEクラス - 速報レースデータ読込み", twrt::errorText(e), "");
    return rc::Exception;
  }
}

int TRace::ReadSokuhoShutsubaInfo() {
  namespace jv = twrt::jv;
  // Unlike ReadSokuhoRaceInfo nothing is caught here: an unreadable file or number reaches the
  // caller, with the earlier lines already applied.
  if (!sokuhoApplies()) return rc::Ok;
  const std::vector<std::string> scratches = sokuhoLines("AV");
  for (const std::string& line : scratches) {
    const int h = jv::strictNumber(jv::field(line, 36, 2), "馬番");
    Uma[h].Status = static_cast<uint8_t>(jv::strictNumber(jv::field(line, 3, 1), "データ区分"));
  }
  // Runner counts, frame counts and average hit rates all derive from Status, so they are counted
  // again once, after the last scratch is in.
  if (!scratches.empty()) CountStarters();
  for (const std::string& line : sokuhoLines("JC")) {
    const int h = jv::strictNumber(jv::field(line, 36, 2), "馬番");
    Uma[h].KishuCode = jv::strictNumber(jv::field(line, 77, 5), "騎手コード");
  }
  return rc::Ok;
}
