// The console on the standard output, as every level call of the facade reaches it: lines are held for
// a moment and written in bursts, but never reordered, and nothing is left behind: an Error line, a
// flush, the moment after and the end of the process each write out what is held. Checked in a child
// whose standard output and error are one pipe, beside bytes the child writes to that pipe itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/Console.h"

namespace {

void Raw(const char* text) { (void)!::write(STDOUT_FILENO, text, std::char_traits<char>::length(text)); }

TEST(LogConsoleTest, HeldLinesComeOutInOrderOnErrorFlushTimeAndExit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    Host::Console::SetSink({});
    Host::Console::LogWarning("one");
    Host::Console::Log("two");
    Host::Console::LogError("three");  // writes out what came before it, then itself
    Raw("after three\n");
    Host::Console::Log("four");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // far past the few milliseconds a line waits
    Raw("after four\n");
    Host::Console::Log("five");
    Host::Console::Flush();
    Raw("after five\n");
    Host::Console::Log("six");
    std::exit(0);
  }
  ::close(fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, "one\ntwo\nthree\nafter three\nfour\nafter four\nfive\nafter five\nsix\n");
}

}  // namespace
