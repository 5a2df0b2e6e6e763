/*
 * Checks how bet-history lines are settled against payout rows, and how the day files that hold
 * them are read, repaired and rewritten. The fixture stores payout records, writes day files into
 * a temporary home and gathers log entries and dialogs, while one settlement object under test
 * runs against them. A line passes through TekichuHantei, directly or inside a load, and the tests
 * compare its appended fields, the collected Lines, the bytes on disk and the error entries. Two
 * pieces of state outlive a call: the payout cache, which a test must reset before new rows are
 * seen, and Lines, which grows until a test clears it. Later tests cover the expansion of legs
 * into tickets and the names of the styles.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/ClassTohyoRireki.h"
#include "history/UnitTohyoLog.h"
#include "platform/CommaText.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"
#include "support/KillPoints.h"
#include "support/TohyoRirekiFixture.h"

using twrt::Date;
using twrt::test::HistoryLine;
using twrt::test::payoutRecord;
namespace tj = twrt::test::jv;
namespace ct = twrt::commatext;

namespace {

// The date that an unmodified HistoryLine carries. Together with place "06" and race 11 it gives
// the key under which payoutRecord must be stored for such a line to find its row.
const Date kDay{2024, 1, 6};

// Cuts out the seven settlement values: ticket count, stake, settled flag, hits, payout, refunded
// tickets, refunded amount. For 2 tickets of 3 units with one hit at 1230 they read 2, 600, 1, 1,
// 3690, 0, 0.
std::vector<std::string> settlement(const std::string& line) {
  const auto f = ct::split(line);
  // A line that was not settled has too few fields for the range below. The empty result makes the
  // comparison fail with a readable message instead of reading past the end.
  if (f.size() < 22) return {};
  return {f.begin() + 15, f.begin() + 22};
}

struct TohyoRireki : twrt::test::TohyoRirekiFixture {
  // Built after the base fixture, so the database, log and home folder it is given already exist.
  TTohyoRireki rireki{data.dm(), log, home.app()};

  // Tells a replaced file from an untouched one. A rewrite puts a new file under the old name, so
  // the inode changes even if the bytes are equal, and an unchanged inode proves that no rewrite
  // took place.
  ino_t inode(const std::string& path) {
    struct stat st {};
    // The check does not stop the test. On failure the zeroed struct yields inode 0 and the test
    // goes on to its own comparisons.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
  }
};

// ---- settlement against one payout row

struct SettleCase {
  const char* name;
  // The race number is left out in the table because the loop overwrites it with the position of
  // the case.
  HistoryLine line;
  // Adds payouts and refunds to a record that already has its race key, so a case states only what
  // matters to it.
  std::function<void(tj::HR&)> row;
  std::vector<std::string> want;  // fields 15 to 21
};

// Amounts follow from units of 100 yen: the stake is tickets × units × 100 and a hit pays its
// dividend × units. The multi case with axis 3 and partners 1, 5, 8 has 3 partner pairs in 6
// orders each, so 18 tickets and 1800 yen. The 64-bit case pays 24000000 × 100 = 2400000000, which
// is above the signed 32-bit limit of 2147483647.
TEST_F(TohyoRireki, SettlesLinesAgainstTheirPayoutRow) {
  const std::vector<SettleCase> cases = {
      {"merged 馬連",
       {.kakeshiki = 4, .hoshiki = "3", .leg1 = {5}, .leg3 = {1, 9}, .units = 3},
       [](tj::HR& r) { r.pay(tj::HRBet::Umaren, 1, {1, 5}, 1230, 2); },
       {"2", "600", "1", "1", "3690", "0", "0"}},
      {"３連単 軸1頭流しマルチ",
       {.kakeshiki = 8, .hoshiki = "9", .leg1 = {3}, .leg3 = {1, 5, 8}},
       [](tj::HR& r) { r.pay(tj::HRBet::Sanrentan, 1, {5, 3, 1}, 54320, 80); },
       {"18", "1800", "1", "1", "54320", "0", "0"}},
      {"３連単 軸1頭流しマルチ, another order pays",
       {.kakeshiki = 8, .hoshiki = "9", .leg1 = {3}, .leg3 = {1, 5, 8}},
       [](tj::HR& r) { r.pay(tj::HRBet::Sanrentan, 1, {5, 2, 1}, 54320, 80); },
       {"18", "1800", "1", "0", "0", "0", "0"}},
      {"単勝 scratched",
       {.kakeshiki = 1, .leg1 = {7}, .units = 2},
       [](tj::HR& r) {
         // Horse 3 wins, so the ticket on 7 is no hit. Its refund is the full stake of 2 units,
         // 200 yen, and the line still counts as settled.
         r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
         r.henkan(tj::HRBet::Tansho, 1).henkanUma(7, 1);
       },
       {"1", "200", "1", "0", "0", "1", "200"}},
      {"枠連 BOX has no same-frame pair",
       {.kakeshiki = 3, .hoshiki = "2", .leg1 = {2, 4, 7}},
       [](tj::HR& r) { r.pay(tj::HRBet::Wakuren, 1, {4, 4}, 980, 3); },
       {"3", "300", "1", "0", "0", "0", "0"}},
      {"枠連 BOX hit",
       {.kakeshiki = 3, .hoshiki = "2", .leg1 = {2, 4, 7}},
       [](tj::HR& r) { r.pay(tj::HRBet::Wakuren, 1, {2, 7}, 1450, 5); },
       {"3", "300", "1", "1", "1450", "0", "0"}},
      {"枠連 5-3 hits as 3-5",
       {.kakeshiki = 3, .leg1 = {5}, .leg2 = {3}},
       [](tj::HR& r) { r.pay(tj::HRBet::Wakuren, 1, {3, 5}, 700, 2); },
       {"1", "100", "1", "1", "700", "0", "0"}},
      {"枠連 5-3 refunded as 3-5",
       {.kakeshiki = 3, .leg1 = {5}, .leg2 = {3}, .units = 4},
       [](tj::HR& r) {
         // The paid pair 1-2 has nothing to do with the ticket, so the 400 yen can come only from
         // the refund of frame 3. The ticket names that frame second, which shows that the refund
         // looks at both legs.
         r.pay(tj::HRBet::Wakuren, 1, {1, 2}, 700, 2);
         r.henkan(tj::HRBet::Wakuren, 1).henkanWaku(3, 1);
       },
       {"1", "400", "1", "0", "0", "1", "400"}},
      {"枠連 same frame refunded by 返還同枠情報",
       {.kakeshiki = 3, .leg1 = {4}, .leg2 = {4}},
       [](tj::HR& r) {
         // Another pair is paid again, to keep the hit fields at 0 while the refund fields are
         // checked.
         r.pay(tj::HRBet::Wakuren, 1, {1, 2}, 700, 2);
         // Both the frame flag and the same-frame flag of 4 are set. Ticket 4-4 must come back
         // once, as 1 ticket and 100 yen, and not once for each flag.
         r.henkan(tj::HRBet::Wakuren, 1).henkanWaku(4, 1).henkanDowaku(4, 1);
       },
       {"1", "100", "1", "0", "0", "1", "100"}},
      {"馬連 formation",
       {.kakeshiki = 4, .hoshiki = "1", .leg1 = {1, 2}, .leg2 = {1, 2, 3}},
       [](tj::HR& r) { r.pay(tj::HRBet::Umaren, 1, {2, 3}, 2210, 9); },
       {"3", "300", "1", "1", "2210", "0", "0"}},
      {"馬連 BOX with a scratched horse",
       {.kakeshiki = 4, .hoshiki = "2", .leg1 = {1, 2, 3}, .units = 5},
       [](tj::HR& r) {
         // The box holds 1-2, 1-3 and 2-3 at 5 units each. 1-3 hits and pays 1500 × 5 = 7500.
         r.pay(tj::HRBet::Umaren, 1, {1, 3}, 1500, 4);
         // Horse 2 is in 1-2 and 2-3, so 2 tickets of 500 yen come back. Hits and refunds can thus
         // stand side by side in one line.
         r.henkan(tj::HRBet::Umaren, 1).henkanUma(2, 1);
       },
       {"3", "1500", "1", "1", "7500", "2", "1000"}},
      {"馬単 マルチ counts one ticket and hits either order",
       {.kakeshiki = 6, .leg1 = {2}, .leg2 = {9}, .multi = 1},
       [](tj::HR& r) { r.pay(tj::HRBet::Umatan, 1, {9, 2}, 6600, 20); },
       {"1", "100", "1", "1", "6600", "0", "0"}},
      {"３連複 style 9 marks nothing",
       {.kakeshiki = 7, .hoshiki = "9", .leg1 = {1}, .leg3 = {2, 3}},
       [](tj::HR& r) { r.pay(tj::HRBet::Sanrenpuku, 1, {1, 2, 3}, 5000, 10); },
       {"0", "0", "1", "0", "0", "0", "0"}},
      {"dead heat in slot 2",
       {.kakeshiki = 1, .leg1 = {7}},
       [](tj::HR& r) { r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1).pay(tj::HRBet::Tansho, 2, {7}, 380, 2); },
       {"1", "100", "1", "1", "380", "0", "0"}},
      {"ワイド two paid pairs",
       {.kakeshiki = 5, .hoshiki = "2", .leg1 = {1, 2, 3}, .units = 2},
       [](tj::HR& r) {
         // Both pairs lie in the box of 1, 2, 3, so the line has 2 hits and their dividends are
         // added before the units: (300 + 500) × 2 = 1600.
         r.pay(tj::HRBet::Wide, 1, {1, 2}, 300, 1).pay(tj::HRBet::Wide, 2, {1, 3}, 500, 2);
         // A third paid pair with horse 7, which is not in the box, must add neither a hit nor
         // money.
         r.pay(tj::HRBet::Wide, 3, {2, 7}, 900, 3);
       },
       {"3", "600", "1", "2", "1600", "0", "0"}},
      {"64-bit payout",
       {.kakeshiki = 8, .leg1 = {1}, .leg2 = {2}, .leg3 = {3}, .units = 100},
       [](tj::HR& r) { r.pay(tj::HRBet::Sanrentan, 1, {1, 2, 3}, 24000000, 4896); },
       {"1", "10000", "1", "1", "2400000000", "0", "0"}},
  };
  std::vector<std::string> records;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A race number for each case keeps the rows apart. With a shared key the cases would
    // overwrite one another's row or meet the answer cached for an earlier case.
    tj::HR r = payoutRecord(kDay, "06", static_cast<int>(i + 1));
    cases[i].row(r);
    records.push_back(r);
  }
  // Stored in one go before the first settlement, because a race looked up too early would be
  // cached as having no row.
  storePayouts(records);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    HistoryLine l = cases[i].line;
    char rr[24];
    // The race field has two digits, so case 1 becomes "01" and case 16 stays "16". The number
    // must match the one given to payoutRecord above.
    std::snprintf(rr, sizeof rr, "%.2zu", i + 1);
    l.raceNo = rr;
    const std::string settled = rireki.TekichuHantei(l.text());
    EXPECT_EQ(settlement(settled), cases[i].want) << cases[i].name;
    // A settled line has 24 fields, two more than the seven compared values reach. The count
    // catches a field added or lost behind them.
    EXPECT_EQ(ct::split(settled).size(), 24u) << cases[i].name;
  }
  // Misses, refunds and styles that mark no ticket are ordinary results and must leave no error
  // entry.
  EXPECT_TRUE(processes().empty());
}

// Follows one line through its states in the file: fresh, counted but unsettled, settled, and then
// fixed. The cache is reset before each further load, so that an unchanged file is the result of
// the rule and not of an old answer in the cache.
TEST_F(TohyoRireki, LineWithoutPayoutRowGetsTicketsOnlyAndIsSettledAfterTheRowArrives) {
  const std::string line = HistoryLine{.kakeshiki = 4, .hoshiki = "3", .leg1 = {5}, .leg3 = {1, 9}, .units = 3}.text();
  writeDayFile("skjra", "20240106", {line});
  const std::string path = dayFile("skjra", "20240106");
  const ino_t before = inode(path);

  ASSERT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
  const std::string first = twrt::test::readFile(path);
  EXPECT_NE(inode(path), before);  // rewritten through a new file
  const auto f = ct::split(first.substr(0, first.find("\r\n")));
  ASSERT_EQ(f.size(), 24u);
  EXPECT_EQ(f[15], "2");
  EXPECT_EQ(f[16], "600");
  // Flag 0 means that no payout row was found. Ticket count and stake are filled in all the same,
  // since they follow from the line alone.
  EXPECT_EQ(f[17], "0");
  EXPECT_EQ(first.substr(first.size() - 2), "\r\n");

  // The next read changes nothing and does not rewrite.
  const ino_t once = inode(path);
  // Without the reset the remembered absence of the row would answer, and the load would not show
  // what a new lookup does to a line that is already counted.
  rireki.ResetHaitoCache();
  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra);
  EXPECT_EQ(inode(path), once);
  EXPECT_EQ(twrt::test::readFile(path), first);

  // The row arrives; the next search settles the line.
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Umaren, 1, {1, 5}, 1230, 2);
  storePayouts({r});
  rireki.ResetHaitoCache();
  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra);
  const std::string settled = twrt::test::readFile(path);
  EXPECT_EQ(settlement(settled.substr(0, settled.find("\r\n"))),
            (std::vector<std::string>{"2", "600", "1", "1", "3690", "0", "0"}));

  // A later change of the row leaves the settled line as it is.
  tj::HR changed = payoutRecord(kDay, "06", 11);
  // The row now pays 1-9, a pair this line also holds. A second settlement would write 990 × 3 =
  // 2970 in place of 3690, so the comparison below would notice it.
  changed.makeDate({2024, 1, 7}).pay(tj::HRBet::Umaren, 1, {1, 9}, 990, 1);
  storePayouts({changed});
  rireki.ResetHaitoCache();
  // Taken after the settling rewrite, which itself changed the inode.
  const ino_t settledInode = inode(path);
  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra);
  EXPECT_EQ(twrt::test::readFile(path), settled);
  EXPECT_EQ(inode(path), settledInode);
  EXPECT_TRUE(processes().empty());
}

// The cache remembers a missing row just as it remembers a found one. The first lookup therefore
// has to come before the row is stored.
TEST_F(TohyoRireki, CacheIsResetAtEverySearch) {
  const std::string line = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  EXPECT_EQ(ct::split(rireki.TekichuHantei(line)).at(17), "0");
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
  storePayouts({r});
  // The same search keeps its answer for the race; a new search reads the row.
  EXPECT_EQ(ct::split(rireki.TekichuHantei(line)).at(17), "0");
  rireki.ResetHaitoCache();
  EXPECT_EQ(settlement(rireki.TekichuHantei(line)), (std::vector<std::string>{"1", "100", "1", "1", "410", "0", "0"}));
}

// Collected lines differ from those on disk: field 0, the log marker, is replaced by date, place
// and race number, so 20240106, 06 and 12 become 202401060612. The place in the file has to keep
// the marker.
TEST_F(TohyoRireki, CollectsLinesWithTheRaceKeyInFieldZero) {
  const HistoryLine a{.raceNo = "11", .kakeshiki = 1, .leg1 = {3}};
  const HistoryLine b{.raceNo = "12", .kakeshiki = 2, .leg1 = {4}, .units = 2};
  writeDayFile("sknar", "20240106", {a.text(), b.text()});
  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kNar);
  // Both lines are collected although no payout row exists. Being unsettled does not keep a line
  // out of the list.
  ASSERT_EQ(rireki.Lines.size(), 2u);
  const auto f = ct::split(rireki.Lines[1]);
  EXPECT_EQ(f.at(0), "202401060612");
  EXPECT_EQ(f.at(15), "1");
  EXPECT_EQ(f.at(16), "200");
  // The file keeps its markers.
  EXPECT_EQ(ct::split(twrt::test::readFile(dayFile("sknar", "20240106"))).at(0), "KPBETLOG001_101500_001");
  // Kind 2 and a missing file read nothing.
  rireki.LoadTohyoRireki("20240106", 2);
  rireki.LoadTohyoRireki("20240107", TTohyoRireki::kJra);
  // The count is still 2 because a load appends to Lines and does not clear it, even when it finds
  // nothing to read.
  EXPECT_EQ(rireki.Lines.size(), 2u);
  EXPECT_TRUE(processes().empty());
}

TEST_F(TohyoRireki, SettledLinesArePassedOnAsTheyStandAndRewrittenOnlyWithAChange) {
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
  storePayouts({r});
  // Gets a settled line from the code under test, so the file below holds exactly the form that a
  // load would write.
  const std::string settled = rireki.TekichuHantei(HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text());
  // Field 13 is swapped after settlement, and join adds the quoting that the new value needs. The
  // other fields stay as they were settled.
  auto withAccount = [](const std::string& line, const std::string& account) {
    auto f = ct::split(line);
    f[13] = account;
    return ct::join(f);
  };
  // A space and a quote character force the quoted form. If a load took such a line apart and
  // joined it carelessly, the bytes would change.
  const std::string quoted = withAccount(settled, "ab c\"d");  // written in quotes
  ASSERT_NE(quoted.find('"'), std::string::npos);
  const std::string fresh = HistoryLine{.kakeshiki = 1, .leg1 = {3}, .units = 3}.text();
  // The key of a collected line as the comma text gives it.
  auto keyed = [](const std::string& line) {
    auto f = ct::split(line);
    f[0] = f[5] + f[6] + f[7];
    return ct::join(f);
  };
  const std::string path = dayFile("skjra", "20240106");
  // The file is written raw here to control its line ends, so its month folder has to be made
  // first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // LF line ends and no final one: a file of settled lines is left alone.
  twrt::test::writeFile(path, settled + "\n" + quoted);
  const ino_t before = inode(path);
  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra);
  EXPECT_EQ(rireki.Lines, (std::vector<std::string>{keyed(settled), keyed(quoted)}));
  EXPECT_EQ(twrt::test::readFile(path), settled + "\n" + quoted);
  EXPECT_EQ(inode(path), before);
  // One fresh line: the whole file is written again with CR LF.
  rireki.Lines.clear();
  // The two settled lines come first and the fresh one last, without a line end. This shows both
  // that one change rewrites the whole file and that a complete last row needs no line end to be
  // read.
  twrt::test::writeFile(path, settled + "\n" + quoted + "\n" + fresh);
  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra);
  // The cached row makes this direct call give the same result as the load: 410 × 3 units = 1230.
  const std::string now = rireki.TekichuHantei(fresh);
  EXPECT_EQ(twrt::test::readFile(path), settled + "\r\n" + quoted + "\r\n" + now + "\r\n");
  EXPECT_EQ(rireki.Lines, (std::vector<std::string>{keyed(settled), keyed(quoted), keyed(now)}));
  EXPECT_EQ(settlement(now), (std::vector<std::string>{"1", "300", "1", "1", "1230", "0", "0"}));
  EXPECT_TRUE(processes().empty());
}

TEST_F(TohyoRireki, BadLinesStayAsTheyAreAndTheOthersAreSettled) {
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
  storePayouts({r});
  const HistoryLine good{.kakeshiki = 1, .leg1 = {3}};
  // Replaces one field of a good line, so that each bad line differs from a valid one in a single
  // respect.
  auto with = [&](int field, const std::string& value) {
    auto f = ct::split(good.text());
    f[static_cast<std::size_t>(field)] = value;
    return ct::join(f);
  };
  auto fields = ct::split(good.text());
  // One broken rule each: too few fields, 55 flags in place of 54, a flag that is neither 0 nor 1,
  // bet types 9 and 0 outside 1 to 8, a 30 February, a number with a letter behind it, and a race
  // number that does not start with a digit.
  const std::vector<std::string> bad = {
      ct::join({fields.begin(), fields.begin() + 12}),  // too few fields
      with(10, std::string(53, '0') + "1" + "0"),       // 55 flags
      with(10, std::string(17, '0') + "2" + std::string(36, '0')),
      with(8, "9"),
      with(8, "0"),
      with(5, "20240230"),
      with(12, "3x"),
      with(7, "R1"),
  };
  std::vector<std::string> lines = bad;
  // The good line goes into the middle, at index 3, to show that a bad line before it does not
  // stop the load. The short line stays at the front: as the last row it would be taken for a torn
  // one and moved out of the file.
  lines.insert(lines.begin() + 3, good.text());
  // An empty flag field is a case of its own. The line stays as it is like the bad ones but causes
  // no entry, which is why the entries are counted against bad and not against lines.
  const std::string noLegs = with(10, "");
  lines.push_back(noLegs);
  writeDayFile("skjra", "20240106", lines);

  rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra);
  const std::string bytes = twrt::test::readFile(dayFile("skjra", "20240106"));
  std::vector<std::string> got;
  // Splits on CR LF alone. Text after the last line end would be dropped, and the size check below
  // would then fail.
  for (std::size_t p = 0, e; (e = bytes.find("\r\n", p)) != std::string::npos; p = e + 2)
    got.push_back(bytes.substr(p, e - p));
  ASSERT_EQ(got.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i != 3) {
      EXPECT_EQ(got[i], lines[i]) << i;
    }
  EXPECT_EQ(settlement(got[3]), (std::vector<std::string>{"1", "100", "1", "1", "410", "0", "0"}));
  EXPECT_EQ(processes(), std::vector<std::string>(bad.size(), "投票履歴 - 的中判定"));
}

// The error entries whose text holds `part`.
std::size_t entriesWith(const TErrorLog& log, const std::string& part) {
  std::size_t n = 0;
  for (const auto& l : log.lines())
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

// Runs the same repair with and without a line end after the torn row. The log is not emptied
// between the rounds, so the checks inside the loop compare with a size taken beforehand and the
// totals after it are 2.
TEST_F(TohyoRireki, TornLastRowIsKeptAsideOnceAndTheRestIsRead) {
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
  storePayouts({r});
  const std::string good = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  const auto f = ct::split(HistoryLine{.kakeshiki = 2, .leg1 = {4}}.text());
  const std::string torn = ct::join({f.begin(), f.begin() + 11});  // a write cut short in field 11
  const std::string path = dayFile("skjra", "20240106");
  for (const bool lineEnd : {false, true}) {
    SCOPED_TRACE(lineEnd);
    writeDayFile("skjra", "20240106", {good});
    // Appended as raw bytes, because writeDayFile would end the row properly.
    twrt::test::writeFile(path, twrt::test::readFile(path) + torn + (lineEnd ? "\r\n" : ""));
    // Rows are appended to this companion file. Left over from the first round, it would hold the
    // torn row twice.
    std::filesystem::remove(path + ".damaged");
    const std::size_t before = log.lines().size();
    rireki.Lines.clear();

    EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
    ASSERT_EQ(rireki.Lines.size(), 1u);
    EXPECT_EQ(settlement(rireki.Lines[0]), (std::vector<std::string>{"1", "100", "1", "1", "410", "0", "0"}));
    const auto lines = twrt::splitFileLines(twrt::test::readFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(settlement(lines[0]), settlement(rireki.Lines[0]));
    // The companion ends the row with CR LF in both rounds, whether or not the day file had a line
    // end there.
    EXPECT_EQ(twrt::test::readFile(path + ".damaged"), torn + "\r\n");
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_NE(log.lines().back().find(path + " 2行目"), std::string::npos) << log.lines().back();

    // A later read finds nothing wrong.
    rireki.Lines.clear();
    rireki.ResetHaitoCache();
    EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
    EXPECT_EQ(rireki.Lines.size(), 1u);
    EXPECT_EQ(log.lines().size(), before + 1);
  }
  EXPECT_EQ(processes(), std::vector<std::string>(2, "投票履歴 - 投票履歴データ読込"));
  EXPECT_EQ(dialogs.prompts.size(), 2u);
}

// Torn rows at the end with empty lines among them, as writes cut short one after another leave them.
TEST_F(TohyoRireki, SeveralTornRowsAtTheEndAreSetAsideInOneReadWithOneEntry) {
  const std::string good = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  const auto f = ct::split(HistoryLine{.kakeshiki = 2, .leg1 = {4}}.text());
  // One row stops after 11 fields and the other after 3, so the length of the fragment does not
  // matter.
  const std::string torn1 = ct::join({f.begin(), f.begin() + 11}), torn2 = ct::join({f.begin(), f.begin() + 3});
  const std::string path = dayFile("skjra", "20240106");
  writeDayFile("skjra", "20240106", {good});
  twrt::test::writeFile(path, twrt::test::readFile(path) + torn1 + "\r\n\r\n" + torn2 + "\r\n" + torn1);

  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
  EXPECT_EQ(rireki.Lines.size(), 1u);
  EXPECT_EQ(twrt::splitFileLines(twrt::test::readFile(path)).size(), 1u);
  EXPECT_EQ(twrt::test::readFile(path + ".damaged"), torn1 + "\r\n" + torn2 + "\r\n" + torn1 + "\r\n");
  EXPECT_EQ(processes(), std::vector<std::string>{"投票履歴 - 投票履歴データ読込"});
  EXPECT_EQ(entriesWith(log, "壊れた最終行を退避しました (3行)"), 1u);
  EXPECT_EQ(entriesWith(log, path + " 2行目～5行目 → " + path + ".damaged"), 1u);
  EXPECT_EQ(dialogs.prompts.size(), 1u);
  // A later read finds nothing more.
  rireki.Lines.clear();
  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
  EXPECT_EQ(rireki.Lines.size(), 1u);
  EXPECT_EQ(processes().size(), 1u);
}

// A read killed at any write or step of its set-aside: the next read finishes it, the rows reach ".damaged" once
// and the entry is written once.
TEST_F(TohyoRireki, AReadKilledWhileItSetsRowsAsideIsFinishedOnceAndLoggedOnce) {
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
  storePayouts({r});
  // Settled lines, so the reads in the children leave the database alone.
  const std::vector<std::string> settled = {rireki.TekichuHantei(HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text()),
                                            rireki.TekichuHantei(HistoryLine{.kakeshiki = 1, .leg1 = {5}}.text())};
  // Cut by bytes and not by fields, so the fragments may end inside a field.
  const std::string torn = settled[1].substr(0, 50), torn2 = settled[0].substr(0, 120);
  const std::string path = dayFile("skjra", "20240106");
  // Puts back the same starting state before each kill. The companion already holds a row from
  // before, so a repeated or lost append shows up as a difference in its bytes.
  auto fixture = [&] {
    writeDayFile("skjra", "20240106", settled);
    twrt::test::writeFile(path, twrt::test::readFile(path) + torn + "\r\n" + torn2);
    twrt::test::writeFile(path + ".damaged", "earlier\r\n");
    rireki.Lines.clear();
  };
  auto read = [&] { rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra); };
  fixture();
  const int points = twrt::test::killPoints(read);
  ASSERT_EQ(points, 4);  // the record, the rows set aside, the cut, the entry
  // The results of the undisturbed run serve as the yardstick for every interrupted one.
  const std::string lines = twrt::test::readFile(path), damaged = twrt::test::readFile(path + ".damaged");
  ASSERT_EQ(damaged, "earlier\r\n" + torn + "\r\n" + torn2 + "\r\n");
  const std::string what = "壊れた最終行を退避しました (2行)";
  for (const bool half : {false, true})
    for (int killAt = 1; killAt <= points; ++killAt) {
      SCOPED_TRACE(std::to_string(killAt) + (half ? " half" : ""));
      fixture();
      // Counted in the log file and as a difference. What a killed child logged is not in this
      // process's memory, and earlier rounds have left entries of the same text.
      const int before = twrt::test::entriesInLogFile(log, what);
      ASSERT_TRUE(twrt::test::killedAt(killAt, half, read));
      // The second read runs in this process and has to finish from whatever the killed one left
      // on disk.
      read();
      EXPECT_EQ(rireki.Lines.size(), 2u);
      EXPECT_EQ(twrt::test::readFile(path), lines);
      EXPECT_EQ(twrt::test::readFile(path + ".damaged"), damaged);
      // No pending file may remain after recovery. One left behind could make a later read take up
      // the same rows again.
      EXPECT_FALSE(std::filesystem::exists(path + ".damaged.pending"));
      EXPECT_EQ(twrt::test::entriesInLogFile(log, what) - before, 1);
    }
}

// A day file cut at every byte of its last row, with NUL bytes after the cut or without: the row is read once it
// has every field; before that it goes to ".damaged" with one entry, and NUL bytes alone are cut off silently.
TEST_F(TohyoRireki, ACutAtEveryByteOfTheLastRowIsReadOrSetAside) {
  const std::string good = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  const std::string last = HistoryLine{.kakeshiki = 1, .leg1 = {5}, .units = 2}.text();
  const std::string path = dayFile("skjra", "20240106");
  // Runs two steps past the row, so cuts between CR and LF and after the full line end are covered
  // too.
  for (std::size_t n = 0; n <= last.size() + 2; ++n)
    for (const bool nuls : {false, true}) {
      // With NUL bytes: cut in the marker, before the account, whole, and NUL bytes alone.
      if (nuls && n != 0 && n != 5 && n != last.size() - 1 && n != last.size()) continue;
      SCOPED_TRACE(std::to_string(n) + (nuls ? " with NULs" : ""));
      const std::string cut = (last + "\r\n").substr(0, n);
      writeDayFile("skjra", "20240106", {good});
      // The NUL bytes stand where the rest of the row would be, as a file that was lengthened but
      // not filled can look after a crash.
      twrt::test::writeFile(path, twrt::test::readFile(path) + cut + (nuls ? std::string(40, '\0') : ""));
      std::filesystem::remove(path + ".damaged");
      const std::size_t before = log.lines().size();
      rireki.Lines.clear();
      EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
      // Nothing at all (n = 0) counts as whole, since there is no row to save. One byte short of
      // the full row is still torn.
      const bool whole = n == 0 || n >= last.size();
      const std::vector<std::string> lines = twrt::splitFileLines(twrt::test::readFile(path));
      EXPECT_EQ(rireki.Lines.size(), n == 0 ? 1u : whole ? 2u : 1u);
      ASSERT_EQ(lines.size(), rireki.Lines.size());
      // Without a payout row the line is only counted, yet it has the full 24 fields.
      EXPECT_EQ(ct::split(lines.back()).size(), 24u);  // settled as far as it goes
      EXPECT_TRUE(twrt::test::readFile(path).ends_with("\r\n"));
      EXPECT_EQ(std::filesystem::exists(path + ".damaged"), !whole);
      if (!whole) {
        // The companion gets the text before the cut alone. The 40 NUL bytes must not be copied
        // along with it.
        EXPECT_EQ(twrt::test::readFile(path + ".damaged"), cut + "\r\n");
      }
      EXPECT_EQ(log.lines().size() - before, whole ? 0u : 1u);
      EXPECT_EQ(processes().size(), log.lines().size());
    }
}

// A distribution killed in the middle of its append and read before the next distribution: the fragment is of a
// row the vote log still holds, which that distribution files whole; it is dropped without an entry.
TEST_F(TohyoRireki, AFragmentOfARowStillInAVoteLogIsNoDamage) {
  const std::string good = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  const std::string waiting = HistoryLine{.kakeshiki = 1, .leg1 = {5}}.text();
  const std::string path = dayFile("skjra", "20240106");
  writeDayFile("skjra", "20240106", {good});
  // The fragment is the start of the very row that the vote log below holds in full. That match is
  // what makes dropping it harmless.
  twrt::test::writeFile(path, twrt::test::readFile(path) + waiting.substr(0, 40));
  std::filesystem::create_directories(home.appFile("TohyoLog"));
  twrt::test::writeFile(home.appFile("TohyoLog/ipat240106101500.log"), waiting + "\r\n");

  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
  EXPECT_EQ(rireki.Lines.size(), 1u);
  EXPECT_EQ(twrt::splitFileLines(twrt::test::readFile(path)).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
  EXPECT_TRUE(log.lines().empty());
  // The distribution brings the row back whole. Had the load left the fragment in place, the new
  // row would have been glued to it.
  EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  const std::vector<std::string> lines = twrt::splitFileLines(twrt::test::readFile(path));
  ASSERT_EQ(lines.size(), 2u);
  // The row arrives as it stood in the vote log. Filing does not settle it; a later load does
  // that.
  EXPECT_EQ(lines[1], waiting);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(TohyoRireki, TornLastRowStaysWhenItCannotBeKeptAside) {
  const std::string good = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  const std::string torn = "KPBETLOG001_101500_001,20240106,0000";
  writeDayFile("skjra", "20240106", {good, torn});
  const std::string path = dayFile("skjra", "20240106");
  const std::string old = twrt::test::readFile(path);
  // A folder cannot be opened as a file for appending, so setting the row aside is bound to fail.
  std::filesystem::create_directories(path + ".damaged");  // a folder where the companion belongs
  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Exception);
  // The torn row may be cut from the day file only once it is stored elsewhere. On failure the
  // file keeps every byte, and the good row is not collected either.
  EXPECT_EQ(twrt::test::readFile(path), old);
  EXPECT_TRUE(rireki.Lines.empty());
  EXPECT_EQ(processes(), std::vector<std::string>{"投票履歴 - 投票履歴データ読込"});
}

// Too many fields are treated differently from too few. Such a line is neither split nor set
// aside, even as the last row of the file, because it holds more than one row's data.
TEST_F(TohyoRireki, RowsRunTogetherStayAsTheyAreWithOneEntryNamingTheLine) {
  tj::HR r = payoutRecord(kDay, "06", 11);
  r.pay(tj::HRBet::Tansho, 1, {3}, 410, 1);
  storePayouts({r});
  const std::string good = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  const std::string fresh = HistoryLine{.kakeshiki = 1, .leg1 = {3}, .units = 2}.text();
  const std::string settled = rireki.TekichuHantei(good);
  ASSERT_EQ(ct::split(settled).size(), 24u);
  // A fresh row glued to the next (29 fields) and a settled one glued to a fresh one (38 fields).
  const std::vector<std::string> glued = {fresh + good, settled + "," + fresh};
  writeDayFile("skjra", "20240106", {good, glued[0], glued[1]});
  const std::string path = dayFile("skjra", "20240106");

  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
  const auto lines = twrt::splitFileLines(twrt::test::readFile(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], settled);
  EXPECT_EQ(lines[1], glued[0]);
  EXPECT_EQ(lines[2], glued[1]);
  ASSERT_EQ(rireki.Lines.size(), 1u);  // only the line that reads as one row is collected
  EXPECT_EQ(processes(), std::vector<std::string>(2, "投票履歴 - 的中判定"));
  EXPECT_EQ(entriesWith(log, path + " 2行目"), 1u);
  EXPECT_EQ(entriesWith(log, path + " 3行目"), 1u);
  // Asked directly, the settlement leaves such a line alone too.
  EXPECT_EQ(rireki.TekichuHantei(glued[0]), glued[0]);
}

TEST_F(TohyoRireki, FailedRewriteLeavesTheOldFileWhole) {
  const std::string line = HistoryLine{.kakeshiki = 1, .leg1 = {3}}.text();
  writeDayFile("skjra", "20240106", {line, line});
  const std::string path = dayFile("skjra", "20240106");
  const std::string old = twrt::test::readFile(path);
  // The lines are fresh, so the load has to rewrite the file and meets the write protection. A
  // file of settled lines would be read without writing.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Exception);
  EXPECT_EQ(twrt::test::readFile(path), old);
  // The lines were readable, but nothing is collected when their new form could not be saved.
  EXPECT_TRUE(rireki.Lines.empty());
  EXPECT_EQ(processes(), std::vector<std::string>{"投票履歴 - 投票履歴データ読込"});
  EXPECT_EQ(dialogs.prompts.size(), 1u);
}

TEST_F(TohyoRireki, UnreadableDayFileIsAnErrorEntry) {
  std::filesystem::create_directories(dayFile("skjra", "20240106"));  // a folder where the file belongs
  EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Exception);
  EXPECT_EQ(processes(), std::vector<std::string>{"投票履歴 - 投票履歴データ読込"});
}

// The folder holds files of both kinds, dates outside the range and names that only resemble a day
// file. Both ends of the range belong to it: 6 and 20 January are read and 31 January is not.
TEST_F(TohyoRireki, LoadTsukiDataTakesDatedFilesOfTheRangeInNameOrder) {
  auto lineOf = [](const std::string& date) { return HistoryLine{.date = date, .kakeshiki = 1, .leg1 = {3}}.text(); };
  // Written out of order on purpose, so that the sorted result comes from the load.
  for (const char* d : {"20240120", "20240106", "20240107", "20240131"}) writeDayFile("skjra", d, {lineOf(d)});
  writeDayFile("sknar", "20240110", {lineOf("20240110")});
  const std::string folder = twrt::datapath::tohyoMonthFolder(home.app(), "2024", "01");
  // The line inside is dated 8 January, within the range. If one of these three files were read,
  // its date would appear among the keys.
  twrt::test::writeFile(folder + "/skjra_old.txt", lineOf("20240108") + "\r\n");
  twrt::test::writeFile(folder + "/skjra20240132.txt", lineOf("20240108") + "\r\n");
  twrt::test::writeFile(folder + "/skjra20240109.txt.bak", lineOf("20240109") + "\r\n");

  EXPECT_EQ(rireki.LoadTsukiData(2024, 1, TTohyoRireki::kJra, "20240106", "20240120"), rc::Ok);
  std::vector<std::string> keys;
  // The first 8 characters of the race key are the date, which tells from which file a line came.
  for (const auto& l : rireki.Lines) keys.push_back(ct::split(l).at(0).substr(0, 8));
  EXPECT_EQ(keys, (std::vector<std::string>{"20240106", "20240107", "20240120"}));
  // The files passed over are left as they were.
  EXPECT_EQ(twrt::test::readFile(folder + "/skjra_old.txt"), lineOf("20240108") + "\r\n");

  rireki.Lines.clear();
  rireki.LoadTsukiData(2024, 1, TTohyoRireki::kNar, "20240101", "20240131");
  EXPECT_EQ(rireki.Lines.size(), 1u);
  rireki.Lines.clear();
  EXPECT_EQ(rireki.LoadTsukiData(2024, 2, TTohyoRireki::kJra, "20240101", "20241231"), rc::Ok);  // no folder
  EXPECT_TRUE(rireki.Lines.empty());
  EXPECT_TRUE(processes().empty());
}

// ---- expansion of the legs

struct ExpandCase {
  // Bet type and style select the rule, and the legs are given as lists of horse or frame numbers.
  // Legs a style does not use stay empty.
  int kakeshiki;
  const char* hoshiki;
  int multi;
  std::vector<int> l1, l2, l3;
  // The number of tickets to be paid for, which for 枠連 can be larger than the number of distinct
  // marked cells.
  int count;
  // Samples of cells that must be set or clear, with 0 in the positions a bet type does not use.
  // Types without order store the numbers ascending, so 5-3 is found as 3-5.
  std::vector<std::array<int, 3>> marked, unmarked;
};

// Counts can be checked by hand: type 8 style 3 with axis 5 and partners 1, 2, 3 gives 3 × 2 = 6
// tickets, and with multi 3 pairs × 6 orders = 18. In 枠連 formations the third leg joins the
// second, and its 9 is ignored because frames end at 8.
TEST_F(TohyoRireki, ExpandKaimeMarksEveryStyleOfTheTable) {
  const std::vector<ExpandCase> cases = {
      {1, "0", 0, {7}, {}, {}, 1, {{7, 0, 0}}, {}},
      {2, "0", 0, {7, 8}, {}, {}, 0, {}, {{7, 0, 0}}},
      {3, "0", 0, {5}, {3}, {}, 1, {{3, 5, 0}}, {{5, 3, 0}}},
      {3, "0", 0, {4}, {4}, {}, 1, {{4, 4, 0}}, {}},
      {3, "1", 0, {1, 2}, {3}, {2, 9}, 4, {{1, 3, 0}, {2, 3, 0}, {1, 2, 0}, {2, 2, 0}}, {{1, 9, 0}}},
      {3, "1", 0, {3, 5}, {3, 5}, {}, 4, {{3, 3, 0}, {3, 5, 0}, {5, 5, 0}}, {{5, 3, 0}}},
      {3, "2", 0, {2, 4, 7}, {}, {}, 3, {{2, 4, 0}, {2, 7, 0}, {4, 7, 0}}, {{4, 4, 0}}},
      {3, "2", 0, {2}, {}, {}, 0, {}, {}},
      {3, "3", 0, {6}, {}, {2, 6, 9}, 2, {{2, 6, 0}, {6, 6, 0}}, {{6, 9, 0}}},
      {4, "0", 0, {3}, {11}, {}, 1, {{3, 11, 0}}, {{11, 3, 0}}},
      {4, "0", 0, {3}, {3}, {}, 0, {}, {}},
      {4, "1", 0, {1, 2}, {1, 2, 3}, {}, 3, {{1, 2, 0}, {1, 3, 0}, {2, 3, 0}}, {{1, 1, 0}}},
      {4, "2", 0, {1, 2, 3, 4}, {}, {}, 6, {{1, 4, 0}, {3, 4, 0}}, {}},
      {5, "3", 0, {5}, {}, {1, 5, 9}, 2, {{1, 5, 0}, {5, 9, 0}}, {{5, 5, 0}}},
      {4, "3", 0, {5, 6}, {}, {1}, 0, {}, {}},
      {6, "0", 0, {2}, {9}, {}, 1, {{2, 9, 0}}, {{9, 2, 0}}},
      {6, "0", 1, {2}, {9}, {}, 2, {{2, 9, 0}, {9, 2, 0}}, {}},
      {6, "1", 0, {1, 2}, {2, 3}, {}, 3, {{1, 2, 0}, {1, 3, 0}, {2, 3, 0}}, {{2, 1, 0}}},
      {6, "1", 1, {1, 2}, {2, 3}, {}, 6, {{2, 1, 0}, {3, 1, 0}, {3, 2, 0}}, {}},
      {6, "2", 0, {1, 2, 3}, {}, {}, 6, {{3, 1, 0}}, {}},
      {6, "3", 0, {4}, {}, {1, 2}, 2, {{4, 1, 0}, {4, 2, 0}}, {{1, 4, 0}}},
      {6, "3", 1, {4}, {}, {1, 2}, 4, {{1, 4, 0}}, {}},
      {6, "4", 0, {4}, {}, {1, 2}, 2, {{1, 4, 0}, {2, 4, 0}}, {{4, 1, 0}}},
      {6, "4", 1, {4}, {}, {1, 2}, 4, {{4, 1, 0}}, {}},
      {6, "9", 0, {4}, {}, {1, 2}, 4, {{4, 2, 0}, {2, 4, 0}}, {}},
      {7, "0", 0, {3}, {1}, {2}, 1, {{1, 2, 3}}, {{3, 1, 2}}},
      {7, "1", 0, {1}, {2, 3}, {3, 4}, 3, {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}, {}},
      {7, "2", 0, {1, 2, 3, 4}, {}, {}, 4, {{2, 3, 4}}, {}},
      {7, "3", 0, {5}, {}, {1, 2, 3}, 3, {{1, 2, 5}, {1, 3, 5}, {2, 3, 5}}, {{1, 2, 3}}},
      {7, "3", 0, {5}, {}, {1}, 0, {}, {}},
      {7, "6", 0, {5}, {6}, {1, 2}, 2, {{1, 5, 6}, {2, 5, 6}}, {}},
      {7, "9", 0, {5}, {}, {1, 2, 3}, 0, {}, {}},
      {8, "0", 0, {1}, {2}, {3}, 1, {{1, 2, 3}}, {{3, 2, 1}}},
      {8, "0", 1, {1}, {2}, {3}, 6, {{3, 2, 1}, {2, 1, 3}}, {}},
      {8, "1", 0, {1, 2}, {1, 2}, {3}, 2, {{1, 2, 3}, {2, 1, 3}}, {{1, 1, 3}}},
      {8, "1", 1, {1, 2}, {1, 2}, {3}, 6, {{3, 1, 2}}, {}},
      {8, "2", 0, {1, 2, 3, 4}, {}, {}, 24, {{4, 3, 2}}, {}},
      {8, "3", 0, {5}, {}, {1, 2, 3}, 6, {{5, 1, 2}, {5, 2, 1}, {5, 3, 2}}, {{1, 5, 2}}},
      {8, "3", 1, {5}, {}, {1, 2, 3}, 18, {{1, 5, 2}}, {}},
      {8, "4", 0, {5}, {}, {1, 2}, 2, {{1, 5, 2}, {2, 5, 1}}, {{5, 1, 2}}},
      {8, "5", 0, {5}, {}, {1, 2}, 2, {{1, 2, 5}, {2, 1, 5}}, {}},
      {8, "5", 1, {5}, {}, {1, 2}, 6, {{5, 1, 2}}, {}},
      {8, "6", 0, {1}, {2}, {3, 4}, 2, {{1, 2, 3}, {1, 2, 4}}, {{2, 1, 3}}},
      {8, "6", 1, {1}, {2}, {3, 4}, 12, {{4, 2, 1}}, {}},
      {8, "7", 0, {1}, {2}, {3}, 1, {{1, 3, 2}}, {}},
      {8, "8", 0, {1}, {2}, {3}, 1, {{3, 1, 2}}, {}},
      {8, "8", 1, {1}, {2}, {3}, 6, {{1, 2, 3}}, {}},
      {8, "9", 0, {3}, {}, {1, 5, 8}, 18, {{5, 3, 1}, {1, 8, 3}}, {{1, 5, 8}}},
      {8, "A", 0, {1}, {2}, {3, 4}, 12, {{4, 2, 1}}, {}},
      {8, "B", 0, {1}, {2}, {3, 4}, 0, {}, {}},
      {8, "3", 0, {5}, {}, {1}, 0, {}, {}},
      {9, "0", 0, {1}, {}, {}, 0, {}, {}},
  };
  // Turns a list of numbers into the 18-character flag text that ExpandKaime expects.
  auto leg = [](const std::vector<int>& h) { return twrt::test::legOf(18, h); };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.kakeshiki) + " " + c.hoshiki + (c.multi ? " マルチ" : "");
    // An unknown style or bet type is no failure: the call returns true and marks nothing. The one
    // table object is used again for each case, so marks left from the case before would spoil the
    // counts.
    ASSERT_TRUE(rireki.ExpandKaime(c.kakeshiki, c.hoshiki, c.multi, leg(c.l1), leg(c.l2), leg(c.l3))) << what;
    EXPECT_EQ(rireki.KaimeCount(), c.count) << what;
    int cells = 0;
    for (int a = 1; a <= 18; ++a)
      for (int b = 0; b <= 18; ++b)
        for (int x = 0; x <= 18; ++x) cells += rireki.Kaime(a, b, x);
    // 枠連 is left out because two tickets can share a cell. Frames 3, 5 against 3, 5 make 4
    // tickets, but 3-5 and 5-3 fall together, which leaves 3 cells.
    if (c.kakeshiki != 3) {
      EXPECT_EQ(cells, c.count) << what;
    }
    for (const auto& m : c.marked) EXPECT_TRUE(rireki.Kaime(m[0], m[1], m[2])) << what << " " << m[0] << m[1] << m[2];
    for (const auto& m : c.unmarked)
      EXPECT_FALSE(rireki.Kaime(m[0], m[1], m[2])) << what << " " << m[0] << m[1] << m[2];
  }
  // Horse numbers run from 1 to 18, and a question outside that range is answered with false.
  EXPECT_FALSE(rireki.Kaime(19));
  EXPECT_FALSE(rireki.Kaime(0));
  EXPECT_TRUE(processes().empty());
}

TEST_F(TohyoRireki, ExpandKaimeOfAShortLegIsAnErrorEntry) {
  // A leg of 4 flags cannot be read as 18 horses. Unlike an unknown style this returns false and
  // writes one entry.
  EXPECT_FALSE(rireki.ExpandKaime(1, "0", 0, "0010", std::string(18, '0'), std::string(18, '0')));
  EXPECT_EQ(processes(), std::vector<std::string>{"投票履歴 - 買い目展開"});
}

TEST(TohyoRirekiNames, HoshikiName) {
  // Rows are bet types 1 to 8 and columns the style codes in the order of codes below. An empty
  // text means that the type has no name for that style. A name does not imply tickets: type 7
  // style 9 is named here but expands to none.
  const std::vector<std::vector<std::string>> want = {
      {"", "", "", "", "", "", "", "", "", "", ""},
      {"", "", "", "", "", "", "", "", "", "", ""},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し", "", "", "", "", "", "", ""},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し", "", "", "", "", "", "", ""},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し", "", "", "", "", "", "", ""},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "1着流し", "2着流し", "", "", "", "", "", ""},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "軸1頭流し", "", "", "軸2頭流し", "", "", "軸1頭流しマルチ", ""},
      {"", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "1着流し", "2着流し", "3着流し", "1-2着流し", "1-3着流し", "2-3着流し",
       "軸1頭流しマルチ", "軸2頭流しマルチ"},
  };
  const char* codes[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A"};
  for (int k = 1; k <= 8; ++k)
    for (int s = 0; s < 11; ++s)
      EXPECT_EQ(TTohyoRireki::HoshikiName(k, codes[s]), want[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(s)])
          << k << " " << codes[s];
  // Unknown style codes, an empty code and a bet type above 8 give an empty name and no error.
  EXPECT_EQ(TTohyoRireki::HoshikiName(8, "B"), "");
  EXPECT_EQ(TTohyoRireki::HoshikiName(8, ""), "");
  EXPECT_EQ(TTohyoRireki::HoshikiName(9, "1"), "");
}

}  // namespace
