#pragma once
#include <string>

// Switching the computer off. Tests install a double that only records the call.
namespace twrt {

struct PowerResult {
  bool ok = false;
  std::string error;  // why the power-off was not accepted, in Japanese (empty when it was)
};

class Power {
 public:
  virtual ~Power() = default;
  // Asks the system to power off; no question is asked.
  virtual PowerResult powerOff() = 0;
};

// `systemctl poweroff`, started as a child process with an argument list (never through a shell). The
// request counts as accepted when the program exits with 0; a program that cannot be started, does not
// end within `timeoutMsecs` or exits otherwise gives the reason (its error output when it wrote one), and
// the failure is also written to the process's warning output.
class SystemPower : public Power {
 public:
  // Another program than systemctl (tests), given `poweroff` as its only argument.
  explicit SystemPower(std::string program = "systemctl", int timeoutMsecs = 30000);
  PowerResult powerOff() override;
  const std::string& program() const { return program_; }

 private:
  std::string program_;
  int timeoutMsecs_;
};

// The power control in use (the system's unless one was installed).
Power& power();
// Installs a power control (nullptr restores the system's). The caller keeps ownership.
void setPower(Power* p);

}  // namespace twrt
