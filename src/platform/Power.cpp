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
  QProcess p;
  p.setProgram(QString::fromStdString(program_));
  p.setArguments({QStringLiteral("poweroff")});
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(timeoutMsecs_))
    return failed(program_ + " could not be started: " + p.errorString().toStdString());
  if (!p.waitForFinished(timeoutMsecs_)) {
    p.kill();
    p.waitForFinished(1000);
    return failed(program_ + " poweroff did not end in time");
  }
  if (p.exitStatus() != QProcess::NormalExit) return failed(program_ + " poweroff crashed");
  if (p.exitCode() != 0) {
    std::string why = program_ + " poweroff exited with " + std::to_string(p.exitCode());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (!err.isEmpty()) why += ": " + err.toStdString();
    return failed(std::move(why));
  }
  return PowerResult{true, {}};
}

}  // namespace twrt
