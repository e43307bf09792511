#pragma once
// A program run by an end-to-end test in its own process group, with its standard output and error
// going to a file. It is killed (the whole group) when the test lets go of it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace DzTest {

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& output)
      : _output(output) {
    _pid = ::fork();
    if (_pid == 0) {
      ::setpgid(0, 0);
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int none = ::open("/dev/null", O_RDONLY);
      ::dup2(none, STDIN_FILENO);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    // Set from both sides, so that a signal sent at once reaches the group.
    if (_pid > 0) ::setpgid(_pid, _pid);
  }
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Sends `signal` to the child's whole process group.
  void Signal(int signal) const {
    if (_pid > 0) ::kill(-_pid, signal);
  }
  void Kill() {
    if (_pid <= 0) return;
    Signal(SIGKILL);
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
  }
  // The exit code (-1 after a signal), or -1 when it has not ended within `seconds` (it is then killed).
  int Wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(_pid, &status, WNOHANG) == _pid) {
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
    return -1;
  }
  // Waits until the output holds `fragment`; false when `seconds` pass first or the child ends without it.
  bool WaitForOutput(const std::string& fragment, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Output().find(fragment) != std::string::npos) return true;
      if (Ended()) return Output().find(fragment) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Output() const { return ReadAll(_output); }

 private:
  // Whether the child has ended, leaving it to be reaped by Wait.
  bool Ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == _pid;
  }

  pid_t _pid = -1;
  std::filesystem::path _output;
};

}  // namespace DzTest
