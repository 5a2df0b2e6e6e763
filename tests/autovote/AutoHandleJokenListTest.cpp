/*
 * Drives the list of betting conditions through setting, moving, checking, deleting, saving and
 * loading, with the comma text of a condition as the measure. The list calls that read a condition
 * share one record, so some tests also look at what it holds afterwards. Saved files are compared
 * as raw bytes, since a comparison of decoded text would hide a changed encoding. The last part
 * checks which race days are offered, using a temporary race table and a fixed clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleJokenList.h"
#include "autovote/ClassAutoHandleKaisaibi.h"
#include "engine/ClassAutoHandleJoken.h"
#include "platform/Cp932.h"
#include "platform/ResultCodes.h"
#include "support/FakeClock.h"
#include "support/RaceRows.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
using List = TAutoHandleJokenList;

namespace {

// A condition of 単勝 on every JRA course; `shubetsu` 0 leaves the race type open ("*").
std::string joken(uint8_t shubetsu = 0, bool on = true, const std::string& kyori = "", const std::string& name = "") {
  TAutoHandleJoken j;
  j.Enabled = on;
  j.TohyoArea = 0;
  j.JoList = "0";
  j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
  j.ShubetsuCode = shubetsu;
  // A given name wins; without one, every non-zero code gets the same name, so joken(5) and
  // joken(11) differ in the code only.
  j.ShubetsuName = !name.empty() ? name : shubetsu ? "サラ系３歳" : "";
  j.Kyori1 = kyori;
  j.KakeshikiCode = Kakeshiki::Tansho;
  j.HaibunKingaku = "100";
  j.TanshoRitsuKeisanCode = 1;
  j.PatNo = 1;
  return j.GetCommaText();
}

// The CP932 bytes with each character of two codes written in its other code (纊 FA5C / ED40, ≒ 81E0 / 8790).
std::string otherCodes(const std::string& bytes) {
  static const std::pair<std::string, std::string> kTwins[] = {{"\xFA\x5C", "\xED\x40"}, {"\x81\xE0", "\x87\x90"}};
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    // Steps by whole characters, so a trail byte such as 5C is not read as a character of its own;
    // a lead byte at the very end counts as one byte.
    const std::size_t n = cp932::isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    std::string c = bytes.substr(i, n);
    for (const auto& [a, b] : kTwins)
      if (c == a || c == b) c = c == a ? b : a;
    out += c;
    i += n;
  }
  return out;
}

struct AutoHandleJokenListTest : ::testing::Test {
  TempHome home;
  TAutoHandleJoken record;
  List list;
  std::string path = home.appFile(List::kFileName);

  std::vector<std::string> shown(int column) const {
    std::vector<std::string> out;
    for (int r = 1; r <= list.Count(); ++r) out.push_back(list.at(r).Texts[static_cast<std::size_t>(column - 2)]);
    return out;
  }
};

}  // namespace

TEST_F(AutoHandleJokenListTest, RowShowsTheConditionAndKeepsItsText) {
  const std::string text = joken(11, false, "1600");
  EXPECT_EQ(list.SetJokenRow(record, text, 1), 1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.at(1).Checked);
  EXPECT_EQ(list.at(1).CommaText, text);
  // Texts starts at column 2 of the list, so index 6 is column 8, the race type, and index 4 is
  // column 6, the distance.
  EXPECT_EQ(list.at(1).Texts[0], "中央");
  EXPECT_EQ(list.at(1).Texts[1], "*");
  EXPECT_EQ(list.at(1).Texts[6], "サラ系３歳");
  // The shared record holds the condition last loaded.
  EXPECT_EQ(record.Kyori1, "1600");
  // A row past the end is appended; an existing row is overwritten.
  EXPECT_EQ(list.SetJokenRow(record, joken(), 5), 2);
  EXPECT_EQ(list.SetJokenRow(record, joken(0, true, "1200"), 1), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.at(1).Checked);
  EXPECT_THROW(list.at(3), std::out_of_range);
}

// A refused text returns -1 and leaves the rows and the shared record as they were, whether it is
// aimed at an existing row or past the end. The string for the reason may be left out.
TEST_F(AutoHandleJokenListTest, RefusedTextChangesNothing) {
  list.Append(record, joken());
  const TAutoHandleJoken before = record;
  std::string why;
  EXPECT_EQ(list.SetJokenRow(record, "1,2,3", 1, &why), -1);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(list.SetJokenRow(record, "", 2), -1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.at(1).CommaText, joken());
  EXPECT_EQ(record, before);
}

// CheckEmptyColumns gives an optional column width 0 when each row shows a star there. One row
// with a real value brings it back: the type 11 row restores column 8 to 120 while column 6 stays
// hidden.
TEST_F(AutoHandleJokenListTest, RaceTypeColumnHiddenWhileEveryRowShowsAStar) {
  list.Append(record, joken());
  list.Append(record, joken());
  list.CheckEmptyColumns();
  EXPECT_TRUE(list.EmptyColumn(8));
  EXPECT_EQ(list.ColumnWidth(8), 0);
  EXPECT_EQ(list.ColumnWidth(6), 0);  // distance: "*" in both
  EXPECT_EQ(list.ColumnWidth(2), 132);
  EXPECT_EQ(list.ColumnWidth(12), 56);  // 種類 is never hidden
  EXPECT_EQ(list.ColumnWidth(27), 0);

  list.Append(record, joken(11));
  list.CheckEmptyColumns();
  EXPECT_FALSE(list.EmptyColumn(8));
  EXPECT_EQ(list.ColumnWidth(8), 120);
  EXPECT_EQ(list.ColumnWidth(6), 0);
}

// "A star in every row" would also hold for a list with no rows, so that case is handled apart;
// otherwise the optional columns would vanish from an empty list.
TEST_F(AutoHandleJokenListTest, WithoutRowsEveryColumnIsShown) {
  list.ResetEmptyColumns();
  EXPECT_TRUE(list.EmptyColumn(3));
  list.CheckEmptyColumns();
  for (int c : List::kOptionalColumns) EXPECT_EQ(list.ColumnWidth(c), List::kColumnWidths[c]) << c;
  EXPECT_EQ(list.CountTaishoJoken(), 0);
}

// A move returns the row where the condition ends up, which at an edge is the row it started from,
// so a caller can follow the condition by the returned number.
TEST_F(AutoHandleJokenListTest, MovesExchangeNeighboursAndStopAtTheEdges) {
  const std::string a = joken(0, true, "1000"), b = joken(0, false, "2000"), c = joken(0, true, "3000");
  for (const auto& t : {a, b, c}) list.Append(record, t);
  EXPECT_EQ(list.MoveUp(record, 1), 1);
  EXPECT_EQ(list.MoveDown(record, 3), 3);
  EXPECT_EQ(list.CommaTexts(), (std::vector<std::string>{a, b, c}));

  EXPECT_EQ(list.MoveDown(record, 1), 2);
  EXPECT_EQ(list.CommaTexts(), (std::vector<std::string>{b, a, c}));
  // The check mark and the shown texts travel with the condition: b was off and now leads, and the
  // 1000 of a is in row 2.
  EXPECT_FALSE(list.at(1).Checked);
  EXPECT_EQ(list.at(2).Texts[4], "1000");
  EXPECT_EQ(list.MoveUp(record, 3), 2);
  EXPECT_EQ(list.CommaTexts(), (std::vector<std::string>{b, c, a}));

  list.Delete(3);
  EXPECT_EQ(list.CommaTexts(), (std::vector<std::string>{b, c}));
  list.Delete(1);
  EXPECT_EQ(list.CommaTexts(), (std::vector<std::string>{c}));
  EXPECT_THROW(list.Delete(2), std::out_of_range);
}

TEST_F(AutoHandleJokenListTest, CheckBoxChangesOnlyItemOneAndTheCount) {
  list.Append(record, joken(11, true, "1600"));
  list.Append(record, joken());
  EXPECT_EQ(list.CountTaishoJoken(), 2);
  // This has to be a copy, because SetChecked alters the row in place and the comparison needs the
  // old text.
  const List::Row before = list.at(1);

  list.SetChecked(record, 1, false);
  EXPECT_EQ(list.CountTaishoJoken(), 1);
  const List::Row& after = list.at(1);
  EXPECT_FALSE(after.Checked);
  EXPECT_EQ(after.Texts, before.Texts);
  TAutoHandleJoken was, now;
  ASSERT_EQ(was.SetCommaText(before.CommaText), rc::Ok);
  ASSERT_EQ(now.SetCommaText(after.CommaText), rc::Ok);
  EXPECT_TRUE(was.Enabled);
  EXPECT_FALSE(now.Enabled);
  // With the one changed item set back, the two records must be equal, which shows that no other
  // item was touched.
  now.Enabled = true;
  EXPECT_EQ(now, was);
}

TEST_F(AutoHandleJokenListTest, ConditionListFileRoundTripAndDeletion) {
  list.Append(record, joken());
  list.Append(record, joken(11));
  list.SaveJokenFile(path);
  EXPECT_EQ(readFile(path), cp932::fromUtf8(joken()) + "\r\n" + cp932::fromUtf8(joken(11)) + "\r\n");

  List loaded;
  EXPECT_TRUE(loaded.LoadJokenFile(record, path).empty());
  EXPECT_EQ(loaded.CommaTexts(), list.CommaTexts());

  // Saving with neither rows nor kept lines removes the file instead of leaving an empty one.
  loaded.Clear();
  loaded.SaveJokenFile(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A missing file loads nothing and deleting it again is no failure.
  EXPECT_TRUE(loaded.LoadJokenFile(record, path).empty());
  EXPECT_NO_THROW(loaded.SaveJokenFile(path));
}

TEST_F(AutoHandleJokenListTest, RefusedLinesAreKeptAndWrittenBackByteForByte) {
  const std::string bad1 = "1,2,3";
  const std::string bad2 = "\x82\xa0\xff\xfe broken";  // not CP932
  // Five lines: good, refused, blank, refused with a bare line feed, good. The blank one counts in
  // the numbering but is not refused, hence 2 and 4.
  const std::string bytes = cp932::fromUtf8(joken()) + "\r\n" + bad1 + "\r\n\r\n" + bad2 + "\n" +
                            cp932::fromUtf8(joken(11)) + "\r\n";
  writeFile(path, bytes);
  const List::Refused refused = list.LoadJokenFile(record, path);
  EXPECT_EQ(refused.LineNumbers, (std::vector<int>{2, 4}));
  EXPECT_NE(List::RefusedText(refused).find("2, 4"), std::string::npos);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.at(2).CommaText, joken(11));

  // Rows are written first and kept lines after them, so the order changes. The blank line is
  // dropped and the bare line feed becomes CR LF, but the bytes within each refused line stay.
  list.SaveJokenFile(path);
  EXPECT_EQ(readFile(path), cp932::fromUtf8(joken()) + "\r\n" + cp932::fromUtf8(joken(11)) + "\r\n" + bad1 +
                                "\r\n" + bad2 + "\r\n");
  // Kept lines alone keep the file.
  list.Clear();
  list.SaveJokenFile(path);
  EXPECT_EQ(readFile(path), bad1 + "\r\n" + bad2 + "\r\n");
}

TEST_F(AutoHandleJokenListTest, AnUnchangedLineKeepsItsBytes) {
  const std::string text1 = joken(11, true, "", "纊≒"), text2 = joken(5, true, "", "≒");
  const std::string line1 = otherCodes(cp932::fromUtf8(text1)), line2 = otherCodes(cp932::fromUtf8(text2));
  // Confirms the setup: the bytes differ from what the converter writes, yet decode to the same
  // text. Were they equal, a rewritten line could not be told from a kept one.
  ASSERT_NE(line1, cp932::fromUtf8(text1));
  ASSERT_EQ(cp932::toUtf8(line1), text1);
  ASSERT_EQ(cp932::toUtf8(line2), text2);
  writeFile(path, line1 + "\r\n" + line2 + "\r\n");
  ASSERT_TRUE(list.LoadJokenFile(record, path).empty());
  ASSERT_EQ(list.CommaTexts(), (std::vector<std::string>{text1, text2}));

  list.SaveJokenFile(path);
  EXPECT_EQ(readFile(path), line1 + "\r\n" + line2 + "\r\n");
  // Moved, a line is still unchanged; a changed one is written from its text.
  EXPECT_EQ(list.MoveDown(record, 1), 2);
  // Row 1 now holds the second condition. Switching it off changes its text, so it is encoded
  // anew, while the moved first condition keeps its bytes.
  list.SetChecked(record, 1, false);
  list.SaveJokenFile(path);
  EXPECT_EQ(readFile(path), cp932::fromUtf8(list.at(1).CommaText) + "\r\n" + line1 + "\r\n");
  EXPECT_NE(list.at(1).CommaText, text2);
}

TEST_F(AutoHandleJokenListTest, ConditionFileReplacesRowsOnlyWithAConditionInIt) {
  list.Append(record, joken());
  const std::string other = home.appFile("other.dat");
  writeFile(other, "nonsense\r\n");
  // No line of this file is a condition, so the present row stays, and the refused line is
  // reported but not kept for a later save.
  EXPECT_EQ(list.LoadFromFile(record, other).LineNumbers, (std::vector<int>{1}));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.KeptLines().empty());

  writeFile(other, cp932::fromUtf8(joken(11)) + "\r\n" + cp932::fromUtf8(joken(5)) + "\r\n");
  EXPECT_TRUE(list.LoadFromFile(record, other).empty());
  EXPECT_EQ(list.CommaTexts(), (std::vector<std::string>{joken(11), joken(5)}));
  list.SaveToFile(home.appFile("copy.dat"));
  EXPECT_EQ(readFile(home.appFile("copy.dat")), readFile(other));
}

// ---------------------------------------------------------------------------------------------
// Race days

TEST(AutoHandleKaisaibiTest, EntryTextHasTheJapaneseWeekday) {
  EXPECT_EQ(TAutoHandleKaisaibi::EntryText(Date{2024, 1, 7}), "2024年 01 月 07日（日）");
  EXPECT_EQ(TAutoHandleKaisaibi::EntryText(Date{2024, 12, 28}), "2024年 12 月 28日（土）");
  EXPECT_EQ(TAutoHandleKaisaibi::EntryText(Date{2025, 3, 3}), "2025年 03 月 03日（月）");
}

TEST(AutoHandleKaisaibiTest, TodayAndTomorrowFromTheRaceTable) {
  TempHome home;
  TempDataModule data(home.app());
  // This makes the 6th and 7th the two days on offer. The first rows each miss one limit: the 5th
  // and 8th by date, course 85 next to the accepted 84, race 13 next to the accepted 12.
  FakeClock clock(at(2024, 1, 6, 8, 0, 0));
  TAutoHandleKaisaibi days;

  EXPECT_EQ(days.Load(data.dm().conRace), rc::NotFound);
  EXPECT_TRUE(days.Entries().empty());

  auto race = [&](Date d, const std::string& jo, int no) {
    RaceRow r;
    r.date = d;
    r.jo = jo;
    r.raceNo = no;
    insertRace(data.dm(), r);
  };
  race(Date{2024, 1, 5}, "06", 1);   // yesterday
  race(Date{2024, 1, 8}, "06", 1);   // the day after tomorrow
  race(Date{2024, 1, 7}, "85", 1);   // no racecourse of ours
  race(Date{2024, 1, 7}, "06", 13);  // no race number of ours
  EXPECT_EQ(days.Load(data.dm().conRace), rc::NotFound);

  race(Date{2024, 1, 7}, "06", 11);
  race(Date{2024, 1, 7}, "44", 12);
  ASSERT_EQ(days.Load(data.dm().conRace), rc::Ok);
  EXPECT_EQ(days.Days(), (std::vector<Date>{Date{2024, 1, 7}}));

  // Inserted last but listed first: the days come in date order, and another Load replaces the
  // earlier result instead of adding to it.
  race(Date{2024, 1, 6}, "84", 1);
  ASSERT_EQ(days.Load(data.dm().conRace), rc::Ok);
  EXPECT_EQ(days.Days(), (std::vector<Date>{Date{2024, 1, 6}, Date{2024, 1, 7}}));
  EXPECT_EQ(days.Entries(), (std::vector<std::string>{"2024年 01 月 06日（土）", "2024年 01 月 07日（日）"}));
}

TEST(AutoHandleKaisaibiTest, DatabaseFailureCountsAsNoRaceDay) {
  TempHome home;
  TempDataModule data(home.app());
  data.dm().conRace.close();
  TAutoHandleKaisaibi days;
  std::string error;
  // The code is the same as for a table without fitting races; the error text is what shows the
  // failure.
  EXPECT_EQ(days.Load(data.dm().conRace, &error), rc::NotFound);
  EXPECT_FALSE(error.empty());
}
