// Every reader and writer of the program's own files refuses a named pipe at a file's path without waiting on it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/FileAppend.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/ServiceScript.h"
#include "platform/TextLines.h"
#include "support/NamedPipe.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::NamedPipe;
using twrt::test::TempDir;

TEST(RegularFile, OpensARegularFileBlockingAndRefusesAnythingElse) {
  TempDir dir;
  const std::string file = dir.file("file.txt");
  twrt::test::writeFile(file, "abc");
  const int fd = openRegularFile(file, O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);

  std::filesystem::create_directory(dir.file("folder"));
  errno = 0;
  EXPECT_EQ(openRegularFile(dir.file("folder"), O_RDONLY), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(openRegularFile(dir.file("missing"), O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A named pipe nobody writes to or reads from, at the path of a file read, appended to, cut back or written: each
// call refuses it at once (on the old calls an open waited for the pipe's other end for ever).
TEST(RegularFile, ANamedPipeAtAFilesPathIsRefusedWithoutWaiting) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> refused;
  } cases[] = {
      {"readFileBytes", [](const std::string& p) {
         std::string bytes = "x";
         return !readFileBytes(p, bytes) && bytes.empty();
       }},
      {"readFileLines", [](const std::string& p) {
         try {
           readFileLines(p);
         } catch (const std::runtime_error&) {
           return true;
         }
         return false;
       }},
      {"an ini file", [](const std::string& p) {
         try {
           IniFile ini(p);
         } catch (const IniError& e) {
           return std::string(e.what()) == p + " を読み込めません（通常のファイルではありません）";
         }
         return false;
       }},
      {"appendWhole", [](const std::string& p) {
         try {
           appendWhole(p, "row\r\n");
         } catch (const std::runtime_error&) {
           return true;
         }
         return false;
       }},
      {"cutFileBack", [](const std::string& p) {
         try {
           cutFileBack(p, 0);
         } catch (const std::runtime_error&) {
           return true;
         }
         return false;
       }},
      {"the service's journal", [](const std::string& p) {
         appendJournal(p, "bet()");
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("file.txt");
    bool refused = false;
    {
      NamedPipe pipe(path);
      refused = c.refused(path);
      EXPECT_FALSE(pipe.waited());
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    EXPECT_TRUE(refused);
  }
}
