#pragma once
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace twrt::test {

// The pid of a process that has just ended (started, ended and reaped here): a pid that no process runs.
inline pid_t endedProcessId() {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ::_exit(0);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  return pid;
}

}  // namespace twrt::test
