/*
 * Powers the computer off by running a child process and waiting for its exit code, so the caller
 * blocks meanwhile. Every failure goes through one helper that logs the text and returns it.
 */
#include "platform/Power.h"

#include <QProcess>
#include <QString>
#include <QtGlobal>
#include <utility>

namespace twrt {
namespace {
Power* installed = nullptr;

PowerResult failed(std::string why) {
  qWarning("power-off failed: %s", why.c_str());
  return PowerResult{false, std::move(why)};
}
}  // namespace

Power& power() {
  static SystemPower system;
  return installed ? *installed : system;
}

void setPower(Power* p) { installed = p; }

SystemPower::SystemPower(std::string program, int timeoutMsecs)
    : program_(std::move(program)), timeoutMsecs_(timeoutMsecs) {}

PowerResult SystemPower::powerOff() {
  const std::string command = "電源を切るコマンド（" + program_ + " poweroff）";
  QProcess p;
  p.setProgram(QString::fromStdString(program_));
  p.setArguments({QStringLiteral("poweroff")});
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start();
  // Starting and finishing each get the full timeout, so the call can wait about twice that long.
  if (!p.waitForStarted(timeoutMsecs_))
    return failed(command + "を起動できません（" + p.errorString().toStdString() + "）");
  if (!p.waitForFinished(timeoutMsecs_)) {
    p.kill();
    // Gives the killed child up to a second to end before its QProcess is destroyed.
    p.waitForFinished(1000);
    return failed(command + "が時間内に終わりません");
  }
  if (p.exitStatus() != QProcess::NormalExit) return failed(command + "が異常終了しました");
  if (p.exitCode() != 0) {
    std::string why = "電源を切る要求が受け付けられませんでした（" + program_ + " poweroff の終了コード " +
                      std::to_string(p.exitCode());
    // Standard error was not redirected, so it is still readable here after the exit.
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (!err.isEmpty()) why += "：" + err.toStdString();
    return failed(why + "）");
  }
  return PowerResult{true, {}};
}

}  // namespace twrt
