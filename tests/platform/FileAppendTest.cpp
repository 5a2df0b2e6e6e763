#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "platform/FileAppend.h"
#include "support/FileFaults.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

struct FileAppendTest : ::testing::Test {
  TempDir dir;
  std::string file = dir.file("day.txt");
  ~FileAppendTest() override {
    setAppendWriteForTest(nullptr);
    setFileFaultForTest(nullptr);
  }
};

}  // namespace

TEST_F(FileAppendTest, AppendsAndMakesMissingFiles) {
  appendWhole(file, "a,1\r\n");
  appendWhole(file, "b,2\r\n");
  EXPECT_EQ(readFile(file), "a,1\r\nb,2\r\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_THROW(appendWhole(dir.file("no/such/folder.txt"), "x"), std::runtime_error);
  fs::create_directory(dir.file("folder"));
  try {
    appendWhole(dir.file("folder"), "x");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), dir.file("folder") + ": ファイルに書き込めません（ファイルではなくフォルダです）");
  }
}

TEST_F(FileAppendTest, ShortWritesGoOnToTheEnd) {
  int calls = 0;
  setAppendWriteForTest([&](int fd, const void* p, std::size_t n) {
    ++calls;
    return ::write(fd, p, std::min<std::size_t>(n, 3));
  });
  appendWhole(file, "0123456789");
  EXPECT_EQ(readFile(file), "0123456789");
  EXPECT_EQ(calls, 4);
}

// A disk that fills in the middle of a row: what went in is taken out again.
TEST_F(FileAppendTest, AFailedWriteCutsTheFileBack) {
  writeFile(file, "a,1\r\nb,2");
  for (int failAt : {1, 2, 3}) {
    int calls = 0;
    setAppendWriteForTest([&](int fd, const void* p, std::size_t n) -> ssize_t {
      if (++calls == failAt) {
        errno = ENOSPC;
        return -1;
      }
      return ::write(fd, p, std::min<std::size_t>(n, 4));
    });
    try {
      appendWhole(file, "\r\nc,3\r\nd,4\r\n");
      ADD_FAILURE() << "no failure at write " << failAt;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), file + ": ファイルに書き込めません（ディスクの空き容量が不足しています）");
    }
    EXPECT_EQ(readFile(file), "a,1\r\nb,2") << failAt;
  }
  // A file the failed call made is not left behind.
  const std::string fresh = dir.file("fresh.txt");
  setAppendWriteForTest([](int fd, const void* p, std::size_t n) -> ssize_t {
    if (n < 8) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, p, 5);
  });
  EXPECT_THROW(appendWhole(fresh, "0123456789"), std::runtime_error);
  EXPECT_FALSE(fs::exists(fresh));
}

// The same with the system's own limit on a file's size, in a child process.
TEST_F(FileAppendTest, AFileSizeLimitLeavesNoPartOfTheRow) {
  writeFile(file, "a,1\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{12, 12};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    try {
      appendWhole(file, "b,2\r\n");        // fits: 10 bytes
      appendWhole(file, "c,3\r\nd,4\r\n");  // would end at 20
    } catch (const std::runtime_error&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(file), "a,1\r\nb,2\r\n");
}

TEST_F(FileAppendTest, FoldersAreMadeAndFilesRemovedWhole) {
  const std::string folder = dir.file("records");
  makeFolderWhole(folder);
  EXPECT_TRUE(fs::is_directory(folder));
  makeFolderWhole(folder);  // already there
  appendWhole(folder + "/a.txt", "x");
  removeWhole(folder + "/a.txt");
  EXPECT_FALSE(fs::exists(folder + "/a.txt"));
  removeWhole(folder + "/a.txt");  // already gone
  // Something else in the folder's place, a folder whose parent is missing, a folder to remove as a file.
  appendWhole(file, "x");
  try {
    makeFolderWhole(file);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(file + ": フォルダを作成できません（", 0), 0u) << e.what();
  }
  EXPECT_THROW(makeFolderWhole(dir.file("no/such")), std::runtime_error);
  EXPECT_THROW(removeWhole(folder), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(folder));
}

// An error at any file call of an append (the close and, for a file it makes, the sync of its folder included):
// the call throws and the file is as it was before, a file it made gone.
TEST_F(FileAppendTest, AFailureAtAnyFileCallLeavesTheFileAsItWas) {
  const std::string folder = dir.file("records");
  fs::create_directory(folder);
  const std::string fresh = folder + "/fresh.txt";
  struct Case {
    const char* what;
    std::string before;  // none: the file is made
  } cases[] = {{"made", ""}, {"appended", "a,1\r\n"}};
  for (const Case& c : cases) {
    const auto prepare = [&] {
      fs::remove(fresh);
      if (!c.before.empty()) writeFile(fresh, c.before);
    };
    prepare();
    const int calls = fileCalls([&] { appendWhole(fresh, "b,2\r\n"); });
    ASSERT_EQ(calls, c.before.empty() ? 6 : 4) << c.what;  // (open,) open, write, sync, close(, folder sync)
    for (const int err : {EIO, ENOSPC}) {
      for (int n = 1; n <= calls; ++n) {
        prepare();
        FileFaultAt fault(n, err);
        EXPECT_THROW(appendWhole(fresh, "b,2\r\n"), std::runtime_error);
        SCOPED_TRACE(std::string(c.what) + " " + fileCallName(fault.call) + " " + std::to_string(err));
        EXPECT_TRUE(fault.hit);
        if (c.before.empty())
          EXPECT_FALSE(fs::exists(fresh));
        else
          EXPECT_EQ(readFile(fresh), c.before);
      }
    }
  }
  // The reason is told.
  FileFaultAt fault(4, EIO);
  try {
    appendWhole(fresh, "c,3\r\n");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(fault.call, FileCall::Close);
    EXPECT_EQ(std::string(e.what()), fresh + ": ファイルに書き込めません（入出力エラーが発生しました）");
  }
}

// A kill just before any file call of an append leaves the file as it was (a file made empty as yet) or with the
// bytes whole.
TEST_F(FileAppendTest, AKillAtAnyFileCallLeavesTheFileAsItWasOrWhole) {
  const int calls = fileCalls([&] { appendWhole(file, "a,1\r\n"); });
  fs::remove(file);
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    fs::remove(file);
    ASSERT_TRUE(killedAtFileCall(n, [&] { appendWhole(file, "a,1\r\n"); }));
    if (fs::exists(file)) EXPECT_TRUE(readFile(file).empty() || readFile(file) == "a,1\r\n") << readFile(file);
  }
  EXPECT_TRUE(fs::exists(file));  // the last point is after the bytes went in
}

// A folder whose entry cannot be synced into its parent is not kept; a removal whose folder cannot be synced
// is reported.
TEST_F(FileAppendTest, FoldersAndRemovalsFailWholeAtAnyFileCall) {
  const std::string folder = dir.file("records");
  ASSERT_EQ(fileCalls([&] { makeFolderWhole(folder); }), 2);  // made, its parent synced
  fs::remove(folder);
  for (const int err : {EIO, ENOSPC}) {
    for (int n = 1; n <= 2; ++n) {
      FileFaultAt fault(n, err);
      EXPECT_THROW(makeFolderWhole(folder), std::runtime_error);
      SCOPED_TRACE(fileCallName(fault.call));
      EXPECT_EQ(fault.path, n == 1 ? folder : dir.path());
      EXPECT_FALSE(fs::exists(folder));
    }
  }
  makeFolderWhole(folder);
  const std::string a = folder + "/a.txt";
  writeFile(a, "x");
  {
    FileFaultAt fault(1, EIO);
    EXPECT_THROW(removeWhole(a), std::runtime_error);
    EXPECT_TRUE(fs::exists(a));
  }
  {
    FileFaultAt fault(2, EIO);
    try {
      removeWhole(a);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(fault.call, FileCall::SyncFolder);
      EXPECT_EQ(std::string(e.what()), a + ": ファイルを削除できません（入出力エラーが発生しました）");
    }
  }
}

// Folders above a folder are made too, each synced into its parent; a folder reached through a symbolic link
// serves.
TEST_F(FileAppendTest, FoldersAboveAreMadeWhole) {
  const std::string deep = dir.file("a/b/c");
  std::vector<std::string> made, synced;
  setFileFaultForTest([&](FileCall c, const std::string& p) {
    if (c == FileCall::MakeFolder) made.push_back(p);
    if (c == FileCall::SyncFolder) synced.push_back(p);
    return 0;
  });
  makeFoldersWhole(deep);
  setFileFaultForTest(nullptr);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(made, (std::vector<std::string>{dir.file("a"), dir.file("a/b"), deep}));
  EXPECT_EQ(synced, (std::vector<std::string>{dir.path(), dir.file("a"), dir.file("a/b")}));
  fs::create_directory_symlink(deep, dir.file("link"));
  makeFoldersWhole(dir.file("link"));
  makeFoldersWhole(dir.file("link/d"));
  EXPECT_TRUE(fs::is_directory(deep + "/d"));
  writeFile(dir.file("plain"), "x");
  EXPECT_THROW(makeFoldersWhole(dir.file("plain/e")), std::runtime_error);
}

// An entry moves with its bytes, a folder or a link as it is, and never over another entry; a failed move
// leaves it where it was; a failed sync of a folder is an error although the entry moved.
TEST_F(FileAppendTest, EntriesMoveWholeAndNeverOverAnother) {
  fs::create_directory(dir.file("to"));
  appendWhole(file, std::string("a\r\n\0b", 5));
  moveWhole(file, dir.file("to/day.txt"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(readFile(dir.file("to/day.txt")), std::string("a\r\n\0b", 5));
  fs::create_directory(dir.file("folder"));
  fs::create_symlink(dir.file("elsewhere"), dir.file("link"));
  moveWhole(dir.file("folder"), dir.file("to/folder"));
  moveWhole(dir.file("link"), dir.file("to/link"));
  EXPECT_TRUE(fs::is_directory(dir.file("to/folder")));
  EXPECT_EQ(fs::read_symlink(dir.file("to/link")), dir.file("elsewhere"));

  appendWhole(file, "new");
  EXPECT_THROW(moveWhole(file, dir.file("to/day.txt")), std::runtime_error);
  EXPECT_EQ(readFile(file), "new");
  EXPECT_EQ(readFile(dir.file("to/day.txt")), std::string("a\r\n\0b", 5));

  setFileFaultForTest([](FileCall c, const std::string&) { return c == FileCall::Rename ? EIO : 0; });
  EXPECT_THROW(moveWhole(file, dir.file("to/other.txt")), std::runtime_error);
  EXPECT_EQ(readFile(file), "new");
  setFileFaultForTest([&](FileCall c, const std::string& p) {
    return c == FileCall::SyncFolder && p == dir.file("to") ? EIO : 0;
  });
  EXPECT_THROW(moveWhole(file, dir.file("to/other.txt")), std::runtime_error);
  EXPECT_EQ(readFile(dir.file("to/other.txt")), "new");
}
