/*
 * Follows log records from FileLog to disk: each stream gathers JSON lines in a buffer file of
 * fixed size, and a flush moves them into files in the stream's own directory. Streams open
 * separately, on first use, and closing one leaves its lines in the buffer for a later flush. Each
 * test works in its own temporary directory and reads the files back, so the results do not rest
 * on the logger's own view. The last test takes the same path through the static Log facade.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>

#include "LogFileTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/FileLog.h"
#include "diagnostics/LogBufferContent.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "util/Exceptions.h"

namespace {

using namespace DarozEzud;
using DzLogTest::BufferContent;
using DzLogTest::FlushedContent;
using DzLogTest::FlushedFiles;
using DzLogTest::Lines;
namespace fs = std::filesystem;

// A line that is not JSON, or has no text under log_info, throws here and so fails the calling
// test.
std::string Info(const std::string& line) { return nlohmann::json::parse(line)["log_info"]; }

TEST(FileLogTest, AFreshInstallGetsItsFoldersAndAFullSizeBufferOnTheFirstLine) {
  DzTest::TempDir dir;
  const std::string root = (dir.path() / "Logs").string();
  FileLog log(root);
  log.Initialize();
  EXPECT_TRUE(fs::is_directory(root));
  // Initialize makes only the root; the stream's directory appears with its first line.
  EXPECT_FALSE(fs::exists(LogFileUtil::GetFileDirector(LogType::Code, root)));

  const FormatArg args[] = {FormatArg("\xE4\xB8\xAD"), FormatArg(3)};
  EXPECT_EQ(log.Format(LogLevel::Warn, "{0} x{1}", args), "[Warn] \xE4\xB8\xAD x3");
  EXPECT_TRUE(fs::is_directory(LogFileUtil::GetFileDirector(LogType::Code, root)));
  const std::string buffer = LogFileUtil::GetMemoryPath(LogType::Code, root);
  // The file has its full size from the first line on, so its size says nothing about how much is
  // logged. The header's position tells that.
  EXPECT_EQ(fs::file_size(buffer), static_cast<std::uintmax_t>(LogFileUtil::LogMemorySize));
  const auto bytes = DzLogTest::ReadFile(buffer);
  const auto header = MMFileHeader::Decode(reinterpret_cast<const unsigned char*>(bytes.data()));
  EXPECT_EQ(header.length, LogFileUtil::LogMemorySize);
  const auto lines = Lines(BufferContent(root, LogType::Code));
  ASSERT_EQ(lines.size(), 1u);
  // The fill level covers the slab the line went into.
  EXPECT_EQ(header.position, LogBufferContent::SlabSize);
  EXPECT_NE(lines[0].find("\"log_level\":\"Warn\",\"log_info\":\"\\u4E2D x3\""), std::string::npos) << lines[0];
  // Without arguments the text is kept as it is, braces included; a bad placeholder reaches the caller.
  EXPECT_EQ(log.Format(LogLevel::Info, "{0} stays", {}), "[Info] {0} stays");
  const FormatArg one[] = {FormatArg(1)};
  EXPECT_THROW(log.Format(LogLevel::Info, "{1}", one), FormatException);
  // Two lines, not three: the call that threw left nothing in the buffer.
  EXPECT_EQ(Lines(BufferContent(root, LogType::Code)).size(), 2u);
}

// A file's age is read from its name, in seconds since 1970, so 100 is long expired.
TEST(FileLogTest, TheFirstUseOfAStreamSweepsFilesOlderThanThreeDays) {
  DzTest::TempDir dir;
  const std::string root = dir.str();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string old = dir.Write("Events/100.bytes", "x\n");
  // This stamp lies 60 seconds inside the limit, so the file is still young enough even if the
  // test runs slowly.
  const std::string edge = dir.Write("Events/" + std::to_string(now - FileLog::_timeout + 60) + ".bytes", "x\n");
  const std::string named = dir.Write("Events/notes.bytes", "x\n");
  const std::string codeOld = dir.Write("Codes/100.bytes", "x\n");
  FileLog log(root);
  log.Initialize();
  EXPECT_EQ(log.Format(LogEventData("login", "7")), "");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(edge));
  // A name that is not a number gives no age, and such a file is kept.
  EXPECT_TRUE(fs::exists(named));
  EXPECT_TRUE(fs::exists(codeOld));  // each stream sweeps its own directory on its own first use
  // A flush counts as first use too, so it sweeps the directory although no code line was ever
  // logged.
  log.Flush(LogType::Code);
  EXPECT_FALSE(fs::exists(codeOld));
}

TEST(FileLogTest, ContentLeftByAnEarlierRunIsFlushedAheadOfTheNewLines) {
  DzTest::TempDir dir;
  {
    FileLog first(dir.str());
    first.Initialize();
    for (const char* text : {"one", "two", "three"}) first.Format(LogLevel::Info, text, {});
    first.Dispose();  // at quit: no flush
  }
  // The three lines exist only in the buffer at this point, which is what the second logger has to
  // pick up.
  EXPECT_TRUE(FlushedFiles(dir.str(), LogType::Code).empty());
  FileLog second(dir.str());
  second.Initialize();
  second.Format(LogLevel::Error, "four", {});
  second.Flush(LogType::Code);
  const auto files = FlushedFiles(dir.str(), LogType::Code);
  // Old and new lines share one file, in the order in which they were logged.
  ASSERT_EQ(files.size(), 1u);
  const auto lines = Lines(DzLogTest::ReadFile(files[0]));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Info(lines[0]), "one");
  EXPECT_EQ(Info(lines[3]), "four");
  EXPECT_TRUE(BufferContent(dir.str(), LogType::Code).empty());
}

TEST(FileLogTest, AStreamThatCannotBeOpenedStaysOnTheConsoleWithOneErrorLine) {
  DzTest::TempDir dir;
  // A file where the stream's directory should be: the writer cannot be made at all.
  dir.Write("Events", "in the way");
  // A directory where the code buffer should be: the writer is made but its buffer does not map.
  fs::create_directories(LogFileUtil::GetMemoryPath(LogType::Code, dir.str()));
  DzTest::ConsoleCapture console;
  FileLog log(dir.str());
  log.Initialize();
  // Repeating the calls shows that a stream reports its failure once and not on every line; the
  // console text is still returned each time.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log.Format(LogLevel::Info, "line", {}), "[Info] line");
    EXPECT_EQ(log.Format(LogEventData("t", "1")), "");
  }
  EXPECT_NO_THROW(log.Flush(LogType::Code));
  EXPECT_NO_THROW(log.Flush(LogType::Event));
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 2u);  // one per stream
  EXPECT_EQ(lines[0].severity, Host::LogSeverity::Error);
  EXPECT_EQ(lines[1].severity, Host::LogSeverity::Error);
}

TEST(FileLogTest, DisposeClosesWithoutFlushingAndALaterCallReopens) {
  DzTest::TempDir dir;
  FileLog log(dir.str());
  // Logging works before Initialize, and the later Initialize must not discard this line.
  log.Format(LogLevel::Info, "before initialize", {});
  log.Initialize();
  log.Dispose();
  log.Format(LogLevel::Info, "after dispose", {});
  log.Flush(LogType::Code);
  const auto lines = Lines(FlushedContent(dir.str(), LogType::Code));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Info(lines[0]), "before initialize");
  EXPECT_EQ(Info(lines[1]), "after dispose");
}

// Through the facade, with the file sink as the one it creates: nothing is lost around its lifetime.
TEST(FileLogTest, TheFacadeKeepsLinesBeforeInitializeAndAfterDispose) {
  DzTest::TempDir dir;
  // The facade's files go to Logs below this path, so it has to be set before the first line makes
  // Log create its sink.
  Host::Application::set_persistentDataPath(dir.str());
  DzTest::ConsoleCapture console;
  // Removes any sink left by an earlier test, so that Log creates its own.
  Log::SetSink(nullptr);
  Log::Info("early {0}", 1);
  EXPECT_TRUE(Log::IsSaveLocalCache());
  Log::Initialize();
  Log::Event("login", "7", {{"lv", "3"}});
  Log::Dispose();
  EXPECT_FALSE(Log::IsSaveLocalCache());
  Log::Info("late");
  // Together the two numbers flush both streams; the code stream then holds the lines from before
  // and after the first Dispose.
  Log::Flush(1);
  Log::Flush(2);
  // The late line opened the logger again, so it is closed once more before the path is reset.
  Log::Dispose();
  // The path is global to the program and would otherwise point later tests at a deleted
  // directory.
  Host::Application::set_persistentDataPath("");

  const std::string root = dir.str() + "/Logs";
  const auto code = Lines(FlushedContent(root, LogType::Code));
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(Info(code[0]), "early 1");
  EXPECT_EQ(Info(code[1]), "late");
  const auto events = Lines(FlushedContent(root, LogType::Event));
  ASSERT_EQ(events.size(), 1u);
  // The extra value sits under one flat key joined from the event's two texts and its own name,
  // not in nested objects.
  EXPECT_EQ(nlohmann::json::parse(events[0])["extra.login.7.lv"], "3");
  // Event lines have an empty console text, hence the "" between the two messages.
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"[Info] early 1", "", "[Info] late"}));
}

}  // namespace
