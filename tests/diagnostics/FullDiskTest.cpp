// The log on a full disk: each case runs in a child process with a small tmpfs of its own, filled up
// before the log starts. The child must end normally (a store into an unreserved mapped page would
// kill it with SIGBUS), with its streams on the console and one Error line for each.
//
// Mounting needs root, or a user namespace where the system allows one; elsewhere the test is skipped
// with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FullDisk.h"
#include "LogFileTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/FileLog.h"
#include "diagnostics/Log.h"
#include "diagnostics/MMFile.h"

extern char** environ;

namespace {

using namespace DarozEzud;
using DzTest::FillUp;
using DzTest::OnFullDisk;
namespace fs = std::filesystem;

std::string ErrorLines(const DzTest::ConsoleCapture& console, std::size_t& count) {
  std::string texts;
  count = 0;
  for (const auto& line : console.Lines()) {
    if (line.severity != Host::LogSeverity::Error) continue;
    ++count;
    texts += line.text + "\n";
  }
  return texts;
}

TEST(FullDiskTest, ABufferThatCannotReserveItsBlocksStaysClosedAndGivesTheSpaceBack) {
  DzTest::TempDir dir;
  OnFullDisk(dir.str(), [&]() -> std::string {
    const std::string path = dir.str() + "/buffer.bytes";
    DzTest::ConsoleCapture console;
    MMFile file(path, "code", 64 * 1024);
    if (file.IsOpen()) return "the buffer mapped on a full disk";
    std::size_t errors = 0;
    const std::string texts = ErrorLines(console, errors);
    if (errors != 1 || texts.find("could not be mapped") == std::string::npos) return "errors: " + texts;
    std::error_code code;
    if (fs::file_size(path, code) != 0) return "the failed reservation kept blocks";
    // With room again, the same file opens and takes writes.
    fs::remove(dir.str() + "/filler");
    MMFile again(path, "code", 64 * 1024);
    if (!again.IsOpen()) return "the buffer did not map once there was room";
    again.Write(reinterpret_cast<const std::uint8_t*>("line\n"), 0, 5);
    return again.ReadHeader().position == 5 ? std::string() : "the write after recovery was lost";
  });
}

TEST(FullDiskTest, TheFacadeKeepsLoggingToTheConsoleWithOneErrorLinePerStream) {
  DzTest::TempDir dir;
  OnFullDisk(dir.str(), [&]() -> std::string {
    DzTest::ConsoleCapture console;
    Log::SetSink(std::make_shared<FileLog>(dir.str() + "/Logs"));
    Log::Initialize();
    for (int i = 0; i < 2000; ++i) Log::Info("line {0} of a game that goes on", i);
    Log::Event("login", "7", {{"server", "1"}});
    Log::Flush(1);
    Log::Flush(2);
    Log::Info("the last line");
    Log::Dispose();
    std::size_t errors = 0;
    const std::string texts = ErrorLines(console, errors);
    if (errors != 2) return "expected one Error line per stream, got: " + texts;
    if (!console.Contains("[Info] the last line")) return "the console lost the game's lines";
    return {};
  });
}

// The disk fills up while the game runs: the full buffer cannot be emptied to its file. The calls go
// on without raising, the console hears of it once, and the buffer keeps the records it holds.
TEST(FullDiskTest, ABufferThatCannotBeEmptiedKeepsItsRecordsAndTheGameGoesOn) {
  DzTest::TempDir dir;
  OnFullDisk(
      dir.str(),
      [&]() -> std::string {
        const std::string root = dir.str() + "/Logs";
        DzTest::ConsoleCapture console;
        FileLog log(root);
        log.Initialize();
        log.Format(LogLevel::Info, "the first line", {});
        if (const std::string problem = FillUp(dir.str()); !problem.empty()) return problem;
        try {
          for (int i = 0; i < 20000; ++i) {
            log.Format(LogLevel::Info, "a line of a game that goes on, number " + std::to_string(i), {});
          }
        } catch (const std::exception& error) {
          return std::string("a level call raised: ") + error.what();
        }
        std::size_t errors = 0;
        const std::string texts = ErrorLines(console, errors);
        if (errors != 1 || texts.find("could not be emptied") == std::string::npos) return "errors: " + texts;
        const std::string buffered = DzLogTest::BufferContent(root, LogType::Code);
        if (buffered.find("the first line") == std::string::npos) return "the buffer lost its records";
        if (buffered.back() != '\n') return "the buffer ends in a torn record";
        // With room again, the next emptying takes all the buffer holds.
        fs::remove(dir.str() + "/filler");
        log.Format(LogLevel::Info, "after the disk had room again", {});
        log.Flush(LogType::Code);
        const std::string flushed = DzLogTest::FlushedContent(root, LogType::Code);
        if (flushed.find("the first line") == std::string::npos ||
            flushed.find("after the disk had room again") == std::string::npos) {
          return "the flush after recovery lost records; it wrote " + std::to_string(flushed.size()) + " bytes";
        }
        return {};
      },
      "4m", false);
}

// The player itself started with its persistent folder on the full disk: it boots, logs (the unreachable
// server's errors) and ends when its time is up, without a signal.
TEST(FullDiskTest, ThePlayerStartsAndEndsNormallyWithItsPersistentFolderOnAFullDisk) {
  const fs::path player = fs::path(DZ_BINARY_DIR) / "tools/player/dz-player";
  const fs::path package = fs::path(DZ_BINARY_DIR) / "examples/demo/package/1.0.0";
  if (!fs::exists(player) || !fs::is_directory(package / "Resources")) {
    GTEST_SKIP() << "dz-player and the example's package are not built in this tree";
  }
  DzTest::TempDir dir;
  DzTest::TempDir outside;
  const std::string output = (outside.path() / "player.out").string();
  OnFullDisk(dir.str(), [&]() -> std::string {
    const std::vector<std::string> words{player.string(), "--resources", (package / "Resources").string(),
                                         "--streaming", (package / "StreamingAssets").string(),
                                         "--persistent", dir.str() + "/persistent", "--data", dir.str() + "/data",
                                         "--network", "lan", "--answer", "ok", "--seconds", "2"};
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::string("cannot start dz-player: ") + std::strerror(spawned);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string printed = DzLogTest::ReadFile(output);
    if (!WIFEXITED(status)) {
      return "dz-player was killed by signal " + std::to_string(WTERMSIG(status)) + "; it printed:\n" + printed;
    }
    if (printed.find("could not be") == std::string::npos) return "no line about the log stream:\n" + printed;
    return {};
  });
}

}  // namespace
