/*
 * Checks the registry of clean-up callbacks: who gets called, in what order, how often and with
 * which log lines. Callbacks append their names to one shared list, which the fixture clears
 * before a test, so the list's content is the order of calls. A cleaning starts either from the
 * host's low-memory signal or from a direct CleanMemory call. The registry is static, so TearDown
 * disposes it to keep callbacks from reaching the next test. A separate table covers delegate
 * equality, on which duplicate detection and removal depend.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "diagnostics/MemoryMonitor.h"
#include "host/platform/Application.h"
#include "host/assets/Resources.h"
#include "host/assets/TextAsset.h"
#include "util/Exceptions.h"

namespace {

using DarozEzud::CleanMemoryDelegate;
using DarozEzud::Log;
using DarozEzud::MemoryMonitor;

// A function-local static, because a plain function such as FreeCaches has no object or capture
// through which to reach a test's own list.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void FreeCaches() { Calls().push_back("free"); }

// Bound by address in the tests. The instances are locals of the test body and are gone before
// TearDown, so no cleaning may run between the two.
struct Cache {
  std::string name;
  void Clear() { Calls().push_back(name); }
};

class MemoryMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Calls().clear();
  }
  void TearDown() override {
    MemoryMonitor::Dispose();
    Log::SetSink(nullptr);
  }
  // Built before SetUp and destroyed after TearDown, so it also covers what is logged while the
  // sink is being installed or the monitor disposed.
  DzTest::ConsoleCapture console;
};

TEST_F(MemoryMonitorTest, TheLowMemoryWarningRunsEachDistinctCallbackOnce) {
  Cache textures{"textures"};
  const auto counted = std::make_shared<int>(0);
  // Kept as one delegate and registered twice, because copies of it compare equal while a second
  // lambda with the same text would not.
  const CleanMemoryDelegate lambda = [counted] { ++*counted; };

  MemoryMonitor::Register(&FreeCaches);
  MemoryMonitor::Register(&FreeCaches);
  MemoryMonitor::Register(CleanMemoryDelegate::Bind(&Cache::Clear, &textures));
  MemoryMonitor::Register(CleanMemoryDelegate::Bind(&Cache::Clear, &textures));
  MemoryMonitor::Register(lambda);
  MemoryMonitor::Register(lambda);
  MemoryMonitor::Register(nullptr);

  // The test never connects the monitor to the host's signal itself; it relies on the monitor
  // having done so by now. The first log line belongs to this path, as a direct CleanMemory call
  // logs just the other two.
  Host::Application::RaiseLowMemory();

  EXPECT_EQ(Calls(), (std::vector<std::string>{"free", "textures"}));
  EXPECT_EQ(*counted, 1);
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"[Info] 内存警告!!", "[Info] Clean Memory!!",
                                                       "[Info] Clean Memory Done..."}));
}

TEST_F(MemoryMonitorTest, AFailingCallbackIsLoggedAndTheOthersStillRun) {
  MemoryMonitor::Register([] { throw DarozEzud::InvalidOperationException("cache locked"); });
  MemoryMonitor::Register(&FreeCaches);

  MemoryMonitor::CleanMemory();

  EXPECT_EQ(Calls(), (std::vector<std::string>{"free"}));
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "[Info] Clean Memory!!");
  EXPECT_EQ(lines[1].severity, Host::LogSeverity::Error);
  const std::string prefix = "[Fatal] Memory Warning Delegate Exception: Message: cache locked, StackTrace: ";
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // The trace after the prefix varies, and the next check asks merely that something follows.
  EXPECT_EQ(lines[1].text.rfind(prefix, 0), 0u) << lines[1].text;
  EXPECT_GT(lines[1].text.size(), prefix.size()) << "the stack trace is missing";
  EXPECT_EQ(lines[2].text, "[Info] Clean Memory Done...");
}

TEST_F(MemoryMonitorTest, CallbacksMayChangeTheSetWhileItRuns) {
  Cache later{"later"};
  Cache added{"added"};
  // The first callback removes the second and adds a third: the removed one is skipped, the new one
  // waits for the next warning.
  MemoryMonitor::Register([&] {
    Calls().push_back("first");
    // Removal works with a newly bound delegate, since equality goes by method and object and not
    // by the instance that was registered.
    MemoryMonitor::UnRegister(CleanMemoryDelegate::Bind(&Cache::Clear, &later));
    MemoryMonitor::Register(CleanMemoryDelegate::Bind(&Cache::Clear, &added));
  });
  MemoryMonitor::Register(CleanMemoryDelegate::Bind(&Cache::Clear, &later));
  MemoryMonitor::CleanMemory();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first"}));

  Calls().clear();
  // The first callback runs again and repeats both changes. Removing an absent entry does nothing
  // and registering a present one adds no duplicate, so "added" is called once.
  MemoryMonitor::CleanMemory();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "added"}));

  Calls().clear();
  // The list was cleared just before, so the final check shows that Dispose drops the callbacks
  // without running them.
  MemoryMonitor::Dispose();
  MemoryMonitor::CleanMemory();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MemoryMonitorTest, CleaningDropsCachedAssetsNothingHolds) {
  DzTest::TempDir resources;
  resources.Write("Notes/a.txt", "a");
  resources.Write("Notes/b.txt", "b");
  Host::Resources::SetRoot(resources.str());
  auto held = Host::Resources::Load<Host::TextAsset>("Notes/a");
  // The result is discarded at once, leaving the cache as the sole holder of this asset, while
  // `held` keeps the other one. Cleaning must therefore bring the count from 2 to 1.
  Host::Resources::Load<Host::TextAsset>("Notes/b");
  ASSERT_TRUE(held);
  ASSERT_EQ(Host::Resources::CachedCount(), 2u);

  MemoryMonitor::CleanMemory();

  EXPECT_EQ(Host::Resources::CachedCount(), 1u);
  Host::Resources::SetRoot("");
}

TEST(CleanMemoryDelegateTest, Equality) {
  Cache a{"a"}, b{"b"};
  const CleanMemoryDelegate capturing = [&a] { a.Clear(); };
  struct Case {
    CleanMemoryDelegate x, y;
    bool equal;
  };
  // Bound methods are equal when both method and object match. A capturing lambda equals copies of
  // its own delegate but not a separately written twin, and null equals a default-made delegate.
  // The loop compares both ways round to prove symmetry.
  const Case cases[] = {
      {&FreeCaches, &FreeCaches, true},
      {CleanMemoryDelegate::Bind(&Cache::Clear, &a), CleanMemoryDelegate::Bind(&Cache::Clear, &a), true},
      {CleanMemoryDelegate::Bind(&Cache::Clear, &a), CleanMemoryDelegate::Bind(&Cache::Clear, &b), false},
      {capturing, capturing, true},
      {capturing, CleanMemoryDelegate([&a] { a.Clear(); }), false},
      {&FreeCaches, CleanMemoryDelegate::Bind(&Cache::Clear, &a), false},
      {nullptr, CleanMemoryDelegate(), true},
      {nullptr, &FreeCaches, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].x == cases[i].y, cases[i].equal);
    EXPECT_EQ(cases[i].y == cases[i].x, cases[i].equal);
  }
}

}  // namespace
