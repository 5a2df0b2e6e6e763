// The automatic window's run: screen log, ticket-list files and the ticket lines of the mails.
#include "autovote/ClassAutoHandleRun.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

#include "datalink/UnitDataPath.h"
#include "engine/ClassRace.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoLog.h"
#include "platform/AppPaths.h"
#include "platform/CheckedInt.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"

namespace {

using twrt::checkedAdd;
using twrt::cp932::Align;
using twrt::cp932::fixedWidth;

const std::string kListRule(32, '=');
const std::string kLogRule(40, '=');
const std::string kLogColumns = " 賭式   買い目         金額";
const std::string kLogDashes(28, '-');
const std::string kNoList = "（買い目リストを作成できない）";
// Vote lines per call, used to find a line's result: index 73 belongs to call 73 / 50 = 1 at
// position 23. It has to match the way the results in TohyoKekka were filled.
constexpr std::size_t kLinesPerCall = 50;

// The precision pads to at least two digits and never cuts: 5 gives "05", 12 stays "12".
std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

std::string totalsLine(int32_t count, twrt::Yen yen) {
  return "合計件数：" + std::to_string(count) + "    購入金額：" + twrt::YenText(yen);
}

// Adds in 64 bits and throws when the sum no longer fits 32 bits, so a count cannot wrap to a
// negative number.
int32_t addCount(int32_t a, int64_t b) {
  const int64_t r = checkedAdd(a, b);
  if (r > std::numeric_limits<int32_t>::max()) twrt::throwOverflow();
  return static_cast<int32_t>(r);
}

// The digit at column `pos`, or nullopt.
std::optional<int> digitAt(std::string_view line, std::size_t pos) {
  if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return std::nullopt;
  return line[pos] - '0';
}

// The lines are read by fixed column, so lineKosu and lineLeg check the exact length first; a line
// of another layout is refused, not read at the wrong columns.
void requireLayout(std::string_view line, const TohyoLineLayout& layout) {
  if (line.size() != layout.length)
    throw std::invalid_argument("投票データの長さが不正です（" + std::to_string(line.size()) + "文字）");
}

// The 100-yen units of a vote line.
int64_t lineKosu(std::string_view line, const TohyoLineLayout& layout) {
  requireLayout(line, layout);
  int64_t units = 0;
  // Five digits, highest first: "00012" gives 12 units, which is 1,200 yen. A character that is no
  // digit throws, since a guessed amount would falsify the totals.
  for (std::size_t i = 0; i < 5; ++i) {
    const auto d = digitAt(line, layout.kosu + i);
    if (!d) throw std::invalid_argument("投票データの金額が数字ではありません");
    units = units * 10 + *d;
  }
  return units;
}

// Leg `i` (0-2) of a vote line as 18 flags: the flags the texts read, the rest "0".
std::string lineLeg(std::string_view line, const TohyoLineLayout& layout, int i) {
  requireLayout(line, layout);
  // Legs count from 0. A layout with fewer than 18 flags per leg is filled up with "0", so readers
  // of a leg can rely on one length for both layouts.
  std::string leg(line.substr(layout.leg[i], static_cast<std::size_t>(layout.maxUmaban)));
  leg.resize(18, '0');
  return leg;
}

// The first flagged number of a leg, 0 when none.
int firstUmaban(const std::string& leg) {
  // Flag position 0 stands for number 1, so "0010..." gives 3.
  const std::size_t p = leg.find('1');
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// Every flagged number of a leg as two digits, joined by ",".
std::string umabanList2(const std::string& leg) {
  std::string list;
  for (std::size_t i = 0; i < leg.size(); ++i) {
    if (leg[i] != '1') continue;
    if (!list.empty()) list += ',';
    list += twoDigits(static_cast<int>(i) + 1);
  }
  return list;
}

// Legs a bet type combines: 1 for 単勝 and 複勝, 3 for the three-horse types, 2 for the others, 0 unknown.
int legCount(Kakeshiki k) {
  // Codes 1 and 2 give one leg, 3 to 6 two, 7 and 8 three. An unknown code gives 0, for which
  // kumiban and nagashi return empty text.
  const int c = CodeOf(k);
  return c < 1 || c > 8 ? 0 : c <= 2 ? 1 : c <= 6 ? 2 : 3;
}
int legCount(NarKakeshiki k) {
  // The local codes have one more two-horse type, so the three-horse types start at 8 here and not
  // at 7.
  const int c = CodeOf(k);
  return c < 1 || c > 9 ? 0 : c <= 2 ? 1 : c <= 7 ? 2 : 3;
}

// A ticket of `legs` numbers joined by the separator; frames with one digit, horses with two.
std::string kumiban(int legs, const std::string& separator, bool frames, int h1, int h2, int h3) {
  // Takes just the first `legs` numbers, so callers may pass 0 for the rest. With two legs and "-"
  // as separator, 3 and 11 give "03-11"; as frames, 3 and 8 give "3-8".
  const int h[3] = {h1, h2, h3};
  std::string text;
  for (int i = 0; i < legs; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, frames ? "%.1d" : "%.2d", h[i]);
    if (i) text += separator;
    text += b;
  }
  return text;
}

// A merged ticket: the axis, for three legs the second axis, then the partners.
std::string nagashi(int legs, const std::string& separator, std::string_view axis, std::string_view axis2,
                    std::string_view partners) {
  // With "-" as separator, axis "05", second axis "07" and partners "01,02" give "05-07-01,02" for
  // three legs and "05-01,02" for two, where the second axis is ignored.
  std::string text(axis);
  if (legs == 3) text += separator + std::string(axis2);
  if (legs >= 2) text += separator + std::string(partners);
  return legs == 0 ? std::string() : text;
}

}  // namespace

// AutoLog gets a function instead of a name, because the file name depends on the day folder and
// run date, which are set later. The callbacks set here capture `this`, so the object has to stay
// at its address while they are in use.
TAutoHandleRun::TAutoHandleRun() : AutoLog([this] { return AutoLogFileName(); }), Tohyo(*this) {
  // The settings file's defaults until the settings are loaded.
  AutoConfig.MailKetaKubun = 1;
  AutoConfig.MailNaiyoKubun = 1;
  AutoConfig.TohyoRetryCount = 1;
  AutoConfig.RetryWaitTime = 3;
  // A pointer, so settings loaded into AutoConfig later reach the mails without being passed on
  // again.
  Mail.Settings = &AutoConfig;
  // Writes into TestModeList; OutputTohyoList calls it between the ticket rows and the totals.
  OnOutputDaiyoPairs = [this] { Kaime.OutputDaiyoPairs(TestModeList); };
  Tohyo.DaiyoPairsText = [this] { return Kaime.DaiyoPairsText(); };
  // The callback carries the mail kind as a plain int, so its callers have to pass a value of
  // TMailKind.
  OnSendMail = [this](int kind, const std::string& subject, const std::string& body) {
    Mail.SendMail(static_cast<TMailKind>(kind), subject, body);
  };
}

TAutoHandleRun::~TAutoHandleRun() = default;

// ---------------------------------------------------------------------------------------------
// Files

void TAutoHandleRun::SetDayFolder(const twrt::Date& day) {
  // DayFolder changes only once the folder exists; after a failure the former folder stays in use.
  const std::string folder = twrt::datapath::autoDayFolder(twrt::paths::appPath(), day);
  if (!twrt::paths::makeFolders(folder)) throw std::runtime_error(folder + ": フォルダを作成できません");
  DayFolder = folder;
}

std::string TAutoHandleRun::AutoLogFileName() const {
  if (!RunDate.valid()) return {};  // before the first run the log is only shown
  // DayFolder and StartTime have to be set by the time RunDate becomes valid, as the name is built
  // from all three.
  return twrt::datapath::autoLogFile(DayFolder, RunDate, StartTime);
}

void TAutoHandleRun::writeList(const std::string& path, const std::vector<std::string>& lines) const {
  // All lines are converted before the file is touched, and the file is then replaced as a whole,
  // so a reader does not meet a half-written list.
  std::string bytes;
  for (const std::string& line : lines) bytes += twrt::cp932::fromUtf8(line) + "\r\n";
  // Made again here, so a list can still be written when the folder has gone since SetDayFolder.
  if (!twrt::paths::makeFolders(DayFolder)) throw std::runtime_error(DayFolder + ": フォルダを作成できません");
  twrt::writeFileAtomically(path, bytes, 0644);
}

// The last argument is the reverse of the time stamp. Headings and messages pass true, ticket rows
// false.
void TAutoHandleRun::logLine(const std::string& text, bool timeStamp) {
  AutoLog.WriteAutoLog(text, 0, timeStamp, !timeStamp);
}

void TAutoHandleRun::OutputKaimeList(std::string_view jo, int raceNo, int jokenRow, Kakeshiki kakeshiki) {
  // Works in stages: build the rows and the new totals, then update TestModeList and the totals,
  // then write the screen log, and the condition's own file last. Everything that can refuse a
  // ticket belongs in the first stage.
  const std::string path = twrt::datapath::autoKaimeListFile(DayFolder, RunDate, jo, raceNo, jokenRow);
  const std::string heading = GetJomei(jo) + std::to_string(raceNo) + "Rの買い目";

  // The ticket lines first, so that nothing changes when a ticket cannot be shown.
  struct Row {
    std::string text;  // name, combination and amount
    bool daiyo;        // a substitute ticket
  };
  std::vector<Row> rows;
  int32_t count = 0;
  twrt::Yen total;
  for (int32_t i = 0; i < TohyoKaime.Count; ++i) {
    const _TohyoKaimeWork& t = TohyoKaime.Kaime.at(static_cast<std::size_t>(i));
    // A ticket without units is not bought, so it is neither listed nor counted.
    if (t.Kosu == 0) continue;
    const twrt::Yen yen = twrt::kYen100 * t.Kosu;
    const std::string text =
        fixedWidth(GetKakeshikiName(t.Kakeshiki), 6) + " " +
        fixedWidth(
            UmabanBitsToText(t.Kakeshiki, IpatUmabanBits(t.Uma1), IpatUmabanBits(t.Uma2), IpatUmabanBits(t.Uma3)), 8) +
        "  " + fixedWidth(twrt::YenText(yen), 9, Align::Right);
    // A bet type other than the condition's own marks the ticket as a substitute, shown as "[*]"
    // in the lists and "[代]" in the log.
    rows.push_back({text, t.Kakeshiki != kakeshiki});
    count = addCount(count, 1);
    total += yen;
  }
  // Both sums are formed before anything is stored, so an overflow throws with the list and the
  // old totals untouched.
  const int32_t newCount = addCount(TestModeCount, count);
  const twrt::Yen newKingaku = TestModeKingaku + total;

  // `work` becomes the file of this one condition, with its number, bet type and own totals.
  // TestModeList receives the ticket rows only and goes on collecting over several calls.
  std::vector<std::string> work{kListRule,
                                heading,
                                kListRule,
                                "",
                                "条件No. = " + std::to_string(jokenRow),
                                "賭式 = " + GetKakeshikiName(kakeshiki),
                                ""};
  // The heading goes in once; the tickets of further conditions follow below it until the list is
  // emptied or replaced.
  if (TestModeList.empty()) TestModeList.insert(TestModeList.end(), {kListRule, heading, kListRule, ""});
  for (const Row& r : rows) {
    const std::string line = r.text + (r.daiyo ? "[*]" : "");
    work.push_back(line);
    TestModeList.push_back(line);
  }
  TestModeCount = newCount;
  TestModeKingaku = newKingaku;

  for (const std::string& s : {kLogRule, heading, kLogRule, kLogColumns, kLogDashes}) logLine(s, true);
  for (const Row& r : rows) logLine(" " + r.text + " " + (r.daiyo ? "[代]" : ""), false);

  work.push_back("");
  work.push_back(totalsLine(count, total));
  writeList(path, work);

  if (RunMode == AutoRunMode::Simulation) {
    logLine("投票結果 …… 正常", true);
    // The amount of this call, not the running sum in TestModeKingaku.
    logLine("投票金額 = " + twrt::YenText(total), true);
  }
}

void TAutoHandleRun::OutputTohyoList(std::string_view jo, int raceNo, int account) {
  const std::vector<std::string> lines = TohyoKaime.MatomeLines();
  // Without merged lines nothing is logged or written, and TestModeList keeps its contents.
  if (lines.empty()) return;
  const std::string path = twrt::datapath::autoNagashiListFile(DayFolder, RunDate, jo, raceNo, account);
  // Venue codes above 10 are local and use the Rakuten layout. A code that is no number counts as
  // 0 and so takes the IPAT layout.
  const bool nar = StrToIntDef(jo, 0) > 10;
  const TohyoLineLayout& layout = nar ? kRakutenLine : kIpatLine;
  std::string accountName = "楽天銀行";
  if (!nar) {
    if (!Config) throw std::logic_error("設定が読み込まれていません");
    // Accounts count from 1, the array from 0. Account 0 wraps to a huge index, so at() throws for
    // it as well.
    accountName = Config->IpatCode.at(static_cast<std::size_t>(account) - 1).Name;
  }
  const std::string jomei = GetJomei(jo);

  // The account's lines first, so that a line that cannot be read changes nothing.
  std::vector<std::string> rows;
  twrt::Yen total;
  for (const std::string& line : lines) {
    // The amount of a single ticket; a merged line stands for several, which the total below takes
    // into account.
    const twrt::Yen yen = twrt::kYen100 * lineKosu(line, layout);
    const std::string amountText = fixedWidth(twrt::YenText(yen) + " ", 9, Align::Right);
    const int code = digitAt(line, layout.kakeshiki).value_or(0);
    std::string name, separator;
    Kakeshiki kakeshiki = static_cast<Kakeshiki>(code);
    bool threeHorse;
    if (nar) {
      const auto k = static_cast<NarKakeshiki>(code);
      name = GetNarKakeshikiName(k);
      separator = GetNarKaimeSeparator(k);
      // UmabanBitsToText takes the central bet type, so a local one is translated; None stands for
      // a type without a central counterpart.
      kakeshiki = FromNarKakeshiki(k).value_or(Kakeshiki::None);
      threeHorse = code > 7;
    } else {
      name = GetKakeshikiName(kakeshiki);
      separator = GetKaimeSeparator(kakeshiki);
      threeHorse = code > 6;
    }
    name = fixedWidth(name, 6);
    const std::string leg1 = lineLeg(line, layout, 0), leg2 = lineLeg(line, layout, 1), leg3 = lineLeg(line, layout, 2);
    std::string row;
    // Bet types 1 and 2 name one horse, so there are no partners to merge and the amount counts
    // once.
    if (code == 1 || code == 2) {
      row = " " + name + " " + fixedWidth(UmabanBitsToText(kakeshiki, leg1, leg2, leg3), 8) + "  " + amountText + " ";
      total += yen;
    } else {
      // A merged line: the partners collect in leg 3, except in a local two-horse line (leg 2).
      const std::string& partners = threeHorse || !nar ? leg3 : leg2;
      // Builds axis, separator, for three-horse types the second axis and another separator, then
      // the partners.
      std::string tickets = FlagsToUmabanList(leg1) + separator;
      if (threeHorse) tickets += FlagsToUmabanList(leg2) + separator;
      tickets += FlagsToUmabanList(partners);
      row = " " + name + "流し" + amountText + tickets + "  ";
      // Each partner makes one ticket: 200 yen with three flagged partners adds 600 yen.
      total += yen * CountUmabanFlags(partners);
    }
    rows.push_back(row);
  }

  const std::string heading = jomei + std::to_string(raceNo) + "Rの買い目";
  // Replaces what OutputKaimeList collected, so from here on the list holds this account's merged
  // lines only.
  TestModeList.assign({kListRule, heading, kListRule, ""});
  for (const std::string& s : {kLogRule, heading + "　投票口座 " + accountName, kLogRule, kLogColumns, kLogDashes})
    logLine(s, true);
  for (const std::string& row : rows) {
    TestModeList.push_back(row);
    logLine(row, false);
  }
  // Has to run before the totals are added, so that its lines stand directly below the tickets.
  if (OnOutputDaiyoPairs) OnOutputDaiyoPairs();
  TestModeList.push_back("");
  // The count is that of the vote lines, while the amount covers every ticket merged in them.
  TestModeList.push_back(totalsLine(static_cast<int32_t>(rows.size()), total));
  writeList(path, TestModeList);

  // The mail repeats the list just written to the file. Its subject ends in race and account: race
  // 5 with account 2 gives "05R_2" after the venue name.
  if (TestMode && AutoConfig.MailEnabled && OnSendMail) {
    std::string body;
    for (const std::string& s : TestModeList) body += s + "\r\n";
    OnSendMail(2, jomei + twoDigits(raceNo) + "R_" + std::to_string(account), body);
  }
  if (RunMode == AutoRunMode::Simulation) {
    logLine("投票結果 …… 正常", true);
    logLine("投票金額 = " + twrt::YenText(total), true);
  }
}

// ---------------------------------------------------------------------------------------------
// Mail lines

namespace {

// The mail list of vote lines: `text` gives the line of one vote line (bet-type digit, method digit, amount)
// or nullopt for a method that is not listed.
template <class LineText>
std::string kaimeListText(const TAutoHandleRun& run, const std::vector<std::string>& lines,
                          const TohyoLineLayout& layout, LineText text) {
  // One unreadable line or one missing result replaces the whole text with kNoList, so a mail does
  // not show a list cut short by an error.
  try {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // The first line that is empty or does not begin with "0" ends the list; lines after it are
      // not looked at.
      if (line.empty() || line[0] != '0') break;
      const int kakeshiki = digitAt(line, layout.kakeshiki).value_or(0);
      // 0 is a listed method, so a missing digit must not become 0; 99 matches no method and the
      // line is left out.
      const int hoshiki = digitAt(line, layout.hoshiki).value_or(99);
      const twrt::Yen amount = twrt::kYen100 * lineKosu(line, layout);
      // Results go by position among all lines, so the index also counts lines whose method is not
      // listed.
      const std::string mark = run.TohyoKekkaMark(i, kLinesPerCall);
      if (const std::optional<std::string> t = text(line, kakeshiki, hoshiki, amount)) out += *t + " " + mark + "\r\n";
    }
    return out;
  } catch (const std::exception&) {
    return kNoList;
  }
}

}  // namespace

std::string TAutoHandleRun::IpatKaimeListText(const std::vector<std::string>& lines) const {
  return kaimeListText(
      *this, lines, kIpatLine,
      [this](const std::string& line, int code, int hoshiki, twrt::Yen amount) -> std::optional<std::string> {
        const auto k = static_cast<Kakeshiki>(code);
        if (hoshiki == 0) return GetKakeshikiNamePad(k) + IpatKaimeLine(line, k, amount);
        // Methods 3 and 6 are the merged ones in IPAT lines; local lines use 1 and 6.
        if (hoshiki == 3 || hoshiki == 6) return GetKakeshikiNamePad(k) + "流し" + IpatNagashiLine(line, k, amount);
        return std::nullopt;
      });
}

std::string TAutoHandleRun::RakutenKaimeListText(const std::vector<std::string>& lines) const {
  return kaimeListText(
      *this, lines, kRakutenLine,
      [this](const std::string& line, int code, int hoshiki, twrt::Yen amount) -> std::optional<std::string> {
        const auto k = static_cast<NarKakeshiki>(code);
        if (hoshiki == 0) return GetNarKakeshikiNamePad(k) + RakutenKaimeLine(line, k, amount);
        if (hoshiki == 1 || hoshiki == 6)
          return GetNarKakeshikiNamePad(k) + "流し" + RakutenNagashiLine(line, k, amount);
        return std::nullopt;
      });
}

std::string TAutoHandleRun::TohyoKekkaMark(std::size_t index, std::size_t perCall) const {
  if (perCall == 0) throw std::invalid_argument("投票結果の1回あたりの行数が0です");
  // Throws when the call has no result entry, which kaimeListText turns into its notice.
  const _TohyoKekkaWork& e = TohyoKekka.at(index / perCall);
  const std::size_t pos = index % perCall;
  // Tested before the result characters, since a lost answer must not appear as a refused vote.
  if (!e.FumeiText.empty()) return "？";  // the call's answer was lost
  // "0" marks an accepted line. A position past the end of the answer counts as not accepted.
  return pos < e.Kekka.size() && e.Kekka[pos] == u'0' ? "○" : "×";
}

std::string TAutoHandleRun::IpatKaimeLine(std::string_view line, Kakeshiki kakeshiki, twrt::Yen amount) const {
  // An unused leg has no flag and gives 0; KumibanText drops it because it takes only as many
  // numbers as the bet type has legs.
  return KaimeLineText(kakeshiki, firstUmaban(lineLeg(line, kIpatLine, 0)), firstUmaban(lineLeg(line, kIpatLine, 1)),
                       firstUmaban(lineLeg(line, kIpatLine, 2)), amount);
}

std::string TAutoHandleRun::RakutenKaimeLine(std::string_view line, NarKakeshiki kakeshiki, twrt::Yen amount) const {
  return KaimeLineText(kakeshiki, firstUmaban(lineLeg(line, kRakutenLine, 0)),
                       firstUmaban(lineLeg(line, kRakutenLine, 1)), firstUmaban(lineLeg(line, kRakutenLine, 2)),
                       amount);
}

std::string TAutoHandleRun::IpatNagashiLine(std::string_view line, Kakeshiki kakeshiki, twrt::Yen amount) const {
  // IPAT lines keep the partners in the third leg even for two-horse types. The second axis is
  // then "00", which nagashi leaves out.
  const bool threeHorse = legCount(kakeshiki) == 3;
  const int axis = firstUmaban(lineLeg(line, kIpatLine, 0));
  const int axis2 = threeHorse ? firstUmaban(lineLeg(line, kIpatLine, 1)) : 0;
  return IpatNagashiLineText(twoDigits(axis), twoDigits(axis2), umabanList2(lineLeg(line, kIpatLine, 2)), kakeshiki,
                             amount);
}

std::string TAutoHandleRun::RakutenNagashiLine(std::string_view line, NarKakeshiki kakeshiki, twrt::Yen amount) const {
  // Two-horse local lines collect their partners in leg 2, three-horse lines in leg 3.
  const bool threeHorse = legCount(kakeshiki) == 3;
  const int axis = firstUmaban(lineLeg(line, kRakutenLine, 0));
  const int axis2 = threeHorse ? firstUmaban(lineLeg(line, kRakutenLine, 1)) : 0;
  // Leg indexes count from 0, so 2 is the third leg and 1 the second.
  const std::string partners = umabanList2(lineLeg(line, kRakutenLine, threeHorse ? 2 : 1));
  return RakutenNagashiLineText(twoDigits(axis), twoDigits(axis2), partners, kakeshiki, amount);
}

std::string TAutoHandleRun::amountPart(twrt::Yen amount) const {
  // 300 yen gives "(300)", or "(300)円" when MailKetaKubun is 0. There is no thousands separator.
  const std::string a = "(" + std::to_string(amount.value) + ")";
  return AutoConfig.MailKetaKubun == 0 ? a + "円" : a;
}

std::string TAutoHandleRun::KaimeLineText(std::string_view label, twrt::Yen amount) const {
  // A ready label is brought to a width of 8; the overloads that take horse numbers add no
  // padding.
  return fixedWidth(label, 8) + " " + amountPart(amount);
}

std::string TAutoHandleRun::KaimeLineText(Kakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen amount) const {
  return KumibanText(kakeshiki, h1, h2, h3) + " " + amountPart(amount);
}

std::string TAutoHandleRun::KaimeLineText(NarKakeshiki kakeshiki, int h1, int h2, int h3, twrt::Yen amount) const {
  return KumibanText(kakeshiki, h1, h2, h3) + " " + amountPart(amount);
}

std::string TAutoHandleRun::IpatNagashiLineText(std::string_view axis, std::string_view axis2,
                                                std::string_view partners, Kakeshiki kakeshiki,
                                                twrt::Yen amount) const {
  return nagashi(legCount(kakeshiki), GetKaimeSeparator(kakeshiki), axis, axis2, partners) + " " + amountPart(amount);
}

std::string TAutoHandleRun::RakutenNagashiLineText(std::string_view axis, std::string_view axis2,
                                                   std::string_view partners, NarKakeshiki kakeshiki,
                                                   twrt::Yen amount) const {
  return nagashi(legCount(kakeshiki), GetNarKaimeSeparator(kakeshiki), axis, axis2, partners) + " " +
         amountPart(amount);
}

std::string TAutoHandleRun::KumibanText(Kakeshiki kakeshiki, int h1, int h2, int h3) {
  // Wakuren combines frames, which are written with one digit; the local types have a second frame
  // type, Wakutan.
  return kumiban(legCount(kakeshiki), GetKaimeSeparator(kakeshiki), kakeshiki == Kakeshiki::Wakuren, h1, h2, h3);
}

std::string TAutoHandleRun::KumibanText(NarKakeshiki kakeshiki, int h1, int h2, int h3) {
  const bool frames = kakeshiki == NarKakeshiki::Wakuren || kakeshiki == NarKakeshiki::Wakutan;
  return kumiban(legCount(kakeshiki), GetNarKaimeSeparator(kakeshiki), frames, h1, h2, h3);
}

std::string TAutoHandleRun::RaceHeaderText(std::string_view jo, int raceNo, int trackCode, int distance) {
  // The time shown is the moment of the call, not the start of the race. A distance of 0 is left
  // out; race 5 over 1600 at 9:07 gives "05R", the track name and "1600m", then "(09:07)" on a
  // second line.
  const twrt::DateTime t = twrt::now();
  std::string text = GetJomei(jo) + twoDigits(raceNo) + "R" + GetTrackShortName(trackCode);
  if (distance != 0) text += std::to_string(distance) + "m";
  return text + "\r\n(" + twoDigits(t.hour) + ":" + twoDigits(t.minute) + ")";
}

// ---------------------------------------------------------------------------------------------
// Purchase results

void TAutoHandleRun::InitTohyoKekka(std::size_t n) { TohyoKekka.assign(n, _TohyoKekkaWork{}); }

// ---------------------------------------------------------------------------------------------
// Vote logs

TohyoLogCall TAutoHandleRun::TohyoLogCallOf(bool nar, std::size_t call, int account,
                                            const std::vector<std::string>& bucketLines, int32_t sequence,
                                            bool longMarker) const {
  // Checked for local calls too, although only central ones go on to index the account settings
  // with it.
  if (account < 1 || account > 5) throw std::out_of_range("投票口座番号が不正です : " + std::to_string(account));
  TohyoLogCall c;
  c.kind = nar ? TohyoLogKind::Rakuten : TohyoLogKind::Ipat;
  // Takes only the lines of this call from the bucket, so that they match the call's result
  // characters one by one.
  c.lines = TohyoCallLines(bucketLines, call);
  c.marker = TohyoLogMarker(nar ? kRakutenLogMarker : kIpatLogMarker, longMarker, StartTime, sequence);
  c.runDate = RunDate;
  c.account = account;
  if (!nar) {
    if (!Config) throw std::logic_error("設定が読み込まれていません");
    c.inetId = Config->IpatCode.at(static_cast<std::size_t>(account) - 1).InetID;
  }
  return c;
}

void TAutoHandleRun::writeTohyoLog(bool nar, std::size_t call, int account,
                                   const std::vector<std::string>* bucketLines, int32_t sequence, bool longMarker) {
  try {
    // A null bucket means the account was out of range. Throwing inside the try sends it through
    // the same reporting as a failed write.
    if (!bucketLines) throw std::out_of_range("投票口座番号が不正です : " + std::to_string(account));
    TohyoLogCall c = TohyoLogCallOf(nar, call, account, *bucketLines, sequence, longMarker);
    const _TohyoKekkaWork& e = TohyoKekka.at(call);
    c.kekka = e.Kekka;
    // A default time means no answer time was noted; the call then keeps its own initial value.
    if (e.KaitoJikoku != twrt::DateTime{}) c.writtenAt = e.KaitoJikoku;
    WriteTohyoLog(twrt::paths::appPath(), c);
    // The purchase record goes only after the log has been written, so until then the purchase
    // stays on record in one of the two.
    ClearKonyuKiroku(call);
  } catch (const std::exception& e) {
    const std::string what = nar ? "地方投票ログ出力" : "中央投票ログ出力";
    // Empty means that no accepted purchase was found for the call, and the failure is then only
    // reported.
    const std::string lost = unrecordedPurchase(nar, call, account, bucketLines);
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - " + what, twrt::errorText(e),
                                    lost.empty() ? "" : "投票ログに記録できなかった購入 : " + lost);
    logLine(what + "で例外エラーが発生（" + twrt::errorText(e) + "）", true);
    if (lost.empty()) {
      ClearKonyuKiroku(call);  // nothing bought
      return;
    }
    logLine("※ 購入を投票ログに記録できませんでした（" + lost + "）。これ以上投票せずに自動運転を終了します", true);
    // Only the first lost purchase is kept. The purchase record is not cleared on this path, and
    // ending the run is left to whoever reads TohyoLogFailure.
    if (TohyoLogFailure.empty()) TohyoLogFailure = lost;
  }
}

void TAutoHandleRun::ClearKonyuKiroku(std::size_t call) {
  // Does nothing for an unknown call or one without a record, so it may be called repeatedly.
  if (call >= TohyoKekka.size() || TohyoKekka[call].KonyuKiroku.empty()) return;
  _TohyoKekkaWork& e = TohyoKekka[call];
  // A failed deletion is only logged. If it escaped, writeTohyoLog would report a purchase that is
  // already in the log as unrecorded.
  try {
    Kiroku.Clear(e.KonyuKiroku);
  } catch (const std::exception& ex) {
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 購入記録削除", twrt::errorText(ex), "");
  }
  // Forgotten even when the deletion failed, so it is not tried again for this call.
  e.KonyuKiroku.clear();
}

std::string TAutoHandleRun::RaceKozaText(bool nar, int account, std::string_view line) const {
  try {
    std::string name = "口座" + std::to_string(account);
    if (!nar && Config && account >= 1 && account <= 5 &&
        !Config->IpatCode[static_cast<std::size_t>(account) - 1].Name.empty())
      name += "（" + Config->IpatCode[static_cast<std::size_t>(account) - 1].Name + "）";
    // Venue and race number sit in columns 5-6 and 7-8 from 0, so the line needs nine characters:
    // "11" in columns 7-8 gives "11R". A shorter line gives the account alone.
    if (line.size() < 9) return name;
    return GetJomei(line.substr(5, 2)) + std::to_string(StrToIntDef(line.substr(7, 2), 0)) + "R " + name;
  } catch (const std::exception&) {
    return "口座" + std::to_string(account);
  }
}

std::string TAutoHandleRun::unrecordedPurchase(bool nar, std::size_t call, int account,
                                               const std::vector<std::string>* bucketLines) const {
  // Never fails: it runs while a failure is reported.
  try {
    if (!bucketLines || call >= TohyoKekka.size()) return {};
    const _TohyoKekkaWork& e = TohyoKekka[call];
    const std::vector<std::string> lines = TohyoCallLines(*bucketLines, call);
    const std::string* first = nullptr;
    // Line k and result character k belong together, so the search stops at the shorter of the
    // two. The line has to be long enough for RaceKozaText to name its race.
    for (std::size_t k = 0; k < std::min(lines.size(), e.Kekka.size()); ++k)
      if (e.Kekka[k] == u'0' && lines[k].size() >= 9) {
        first = &lines[k];
        break;
      }
    if (!first) return {};
    // The race is that of the first accepted line, but the amount is the one stored for the whole
    // call.
    return RaceKozaText(nar, account, *first) + " 購入金額 " + twrt::fmt::thousands(e.Kingaku.value) + "円";
  } catch (const std::exception&) {
    // Deliberately not empty: writeTohyoLog takes an empty text as nothing bought, so a failure
    // here has to count as a purchase.
    return "口座" + std::to_string(account) + " の購入";
  }
}

void TAutoHandleRun::WriteIpatTohyoLog(std::size_t call, int account, const TohyoMatomeBuckets& buckets,
                                       int32_t sequence, bool longMarker) {
  // Buckets are indexed by the account number itself, without subtracting 1. An account outside 1
  // to 5 gives null, which writeTohyoLog reports instead of throwing to the caller.
  const auto* lines = (account >= 1 && account <= 5) ? &buckets[static_cast<std::size_t>(account)].Lines : nullptr;
  writeTohyoLog(false, call, account, lines, sequence, longMarker);
}

void TAutoHandleRun::WriteIpatTohyoLog(std::size_t call, int account, const std::vector<std::string>& bucketLines,
                                       int32_t sequence, bool longMarker) {
  // The account is not checked here; TohyoLogCallOf refuses a wrong one inside the try of
  // writeTohyoLog.
  writeTohyoLog(false, call, account, &bucketLines, sequence, longMarker);
}

void TAutoHandleRun::WriteRakutenTohyoLog(std::size_t call, int account, const std::vector<std::string>& bucketLines,
                                          int32_t sequence, bool longMarker) {
  writeTohyoLog(true, call, account, &bucketLines, sequence, longMarker);
}

void TAutoHandleRun::WriteRakutenTohyoLog(std::size_t call, int account, const TohyoMatomeBuckets& buckets,
                                          int32_t sequence, bool longMarker) {
  // The range test has to come before the indexing, as in the IPAT overload.
  const auto* lines = (account >= 1 && account <= 5) ? &buckets[static_cast<std::size_t>(account)].Lines : nullptr;
  writeTohyoLog(true, call, account, lines, sequence, longMarker);
}
