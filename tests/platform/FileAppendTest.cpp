#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "platform/FileAppend.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

struct FileAppendTest : ::testing::Test {
  TempDir dir;
  std::string file = dir.file("day.txt");
  ~FileAppendTest() override { setAppendWriteForTest(nullptr); }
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
  EXPECT_THROW(appendWhole(dir.file("folder"), "x"), std::runtime_error);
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
