/*
 * Starts a program through posix_spawn with its output in a file, and tracks it until it is
 * reaped. `_pid` is the state the methods share: above zero it names a child not yet reaped, and
 * Reap sets it back to -1, so a later Kill or the destructor cannot signal a process that has
 * since been given that number.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace DzTest {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& output) {
  // Everything the new process needs is prepared here: the soak runs server threads, so nothing may
  // allocate between the fork and the exec, which spawning guarantees.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into `words`, which must not change until the spawn is done.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Duplicated after the open, so both streams share the file and its write position.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // posix_spawn returns the error number itself, so `errno` is not consulted.
  const int result = ::posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    _pid = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(result));
  }
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Reap(int status) {
  _pid = -1;
  _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (_pid > 0) {
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      Reap(status);
      return true;
    }
    // Checked after the poll, so a zero limit still notices a program that has ended.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void ChildProcess::Kill() {
  if (_pid <= 0) return;
  ::kill(_pid, SIGKILL);
  // A program that ended by itself just before the signal keeps its real exit code here.
  int status = 0;
  ::waitpid(_pid, &status, 0);
  Reap(status);
}

int ChildProcess::Run(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& output) {
  ChildProcess child(program, args, output);
  child.WaitFor(std::chrono::hours(24));
  return child.ExitCode();
}

}  // namespace DzTest
