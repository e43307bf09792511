/*
 * Checks which timing lines the profiler writes to the console and how it spells them. Each case
 * opens a console capture before the first sample, because only output written while it exists can
 * be read back, and then compares the captured lines. Line counts are asserted first, which keeps
 * the indexing that follows within bounds.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <typeinfo>

#include "TestSupport.h"
#include "diagnostics/Profiler.h"

// A class outside any namespace.
struct GlobalSampleOwner {};

namespace Game::Battle {
template <class T>
struct Wave {};
}  // namespace Game::Battle

namespace {

using DarozEzud::Profiler;

// Start-up timing is process-wide and reports each text once, so every case uses texts of its own.
TEST(ProfilerTest, EachDistinctSampleWritesOneTimingLine) {
  DzTest::ConsoleCapture console;
  Profiler::BeginSample("profiler-test load tables");
  Profiler::BeginSample("profiler-test load tables");
  Profiler::EndSample();
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, Host::LogSeverity::Info);
  EXPECT_TRUE(std::regex_match(lines[0].text, std::regex(R"(\[boostrap\] \d+ms profiler-test load tables)")))
      << lines[0].text;
}

TEST(ProfilerTest, ATypedSampleNamesTheClassWithItsNamespace) {
  DzTest::ConsoleCapture console;
  // Both samples share one text and still give two lines, so the type counts towards what makes a
  // sample distinct.
  Profiler::BeginSample("profiler-test init", typeid(Game::Battle::Wave<std::string>));
  Profiler::BeginSample("profiler-test init", typeid(GlobalSampleOwner));
  const auto texts = console.Texts();
  ASSERT_EQ(texts.size(), 2u);
  // Scopes of the class itself are joined with dots, while template arguments keep their `::` and
  // the library's full spelling of std::string.
  EXPECT_TRUE(texts[0].ends_with("ms Game.Battle.Wave<std::__cxx11::basic_string<char, std::char_traits<char>, "
                                 "std::allocator<char> > > - profiler-test init"))
      << texts[0];
  // With no namespace the part before the dot is empty, which leaves a leading dot.
  EXPECT_TRUE(texts[1].ends_with("ms .GlobalSampleOwner - profiler-test init")) << texts[1];
}

TEST(ProfilerTest, SamplesNamedByAnObjectOrATypeFirstWriteNothing) {
  DzTest::ConsoleCapture console;
  const int owner = 0;
  Profiler::BeginSample(typeid(GlobalSampleOwner), "profiler-test ignored 1");
  Profiler::BeginSample(owner, "profiler-test ignored 2");
  Profiler::BeginSample(&owner, "profiler-test ignored 3");
  EXPECT_TRUE(console.Lines().empty());
}

}  // namespace
