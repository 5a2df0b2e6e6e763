/*
 * Drives TAutoLog against real files in a temporary folder, with a fixed clock supplying the time
 * stamps. Lines gather in memory through WriteAutoLog and AppendAutoLog, reach the disk on
 * SaveAutoLog or on an append, and are then compared with the CP932 bytes of a complete rewrite.
 * The cases cover line layout, partial saves, files altered or replaced between saves, and saves
 * that fail. Failures are read back from the error log behind the global ErrorLog pointer, which
 * the fixture sets and clears.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "autovote/ClassAutoLog.h"
#include "frame/ClassErrorLog.h"
#include "platform/Cp932.h"
#include "support/FakeClock.h"
#include "support/NamedPipe.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using namespace twrt;
using namespace twrt::test;
using Lines = std::vector<std::string>;

namespace {

// The bytes of a whole rewrite of the lines.
std::string wholeFile(const Lines& lines) { return cp932Lines(lines); }

struct AutoLogTest : ::testing::Test {
  TempHome home;
  TempDir dir;
  FakeClock clock{at(2024, 1, 7, 10, 5, 9)};
  TErrorLog errors{false};
  std::string fileName = dir.file("AutoLog240107_93015.log");
  // The callback reads the fixture's fileName at the time of the call, so a test can redirect the
  // next save by assigning to it. fileName needs dir, so dir has to be declared earlier.
  TAutoLog log{[this] { return fileName; }};

  AutoLogTest() { ErrorLog = &errors; }
  ~AutoLogTest() override { ErrorLog = nullptr; }

  std::string file() const { return readFile(fileName); }
  int errorEntries() const {
    int n = 0;
    // An entry is one element holding several lines, so searching for the process text counts
    // failed saves, not text lines.
    for (const auto& l : errors.lines()) n += l.find("画面ログファイル出力") != std::string::npos;
    return n;
  }
};

}  // namespace

// The number is how many empty lines go in front, and -1 adds none. The first flag puts "10:05:09
// " before the text, the second nine spaces, the width of that stamp. With both set, the spaces
// follow the stamp.
TEST_F(AutoLogTest, LineForms) {
  log.WriteAutoLog("開始", 1, true, false);
  log.WriteAutoLog("開始", 0, false, true);
  log.WriteAutoLog("両方", 2, true, true);
  log.WriteAutoLog("なし", -1, false, false);
  EXPECT_EQ(log.Lines(), (Lines{"", "10:05:09 開始", "         開始", "", "", "10:05:09          両方", "なし"}));
}

// CRLF, a lone LF and a lone CR each end a line, and stamp and indent go on the first piece only.
// An append joins its first piece to the last line with a space, so "y" becomes "y a" and "b"
// starts a new line.
TEST_F(AutoLogTest, TextWithLineBreaksBecomesSeveralLines) {
  log.WriteAutoLog("中山11R芝\r\n(10:05)\nx\ry", 0, true, true);
  EXPECT_EQ(log.Lines(), (Lines{"10:05:09          中山11R芝", "(10:05)", "x", "y"}));
  log.AppendAutoLog("a\r\nb");
  EXPECT_EQ(log.Lines(), (Lines{"10:05:09          中山11R芝", "(10:05)", "x", "y a", "b"}));
  EXPECT_EQ(file(), wholeFile(log.Lines()));
}

TEST_F(AutoLogTest, AppendAddsToTheLastLineAndSaves) {
  log.WriteAutoLog("データ取得", 0, true, false);
  log.AppendAutoLog("……正常");
  EXPECT_EQ(log.Lines(), (Lines{"10:05:09 データ取得 ……正常"}));
  EXPECT_EQ(file(), wholeFile(log.Lines()));
}

TEST_F(AutoLogTest, AppendOnAnEmptyLogWritesANewLine) {
  log.AppendAutoLog("最初");
  EXPECT_EQ(log.Lines(), (Lines{"最初"}));
  EXPECT_EQ(file(), wholeFile(log.Lines()));
}

TEST_F(AutoLogTest, EachSaveLeavesTheBytesOfAWholeRewrite) {
  // New lines, an append to a saved line, an append to an unsaved one, saves with nothing new.
  log.SaveAutoLog();
  EXPECT_EQ(file(), "");
  // The moduli differ so that blank lines, stamps, appends and saves fall together in changing
  // combinations. At step 2, for example, an unsaved line is appended to and an explicit save
  // follows at once.
  for (int step = 0; step < 30; ++step) {
    log.WriteAutoLog("行" + std::to_string(step), step % 3 == 0 ? 1 : 0, step % 2 == 0, step % 5 == 0);
    if (step % 4 == 1) log.AppendAutoLog("正常");  // saves
    if (step % 7 == 2) {
      log.WriteAutoLog("未保存", 0, false, false);
      log.AppendAutoLog("追記");
    }
    if (step % 3 == 2) log.SaveAutoLog();
    if (step % 3 == 2 || step % 4 == 1) {
      SCOPED_TRACE(step);
      ASSERT_EQ(file(), wholeFile(log.Lines()));
    }
  }
  log.SaveAutoLog();
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile(log.Lines()));
  EXPECT_EQ(errorEntries(), 0);
}

TEST_F(AutoLogTest, SaveWritesOnlyTheChangedTail) {
  log.WriteAutoLog("一", 0, false, false);
  log.WriteAutoLog("二", 0, false, false);
  log.SaveAutoLog();
  // A mark in the first line that a whole rewrite would undo stays: the save wrote only from the last line on.
  std::string bytes = file();
  // "一" takes two bytes in CP932, so the mark keeps the file's length and does not set off the
  // whole rewrite that a changed length does.
  bytes[0] = 'X';
  bytes[1] = 'X';
  writeFile(fileName, bytes);
  log.AppendAutoLog("追記");
  log.WriteAutoLog("三", 0, false, false);
  log.SaveAutoLog();
  EXPECT_EQ(file(), "XX\r\n" + wholeFile({"二 追記", "三"}));
}

TEST_F(AutoLogTest, FileChangedBehindItsBackIsRewrittenWhole) {
  log.WriteAutoLog("一", 0, false, false);
  log.SaveAutoLog();
  // Five bytes cannot match the length of the saved "一", even with its line end, so the next save
  // must not continue from the old offset.
  writeFile(fileName, "short");
  log.WriteAutoLog("二", 0, false, false);
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"一", "二"}));

  std::filesystem::remove(fileName);
  log.WriteAutoLog("三", 0, false, false);
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"一", "二", "三"}));
}

// A named pipe put in the saved file's place is replaced by the whole log, the save never waiting on it.
TEST_F(AutoLogTest, ANamedPipeInTheFilesPlaceIsRewrittenWholeWithoutWaiting) {
  log.WriteAutoLog("一", 0, false, false);
  log.SaveAutoLog();
  std::filesystem::remove(fileName);
  {
    // Opening a pipe for writing normally blocks until a reader appears, which would hang the
    // save.
    NamedPipe pipe(fileName);
    log.WriteAutoLog("二", 0, false, false);
    log.SaveAutoLog();
    EXPECT_FALSE(pipe.waited());
  }
  EXPECT_EQ(file(), wholeFile({"一", "二"}));
  EXPECT_EQ(errorEntries(), 0);
}

TEST_F(AutoLogTest, ANewFileNameGetsTheWholeLog) {
  log.WriteAutoLog("前の実行", 0, true, false);
  log.SaveAutoLog();
  const std::string first = fileName;
  fileName = dir.file("AutoLog240107_101500.log");
  log.WriteAutoLog("次の実行", 1, true, false);
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"10:05:09 前の実行", "", "10:05:09 次の実行"}));
  EXPECT_EQ(readFile(first), wholeFile({"10:05:09 前の実行"}));
}

TEST_F(AutoLogTest, FailedSaveIsLoggedAndTheNextSaveWritesEverything) {
  log.WriteAutoLog("一", 0, false, false);
  log.SaveAutoLog();
  const std::string good = fileName;
  // The folder does not exist, so the save fails. The lines stay in memory, and once the folder is
  // there the next save writes all three, not just the newest.
  fileName = dir.file("missing/AutoLog.log");
  log.WriteAutoLog("二", 0, false, false);
  log.SaveAutoLog();
  EXPECT_EQ(errorEntries(), 1);
  EXPECT_NE(errors.lines().back().find("エラー : -999\r\n処理 : 自動運転 - 画面ログファイル出力\r\n内容 : "),
            std::string::npos);
  EXPECT_NE(errors.lines().back().find("（ファイルまたはフォルダがありません）"), std::string::npos) << errors.lines().back();
  EXPECT_EQ(log.Lines(), (Lines{"一", "二"}));

  std::filesystem::create_directory(dir.file("missing"));
  log.WriteAutoLog("三", 0, false, false);
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"一", "二", "三"}));
  EXPECT_EQ(readFile(good), wholeFile({"一"}));
}

TEST_F(AutoLogTest, TellsTheFirstChangedLine) {
  std::vector<std::size_t> seen;
  log.OnChanged = [&](std::size_t first) { seen.push_back(first); };
  log.WriteAutoLog("a", 2, false, false);
  log.WriteAutoLog("b", 0, false, false);
  log.AppendAutoLog("c");
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 3, 3}));
}

namespace {

// A file-size limit of the process (a full disk for its writes) while it lives; writes beyond it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // The signal is ignored before the limit is set, and the destructor lifts the limit before
    // restoring the handler, so the default action cannot end the process in between.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

TEST_F(AutoLogTest, ASaveCutOffAnywhereKeepsEverySavedLine) {
  log.WriteAutoLog("一", 0, false, false);
  log.WriteAutoLog("データ取得", 0, true, false);
  log.SaveAutoLog();
  std::vector<std::string> atWrite;  // the file at each point where the save could be cut off
  log.BeforeWrite = [&] { atWrite.push_back(file()); };
  for (const bool append : {true, false, true}) {
    const std::string saved = file();
    atWrite.clear();
    if (append) {
      log.AppendAutoLog("……正常");
    } else {
      log.WriteAutoLog("二", 0, false, false);
      log.SaveAutoLog();
    }
    // Without this check the loop below would pass even if BeforeWrite were never called.
    ASSERT_FALSE(atWrite.empty());
    for (const std::string& bytes : atWrite) EXPECT_EQ(bytes, saved);
    EXPECT_EQ(file(), wholeFile(log.Lines()));
  }
  EXPECT_EQ(errorEntries(), 0);
}

TEST_F(AutoLogTest, AFullDiskLeavesTheFileAsSaved) {
  log.WriteAutoLog("一", 0, false, false);
  log.WriteAutoLog("データ取得", 0, true, false);
  log.SaveAutoLog();
  std::string saved = file();
  {
    // " ……正常" adds nine bytes in CP932, so three bytes of room make the write fail partway.
    FileSizeLimit full(saved.size() + 3);  // room for part of the new bytes only
    log.AppendAutoLog("……正常");          // over the end of the last line
    EXPECT_EQ(file(), saved);
    log.WriteAutoLog("二", 0, false, false);
    log.SaveAutoLog();  // a whole rewrite after the failure, which finds no room either
    EXPECT_EQ(file(), saved);
  }
  EXPECT_EQ(errorEntries(), 2);
  // No line was added since the failures, yet this save must still write what they left pending.
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"一", "10:05:09 データ取得 ……正常", "二"}));

  saved = file();
  {
    FileSizeLimit full(saved.size() + 3);
    log.WriteAutoLog("三番目の行", 0, false, false);  // new lines only
    log.SaveAutoLog();
    EXPECT_EQ(file(), saved);
  }
  EXPECT_EQ(errorEntries(), 3);
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"一", "10:05:09 データ取得 ……正常", "二", "三番目の行"}));
}

TEST_F(AutoLogTest, NoFileNameKeepsTheLinesForTheFirstSaveThatHasOne) {
  // An empty name means there is nowhere to save yet: no file appears and no error is logged, also
  // for the save inside the append.
  fileName.clear();
  log.WriteAutoLog("前", 0, false, false);
  log.SaveAutoLog();
  log.AppendAutoLog("済");
  EXPECT_EQ(errorEntries(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  fileName = dir.file("AutoLog240107_93015.log");
  log.WriteAutoLog("後", 0, false, false);
  log.SaveAutoLog();
  EXPECT_EQ(file(), wholeFile({"前 済", "後"}));
}
