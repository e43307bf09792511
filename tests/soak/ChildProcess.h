#pragma once
// A program started by the soak with its standard output and error going to a file, which the soak
// waits for, or kills (SIGKILL) at a moment it chooses.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace DzTest {

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& output);
  // Kills the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the program ends or `limit` has passed; true when it ended (its exit code is then in
  // ExitCode()).
  bool WaitFor(std::chrono::milliseconds limit);
  void Kill();
  // The exit code; -1 after a signal ended it.
  int ExitCode() const { return _exitCode; }

  // Runs a program to its end; its exit code, or -1 when a signal ended it.
  static int Run(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& output);

 private:
  void Reap(int status);

  pid_t _pid = -1;
  int _exitCode = -1;
};

}  // namespace DzTest
