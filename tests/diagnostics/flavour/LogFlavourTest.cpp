// Built once per flavour: a level that the flavour leaves out writes nothing and never evaluates its
// arguments; a level compiled in reaches the console at its severity.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "diagnostics/MDebug.h"

namespace {

using DarozEzud::Log;
using Host::LogSeverity;

#if defined(DZ_EDITOR)
// The first match wins, so a build that defines DZ_EDITOR together with DEBUG or PROFILER counts
// as editor.
constexpr const char* kFlavour = "editor";
#elif defined(DEBUG)
constexpr const char* kFlavour = "debug";
#elif defined(PROFILER)
constexpr const char* kFlavour = "profiler";
#else
constexpr const char* kFlavour = "release";
#endif

// The expected table of levels per flavour, kept apart from the macros so the two can disagree and
// fail a test. A debug build, for instance, has Debug, MDebug, Warn and Event but not Trace, while
// a profiler build has Warn but neither Debug nor Event. An unknown name falls through to true, so
// a new restricted level needs its own line here.
bool Expected(std::string_view level) {
  const std::string flavour = kFlavour;
  if (level == "Trace") return flavour == "editor";
  if (level == "Debug" || level == "MDebug") return flavour == "editor" || flavour == "debug";
  if (level == "Warn") return flavour != "release";
  if (level == "Event") return flavour != "profiler";
  return true;  // Info, Error, Fatal, Exception
}

class LogFlavourTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetSink(std::make_shared<DarozEzud::ProfilerLog>()); }
  void TearDown() override { Log::SetSink(nullptr); }
  DzTest::ConsoleCapture console;
  int evaluated = 0;
  // Counts evaluations, which reveals whether a macro's arguments were compiled in even when
  // nothing is printed.
  int Touch() { return ++evaluated; }
};

TEST_F(LogFlavourTest, EachLevelIsCompiledInOnlyForItsFlavours) {
  struct Case {
    const char* level;
    LogSeverity severity;
  };
  const Case cases[] = {{"Trace", LogSeverity::Info}, {"Debug", LogSeverity::Info}, {"Info", LogSeverity::Info},
                        {"Warn", LogSeverity::Warning}, {"Error", LogSeverity::Error},
                        {"Fatal", LogSeverity::Error}, {"Event", LogSeverity::Info},
                        {"MDebug", LogSeverity::Info}};
  for (const auto& c : cases) {
    // Both are cleared for each row, so that every level is expected to give exactly one line, one
    // evaluation and the value 1.
    console.Clear();
    evaluated = 0;
    const std::string level = c.level;
    // Each level is its own macro and cannot be picked at run time, so the row's name selects the
    // one call to make.
    if (level == "Trace") DZ_LOG_TRACE("v{0}", Touch());
    if (level == "Debug") DZ_LOG_DEBUG("v{0}", Touch());
    if (level == "Info") DZ_LOG_INFO("v{0}", Touch());
    if (level == "Warn") DZ_LOG_WARN("v{0}", Touch());
    if (level == "Error") DZ_LOG_ERROR("v{0}", Touch());
    if (level == "Fatal") DZ_LOG_FATAL("v{0}", Touch());
    // The counted value is passed as the ID, and the empty last argument shows up as `{}` in the
    // text.
    if (level == "Event") DZ_LOG_EVENT("Login", std::to_string(Touch()), {});
    if (level == "MDebug") DZ_EDITOR_DEBUG("v{0}", Touch());
    const bool compiled = Expected(level);
    SCOPED_TRACE(std::string(kFlavour) + " " + level);
    EXPECT_EQ(evaluated, compiled ? 1 : 0);
    const auto lines = console.Lines();
    ASSERT_EQ(lines.size(), compiled ? 1u : 0u);
    // With no line captured there is nothing to index below.
    if (!compiled) continue;
    EXPECT_EQ(lines[0].severity, c.severity);
    if (level == "Event") {
      EXPECT_EQ(lines[0].text, "[Event] Type : Login, ID : 1 Info : {}");
    } else if (level == "MDebug") {
      // This macro writes the bare message, without the level tag the others put in front.
      EXPECT_EQ(lines[0].text, "v1");
    } else {
      EXPECT_EQ(lines[0].text, "[" + level + "] v1");
    }
  }
}

TEST_F(LogFlavourTest, WarnExceptionFollowsTheWarnLevel) {
  const std::runtime_error error("boom");
  DZ_LOG_WARN_EXCEPTION("load", error);
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), Expected("Warn") ? 1u : 0u);
  if (!lines.empty()) {
    EXPECT_EQ(lines[0].severity, LogSeverity::Warning);
    // `rfind` with position 0 tests for a prefix, so whatever follows the exception's message is
    // left open.
    EXPECT_EQ(lines[0].text.rfind("[Warn] load [Exception] std::runtime_error: boom", 0), 0u) << lines[0].text;
  }
}

}  // namespace
