/*
 * Loads day files of betting lines, settles open lines against the payout table and collects the
 * results in Lines for a search to read. LoadTsukiData picks the day files of a month and hands
 * every date to LoadTohyoRireki, which passes open lines through TekichuHantei and settle and
 * rewrites the file when a line came back different. Settling expands a line's legs into the cube,
 * then asks the cube which payout combinations the line holds, so the cube describes just the line
 * expanded last. The payout row last read is cached until ResetHaitoCache.
 */
#include "history/ClassTohyoRireki.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "datalink/UnitDataPath.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoLog.h"
#include "history/UnitTohyoTaihi.h"
#include "platform/CommaText.h"
#include "platform/Db.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"
#include "platform/Yen.h"

namespace db = twrt::db;
namespace cols = twrt::cols;

namespace {

constexpr const char* kProcHantei = "投票履歴 - 的中判定";
constexpr const char* kProcKaime = "投票履歴 - 買い目展開";
constexpr const char* kProcLoad = "投票履歴 - 投票履歴データ読込";
constexpr const char* kProcTsuki = "投票履歴 - 月データ読込";

// A null result makes both loaders return rc::Ok without touching the disk.
const char* dayFileKind(int kind) {
  switch (kind) {
    case TTohyoRireki::kJra: return "skjra";
    case TTohyoRireki::kNar: return "sknar";
    default: return nullptr;
  }
}

std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Two-digit (or, for 枠連, one-digit) numbers of a payout combination key.
std::vector<int> comboNumbers(const std::string& key, std::size_t width, std::size_t count) {
  // A longer key passes and its surplus is ignored: "010203" with width 2 and count 3 gives 1, 2,
  // 3.
  if (key.size() < width * count) throw std::invalid_argument("払戻組番が不正です : " + key);
  std::vector<int> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string part = key.substr(i * width, width);
    // Tested before std::stoi, which would accept a sign or leading blanks and stop quietly at a
    // letter.
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw std::invalid_argument("払戻組番が不正です : " + key);
    out.push_back(std::stoi(part));
  }
  return out;
}

// A line whose comma text needs no quotes (no blank, control character or double quote): its items are
// exactly the pieces between its commas, and joining them again gives the same bytes.
bool plainLine(std::string_view line) {
  // The cast matters for CP932 lead bytes: as a signed char they are negative and would pass for
  // control characters.
  for (char c : line)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"') return false;
  return true;
}

// The items of a plain line as views into it: the first `kMax` kept in `items`, all of them counted.
struct PlainItems {
  // One slot more than a full line has. Items beyond it are still counted, so a line that is too
  // long shows in `count` without writing past the array.
  static constexpr std::size_t kMax = TTohyoRireki::kFieldCount + 1;
  std::array<std::string_view, kMax> items;
  std::size_t count = 0;
  explicit PlainItems(std::string_view line) {
    if (line.empty()) return;  // an empty text has no items
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      if (count < kMax) items[count] = line.substr(start, end - start);
      ++count;
      if (comma == std::string_view::npos) break;
      // A comma at the very end leaves one more, empty item: "a," has two items.
      start = comma + 1;
    }
  }
};

// A settled line as the settlement keeps it: plain, exactly the full field count, legs given, field 17 "1".
bool settledAsItStands(const PlainItems& p) {
  // Such a line skips TekichuHantei, which would split it and join it again to the same bytes.
  return p.count == TTohyoRireki::kFieldCount && !p.items[TTohyoRireki::fKaime].empty() &&
         p.items[TTohyoRireki::fSettled] == "1";
}

// Adds a line to the collected list with the 12-character race key (run date, racecourse code, race number
// "%.2d", as ReadTohyoRowRace reads them) in field 0; a line whose race cannot be read adds nothing.
void collect(std::vector<std::string>& lines, std::string_view line, const PlainItems& items) {
  // Callers pass empty items for a line that is not plain, so a count of 0 leads to the full
  // comma-text parser below. So does a plain line too short to have a race number.
  if (items.count > TTohyoRireki::fRaceNo) {
    // A plain line: the race key replaces the first item, the rest stays byte for byte.
    const std::optional<TohyoRowRace> race =
        ReadTohyoRowRace(std::span<const std::string_view>(items.items.data(), items.count));
    if (!race) return;
    std::string out = race->Key();
    // The first item starts at offset 0, so its length is the offset of the first comma: "X,a,b"
    // becomes the key followed by ",a,b".
    out.append(line.substr(items.items[0].size()));
    lines.push_back(std::move(out));
    return;
  }
  std::vector<std::string> f = twrt::commatext::split(line);
  const std::optional<TohyoRowRace> race = ReadTohyoRowRace(f);
  if (!race) return;
  f[0] = race->Key();
  lines.push_back(twrt::commatext::join(f));
}

// The file's bytes; std::runtime_error when it cannot be read.
std::string readDayFile(const std::string& path) {
  std::string bytes;
  if (!twrt::readFileBytes(path, bytes)) throw std::runtime_error("ファイルを読み込めません : " + path);
  return bytes;
}

// Calls `each`(line, line number from 1) for the lines of `bytes` (LF or CR LF;
// a final line end adds no empty line).
template <class F>
void forEachLine(std::string_view bytes, F&& each) {
  std::size_t pos = 0, number = 0;
  while (pos < bytes.size()) {
    const std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    const std::size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
    // The `end > pos` test keeps an empty line from looking at the byte before it. One CR is
    // removed, so a second one stays part of the line.
    if (end > pos && bytes[end - 1] == '\r') --end;
    each(bytes.substr(pos, end - pos), ++number);
    pos = next;
  }
}

}  // namespace

TTohyoRireki::TTohyoRireki(TdmdHL& dm, TErrorLog& log, std::string appPath)
    : dm_(dm), log_(log), appPath_(std::move(appPath)) {}

// Defined here because the header merely forward-declares Query, and unique_ptr needs the complete
// type to delete it.
TTohyoRireki::~TTohyoRireki() = default;

void TTohyoRireki::ResetHaitoCache() {
  haito_.reset();
  haitoKey_ = HaitoKey{};
  haitoFound_ = false;
}

// ---------------------------------------------------------------------------------------------
// Day files.

int TTohyoRireki::LoadTohyoRireki(const std::string& yyyymmdd, int kind) {
  const char* prefix = dayFileKind(kind);
  if (!prefix) return rc::Ok;
  // The length of Lines before this file, so that a failure can take back exactly what this file
  // added.
  const std::size_t collected = Lines.size();
  try {
    const std::string path = twrt::datapath::tohyoDayFile(appPath_, prefix, yyyymmdd);
    std::error_code ec;
    // symlink_status does not follow links: a link whose target is gone goes on to the read
    // instead of passing for a day without bets.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return rc::Ok;
    // The torn rows at the file's end go to its companion first, all in one set-aside.
    const std::string companion = TohyoDamagedFile(path);
    FinishTohyoSetAside(companion, path, &log_);
    std::string bytes = readDayFile(path);
    // A fragment of a row that a vote log still holds whole is no damage: the distribution files that row.
    const std::vector<std::string> waiting =
        FindTohyoTornTail(bytes) ? TohyoRowsWaiting(appPath_, path) : std::vector<std::string>{};
    // From here on `bytes` must not change, since the lines below are views into it. Cutting the
    // tail does not set `changed`, so it causes no rewrite by itself.
    bytes.resize(SetTohyoTornTailAside(path, bytes, companion, kProcLoad, true, &log_, waiting));
    // The file as it is written again, once a line changed: every line with CR LF.
    std::string text;
    bool changed = false;
    forEachLine(bytes, [&](std::string_view line, std::size_t number) {
      std::string settled;
      // `now` views either the original line or `settled`. Comparing data pointers later tells
      // which, without comparing the text again.
      std::string_view now = line;
      bool runTogether = false;
      const bool plain = plainLine(line);
      const PlainItems items(plain ? line : std::string_view());
      const std::size_t count = plain ? items.count : twrt::commatext::split(line).size();
      if (count > kFieldCount) {
        // Rows run together: settling would overwrite the second row's fields. The line stays as it is.
        log_.AddErrorLog(rc::Exception, kProcHantei, "項目数が多すぎます (" + std::to_string(count) + ")",
                         path + " " + std::to_string(number) + "行目");
        runTogether = true;
      } else if (!(plain && settledAsItStands(items))) {
        settled = TekichuHantei(std::string(line));
        if (settled != line) now = settled;
      }
      // At the first changed line the lines before it are copied into `text`; a file without
      // changes never builds a second copy. The pointer difference is the byte offset of the
      // current line.
      if (now.data() != line.data() && !changed) {
        changed = true;
        text.reserve(bytes.size() + bytes.size() / 4);
        forEachLine(std::string_view(bytes).substr(0, static_cast<std::size_t>(line.data() - bytes.data())),
                    [&](std::string_view before, std::size_t) {
                      text += before;
                      text += "\r\n";
                    });
      }
      if (changed) {
        text += now;
        text += "\r\n";
      }
      // Stands after the append, so a line of rows run together is still carried into the
      // rewritten file.
      if (runTogether) return;
      // `items` are views into the original line and are reused just for that; a settled line has
      // other fields and is parsed anew.
      if (now.data() == line.data())
        collect(Lines, now, items);
      else
        collect(Lines, now, PlainItems(plainLine(now) ? now : std::string_view()));
    });
    // Written once after the last line. If this throws, the catch block also drops the lines
    // already collected.
    if (changed) twrt::writeFileAtomically(path, text, 0644);
    return rc::Ok;
  } catch (const std::exception& e) {
    // Cuts off this file's lines and leaves those of the days loaded before it.
    Lines.resize(collected);
    log_.AddErrorLog(rc::Exception, kProcLoad, twrt::errorText(e), "");
    return rc::Exception;
  }
}

int TTohyoRireki::LoadTsukiData(int year, int month, int kind, const std::string& from, const std::string& to) {
  const char* prefix = dayFileKind(kind);
  if (!prefix) return rc::Ok;
  try {
    char yyyy[16], mm[16];
    std::snprintf(yyyy, sizeof yyyy, "%.4d", year);
    std::snprintf(mm, sizeof mm, "%.2d", month);
    const std::string folder = twrt::datapath::tohyoMonthFolder(appPath_, yyyy, mm);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return rc::Ok;
    const std::string head(prefix);
    std::vector<std::string> dates;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      // The length is tested first, which keeps the compare offsets valid and shuts out names with
      // a further ending. "skjra20240105.txt" has 5 + 8 + 4 = 17 characters.
      if (name.size() != head.size() + 8 + 4 || name.compare(0, head.size(), head) != 0 ||
          name.compare(name.size() - 4, 4, ".txt") != 0)
        continue;
      const std::string date = name.substr(head.size(), 8);
      // Text order equals calendar order here because the dates are eight digits with the year
      // first.
      if (!twrt::datapath::isYmd(date) || date < from || date > to) continue;
      dates.push_back(date);
    }
    // directory_iterator gives no defined order, and Lines must grow by date.
    std::sort(dates.begin(), dates.end());
    // A failing day logs its own entry and adds nothing; the days after it are still read and the
    // month returns rc::Ok.
    for (const std::string& date : dates) LoadTohyoRireki(date, kind);
    return rc::Ok;
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, kProcTsuki, twrt::errorText(e), "");
    return rc::Exception;
  }
}

// ---------------------------------------------------------------------------------------------
// Settlement.

std::string TTohyoRireki::TekichuHantei(const std::string& line) {
  try {
    std::vector<std::string> f = twrt::commatext::split(line);
    if (f.empty()) return line;
    if (f.size() < kRowFields) throw std::invalid_argument("項目数が不足しています (" + std::to_string(f.size()) + ")");
    if (f.size() > kFieldCount) throw std::invalid_argument("項目数が多すぎます (" + std::to_string(f.size()) + ")");
    // Tested before the padding, so a line without legs keeps its length and its bytes.
    if (f[fKaime].empty()) return line;
    // A 15-field line gains nine "0" fields. settle takes the "0" in fTensu as the sign that count
    // and purchase are still to be worked out.
    if (f.size() < kFieldCount) f.resize(kFieldCount, "0");
    if (f[fSettled] == "1") return twrt::commatext::join(f);
    return settle(f);
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, kProcHantei, twrt::errorText(e), "");
    return line;
  }
}

std::string TTohyoRireki::settle(std::vector<std::string>& f) {
  std::string why;
  const std::optional<TohyoRowRace> race = ReadTohyoRowRace(f, &why);
  if (!race) throw std::invalid_argument(why);
  const std::optional<TohyoRowKaime> row = ReadTohyoRowKaime(f, &why);
  if (!row) throw std::invalid_argument(why);
  const auto date = twrt::parse::ymd(race->ymd);
  if (!date) throw std::invalid_argument("開催日が不正です : " + race->ymd);
  const int64_t kakeshiki = row->kakeshiki, kosu = row->kosu;
  const std::string_view legs = row->legs;
  // Fills the cube and kaimeCount_, which the ticket count, the hits and most refund counts below
  // rely on.
  if (!ExpandKaime(row->kakeshiki, row->hoshiki, row->multi, row->Leg(0), row->Leg(1), row->Leg(2)))
    throw std::runtime_error("買い目を展開できません : " + row->legs);

  const twrt::Yen tanka = twrt::kYen100 * kosu;
  // Done once per line, as a later read finds the count filled. With 3 units and 6 combinations,
  // the ticket price is 300 yen and the purchase 1800 yen.
  if (f[fTensu] == "0") {
    const int64_t tensu = row->hoshiki == "0" ? 1 : kaimeCount_;
    f[fTensu] = std::to_string(tensu);
    f[fKonyu] = std::to_string((tanka * tensu).value);
  }

  // No payout row yet: the settled mark stays unset, so the next load of the day tries again.
  if (!findHaito({*date, race->jo, race->raceNo})) return twrt::commatext::join(f);

  const int64_t toroku = haito_->integer(cols::TorokuTosu);
  if (toroku < 0 || toroku > 255) throw std::range_error("登録頭数が不正です : " + std::to_string(toroku));
  // The cube ends at number 18, so a larger field of runners is cut to 18 for the refund loops.
  const int n = static_cast<int>(std::min<int64_t>(toroku, kCube - 1));
  const auto& pc = cols::kPayouts[static_cast<std::size_t>(kakeshiki - 1)];
  const auto k = static_cast<Kakeshiki>(kakeshiki);

  // Hits: the paid slots up to the first empty key.
  int64_t tekichu = 0;
  twrt::Yen haraimodoshi;
  for (int slot = 1; slot <= pc.Slots; ++slot) {
    const std::string key = trimmed(haito_->text(cols::PayoutCombo(pc, slot)));
    if (key.empty()) break;
    std::vector<int> u;
    switch (k) {
      case Kakeshiki::Tansho:
      // A single-character key is read as one digit, so "7" and "07" both give 7.
      case Kakeshiki::Fukusho: u = comboNumbers(key, key.size() == 1 ? 1 : 2, 1); break;
      case Kakeshiki::Wakuren: u = comboNumbers(key, 1, 2); break;
      case Kakeshiki::Umaren:
      case Kakeshiki::Wide:
      case Kakeshiki::Umatan: u = comboNumbers(key, 2, 2); break;
      default: u = comboNumbers(key, 2, 3); break;
    }
    if (std::find(u.begin(), u.end(), 0) != u.end()) break;
    // The cube keeps unused places as 0, so a win on 7 is looked up as 7, 0, 0.
    u.resize(3, 0);
    if (Kaime(u[0], u[1], u[2])) {
      ++tekichu;
      // Payouts are quoted per 100 yen, so 450 yen on 3 units adds 1350 yen. Several slots can hit
      // for one line, as in a dead heat, and their amounts add up.
      haraimodoshi += twrt::Yen(haito_->integer(cols::PayoutAmount(pc, slot))) * kosu;
    }
  }

  // Refunds: the marked combinations with a scratched horse (or frame).
  int64_t henkanSu = 0;
  if (haito_->integer(cols::HenkanFlag(pc)) == 1) {
    auto uma = [&](int x) { return haito_->integer(cols::HenkanUmaban(x)) == 1; };
    switch (k) {
      case Kakeshiki::Tansho:
      case Kakeshiki::Fukusho:
        for (int x = 1; x <= n; ++x)
          if (uma(x) && legs[static_cast<std::size_t>(x - 1)] == '1') ++henkanSu;
        break;
      case Kakeshiki::Wakuren:
        // `b` starts at `a` because a bracket can pair with itself. Pair 3-3 follows its own
        // same-bracket flag, while 3-5 is refunded when either bracket 3 or 5 is marked.
        for (int a = 1; a <= 8; ++a)
          for (int b = a; b <= 8; ++b) {
            if (!Kaime(a, b)) continue;
            const bool refunded = a == b ? haito_->integer(cols::HenkanDowaku(a)) == 1
                                         : haito_->integer(cols::HenkanWakuban(a)) == 1 ||
                                               haito_->integer(cols::HenkanWakuban(b)) == 1;
            if (refunded) ++henkanSu;
          }
        break;
      case Kakeshiki::Umaren:
      case Kakeshiki::Wide:
      case Kakeshiki::Umatan:
        for (int a = 1; a <= n; ++a)
          for (int b = k == Kakeshiki::Umatan ? 1 : a + 1; b <= n; ++b)
            if (Kaime(a, b) && (uma(a) || uma(b))) ++henkanSu;
        break;
      default:
        // Unordered bets are visited once in ascending order; the ordered type starts each loop at
        // 1, since 1-2-3 and 3-2-1 are different tickets.
        for (int a = 1; a <= n; ++a)
          for (int b = k == Kakeshiki::Sanrentan ? 1 : a + 1; b <= n; ++b)
            for (int c = k == Kakeshiki::Sanrentan ? 1 : b + 1; c <= n; ++c)
              if (Kaime(a, b, c) && (uma(a) || uma(b) || uma(c))) ++henkanSu;
        break;
    }
  }

  f[fSettled] = "1";
  f[fTekichu] = std::to_string(tekichu);
  f[fHaraimodoshi] = std::to_string(haraimodoshi.value);
  f[fHenkanSu] = std::to_string(henkanSu);
  f[fHenkan] = std::to_string((tanka * henkanSu).value);
  return twrt::commatext::join(f);
}

bool TTohyoRireki::findHaito(const HaitoKey& key) {
  // A race without a payout row is remembered too, so further lines of that race do not repeat the
  // query.
  if (haito_ && key == haitoKey_) return haitoFound_;
  if (!haito_) {
    const std::string sql = std::string("select * from \"") + twrt::tables::Haraimodoshi + "\"\n" + "where \"" +
                            cols::KaisaiNengappi + "\" = :開催年月日\n" + "and \"" + cols::KeibajoCode +
                            "\" = :競馬場コード\n" + "and \"" + cols::RaceBango + "\" = :レース番号";
    haito_ = std::make_unique<db::Query>(dm_.conRace, sql);
  }
  // The old key is dropped before the statement moves. If binding or reading throws, no key is
  // left claiming a row the statement no longer stands on.
  haitoFound_ = false;
  haitoKey_ = HaitoKey{};
  haito_->reset();
  haito_->bindDate(":開催年月日", key.date);
  haito_->bind(":競馬場コード", key.keibajo);
  haito_->bind(":レース番号", key.raceNo);
  haitoFound_ = haito_->next();
  haitoKey_ = key;
  return haitoFound_;
}

// ---------------------------------------------------------------------------------------------
// Combinations.

std::size_t TTohyoRireki::cell(int a, int b, int c) const {
  if (a < 1 || a >= kCube || b < 0 || b >= kCube || c < 0 || c >= kCube)
    throw std::out_of_range("組番が範囲外です : " + std::to_string(a) + "-" + std::to_string(b) + "-" +
                            std::to_string(c));
  // Base-19 index: 1, 2, 0 gives (1 * 19 + 2) * 19 + 0 = 399.
  return (static_cast<std::size_t>(a) * kCube + static_cast<std::size_t>(b)) * kCube + static_cast<std::size_t>(c);
}

void TTohyoRireki::clearCube() {
  cube_.fill(0);
  kaimeCount_ = 0;
}

bool TTohyoRireki::Kaime(int a, int b, int c) const {
  // Repeats the bounds of `cell`, which throws, so that asking about an impossible number answers
  // false.
  if (a < 1 || a >= kCube || b < 0 || b >= kCube || c < 0 || c >= kCube) return false;
  return cube_[cell(a, b, c)] != 0;
}

bool TTohyoRireki::ExpandKaime(int kakeshiki, std::string_view hoshiki, int multi, std::string_view leg1,
                               std::string_view leg2, std::string_view leg3) {
  clearCube();
  try {
    const TohyoKaimeTenkai t = ExpandTohyoKaime(kakeshiki, HoshikiCodeToInt(hoshiki), multi == 1, leg1, leg2, leg3);
    // Equal combinations fall into one cell, so the number of set cells can be lower than the
    // count taken from `t`.
    for (const TohyoKumiban& k : t.Kumiban) cube_[cell(k.a, k.b, k.c)] = 1;
    kaimeCount_ = t.Count;
    return true;
  } catch (const std::exception& e) {
    log_.AddErrorLog(rc::Exception, kProcKaime, twrt::errorText(e), "");
    return false;
  }
}

std::string TTohyoRireki::HoshikiName(int kakeshiki, std::string_view hoshiki) {
  // Indexed by bet type, then style code. Places not listed are null and come out as an empty
  // name.
  static const char* const kNames[9][11] = {
      {},
      {},
      {},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し"},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し"},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し"},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "1着流し", "2着流し"},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "軸1頭流し", "", "", "軸2頭流し", "", "", "軸1頭流しマルチ"},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "1着流し", "2着流し", "3着流し", "1-2着流し", "1-3着流し", "2-3着流し",
       "軸1頭流しマルチ", "軸2頭流しマルチ"},
  };
  const int s = HoshikiCodeToInt(hoshiki);
  if (kakeshiki < 1 || kakeshiki > 8 || s < 0 || s > 10) return {};
  const char* name = kNames[kakeshiki][s];
  return name ? name : "";
}
