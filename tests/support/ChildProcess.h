#pragma once
// A program a test starts in its own process group, with its standard input empty and its standard
// output and error going to a file; the test waits for it, reads what it printed, signals the whole
// group, or kills it (SIGKILL) at a moment it chooses. The group is killed when the test lets go of it.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace DzTest {

// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& output);
  // Kills the group if the program still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the program ends or `limit` has passed; true when it ended (its exit code is then in
  // ExitCode()).
  bool WaitFor(std::chrono::milliseconds limit);
  // Waits until the output holds `fragment`; false when `limit` passes first or the program ends without it.
  bool WaitForOutput(const std::string& fragment, std::chrono::milliseconds limit) const;
  // Sends `signal` to the program's whole process group.
  void Signal(int signal) const;
  // Kills the whole group and reaps the program.
  void Kill();
  // The exit code; -1 after a signal ended it.
  int ExitCode() const { return _exitCode; }
  // What the program has printed so far.
  std::string Output() const { return ReadAll(_output); }

  // Runs a program to its end; its exit code, or -1 when a signal ended it.
  static int Run(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& output);

 private:
  void Reap(int status);
  // Whether the program has ended, leaving it to be reaped.
  bool Ended() const;

  pid_t _pid = -1;
  int _exitCode = -1;
  std::filesystem::path _output;
};

}  // namespace DzTest
