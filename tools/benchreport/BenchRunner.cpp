/*
 * Starts a program with its standard output tied to a pipe, then alternates between short waits
 * for output and a non-blocking check whether it has ended. The loop ends when the child has
 * exited or was killed at its deadline, and what is still in the pipe is collected afterwards. If
 * the pipe or the start fails, the run returns early with only the start error set.
 */
#include "BenchRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace DarozEzud {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMilliseconds = 100;

// Reads what is there now; false at the end of the stream or on an error.
bool ReadAvailable(int fd, std::string& output, std::ostream& echo) {
  char buffer[16384];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  // An interrupted or momentarily empty read is not the end of the stream, so the caller keeps the
  // pipe open.
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  output.append(buffer, static_cast<std::size_t>(n));
  echo.write(buffer, n);
  echo.flush();
  return true;
}

// After the program ended, a child of its own may still hold the pipe open: take what is buffered
// without waiting for that child.
void Drain(int fd, std::string& output, std::ostream& echo) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (true) {
    char buffer[16384];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    output.append(buffer, static_cast<std::size_t>(n));
    echo.write(buffer, n);
  }
}

// The code has two meanings: the exit status after a normal end, otherwise the number of the
// signal that ended the program.
void SetExit(ProgramExit& exit, int status) {
  exit.exited = WIFEXITED(status);
  exit.code = exit.exited ? WEXITSTATUS(status) : WTERMSIG(status);
}

}  // namespace

BenchRun BenchRunner::Run(const std::string& program, const std::vector<std::string>& arguments,
                          std::chrono::seconds timeout, std::ostream& echo) {
  BenchRun run;
  const auto start = Clock::now();
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made onto its
  // standard output does not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    run.exit.startError = std::string("no pipe: ") + std::strerror(errno);
    return run;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must stay unchanged until the spawn call
  // returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno. The path is used as given, without a
  // search through PATH.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    run.exit.startError = program + ": " + std::strerror(spawned);
    return run;
  }

  const auto deadline = start + timeout;
  // Turns false when the stream ends, which can happen before the program exits; the loop then
  // merely sleeps between checks.
  bool open = true;
  while (true) {
    if (open) {
      pollfd poll{fds[0], POLLIN, 0};
      if (::poll(&poll, 1, kPollMilliseconds) > 0) open = ReadAvailable(fds[0], run.output, echo);
    } else {
      ::poll(nullptr, 0, kPollMilliseconds);
    }
    int status = 0;
    // Checked before the deadline, so a program that has already ended is not reported as timed
    // out.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      SetExit(run.exit, status);
      break;
    }
    if (timeout.count() > 0 && Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      SetExit(run.exit, status);
      run.exit.timedOut = true;
      break;
    }
  }
  if (open) Drain(fds[0], run.output, echo);
  echo.flush();
  ::close(fds[0]);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

}  // namespace DarozEzud
