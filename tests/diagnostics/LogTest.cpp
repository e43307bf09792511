/*
 * Drives the static Log front end with console sinks and compares the captured console lines, then
 * checks TimeLog and LogColorHelp. The sink is shared by the whole process, so the fixture
 * installs one before each test and removes it afterwards. Some tests swap the sink halfway to
 * compare sinks or to check calls made without one.
 */
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogColorHelp.h"
#include "diagnostics/TimeLog.h"
#include "util/Exceptions.h"

namespace {

using DarozEzud::Log;
using Host::LogSeverity;

// The capture is a member, so it exists before SetUp installs the sink and outlives TearDown,
// which removes it.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>()); }
  void TearDown() override { Log::SetSink(nullptr); }
  DzTest::ConsoleCapture console;
};

TEST_F(LogTest, LevelCallsFormatThroughTheSinkAndEchoAtTheirSeverity) {
  Log::Info("{0} of {1:D3}", "page", 7);
  // With no arguments the text is not treated as a format, so the braces survive; the same
  // placeholder with too few arguments raises, as the next test shows.
  Log::Info("keeps {0} braces without arguments");
  Log::Error(42);
  // Fatal keeps its own tag in the text but reaches the console at Error severity.
  Log::Fatal("fatal {0}", 1.5f);
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "[Info] page of 007");
  EXPECT_EQ(lines[1].text, "[Info] keeps {0} braces without arguments");
  EXPECT_EQ(lines[2].text, "[Error] 42");
  EXPECT_EQ(lines[2].severity, LogSeverity::Error);
  EXPECT_EQ(lines[3].text, "[Fatal] fatal 1.5");
  EXPECT_EQ(lines[3].severity, LogSeverity::Error);
}

TEST_F(LogTest, APlaceholderWithoutItsArgumentRaisesToTheCaller) {
  EXPECT_THROW(Log::Info("{0} {1}", "only one"), DarozEzud::FormatException);
  // Formatting fails before anything is echoed, so no partial line is left behind.
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(LogTest, ExceptionTextsCoverNullAndNestedChains) {
  Log::Exception(nullptr);
  // std::throw_with_nested stores the exception being handled at that moment, so each rethrow has
  // to sit inside a catch block. The result is a chain of three: runtime_error outside,
  // InvalidOperationException in the middle, IOException innermost.
  try {
    try {
      try {
        throw DarozEzud::IOException("disk gone");
      } catch (...) {
        std::throw_with_nested(DarozEzud::InvalidOperationException("read failed"));
      }
    } catch (...) {
      std::throw_with_nested(std::runtime_error("load failed"));
    }
  } catch (const std::exception& e) {
    Log::Exception("Boot", e);
  }
  const auto lines = console.Texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[Error]  Exception is null.");
  const std::string& chain = lines[1];
  // rfind with start 0 can match only at the very beginning, which makes it a prefix test. The
  // stack text after the prefix varies and is not compared.
  EXPECT_EQ(chain.rfind("[Error] Boot [Exception] std::runtime_error: load failed\nStackTrace: ", 0), 0u) << chain;
  const auto first = chain.find("\n[InnerException]\nDarozEzud::InvalidOperationException: read failed\nStackTrace: ");
  const auto second = chain.find("\n[InnerException]\nDarozEzud::IOException: disk gone\nStackTrace: ");
  ASSERT_NE(first, std::string::npos) << chain;
  ASSERT_NE(second, std::string::npos) << chain;
  EXPECT_LT(first, second);
  // The innermost exception was thrown by our code: its recorded stack names this test.
  EXPECT_NE(chain.find("ExceptionTextsCoverNullAndNestedChains", second), std::string::npos) << chain;
}

TEST_F(LogTest, EventsKeepOrderAndRefuseRepeatedTitles) {
  Log::Event("Login", "42", {});
  Log::SetSink(std::make_shared<DarozEzud::ProfilerLog>());
  Log::Event("Login", "42", {{"b", "2"}, {"a", "1"}});
  // The empty first text comes from ConsoleLog, which shows nothing for an event without info.
  // ProfilerLog writes the pairs in the order given, b before a, with no separator between them.
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"", "[Event] Type : Login, ID : 42 Info : {b : 2a : 1}"}));
  EXPECT_THROW(Log::Event("Login", "42", {{"a", "1"}, {"a", "2"}}), DarozEzud::ArgumentException);
}

TEST_F(LogTest, SinkLifecycleWithAConsoleOnlySink) {
  Log::SetSink(nullptr);
  EXPECT_FALSE(Log::IsSaveLocalCache());  // nothing is created by asking
  Log::Flush(2);                          // no sink, nothing to flush
  Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
  Log::Initialize();
  EXPECT_FALSE(Log::IsSaveLocalCache());
  Log::Flush(1);
  Log::Dispose();
  EXPECT_FALSE(Log::IsSaveLocalCache());
  Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
  Log::Info("after dispose");
  // This single line also shows that Initialize, Flush and Dispose echoed nothing, and that a new
  // sink works after Dispose.
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"[Info] after dispose"});
}

TEST(TimeLogTest, EachMilestoneIsReportedOnce) {
  DzTest::ConsoleCapture console;
  DarozEzud::TimeLog::LogTime("TimeLogTest milestone");
  DarozEzud::TimeLog::LogTime("TimeLogTest milestone");
  const auto lines = console.Texts();
  ASSERT_EQ(lines.size(), 1u);
  // The elapsed time between prefix and suffix differs from run to run, so just the two ends are
  // compared.
  EXPECT_EQ(lines[0].rfind("[boostrap] ", 0), 0u);
  EXPECT_TRUE(lines[0].ends_with("ms TimeLogTest milestone")) << lines[0];
}

TEST(LogColorHelpTest, ChannelOrdersDifferOnTheWayInAndOut) {
  // The input carries alpha in its top byte: 0x80FF0000 gives alpha 0x80 = 128, red 255, green and
  // blue 0. ColorToHex puts alpha last, so the same color comes out as FF000080 and its text
  // cannot be fed back as the input number.
  const auto color = DarozEzud::LogColorHelp::HexToColor(0x80FF0000u);
  EXPECT_EQ(color, (Host::Color32{255, 0, 0, 128}));
  EXPECT_EQ(DarozEzud::LogColorHelp::ColorToHex(color), "FF000080");
  // Each channel takes two digits: 1 becomes 01 and 0x0C becomes 0C.
  EXPECT_EQ(DarozEzud::LogColorHelp::ColorToHex(Host::Color32{1, 0xAB, 0x0C, 0xFF}), "01AB0CFF");
}

}  // namespace
