/*
 * Checks how ini files are read, edited and written back, down to single bytes. Writes are
 * collected in the object and reach the disk in flush(), which either replaces the file as a whole
 * or throws IniError and leaves the old one as it was. Text is UTF-8 in the program and CP932 in
 * the file. To test a failing disk, this program defines its own fsync, which the tests can make
 * fail. The last test covers the atomic writer for plain lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/IniFile.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::readFile;
using twrt::test::TempDir;
using twrt::test::writeFile;

TEST(IniFile, KeepsUnknownLinesAndEditsInPlace) {
  TempDir dir;
  std::string path = dir.file("a.ini");
  writeFile(path, "; comment\r\n[System]\r\nLogOutput=0\r\nfree text\r\n\r\n[Other]\r\nx=1\r\n");
  IniFile ini(path);
  // Sections and keys are found whatever their case.
  EXPECT_EQ(ini.readString("system", "LOGOUTPUT", "?"), "0");
  ini.writeBool("SYSTEM", "logoutput", true);  // replaced in place, original spelling of the key given
  ini.writeString("System", "New", "値");      // appended at the end of its section
  ini.writeInteger("Third", "n", -5);          // new section at the end
  ini.flush();
  // The new key goes before the blank line that closes its section, not after it, and the new
  // section gets a blank line in front. The two bytes after New= are 値 in CP932.
  EXPECT_EQ(
      readFile(path),
      "; comment\r\n[System]\r\nlogoutput=1\r\nfree text\r\nNew=\x92\x6c\r\n\r\n[Other]\r\nx=1\r\n\r\n[Third]\r\nn=-5\r\n");
  IniFile again(path);
  EXPECT_EQ(again.readString("System", "new", ""), "値");
  EXPECT_EQ(again.readInteger("Third", "N", 0), -5);
}

TEST(IniFile, NumbersFallBackToDefault) {
  TempDir dir;
  writeFile(dir.file("b.ini"), "[S]\r\na=12\r\nb=abc\r\nc=\r\nd= 7 \r\ne=1.5\r\n");
  IniFile ini(dir.file("b.ini"));
  EXPECT_EQ(ini.readInteger("S", "a", 3), 12);
  EXPECT_EQ(ini.readInteger("S", "b", 3), 3);
  EXPECT_EQ(ini.readInteger("S", "c", 3), 3);
  // Blanks around a number are ignored, but a number with more text behind it, such as 1.5, is not
  // read as 1; it gives the default.
  EXPECT_EQ(ini.readInteger("S", "d", 3), 7);
  EXPECT_EQ(ini.readInteger("S", "e", 3), 3);
  EXPECT_EQ(ini.readInteger("S", "missing", 3), 3);
  // Any number but zero is true, here 12.
  EXPECT_TRUE(ini.readBool("S", "a", false));
  EXPECT_TRUE(ini.readBool("S", "b", true));
  // A key that is present without a value is an empty string, not a missing one; only the number
  // read falls back.
  EXPECT_EQ(ini.readString("S", "c", "def"), "");
}

TEST(IniFile, ReadOnlyFileIsNotReplaced) {
  TempDir dir;
  std::string path = dir.file("ro.ini");
  writeFile(path, "[S]\r\na=1\r\n");
  // Replacing a file by renaming needs rights on the folder only, so the write protection of the
  // file itself has to be respected separately.
  chmod(path.c_str(), 0444);
  IniFile ini(path);
  ini.writeInteger("S", "a", 2);
  EXPECT_THROW(ini.flush(), IniError);
  EXPECT_EQ(readFile(path), "[S]\r\na=1\r\n");
}

TEST(IniFile, NewFileGetsRequestedMode) {
  TempDir dir;
  IniFile ini(dir.file("p.ini"), IniFile::Options{0600, false});
  ini.writeString("K", "v", "x");
  ini.flush();
  struct stat st {};
  ASSERT_EQ(stat(dir.file("p.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, UnchangedLinesAndValuesGoBackByteForByte) {
  TempDir dir;
  std::string path = dir.file("c.ini");
  // A UTF-8 comment, a value in bytes that are not CP932, a key line with blanks, a CP932 value.
  const std::string before = "; コメント\r\n[S]\r\nraw=\x80\xff\xa0\r\n Spaced = 5 \r\nname=\x92\x6c\r\nold=1\r\n";
  writeFile(path, before);
  IniFile ini(path);
  // These bytes have no CP932 meaning, yet they survive being read as text and written back.
  ini.writeString("S", "raw", ini.readString("S", "raw", ""));  // read and written back unchanged
  // Compared by value: 5 is already there, so the line keeps its blanks and its capital letter.
  ini.writeInteger("S", "spaced", 5);
  ini.writeString("S", "name", "値");
  ini.writeInteger("S", "old", 2);  // the one changed line
  ini.flush();
  EXPECT_EQ(readFile(path), "; コメント\r\n[S]\r\nraw=\x80\xff\xa0\r\n Spaced = 5 \r\nname=\x92\x6c\r\nold=2\r\n");
}

namespace {
// fsync of this test program, made to fail on request (the ini writer is linked in statically).
int failFsyncOnce = 0;
// The descriptor of the failed call, kept so that the test can ask later whether it was closed.
int failedFsyncFd = -1;
}  // namespace

// A definition in the program itself is linked before the one in the C library, so the writer
// calls this one. It needs C linkage to match the name.
extern "C" int fsync(int fd) {
  if (failFsyncOnce > 0) {
    --failFsyncOnce;
    failedFsyncFd = fd;
    errno = EIO;
    return -1;
  }
  // Goes to the kernel directly; calling fsync here would call this function again without end.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(IniFile, FailedFsyncClosesTheFileAndKeepsTheOld) {
  TempDir dir;
  std::string path = dir.file("d.ini");
  writeFile(path, "[S]\r\na=1\r\n");
  IniFile ini(path);
  ini.writeInteger("S", "a", 2);
  failFsyncOnce = 1;
  failedFsyncFd = -1;
  EXPECT_THROW(ini.flush(), IniError);
  // Shows that the writer really came through the replaced fsync; otherwise the checks below would
  // prove nothing.
  ASSERT_GE(failedFsyncFd, 0);
  errno = 0;
  // Asking for the flags of a closed descriptor fails with EBADF, which tells closed from open
  // without changing anything.
  EXPECT_EQ(::fcntl(failedFsyncFd, F_GETFD), -1);  // closed
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(readFile(path), "[S]\r\na=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}),
            1);  // no temporary left
}

TEST(IniFile, AFileInAMissingFolderTellsWhyInJapanese) {
  TempDir dir;
  const std::string path = dir.file("missing/a.ini");
  // A missing file or folder is no error when the object is made; it only shows when the file is
  // written.
  IniFile ini(path);
  ini.writeInteger("S", "a", 2);
  try {
    ini.flush();
    ADD_FAILURE() << "written";
  } catch (const IniError& e) {
    EXPECT_EQ(std::string(e.what()), path + " に書き込めません（ファイルまたはフォルダがありません）");
  }
}

TEST(WriteLinesAtomically, WritesEveryLineWithCrLfAndKeepsTheMode) {
  twrt::test::TempHome home;
  const std::string path = home.appFile("lines.dat");
  // More lines than one vectored write takes.
  std::vector<std::string> lines;
  std::string want;
  // Linux takes at most 1024 pieces in one vectored write, so 1500 lines need several. Every
  // seventh line is empty, and the others vary in length up to 49, so a write resumed at the wrong
  // place would show.
  for (int i = 0; i < 1500; ++i) {
    lines.push_back(i % 7 == 0 ? std::string() : std::string(static_cast<std::size_t>(i % 50), 'a' + i % 26));
    want += lines.back() + "\r\n";
  }
  twrt::writeLinesAtomically(path, lines, 0640);
  EXPECT_EQ(twrt::test::readFile(path), want);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  twrt::writeLinesAtomically(path, {}, 0644);
  EXPECT_EQ(twrt::test::readFile(path), "");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mode passed in is for new files only: the existing file keeps its 0600 and does not become
  // 0644.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The path is a folder, which a file cannot replace.
  EXPECT_THROW(twrt::writeLinesAtomically(home.app(), lines, 0644), twrt::IniError);
}
