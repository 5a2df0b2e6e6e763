// The built TurfwrightService as a child process, with no display of any kind.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/InstanceLock.h"
#include "refresher/RefresherExitCodes.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using twrt::test::TempDir;

namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string errors;
};

// Runs the program in `root`, with its home, program and XDG folders there and no display.
ProgramRun runProgram(const TempDir& root, const std::string& linkFolder) {
  for (const char* dir : {"home", "app", "config", "data"}) fs::create_directories(root.file(dir));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TWRT_JVLINK_DIR", "TWRT_NVLINK_DIR"})
    env.remove(name);
  env.insert("HOME", QString::fromStdString(root.file("home")));
  env.insert("TURFWRIGHT_HOME", QString::fromStdString(root.file("app")));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(root.file("config")));
  env.insert("XDG_DATA_HOME", QString::fromStdString(root.file("data")));
  if (!linkFolder.empty()) env.insert("TWRT_JVLINK_DIR", QString::fromStdString(linkFolder));

  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(root.path()));
  p.start(QString(TWRT_PROGRAM_DIR) + "/TurfwrightService", {});
  ProgramRun run;
  if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  if (p.exitStatus() == QProcess::NormalExit) run.exitCode = p.exitCode();
  run.errors = p.readAllStandardError().toStdString();
  return run;
}

// Every file below `root`, relative to it.
std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  return out;
}

TEST(RefresherProgram, WithoutTheLinkExitsUnavailableAndWritesNothing) {
  TempDir root;
  ProgramRun run = runProgram(root, "");
  EXPECT_EQ(run.exitCode, refresher::ExitLinkUnavailable) << run.errors;
  EXPECT_NE(run.errors.find("JV-Link"), std::string::npos);
  EXPECT_EQ(filesBelow(root.path()), std::vector<std::string>{});
}

// Any day: an empty link has no data of any kind, so a Saturday is a normal run too. Only the link
// itself may write (its journal).
TEST(RefresherProgram, WithAnEmptyLinkRunsNormally) {
  TempDir root;
  fs::create_directories(root.file("jvlink"));
  ProgramRun run = runProgram(root, root.file("jvlink"));
  EXPECT_EQ(run.exitCode, refresher::ExitNormal) << run.errors;
  EXPECT_EQ(run.errors, "");
  for (const std::string& f : filesBelow(root.path())) EXPECT_EQ(f, "jvlink/journal.log");
}

// The main program running on the same folder does not keep the refresher from its run.
TEST(RefresherProgram, RunsWhileTheMainProgramHoldsItsLock) {
  TempDir root;
  fs::create_directories(root.file("app"));
  fs::create_directories(root.file("jvlink"));
  auto mainProgram = twrt::InstanceLock::Acquire(root.file("app/twrt.lock"));
  ASSERT_TRUE(mainProgram->held());
  ProgramRun run = runProgram(root, root.file("jvlink"));
  EXPECT_EQ(run.exitCode, refresher::ExitNormal) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(mainProgram->held());
}

}  // namespace
