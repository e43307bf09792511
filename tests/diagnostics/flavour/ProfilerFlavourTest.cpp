// Built once per flavour: sampling marks exist only in DEBUG and PROFILER builds.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "diagnostics/Profiler.h"

namespace {

#if defined(DEBUG) || defined(PROFILER)
constexpr bool kMarks = true;
#else
constexpr bool kMarks = false;
#endif

TEST(ProfilerFlavourTest, MarksAreCompiledInOnlyForDebugAndProfilerBuilds) {
  DzTest::ConsoleCapture console;
  int evaluated = 0;
  DZ_PROFILER_BEGIN_SAMPLE("profiler-flavour " + std::to_string(++evaluated));
  DZ_PROFILER_END_SAMPLE();
  EXPECT_EQ(evaluated, kMarks ? 1 : 0);
  EXPECT_EQ(console.Lines().size(), kMarks ? 1u : 0u);
}

}  // namespace
