#include "host/platform/CrashReporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "host/platform/Application.h"
#include "host/platform/Console.h"

namespace {

using Host::CrashReporter;
namespace fs = std::filesystem;

// A page nothing may touch: writing there is a real fault, not one the sanitizers catch first.
volatile int* g_forbidden = nullptr;

__attribute__((noinline)) void CrashBySegmentationFault() { *g_forbidden = 1; }

__attribute__((noinline)) void CrashByUncaughtException() { throw std::runtime_error("boom in the game loop"); }

// Runs `crash` in a child process with the reporter enabled over `folder`; returns the wait status.
int RunCrashingChild(const std::string& folder, void (*crash)()) {
  const pid_t child = fork();
  if (child == 0) {
    Host::Application::set_persistentDataPath(folder);
    g_forbidden = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    CrashReporter::Init("app-42");
    CrashReporter::EnableUncaughtExceptionHandler();
    // On a thread of its own, as the frame loop catches what its passes throw: an exception that leaves
    // a thread's function is uncaught.
    std::thread(crash).join();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether one of the report's backtrace addresses lies in `function` (its first bytes; a call that does
// not return may leave its return address just past the end).
bool BacktraceReaches(const std::string& report, void (*function)()) {
  const auto start = reinterpret_cast<std::uintptr_t>(function);
  // backtrace_symbols_fd ends each frame's line with its address: "... [0x55d0c0ffee12]".
  for (size_t at = report.find("[0x"); at != std::string::npos; at = report.find("[0x", at + 1)) {
    const std::uintptr_t pc = std::strtoull(report.c_str() + at + 3, nullptr, 16);
    if (pc >= start && pc < start + 512) return true;
  }
  return false;
}

struct Case {
  const char* name;
  void (*crash)();
  int signal;
  std::vector<std::string> fragments;
};

// The address and thread sanitizers keep the segmentation-fault handler for themselves. gcc names them
// with macros, clang only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSignalHandlersOurs = false;
#elif defined(__has_feature)
constexpr bool kSignalHandlersOurs = !(__has_feature(address_sanitizer) || __has_feature(thread_sanitizer));
#else
constexpr bool kSignalHandlersOurs = true;
#endif

TEST(CrashReporterTest, FatalSignalsAndUncaughtExceptionsLeaveOneReportWithTheBacktrace) {
  const Case cases[] = {
      {"segmentation fault", &CrashBySegmentationFault, SIGSEGV, {"signal 11 SIGSEGV", "at address 0x"}},
      {"uncaught exception", &CrashByUncaughtException, SIGABRT,
       {"uncaught exception std::runtime_error: boom in the game loop"}},
  };
  for (const auto& c : cases) {
    if (c.signal == SIGSEGV && !kSignalHandlersOurs) continue;
    SCOPED_TRACE(c.name);
    DzTest::TempDir dir;
    const int status = RunCrashingChild(dir.str(), c.crash);
    // The process still ends the way it would have without the reporter.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);

    Host::Application::set_persistentDataPath(dir.str());
    const auto reports = CrashReporter::EarlierReports();
    ASSERT_EQ(reports.size(), 1u) << "one crash, one report";
    EXPECT_EQ(fs::path(reports[0]).parent_path(), dir.path() / "CrashReports");
    const std::string report = Read(reports[0]);
    EXPECT_NE(report.find("app id: app-42"), std::string::npos) << report;
    for (const auto& fragment : c.fragments) EXPECT_NE(report.find(fragment), std::string::npos) << report;
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    EXPECT_NE(report.find("end of report\n"), std::string::npos) << "the report is complete";
    EXPECT_TRUE(BacktraceReaches(report, c.crash)) << report;

    // Announced once: an acknowledged report moves aside and is kept.
    ASSERT_TRUE(CrashReporter::Acknowledge(reports[0]));
    EXPECT_TRUE(CrashReporter::EarlierReports().empty());
    EXPECT_TRUE(fs::exists(dir.path() / "CrashReports" / "seen" / fs::path(reports[0]).filename()));
  }
  Host::Application::set_persistentDataPath("");
}

// The console holds lines for a few milliseconds; a crash inside them must not take them along.
TEST(CrashReporterTest, TheConsoleLinesSaidJustBeforeACrashAreWrittenOut) {
  DzTest::TempDir dir;
  const std::string output = (dir.path() / "stdout.txt").string();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    Host::Application::set_persistentDataPath(dir.str());
    CrashReporter::EnableUncaughtExceptionHandler();
    Host::Console::Log("the last words before the crash");
    std::thread(&CrashByUncaughtException).join();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(Read(output).find("the last words before the crash\n"), std::string::npos) << Read(output);
  Host::Application::set_persistentDataPath("");
}

TEST(CrashReporterTest, EnableAndDisableRestoreTheHandlersThatWereThere) {
  DzTest::TempDir dir;
  const pid_t child = fork();
  if (child == 0) {
    Host::Application::set_persistentDataPath(dir.str());
    static volatile sig_atomic_t seen = 0;
    std::signal(SIGFPE, [](int) { seen = 1; });
    const std::terminate_handler before = std::get_terminate();
    CrashReporter::EnableUncaughtExceptionHandler();
    CrashReporter::EnableUncaughtExceptionHandler();
    bool ok = CrashReporter::handlerEnabled() && std::get_terminate() != before;
    CrashReporter::DisableUncaughtExceptionHandler();
    ok = ok && !CrashReporter::handlerEnabled() && std::get_terminate() == before;
    std::raise(SIGFPE);
    ok = ok && seen == 1 && CrashReporter::EarlierReports().empty();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
