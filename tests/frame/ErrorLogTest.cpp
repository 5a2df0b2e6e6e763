/*
 * Runs TErrorLog against a temporary home, a settable clock and scripted dialogs, then compares
 * the bytes of the day's log file with expected CP932 text. A log fixes its file at construction,
 * keeps its entries in memory and writes them out as they are added. With output switched off it
 * holds them back until the first error. The later tests start from damaged or unusable day files
 * and from a failing write, where earlier lines must survive. Many tests put the log in an inner
 * block, so that its destructor has run before the file is read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "frame/ClassErrorLog.h"
#include "platform/Cp932.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "platform/ResultCodes.h"

using namespace twrt;
using twrt::test::at;
using twrt::test::FakeClock;
using twrt::test::readFile;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;
using twrt::test::writeFile;

namespace {

// The expected file bytes of some UTF-8 lines.
std::string fileOf(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF too, so a comparison with this also checks that the file ends
  // with a line break.
  std::string t;
  for (const auto& l : lines) t += l + "\r\n";
  return cp932::fromUtf8(t);
}

// A log takes no home, clock or dialogs as arguments, so these fakes must exist before a test
// creates one. As fixture members they also outlive the logs that are locals of a test body.
struct ErrorLogTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 5, 9, 3, 7)};
  ScriptedDialogs dialogs;
  // The name is fixed to the starting day of the clock and does not follow clock.set.
  std::string dayFile() const { return home.appFile("Log/Log20240105.txt"); }
};

}  // namespace

TEST_F(ErrorLogTest, FileNameIsTheDayOfCreation) {
  EXPECT_EQ(TErrorLog::GetLogFileName(), home.app() + "/Log/Log20240105.txt");
  TErrorLog log(true);
  // Midnight passes while the log is open. The stamp follows the clock, giving 2024/01/06 0:00:01,
  // but the entry still goes to the file of the 5th.
  clock.set(at(2024, 1, 6, 0, 0, 1));
  log.AddLog("翌日");
  EXPECT_EQ(log.fileName(), dayFile());
  EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/06 0:00:01 翌日"}));
  EXPECT_FALSE(std::filesystem::exists(home.appFile("Log/Log20240106.txt")));
}

// In the stamp the hour has no leading zero while minutes and seconds have two digits. At exactly
// 0:00:00 the time is left out altogether, so the entry begins "2024/01/05 " and one second later
// "2024/01/05 0:00:01 ".
TEST_F(ErrorLogTest, EntryForms) {
  struct Case {
    DateTime when;
    int kind;  // 0 plain, 1 tagged, 2 error
    std::string expected;
  };
  const Case cases[] = {
      {at(2024, 1, 5, 9, 3, 7), 0, "2024/01/05 9:03:07 アプリケーション起動"},
      {at(2024, 1, 5, 13, 45, 0), 1, "2024/01/05 13:45:00 [メインフォーム] 「DB設定」起動"},
      {at(2024, 1, 5, 0, 0, 0), 0, "2024/01/05 アプリケーション起動"},
      {at(2024, 1, 5, 0, 0, 1), 1, "2024/01/05 0:00:01 [メインフォーム] 「DB設定」起動"},
      {at(2024, 1, 5, 23, 59, 59), 2,
       "2024/01/05 23:59:59 エラー : -900\r\n処理 : ClassTablesNV - ReflectO3Text\r\n内容 : 桁不足\r\n詳細 : O3abc"},
  };
  std::vector<std::string> all;
  {
    TErrorLog log(true);
    log.SetShowDialog(false);
    for (const auto& c : cases) {
      clock.set(c.when);
      if (c.kind == 0) log.AddLog("アプリケーション起動");
      if (c.kind == 1) log.AddTagLog("メインフォーム", "「DB設定」起動");
      if (c.kind == 2) log.AddErrorLogNoDialog(rc::Invalid, "ClassTablesNV - ReflectO3Text", "桁不足", "O3abc");
      // back() on an empty vector is undefined, so the test stops here if nothing was kept.
      ASSERT_FALSE(log.lines().empty());
      EXPECT_EQ(log.lines().back(), c.expected);
      all.push_back(c.expected);
    }
  }
  std::string expected;
  // An error entry is one element of lines() with its CR LFs inside, so only the closing line
  // break is added here.
  for (const auto& l : all) expected += cp932::fromUtf8(l) + "\r\n";
  EXPECT_EQ(readFile(dayFile()), expected);
  // CP932 on disk: "起動" is 8B 4E 93 AE.
  EXPECT_NE(readFile(dayFile()).find("\x8B\x4E\x93\xAE"), std::string::npos);
}

TEST_F(ErrorLogTest, TwoRunsOfOneDayAccumulate) {
  {
    TErrorLog first(true);
    first.AddLog("アプリケーション起動");
    first.AddLog("アプリケーション終了");
  }
  clock.set(at(2024, 1, 5, 10, 0, 0));
  {
    TErrorLog second(true);
    EXPECT_EQ(second.lines().size(), 2u);  // the day's earlier lines come first
    second.AddLog("アプリケーション起動");
  }
  EXPECT_EQ(readFile(dayFile()),
            fileOf({"2024/01/05 9:03:07 アプリケーション起動", "2024/01/05 9:03:07 アプリケーション終了",
                    "2024/01/05 10:00:00 アプリケーション起動"}));
}

// Even the Log folder must not appear, neither while entries are added nor when the log is
// destroyed.
TEST_F(ErrorLogTest, NoOutputAndNoErrorWritesNothing) {
  {
    TErrorLog log(false);
    log.AddLog("アプリケーション起動");
    log.AddTagLog("オプション", "「OK」ボタン");
    EXPECT_FALSE(log.saveFlag());
  }
  EXPECT_FALSE(std::filesystem::exists(home.appFile("Log")));
}

TEST_F(ErrorLogTest, NoOutputButOneErrorKeepsEarlierLinesAndAddsThisRun) {
  writeFile(dayFile(), fileOf({"2024/01/05 8:00:00 アプリケーション起動"}));
  {
    TErrorLog log(false);
    // With output off the day's file is not read into lines(), although it exists. Its content
    // must still come first once something is written.
    EXPECT_TRUE(log.lines().empty());
    log.AddLog("アプリケーション起動");
    EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/05 8:00:00 アプリケーション起動"}));  // nothing yet
    log.SetShowDialog(false);
    // The first error sets the save flag and brings out the held entry before its own. From then
    // on plain entries are written as well, as the closing one shows. An empty detail still gives
    // its line, ending in a space.
    log.AddErrorLog(rc::Exception, "RaceClass - レース情報読込", "no such table", "");
    EXPECT_TRUE(log.saveFlag());
    log.AddLog("アプリケーション終了");
  }
  EXPECT_EQ(readFile(dayFile()),
            fileOf({"2024/01/05 8:00:00 アプリケーション起動", "2024/01/05 9:03:07 アプリケーション起動",
                    "2024/01/05 9:03:07 エラー : -999", "処理 : RaceClass - レース情報読込", "内容 : no such table",
                    "詳細 : ", "2024/01/05 9:03:07 アプリケーション終了"}));
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(ErrorLogTest, ErrorBoxShowsTheFourLinesWithoutStamp) {
  TErrorLog log(true);
  log.AddErrorLog(rc::Exception, "メインフォーム - データベース設定", "unable to open database file", "");
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(dialogs.prompts[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(
      dialogs.prompts[0].text,
      "エラー : -999\r\n処理 : メインフォーム - データベース設定\r\n内容 : unable to open database file\r\n詳細 : ");
  // The logged entry is the stamp followed by exactly the text of the box.
  EXPECT_EQ(log.lines().back(), "2024/01/05 9:03:07 " + dialogs.prompts[0].text);
}

// There are two ways to have no box: SetShowDialog(false) silences AddErrorLog, and
// AddErrorLogNoDialog shows none even while dialogs are on. Neither may keep the entry out of the
// file.
TEST_F(ErrorLogTest, DialogsSwitchedOffStillWriteTheEntry) {
  {
    TErrorLog log(false);
    log.SetShowDialog(false);
    log.AddErrorLog(rc::Invalid, "自動運転 - 投票", "残高不足", "");
    log.AddErrorLogNoDialog(rc::Exception, "自動運転 - 投票", "x", "y");
    log.SetShowDialog(true);
    log.AddErrorLogNoDialog(rc::Exception, "自動運転 - 投票", "never a box", "");
    EXPECT_TRUE(dialogs.prompts.empty());
    log.AddErrorLog(rc::Exception, "自動運転 - 投票", "box again", "");
    EXPECT_EQ(dialogs.prompts.size(), 1u);
  }
  std::string text = cp932::toUtf8(readFile(dayFile()));
  EXPECT_NE(text.find("内容 : 残高不足"), std::string::npos);
  EXPECT_NE(text.find("内容 : never a box"), std::string::npos);
  EXPECT_NE(text.find("内容 : box again"), std::string::npos);
}

TEST_F(ErrorLogTest, EntriesReachTheFileBeforeDestruction) {
  auto log = std::make_unique<TErrorLog>(true);
  log->AddLog("一行目");
  EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/05 9:03:07 一行目"}));
  log->AddTagLog("シミュレーション", "生成");
  EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/05 9:03:07 一行目", "2024/01/05 9:03:07 [シミュレーション] 生成"}));
  // Destruction must not write the entries a second time.
  log.reset();
  EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/05 9:03:07 一行目", "2024/01/05 9:03:07 [シミュレーション] 生成"}));
}

TEST_F(ErrorLogTest, UndecodableDayFileIsNeverOverwritten) {
  const std::string bad = "2024/01/05 8:00:00 \xFF\xFF\r\n";
  bool ok = true;
  cp932::toUtf8(bad, &ok);
  // Checks the premise: if these bytes decoded, the rest of the test would prove nothing.
  ASSERT_FALSE(ok);
  writeFile(dayFile(), bad);
  // The order matters. The first pass leaves its entries in the day's second log file, and a log
  // with output on would begin with those lines. The one with output off begins empty, so both
  // passes count two entries.
  for (bool output : {true, false}) {
    TErrorLog log(output);
    log.SetShowDialog(false);
    log.AddLog("起動");
    log.AddErrorLog(rc::Exception, "p", "c", "d");
    EXPECT_TRUE(log.fileBlocked());
    EXPECT_EQ(log.lines().size(), 2u);  // the run's entries stay in memory
  }
  EXPECT_EQ(readFile(dayFile()), bad);
}

TEST_F(ErrorLogTest, DayFileThatIsAFolderIsLeftAlone) {
  std::filesystem::create_directories(dayFile());
  TErrorLog log(true);
  log.AddLog("起動");
  EXPECT_TRUE(log.fileBlocked());
  EXPECT_TRUE(std::filesystem::is_directory(dayFile()));
}

TEST_F(ErrorLogTest, DayFileWithoutFinalLineBreakGetsOne) {
  // Written without fileOf, which would add the line break. If the log did not supply it, the old
  // and the new entry would share one line.
  writeFile(dayFile(), cp932::fromUtf8("2024/01/05 8:00:00 途中"));
  { TErrorLog(true).AddLog("続き"); }
  EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/05 8:00:00 途中", "2024/01/05 9:03:07 続き"}));
}

// A kill or a power cut in the middle of an entry: the file cut at every byte of its last entry, inside its
// double-byte characters too, with NUL bytes after the cut or without. The next runs keep adding their entries
// after the earlier lines, the cut line getting its line end.
TEST_F(ErrorLogTest, ADayFileCutAtAnyByteOfItsLastEntryKeepsTakingEntries) {
  const std::string earlier = fileOf({"2024/01/05 8:00:00 アプリケーション起動"});
  const std::string last = cp932::fromUtf8("2024/01/05 8:00:01 エラー : -999\r\n処理 : 自動運転 - 投票\r\n内容 : 残高不足\r\n詳細 : ");
  // The cut runs from one byte up to one byte short of the whole entry, so there is always a
  // started and unfinished entry at the end.
  for (std::size_t n = 1; n < last.size(); ++n)
    for (const bool nuls : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (nuls ? " with NULs" : ""));
      const std::string cut = last.substr(0, n);
      writeFile(dayFile(), earlier + cut + (nuls ? std::string(32, '\0') : ""));
      {
        TErrorLog log(true);
        EXPECT_FALSE(log.fileBlocked());
        // The earlier line and at least one piece of the cut entry; a late cut leaves up to four
        // lines of it.
        ASSERT_GE(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0], "2024/01/05 8:00:00 アプリケーション起動");
        log.AddLog("続き");
      }
      // Only the missing part of the line end is added: nothing after "\n", "\n" after a lone
      // "\r", otherwise "\r\n". NUL bytes behind the cut are gone from the expected file.
      const std::string mended = earlier + cut + (cut.ends_with("\n") ? "" : cut.ends_with("\r") ? "\n" : "\r\n");
      EXPECT_EQ(readFile(dayFile()), mended + fileOf({"2024/01/05 9:03:07 続き"}));
      {
        TErrorLog log(false);
        log.SetShowDialog(false);
        log.AddErrorLogNoDialog(rc::Exception, "自動運転 - 投票", "次の日", "");
        EXPECT_FALSE(log.fileBlocked());
      }
      EXPECT_EQ(readFile(dayFile()), mended + fileOf({"2024/01/05 9:03:07 続き", "2024/01/05 9:03:07 エラー : -999",
                                                      "処理 : 自動運転 - 投票", "内容 : 次の日", "詳細 : "}));
      // Half a double-byte character at the end must not count as an undecodable file, which would
      // send the entries to a second one.
      EXPECT_FALSE(std::filesystem::exists(home.appFile("Log/Log20240105_2.txt")));
    }
}

// A day file that does not decode in its earlier lines stays as it is; the entries go to the second log file of
// the day, where the next run of the day adds its own after them.
TEST_F(ErrorLogTest, EntriesOfAnUndecodableDayGoToItsSecondLogFile) {
  // The bad bytes lie in a line that has another after it, so they cannot pass for an entry cut
  // off at the end.
  const std::string bad = "2024/01/05 8:00:00 \xFF\xFF\r\n2024/01/05 8:00:01 後\r\n";
  writeFile(dayFile(), bad);
  const std::string second = home.appFile("Log/Log20240105_2.txt");
  {
    TErrorLog log(false);
    log.SetShowDialog(false);
    log.AddLog("起動");
    log.AddErrorLog(rc::Exception, "p", "c", "d");
    EXPECT_TRUE(log.fileBlocked());
    EXPECT_EQ(log.fileName(), second);
  }
  clock.set(at(2024, 1, 5, 10, 0, 0));
  {
    TErrorLog log(true);
    // One line for the plain entry and four for the error. Read back from the file, an error
    // counts by its lines and no longer as one entry.
    EXPECT_EQ(log.lines().size(), 5u);  // the second file's lines come first
    log.AddLog("二回目");
  }
  EXPECT_EQ(readFile(dayFile()), bad);
  EXPECT_EQ(readFile(second), fileOf({"2024/01/05 9:03:07 起動", "2024/01/05 9:03:07 エラー : -999", "処理 : p",
                                      "内容 : c", "詳細 : d", "2024/01/05 10:00:00 二回目"}));
  // When the second cannot be used either, the third takes the entries.
  writeFile(second, "\x82\x20\r\n");
  { TErrorLog(true).AddLog("三"); }
  EXPECT_EQ(readFile(home.appFile("Log/Log20240105_3.txt")), fileOf({"2024/01/05 10:00:00 三"}));
}

// A full disk in the middle of an entry leaves nothing of it; the entry is written whole with the next one.
TEST_F(ErrorLogTest, AFullDiskInTheMiddleOfAnEntryLeavesNothingOfIt) {
  TErrorLog log(true);
  log.AddLog("一行目");
  int calls = 0;
  // The first call really writes half of the bytes and reports that count; the second fails as a
  // full disk does. Half an entry is therefore in the file when the error comes, and the log has
  // to take it out again.
  setErrorLogWriteForTest([&](int fd, const void* p, size_t n) -> ssize_t {
    if (++calls > 1) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, p, n / 2);
  });
  log.AddLog("二行目の長い文");
  // The lambda holds a reference to the local counter, so it must be removed before the test ends,
  // and before the next entry is to succeed.
  setErrorLogWriteForTest(nullptr);
  // One call for the first half and one for the rest; after the failure there is no further try
  // within the same entry.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(readFile(dayFile()), fileOf({"2024/01/05 9:03:07 一行目"}));
  log.AddLog("三行目");
  EXPECT_EQ(readFile(dayFile()),
            fileOf({"2024/01/05 9:03:07 一行目", "2024/01/05 9:03:07 二行目の長い文", "2024/01/05 9:03:07 三行目"}));
}
