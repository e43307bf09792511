/*
 * Starts a program with posix_spawn as the leader of a new process group and follows it by
 * polling. The process id is the shared state: it is positive from a successful start until the
 * program is reaped, then -1, and the other methods check it before they wait or signal. WaitFor
 * and Kill reap the program and so fix its exit code, while WaitForOutput only looks whether it
 * has ended. Output is read back from the file the child writes to, so it can be searched while
 * the program runs and after it has ended.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// The child gets the environment as it is at the moment of the start, including variables a test
// has set before.
extern char** environ;

namespace DzTest {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& output)
    : _output(output) {
  // Everything the new process needs is prepared here: tests run server threads, so nothing may
  // allocate between the fork and the exec, which spawning guarantees.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, so the list must be complete before the first
  // is taken and must live until the spawn call returns.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order they were added: standard output is opened first, then copied to
  // standard error. The other way round, errors would go to the parent's output.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // A group of its own, so that a script can be stopped together with the programs it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own process id, which lets Signal address
  // the group as -_pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int result = ::posix_spawn(&_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and does not report it through errno.
  if (result != 0) {
    _pid = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(result));
  }
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Reap(int status) {
  // Once reaped, the id may be given to another process, so it is forgotten at once and no later
  // call can signal a stranger.
  _pid = -1;
  _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::Ended() const {
  siginfo_t info{};
  // WNOWAIT leaves the program to be reaped later, so its exit code is not lost. When it still
  // runs, waitid also returns 0 but leaves si_pid at zero, hence the second check.
  return ::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == _pid;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (_pid > 0) {
    int status = 0;
    // Asked before the deadline is checked, so even a limit of zero notices a program that has
    // already ended.
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      Reap(status);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& fragment, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Output().find(fragment) != std::string::npos) return true;
    // The file is read once more after the end, because the program may have printed the fragment
    // between the search above and its exit.
    if (_pid <= 0 || Ended()) return Output().find(fragment) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ChildProcess::Signal(int signal) const {
  // A negative id addresses the whole group. Without the check, the -1 of a reaped program would
  // turn into process 1.
  if (_pid > 0) ::kill(-_pid, signal);
}

void ChildProcess::Kill() {
  if (_pid <= 0) return;
  Signal(SIGKILL);
  int status = 0;
  ::waitpid(_pid, &status, 0);
  Reap(status);
}

int ChildProcess::Run(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& output) {
  ChildProcess child(program, args, output);
  // After a day without an end the exit code is still -1, and the destructor kills the group.
  child.WaitFor(std::chrono::hours(24));
  return child.ExitCode();
}

}  // namespace DzTest
