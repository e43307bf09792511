/*
 * Checks that console captures nest, and that a caught exception can still tell its type name and
 * the stack it was thrown from.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/platform/Console.h"
#include "host/platform/Exception.h"

namespace {

TEST(Console, CaptureSeesEverySeverityAndRestoresThePreviousSink) {
  DzTest::ConsoleCapture outer;
  {
    // While it lives, this capture takes the lines; its end at the closing brace hands them back
    // to the outer one, which therefore holds only "after".
    DzTest::ConsoleCapture inner;
    Host::Console::Log("a");
    Host::Console::LogWarning("b");
    Host::Console::LogError("c");
    auto lines = inner.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].severity, Host::LogSeverity::Warning);
    EXPECT_EQ(lines[2].text, "c");
  }
  Host::Console::Log("after");
  EXPECT_EQ(outer.Texts(), std::vector<std::string>{"after"});
}

// Inlined, the function would have no frame of its own to find in the trace.
[[gnu::noinline]] void ThrowFromHere() { throw Host::Exception("boom"); }

TEST(Exception, RecordsTheStackWhereItWasThrown) {
  try {
    ThrowFromHere();
    FAIL();
  } catch (const std::exception& error) {
    EXPECT_EQ(Host::TypeNameOf(error), "Host::Exception");
    EXPECT_NE(Host::StackTraceOf(error).find("ThrowFromHere"), std::string::npos) << Host::StackTraceOf(error);
  }
}

}  // namespace
