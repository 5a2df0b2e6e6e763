/*
 * Checks the text an automatic betting run leaves behind: the screen log, the list files of the
 * day folder, the test-mode list with its mail, and the lines of the result mails. A test fills
 * the run's purchase list or hands over raw vote lines, calls an output method and compares the
 * result with literal text. The fixture sets the global settings and error log and freezes the
 * clock, so that time stamps are predictable. The day folder has to be set before anything is
 * saved; the tests that break such a condition check whether the failure is logged, thrown or
 * turned into a fixed text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "history/UnitTohyoLine.h"
#include "platform/Cp932.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using namespace twrt;
using namespace twrt::test;
using Lines = std::vector<std::string>;

namespace {

// Files are compared as raw bytes, so the expected side has to be encoded like the files and not
// left in the UTF-8 of this source.
std::string wholeFile(const Lines& lines) { return cp932Lines(lines); }

using Horses = std::vector<int>;

// Vote lines of 中山 11R and 大井 11R.
std::string jraLine(char hoshiki, Kakeshiki k, const Horses& l1, const Horses& l2, const Horses& l3, int units) {
  // 0107 is the month and day of the fixture's RunDate, and 06 with 11 are the racecourse code and
  // race number that the tests pass to the output methods.
  return jraVoteLine("01070611", hoshiki, k, l1, l2, l3, units);
}
// The bet type comes before the method character here, the reverse of jraLine.
std::string narLine(NarKakeshiki k, char hoshiki, const Horses& l1, const Horses& l2, const Horses& l3, int units) {
  return narVoteLine("01074411", k, hoshiki, l1, l2, l3, units);
}

// The 32-character rule frames headings in files and in the test-mode list, the 40-character one
// in the screen log.
const std::string kEq32(32, '='), kEq40(40, '=');

// Members are built in this order, so the temporary home and the fixed clock are in place before
// the run is created.
struct AutoHandleRunTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 7, 10, 5, 9)};
  TErrorLog errors{false};
  TConfig config;
  std::unique_ptr<TAutoHandleRun> run = std::make_unique<TAutoHandleRun>();

  // The run already exists when the two globals are set, so its constructor has to do without
  // them, while the calls below may use them.
  AutoHandleRunTest() {
    ErrorLog = &errors;
    Config = &config;
    // This name is expected in the screen-log heading of a JRA account's list.
    config.IpatCode[0].Name = "メイン口座";
    run->RunDate = Date{2024, 1, 7};
    run->SetDayFolder(run->RunDate);
    // In Live mode the lists end without the lines 投票結果 and 投票金額; tests that expect those lines
    // switch to Simulation first.
    run->RunMode = AutoRunMode::Live;
  }
  // Both globals point at members and must not outlive them. The run itself is destroyed after
  // this body, with both already null.
  ~AutoHandleRunTest() override {
    Config = nullptr;
    ErrorLog = nullptr;
  }

  std::string dayFile(const std::string& name) const { return readFile(run->DayFolder + "/" + name); }
  const Lines& logLines() const { return run->AutoLog.Lines(); }
  // The lines of the screen log from `from` on.
  Lines logFrom(std::size_t from) const {
    // The start must not exceed the number of lines, otherwise the range would begin past its end.
    return Lines(logLines().begin() + static_cast<long>(from), logLines().end());
  }
};

// Nine blanks are as wide as the stamp "10:05:09 ", so unstamped rows line up under stamped ones.
const std::string kIndent(9, ' ');
const std::string kStamp = "10:05:09 ";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files of the day folder

TEST_F(AutoHandleRunTest, DayFolderAndScreenLogFile) {
  EXPECT_EQ(run->DayFolder, home.app() + "/Auto/2024/01/07");
  EXPECT_TRUE(std::filesystem::is_directory(run->DayFolder));
  // The start time goes into the file name as a plain number without padding: 93015 gives
  // "_93015".
  run->StartTime = 93015;
  EXPECT_EQ(run->AutoLogFileName(), home.app() + "/Auto/2024/01/07/AutoLog240107_93015.log");
  run->AutoLog.WriteAutoLog("開始", 0, true, false);
  run->AutoLog.SaveAutoLog();
  EXPECT_EQ(dayFile("AutoLog240107_93015.log"), wholeFile({"10:05:09 開始"}));
}

// Saving without a folder is reported in the error log and does not throw. The lines stay in
// memory.
TEST_F(AutoHandleRunTest, ScreenLogSavedBeforeADayFolderIsSetIsAnError) {
  TAutoHandleRun fresh;
  fresh.RunDate = Date{2024, 1, 7};
  fresh.AutoLog.WriteAutoLog("開始", 0, true, false);
  fresh.AutoLog.SaveAutoLog();
  ASSERT_FALSE(errors.lines().empty());
  EXPECT_NE(errors.lines().back().find("自動運転 - 画面ログファイル出力"), std::string::npos);
  // An empty folder must not turn into a bare file name, which would land in the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists("AutoLog240107_0.log"));
  EXPECT_EQ(fresh.AutoLog.Lines(), Lines{"10:05:09 開始"});
}

TEST_F(AutoHandleRunTest, KaimeListOfOneRaceAndCondition) {
  // The list is later asked for 馬連, so the ワイド entry is the one of another bet type. It carries
  // the mark [*] in the file and the test-mode list, and [代] in the screen log.
  ASSERT_EQ(run->TohyoKaime.AddKaime(Kakeshiki::Umaren, 3, 11, 0, twrt::Yen(200), 10.0), 0);
  ASSERT_EQ(run->TohyoKaime.AddKaime(Kakeshiki::Wide, 3, 11, 0, twrt::Yen(100), 20.0), 0);
  ASSERT_EQ(run->TohyoKaime.AddKaime(Kakeshiki::Umaren, 1, 2, 0, twrt::Yen(0), 1.0), 0);  // no units: not listed
  run->OutputKaimeList("06", 11, 3, Kakeshiki::Umaren);

  const std::string umaren = "馬連   3-11          200円";
  const std::string wide = "ワイド 3-11          100円";
  EXPECT_EQ(dayFile("Auto240107_中山11R_3.txt"),
            wholeFile({kEq32, "中山11Rの買い目", kEq32, "", "条件No. = 3", "賭式 = 馬連", "", umaren, wide + "[*]", "",
                       "合計件数：2    購入金額：300円"}));
  EXPECT_EQ(run->TestModeList, (Lines{kEq32, "中山11Rの買い目", kEq32, "", umaren, wide + "[*]"}));
  // Two of the three entries count, and 200 + 100 gives 300 yen; the entry of 0 yen adds to
  // neither figure.
  EXPECT_EQ(run->TestModeCount, 2);
  EXPECT_EQ(run->TestModeKingaku, twrt::Yen{300});
  EXPECT_EQ(logLines(),
            (Lines{kStamp + kEq40, kStamp + "中山11Rの買い目", kStamp + kEq40, kStamp + " 賭式   買い目         金額",
                   kStamp + std::string(28, '-'), kIndent + " " + umaren + " ", kIndent + " " + wide + " [代]"}));

  // A second condition of the race adds to the test-mode list without a second heading; in a simulation the
  // screen log also gets the result lines.
  run->TohyoKaime.Clear();
  // The totals run on over the conditions of a race: 2 + 1 gives 3 tickets, 300 + 1000 gives 1300
  // yen.
  ASSERT_EQ(run->TohyoKaime.AddKaime(Kakeshiki::Sanrentan, 1, 2, 3, twrt::Yen(1000), 1.0), 0);
  run->RunMode = AutoRunMode::Simulation;
  const std::size_t before = logLines().size();
  run->OutputKaimeList("06", 11, 4, Kakeshiki::Sanrentan);
  const std::string sanrentan = "３連単 1>2>3        1000円";
  EXPECT_EQ(run->TestModeList, (Lines{kEq32, "中山11Rの買い目", kEq32, "", umaren, wide + "[*]", sanrentan}));
  EXPECT_EQ(run->TestModeCount, 3);
  EXPECT_EQ(run->TestModeKingaku, twrt::Yen{1300});
  // The screen log repeats its five heading lines for the second condition (rule, title, rule,
  // columns, dashes), so the comparison starts after them.
  EXPECT_EQ(logFrom(before + 5),
            (Lines{kIndent + " " + sanrentan + " ", kStamp + "投票結果 …… 正常", kStamp + "投票金額 = 1000円"}));
  // Unlike the test-mode list, the file belongs to one condition number and holds just that
  // condition's tickets and total.
  EXPECT_EQ(dayFile("Auto240107_中山11R_4.txt"),
            wholeFile({kEq32, "中山11Rの買い目", kEq32, "", "条件No. = 4", "賭式 = ３連単", "", sanrentan, "",
                       "合計件数：1    購入金額：1000円"}));
}

TEST_F(AutoHandleRunTest, KaimeListReplacesAnOlderFile) {
  ASSERT_EQ(run->TohyoKaime.AddKaime(Kakeshiki::Tansho, 6, 0, 0, twrt::Yen(500), 1.0), 0);
  // The old content is longer than the new list, so a file that was overwritten without being cut
  // would still show the rest of it.
  writeFile(run->DayFolder + "/Auto240107_中山11R_3.txt", std::string(5000, 'x'));
  run->OutputKaimeList("06", 11, 3, Kakeshiki::Tansho);
  EXPECT_EQ(dayFile("Auto240107_中山11R_3.txt"),
            wholeFile({kEq32, "中山11Rの買い目", kEq32, "", "条件No. = 3", "賭式 = 単勝", "",
                       "単勝   6             500円", "", "合計件数：1    購入金額：500円"}));
}

TEST_F(AutoHandleRunTest, ListThatCannotBeWrittenReachesTheCaller) {
  ASSERT_EQ(run->TohyoKaime.AddKaime(Kakeshiki::Tansho, 6, 0, 0, twrt::Yen(500), 1.0), 0);
  // A plain file in the folder's place makes opening the list fail.
  run->DayFolder = home.appFile("not-a-folder");
  writeFile(run->DayFolder, "x");
  EXPECT_THROW(run->OutputKaimeList("06", 11, 3, Kakeshiki::Tansho), std::exception);

  run->SetDayFolder(run->RunDate);
  // A directory with the name of the account list blocks that one file, while the day folder
  // itself is usable.
  std::filesystem::create_directory(run->DayFolder + "/Auto240107_中山11R_PatNo1_Nagashi.txt");
  run->TohyoKaime.SetMatomeCount(10);
  ASSERT_EQ(run->TohyoKaime.AddMatomeJRA(jraLine('0', Kakeshiki::Tansho, {6}, {}, {}, 5)), 0);
  EXPECT_THROW(run->OutputTohyoList("06", 11, 1), std::exception);
  // A race number that cannot name a file changes nothing.
  const Lines list = run->TestModeList;
  // The number has to be refused before the test-mode list is touched. The copy is taken just
  // before, because the failing calls above may have left lines in it.
  EXPECT_THROW(run->OutputKaimeList("06", 0, 3, Kakeshiki::Tansho), std::exception);
  EXPECT_EQ(run->TestModeList, list);
}

TEST_F(AutoHandleRunTest, TohyoListOfAJraAccount) {
  run->TohyoKaime.SetMatomeCount(100);
  // Seven single tickets go in and three merged lines come out: 3-1, 3-5 and 3-7 become one line,
  // the 単勝 stays alone, and the three ３連単 tickets share their first two legs.
  for (int partner : {1, 5, 7})
    ASSERT_EQ(run->TohyoKaime.AddMatomeJRA(jraLine('0', Kakeshiki::Umaren, {3}, {partner}, {}, 1)), 0);
  ASSERT_EQ(run->TohyoKaime.AddMatomeJRA(jraLine('0', Kakeshiki::Tansho, {6}, {}, {}, 2)), 0);
  for (int partner : {3, 7, 9})
    ASSERT_EQ(run->TohyoKaime.AddMatomeJRA(jraLine('0', Kakeshiki::Sanrentan, {1}, {2}, {partner}, 1)), 0);
  ASSERT_EQ(run->TohyoKaime.MatomeLines().size(), 3u);
  // The leftover line shows that the account list replaces the test-mode list, whereas
  // OutputKaimeList adds to it.
  run->TestModeList = {"前のレース"};
  run->TestModeCount = 5;

  run->OutputTohyoList("06", 11, 1);
  // The amount in a row is the price per combination, so the total is 3 x 100 + 200 + 3 x 100 =
  // 800 yen, more than the sum of the printed amounts.
  const Lines rows{" 馬連  流し   100円 3-1,5,7  ", " 単勝   6            200円  ", " ３連単流し   100円 1>2>3,7,9  "};
  Lines list{kEq32, "中山11Rの買い目", kEq32, ""};
  list.insert(list.end(), rows.begin(), rows.end());
  list.insert(list.end(), {"", "合計件数：3    購入金額：800円"});
  EXPECT_EQ(run->TestModeList, list);
  EXPECT_EQ(run->TestModeCount, 5);  // the running count is the per-race task's
  EXPECT_EQ(dayFile("Auto240107_中山11R_PatNo1_Nagashi.txt"), wholeFile(list));
  Lines log{kStamp + kEq40, kStamp + "中山11Rの買い目　投票口座 メイン口座", kStamp + kEq40,
            kStamp + " 賭式   買い目         金額", kStamp + std::string(28, '-')};
  for (const auto& r : rows) log.push_back(kIndent + r);
  EXPECT_EQ(logLines(), log);
}

TEST_F(AutoHandleRunTest, TohyoListOfALocalAccount) {
  // The merged local two-horse line collects its partners in leg 2.
  run->TohyoKaime.SetMatomeCount(100);
  for (int partner : {1, 5, 7})
    ASSERT_EQ(run->TohyoKaime.AddMatomeNAR(narLine(NarKakeshiki::Umaren, '0', {3}, {partner}, {}, 1)), 0);
  for (int partner : {3, 16})
    ASSERT_EQ(run->TohyoKaime.AddMatomeNAR(narLine(NarKakeshiki::Sanrentan, '0', {1}, {2}, {partner}, 2)), 0);
  run->RunMode = AutoRunMode::Simulation;
  run->OutputTohyoList("44", 11, 1);
  // The total again counts combinations: 3 x 100 + 2 x 200 = 700 yen.
  EXPECT_EQ(run->TestModeList, (Lines{kEq32, "大井11Rの買い目", kEq32, "", " 馬連  流し   100円 3-1,5,7  ",
                                      " ３連単流し   200円 1>2>3,16  ", "", "合計件数：2    購入金額：700円"}));
  // Racecourse 44 is a local one, so the heading names the local account and not the JRA account
  // of the settings.
  EXPECT_EQ(logLines()[1], kStamp + "大井11Rの買い目　投票口座 楽天銀行");
  EXPECT_EQ(logFrom(logLines().size() - 2), (Lines{kStamp + "投票結果 …… 正常", kStamp + "投票金額 = 700円"}));
  EXPECT_FALSE(dayFile("Auto240107_大井11R_PatNo1_Nagashi.txt").empty());
}

TEST_F(AutoHandleRunTest, TohyoListHooksAndTestModeMail) {
  run->TohyoKaime.SetMatomeCount(10);
  ASSERT_EQ(run->TohyoKaime.AddMatomeJRA(jraLine('0', Kakeshiki::Tansho, {6}, {}, {}, 1)), 0);
  std::vector<std::tuple<int, std::string, std::string>> mails;
  // The hook runs after the ticket rows and before the total. Its row shows up in the list and the
  // mail but leaves the ticket count at 1.
  run->OnOutputDaiyoPairs = [&] { run->TestModeList.push_back(" 単勝→馬単 代用馬券適用買い目有り"); };
  run->OnSendMail = [&](int kind, const std::string& subject, const std::string& body) {
    mails.emplace_back(kind, subject, body);
  };

  struct Case {
    bool testMode, mail;
    std::size_t mails;
  };
  // The mail needs both switches. The list is the same in all three cases, since each call builds
  // it anew.
  for (const Case c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
    mails.clear();
    run->TestMode = c.testMode;
    run->AutoConfig.MailEnabled = c.mail;
    run->OutputTohyoList("06", 9, 2);
    const Lines list{kEq32,
                     "中山9Rの買い目",
                     kEq32,
                     "",
                     " 単勝   6            100円  ",
                     " 単勝→馬単 代用馬券適用買い目有り",
                     "",
                     "合計件数：1    購入金額：100円"};
    EXPECT_EQ(run->TestModeList, list);
    ASSERT_EQ(mails.size(), c.mails);
    if (c.mails) {
      EXPECT_EQ(std::get<0>(mails[0]), 2);
      // The subject pads the race number to two digits and ends with the account number, while the
      // list heading writes 中山9R.
      EXPECT_EQ(std::get<1>(mails[0]), "中山09R_2");
      std::string body;
      // The mail body ends each line with CR LF, the last one included.
      for (const auto& l : list) body += l + "\r\n";
      EXPECT_EQ(std::get<2>(mails[0]), body);
    }
  }
}

// Covers two kinds of empty: first no merge count has been set, then it is set but no line was
// added. Neither call may clear the old list, log anything or create a file.
TEST_F(AutoHandleRunTest, TohyoListWithoutMergedLinesDoesNothing) {
  run->TestModeList = {"そのまま"};
  run->OutputTohyoList("06", 11, 1);
  run->TohyoKaime.SetMatomeCount(10);
  run->OutputTohyoList("06", 11, 1);
  EXPECT_EQ(run->TestModeList, Lines{"そのまま"});
  EXPECT_TRUE(logLines().empty());
  EXPECT_FALSE(std::filesystem::exists(run->DayFolder + "/Auto240107_中山11R_PatNo1_Nagashi.txt"));
}

// ---------------------------------------------------------------------------------------------
// Mail lines

TEST_F(AutoHandleRunTest, IpatKaimeListText) {
  const std::string umaren = jraLine('0', Kakeshiki::Umaren, {3}, {11}, {}, 2);
  const std::string sanrentan = jraLine('6', Kakeshiki::Sanrentan, {1}, {2}, {3, 7, 9}, 1);
  // This line has its partners in leg 3 and leaves leg 2 empty; the text must still read 02-05,07.
  const std::string wakuNagashi = jraLine('3', Kakeshiki::Wakuren, {2}, {}, {5, 7}, 3);
  // The same horses as the first line but with method character 1, which the mail does not list
  // for this bet type.
  const std::string other = jraLine('1', Kakeshiki::Umaren, {3}, {11}, {}, 2);
  run->InitTohyoKekka(54);
  struct Case {
    int keta;
    std::u16string kekka;
    std::string expected;
  };
  // A character 0 means accepted; another character or a missing one gives ×. With "0X10" the
  // third character belongs to the unlisted line, so the 枠連 line takes the fourth one and gets ○.
  const Case cases[] = {
      {0, u"0000", "馬連　03-11 (200)円 ○\r\n３連単流し01>02>03,07,09 (100)円 ○\r\n枠連　流し02-05,07 (300)円 ○\r\n"},
      {1, u"0000", "馬連　03-11 (200) ○\r\n３連単流し01>02>03,07,09 (100) ○\r\n枠連　流し02-05,07 (300) ○\r\n"},
      {0, u"1", "馬連　03-11 (200)円 ×\r\n３連単流し01>02>03,07,09 (100)円 ×\r\n枠連　流し02-05,07 (300)円 ×\r\n"},
      {0, u"", "馬連　03-11 (200)円 ×\r\n３連単流し01>02>03,07,09 (100)円 ×\r\n枠連　流し02-05,07 (300)円 ×\r\n"},
      // Marks go by the line's place among the sent lines, the unlisted line included.
      {0, u"0X10", "馬連　03-11 (200)円 ○\r\n３連単流し01>02>03,07,09 (100)円 ×\r\n枠連　流し02-05,07 (300)円 ○\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Value 0 adds 円 after the amount, value 1 leaves it out.
    run->AutoConfig.MailKetaKubun = static_cast<uint8_t>(c.keta);
    run->TohyoKekka[0].Kekka = c.kekka;
    // An unlisted method gives no line; the empty fourth line ends the list.
    EXPECT_EQ(run->IpatKaimeListText({umaren, sanrentan, other, wakuNagashi, "", umaren}), c.expected);
  }
}

TEST_F(AutoHandleRunTest, MarksOfLaterPurchaseCalls) {
  const std::string line = jraLine('0', Kakeshiki::Tansho, {6}, {}, {}, 1);
  // A purchase call carries up to 50 lines, so the 51st line (index 50) is looked up in result 50
  // / 50 = 1 at character 50 % 50 = 0.
  const std::vector<std::string> lines(51, line);
  run->InitTohyoKekka(54);
  run->TohyoKekka[0].Kekka = std::u16string(50, u'1');
  run->TohyoKekka[1].Kekka = u"0";
  const std::string text = run->IpatKaimeListText(lines);
  const std::string last = "単勝　06 (100) ○\r\n";
  ASSERT_GT(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  // The mark takes three bytes in UTF-8 and CR LF two, so the sole ○ sits five bytes before the
  // end.
  EXPECT_EQ(text.find("○"), text.size() - 5);  // only the 51st line was accepted
  EXPECT_EQ(run->TohyoKekkaMark(50, 50), "○");
  EXPECT_EQ(run->TohyoKekkaMark(49, 50), "×");
  EXPECT_EQ(run->TohyoKekkaMark(51, 50), "×");  // past the call's result characters
  // Index 2700 belongs to call 54, one past the last of the 54 results 0 to 53.
  EXPECT_THROW(run->TohyoKekkaMark(54 * 50, 50), std::out_of_range);
  // A call size of zero would be a division by zero, so it is refused as an argument.
  EXPECT_THROW(run->TohyoKekkaMark(0, 0), std::invalid_argument);
}

TEST_F(AutoHandleRunTest, MailListThatCannotBeMade) {
  // One bad line replaces the whole list with this text, so a mail never shows a partial list that
  // looks complete.
  const std::string kError = "（買い目リストを作成できない）";
  const std::string line = jraLine('0', Kakeshiki::Tansho, {6}, {}, {}, 1);
  EXPECT_EQ(run->IpatKaimeListText({line}), kError);  // no purchase result
  run->InitTohyoKekka(1);
  // A result that exists but is still empty counts as refused, which is not an error.
  EXPECT_EQ(run->IpatKaimeListText({line}), "単勝　06 (100) ×\r\n");
  // The 51st line needs a second result, but only one was set up.
  EXPECT_EQ(run->IpatKaimeListText(std::vector<std::string>(51, line)), kError);  // past the results
  EXPECT_EQ(run->IpatKaimeListText({line.substr(0, 60)}), kError);                // too short
  std::string badUnits = line;
  badUnits[66] = 'x';
  EXPECT_EQ(run->IpatKaimeListText({badUnits}), kError);
  EXPECT_EQ(run->RakutenKaimeListText({line}), kError);  // a JRA line is too short for the local layout
  // No lines at all give an empty text, distinct from the error text.
  EXPECT_EQ(run->IpatKaimeListText({}), "");
}

TEST_F(AutoHandleRunTest, RakutenKaimeListText) {
  run->InitTohyoKekka(60);
  run->TohyoKekka[0].Kekka = u"0001";
  run->AutoConfig.MailKetaKubun = 0;
  // In the local layout the partners of a two-horse line are in leg 2, and frame numbers print as
  // one digit (2>7), while the JRA mail pads them.
  const Lines lines{
      narLine(NarKakeshiki::Wakutan, '0', {2}, {7}, {}, 1), narLine(NarKakeshiki::Umaren, '1', {3}, {1, 5, 16}, {}, 2),
      narLine(NarKakeshiki::Sanrentan, '6', {1}, {2}, {3, 9}, 1), narLine(NarKakeshiki::Wide, '0', {4}, {12}, {}, 5)};
  EXPECT_EQ(run->RakutenKaimeListText(lines),
            "枠単　2>7 (100)円 ○\r\n馬連　流し03-01,05,16 (200)円 ○\r\n３連単流し01>02>03,09 (100)円 ○\r\n"
            "ワイド04-12 (500)円 ×\r\n");
}

TEST_F(AutoHandleRunTest, LabelledLines) {
  run->AutoConfig.MailKetaKubun = 0;
  // Labels fill eight columns plus a blank, a kanji counting as two: 投票計 takes six and gets three
  // blanks. 投票累計額 would take ten and is cut to 投票累計.
  EXPECT_EQ(run->KaimeLineText("投票計", twrt::Yen{1200}), "投票計   (1200)円");
  EXPECT_EQ(run->KaimeLineText("投票累計", twrt::Yen{5000}), "投票累計 (5000)円");
  EXPECT_EQ(run->KaimeLineText("残高", twrt::Yen{0}), "残高     (0)円");
  EXPECT_EQ(run->KaimeLineText("投票累計額", twrt::Yen{1}), "投票累計 (1)円");
  run->AutoConfig.MailKetaKubun = 1;
  // The amount does not fit in 32 bits and must be printed in full.
  EXPECT_EQ(run->KaimeLineText("払戻計", twrt::Yen{12345678901}), "払戻計   (12345678901)");
  EXPECT_EQ(run->KaimeLineText(Kakeshiki::Umaren, 3, 11, 0, twrt::Yen{200}), "03-11 (200)");
}

TEST_F(AutoHandleRunTest, KumibanText) {
  struct Case {
    Kakeshiki k;
    const char* expected;
  };
  // Unordered types join with "-", ordered ones with ">"; horses have two digits, frames one.
  // Horses a type does not use are ignored, and a type without JRA text gives an empty string.
  for (const Case& c :
       {Case{Kakeshiki::Tansho, "02"}, Case{Kakeshiki::Fukusho, "02"}, Case{Kakeshiki::Wakuren, "2-7"},
        Case{Kakeshiki::Umaren, "02-07"}, Case{Kakeshiki::Wide, "02-07"}, Case{Kakeshiki::Umatan, "02>07"},
        Case{Kakeshiki::Sanrenpuku, "02-07-12"}, Case{Kakeshiki::Sanrentan, "02>07>12"}, Case{Kakeshiki::None, ""},
        Case{Kakeshiki::NarWakutan, ""}})
    EXPECT_EQ(TAutoHandleRun::KumibanText(c.k, 2, 7, 12), c.expected) << CodeOf(c.k);
  struct NarCase {
    NarKakeshiki k;
    const char* expected;
  };
  for (const NarCase& c : {NarCase{NarKakeshiki::Tansho, "02"}, NarCase{NarKakeshiki::Fukusho, "02"},
                           NarCase{NarKakeshiki::Wakuren, "2-7"}, NarCase{NarKakeshiki::Wakutan, "2>7"},
                           NarCase{NarKakeshiki::Umaren, "02-07"}, NarCase{NarKakeshiki::Umatan, "02>07"},
                           NarCase{NarKakeshiki::Wide, "02-07"}, NarCase{NarKakeshiki::Sanrenpuku, "02-07-12"},
                           NarCase{NarKakeshiki::Sanrentan, "02>07>12"}, NarCase{NarKakeshiki::None, ""}})
    EXPECT_EQ(TAutoHandleRun::KumibanText(c.k, 2, 7, 12), c.expected) << CodeOf(c.k);
}

TEST_F(AutoHandleRunTest, NagashiLineTexts) {
  run->AutoConfig.MailKetaKubun = 0;
  // Two-horse types take their partners from the third text and ignore the second, whether it is
  // "00" or empty.
  EXPECT_EQ(run->IpatNagashiLineText("03", "00", "01,05", Kakeshiki::Umaren, twrt::Yen{100}), "03-01,05 (100)円");
  EXPECT_EQ(run->IpatNagashiLineText("03", "00", "01,05", Kakeshiki::Umatan, twrt::Yen{100}), "03>01,05 (100)円");
  EXPECT_EQ(run->IpatNagashiLineText("01", "02", "03", Kakeshiki::Sanrenpuku, twrt::Yen{100}), "01-02-03 (100)円");
  EXPECT_EQ(run->IpatNagashiLineText("06", "", "", Kakeshiki::Fukusho, twrt::Yen{100}), "06 (100)円");
  EXPECT_EQ(run->RakutenNagashiLineText("2", "", "3,4", NarKakeshiki::Wakutan, twrt::Yen{100}), "2>3,4 (100)円");
  EXPECT_EQ(run->RakutenNagashiLineText("01", "", "02", NarKakeshiki::Wide, twrt::Yen{100}), "01-02 (100)円");
  EXPECT_EQ(run->RakutenNagashiLineText("01", "02", "03", NarKakeshiki::Sanrentan, twrt::Yen{100}), "01>02>03 (100)円");
  // The hit check passes decimal numbers and the partner list as they are.
  EXPECT_EQ(run->IpatNagashiLineText("1", "2", "3,7,9", Kakeshiki::Sanrentan, twrt::Yen{12340}), "1>2>3,7,9 (12340)円");
}

TEST_F(AutoHandleRunTest, RaceHeaderText) {
  // Track code 17 gives 芝, 24 gives ダ and 0 nothing; a distance of 0 is left out. The time is the
  // clock's, without seconds.
  EXPECT_EQ(TAutoHandleRun::RaceHeaderText("06", 11, 17, 0), "中山11R芝\r\n(10:05)");
  EXPECT_EQ(TAutoHandleRun::RaceHeaderText("06", 1, 24, 1800), "中山01Rダ1800m\r\n(10:05)");
  EXPECT_EQ(TAutoHandleRun::RaceHeaderText("44", 9, 0, 0), "大井09R\r\n(10:05)");
}
