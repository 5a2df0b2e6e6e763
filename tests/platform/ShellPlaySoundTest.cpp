// The end sound: a player started as a child process with the file as its one argument, never a shell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <string>

#include "platform/Shell.h"
#include "support/TempHome.h"

namespace {

// A PATH holding only a stand-in player that writes its arguments, one a line, into a file.
struct FakePlayer {
  twrt::test::TempDir bin;
  twrt::test::TempDir work;
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  std::string out = work.file("args.txt");

  explicit FakePlayer(const char* name = "paplay") {
    const std::string script = bin.file(name);
    twrt::test::writeFile(script,
                          "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out +
                              ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\n");
    ::chmod(script.c_str(), 0755);
    setenv("PATH", bin.path().c_str(), 1);
  }
  ~FakePlayer() { setenv("PATH", oldPath.c_str(), 1); }

  // The arguments the player got, once it has run (empty when it did not run within a few seconds).
  std::string arguments() const {
    QElapsedTimer t;
    t.start();
    while (!std::filesystem::exists(out) && t.elapsed() < 10000) QThread::msleep(10);
    return std::filesystem::exists(out) ? twrt::test::readFile(out) : std::string();
  }
};

}  // namespace

TEST(ShellPlaySound, StartsThePlayerWithTheAbsolutePathAsItsOnlyArgument) {
  FakePlayer player;
  // A name a shell would expand or split, and one that starts like an option.
  const std::string name = "-v $(touch pwned) end;sound.wav";
  twrt::test::writeFile(player.work.file(name), "RIFF");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(player.work.path());
  const bool started = twrt::DesktopShell().playSound(name);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(started);
  EXPECT_EQ(player.arguments(), player.work.file(name) + "\n");
  EXPECT_FALSE(std::filesystem::exists(player.work.file("pwned")));
}

TEST(ShellPlaySound, TheNextPlayerServesWhenTheFirstIsMissing) {
  FakePlayer player("aplay");
  twrt::test::writeFile(player.work.file("end.wav"), "RIFF");
  ASSERT_TRUE(twrt::DesktopShell().playSound(player.work.file("end.wav")));
  EXPECT_EQ(player.arguments(), player.work.file("end.wav") + "\n");
}

TEST(ShellPlaySound, AFileThatCannotBePlayedDoesNothing) {
  FakePlayer player;
  twrt::test::writeFile(player.work.file("locked.wav"), "RIFF");
  ::chmod(player.work.file("locked.wav").c_str(), 0);
  const bool readable = ::access(player.work.file("locked.wav").c_str(), R_OK) == 0;  // root reads anything
  twrt::DesktopShell shell;
  EXPECT_FALSE(shell.playSound(player.work.file("missing.wav")));
  EXPECT_FALSE(shell.playSound(player.work.path()));  // a folder
  EXPECT_FALSE(shell.playSound(""));
  if (!readable) {
    EXPECT_FALSE(shell.playSound(player.work.file("locked.wav")));
  }
  // No player on the PATH at all.
  setenv("PATH", player.work.path().c_str(), 1);
  twrt::test::writeFile(player.work.file("end.wav"), "RIFF");
  EXPECT_FALSE(shell.playSound(player.work.file("end.wav")));
  EXPECT_FALSE(std::filesystem::exists(player.out));
}
