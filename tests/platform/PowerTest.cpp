// The power-off: systemctl poweroff as a child process with an argument list; a refusal gives its reason.
// Every run here starts a stand-in program by its absolute path, never the real systemctl.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/Power.h"
#include "support/RecordingPower.h"
#include "support/TempHome.h"

using twrt::PowerResult;
using twrt::SystemPower;
using twrt::test::TempDir;

namespace {

// A stand-in for systemctl that writes its arguments, one a line, and then runs `tail` (its exit).
struct FakeSystemctl {
  TempDir dir;
  std::string program = dir.file("systemctl");
  std::string out = dir.file("args.txt");

  explicit FakeSystemctl(const std::string& tail) {
    twrt::test::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out +
                                       "\"\n" + tail + "\n");
    ::chmod(program.c_str(), 0755);
  }
  std::string arguments() const {
    return std::filesystem::exists(out) ? twrt::test::readFile(out) : std::string("(not run)");
  }
};

}  // namespace

TEST(Power, TestsReachOnlyTheRecordingDouble) {
  EXPECT_EQ(&twrt::power(), &twrt::test::recordedPower());
  EXPECT_EQ(twrt::test::recordedPower().calls, 0);
  EXPECT_TRUE(twrt::power().powerOff().ok);
  EXPECT_EQ(twrt::test::recordedPower().calls, 1);
  // A test that takes the double away gets it back, cleared, for the next test.
  twrt::setPower(nullptr);
  twrt::test::installRecordedPower();
  EXPECT_EQ(&twrt::power(), &twrt::test::recordedPower());
  EXPECT_EQ(twrt::test::recordedPower().calls, 0);
}

TEST(Power, TheRealOneRunsSystemctl) { EXPECT_EQ(SystemPower().program(), "systemctl"); }

TEST(Power, PoweroffIsTheOnlyArgumentAndExitZeroIsAccepted) {
  FakeSystemctl fake("exit 0");
  const PowerResult r = SystemPower(fake.program).powerOff();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(fake.arguments(), "poweroff\n");
}

TEST(Power, ARefusalGivesTheExitCodeAndTheErrorOutput) {
  FakeSystemctl fake("echo 'Access denied' >&2\nexit 1");
  const PowerResult r = SystemPower(fake.program).powerOff();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "電源を切る要求が受け付けられませんでした（" + fake.program + " poweroff の終了コード 1：Access denied）");
}

TEST(Power, AProgramThatCannotStartIsAFailure) {
  TempDir dir;
  const PowerResult r = SystemPower(dir.file("no-such-program")).powerOff();
  EXPECT_FALSE(r.ok);
  const std::string head = "電源を切るコマンド（" + dir.file("no-such-program") + " poweroff）を起動できません（";
  EXPECT_EQ(r.error.rfind(head, 0), 0u) << r.error;
  EXPECT_GT(r.error.size(), head.size() + std::string("）").size()) << r.error;  // the system's reason in brackets
}

TEST(Power, AProgramThatDoesNotEndInTimeIsStoppedAndAFailure) {
  FakeSystemctl fake("exec sleep 30");
  const PowerResult r = SystemPower(fake.program, 500).powerOff();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "電源を切るコマンド（" + fake.program + " poweroff）が時間内に終わりません");
}

TEST(Power, AProgramThatCrashesIsAFailure) {
  FakeSystemctl fake("kill -9 $$");
  const PowerResult r = SystemPower(fake.program).powerOff();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "電源を切るコマンド（" + fake.program + " poweroff）が異常終了しました");
}
