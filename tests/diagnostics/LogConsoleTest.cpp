// The console on the standard output, as every level call of the facade reaches it: lines are held for
// a moment and written in bursts, each thread's in their order, and nothing is left behind: an Error
// line, a flush, the moment after, a thread's end and the end of the process each write out what is held. A run of identical
// Error lines shows as its first line and a count, while the file sink keeps every record. Checked in a
// child whose standard output and error are one pipe, beside bytes the child writes to that pipe itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogFileTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/FileLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Console.h"

namespace {

// Runs `body` in a child whose standard output and error go to one pipe; returns what came through it.
std::string OutputOfChild(void (*body)(const std::string&), const std::string& argument) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    Host::Console::SetSink({});
    body(argument);
    std::exit(0);
  }
  ::close(fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "<the child failed: " + std::to_string(status) + ">";
  return output;
}

void Raw(const char* text) { (void)!::write(STDOUT_FILENO, text, std::char_traits<char>::length(text)); }

TEST(LogConsoleTest, HeldLinesComeOutInOrderOnErrorFlushTimeAndExit) {
  const std::string output = OutputOfChild(
      [](const std::string&) {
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
      },
      {});
  EXPECT_EQ(output, "one\ntwo\nthree\nafter three\nfour\nafter four\nfive\nafter five\nsix\n");
}

// Each thread holds its own lines: every line comes out once, each thread's in its order, an Error line
// behind what its thread said before it, and a thread that ends leaves nothing held.
TEST(LogConsoleTest, LinesOfManyThreadsComeOutOnceEachInTheirThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  const std::string output = OutputOfChild(
      [](const std::string&) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
              const std::string line = std::to_string(t) + " " + std::to_string(i);
              if (i % 1000 == 999) {
                Host::Console::LogError(line);
              } else {
                Host::Console::Log(line);
              }
            }
          });
        }
        for (auto& thread : threads) thread.join();
        Raw("joined\n");
      },
      {});
  std::vector<int> next(kThreads, 0);
  std::size_t at = 0;
  bool ordered = true;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line == "joined") {
      EXPECT_EQ(at, output.size()) << "every line was out when its thread ended";
      break;
    }
    const int thread = std::stoi(line);
    const int index = std::stoi(line.substr(line.find(' ') + 1));
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
    ordered = ordered && index == next[static_cast<std::size_t>(thread)];
    next[static_cast<std::size_t>(thread)] = index + 1;
  }
  EXPECT_TRUE(ordered);
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST(LogConsoleTest, IdenticalConsecutiveErrorLinesFoldOnTheConsoleWhileTheFileKeepsEveryRecord) {
  DzTest::TempDir dir;
  const std::string output = OutputOfChild(
      [](const std::string& root) {
        DarozEzud::Log::SetSink(std::make_shared<DarozEzud::FileLog>(root));
        for (int i = 0; i < 200; ++i) DarozEzud::Log::Error("CheckVersion : {0}", "connect failed");
        DarozEzud::Log::Info("retrying");
        DarozEzud::Log::Error("CheckVersion : connect failed");  // not consecutive with the run before
        DarozEzud::Log::Error("a");
        DarozEzud::Log::Error("b");
        DarozEzud::Log::Error("a");
        DarozEzud::Log::Info("same");
        DarozEzud::Log::Info("same");  // only Error lines fold
        DarozEzud::Log::Error("last");
        DarozEzud::Log::Error("last");  // its count comes out at the end of the process
        DarozEzud::Log::Flush(1);
      },
      dir.str());
  EXPECT_EQ(output,
            "[Error] CheckVersion : connect failed\n"
            "[Error] CheckVersion : connect failed (repeated 199 more times)\n"
            "[Info] retrying\n"
            "[Error] CheckVersion : connect failed\n"
            "[Error] a\n[Error] b\n[Error] a\n[Info] same\n[Info] same\n[Error] last\n"
            "[Error] last (repeated 1 more time)\n");
  const std::string flushed = DzLogTest::FlushedContent(dir.str(), DarozEzud::LogType::Code);
  EXPECT_EQ(DzLogTest::Lines(flushed).size(), 200u + 1 + 1 + 3 + 2 + 2);
}

}  // namespace
