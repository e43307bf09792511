// The framework core's pieces that need no running player: frame-time correction, singletons,
// the instance registry and the pause listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/AppPauseHelper.h"
#include "core/InstContainer.h"
#include "core/Singleton.h"
#include "core/TimeCorrector.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"

namespace {

using namespace DarozEzud;

// Each frame leaves 0.6 ms over 16. Five frames last 83 ms, which is two of 16 and three of 17, so
// about 600 of 1000 frames should give 17. The sum may differ from real time by at most one
// millisecond, which shows that the remainder is paid out and not dropped.
TEST(TimeCorrectorTest, SixteenPointSixMillisecondFramesPayTheRemainderOut) {
  float now = 0;
  TimeCorrector corrector([&now] { return now; });
  int sum = 0, seventeens = 0;
  const int frames = 1000;
  for (int i = 0; i < frames; ++i) {
    now += 0.0166f;
    const int ms = corrector.GetCorrectedTime();
    ASSERT_TRUE(ms == 16 || ms == 17) << "frame " << i << " gave " << ms;
    sum += ms;
    seventeens += ms == 17;
  }
  EXPECT_LE(std::abs(sum - now * 1000.0f), 1.0f);
  EXPECT_NEAR(seventeens, frames * 3 / 5, 10);
}

TEST(TimeCorrectorTest, AnEmptyFrameReturnsZeroAndKeepsTheRemainder) {
  float now = 0;
  // The clock is a lambda over a local variable, so the test sets the elapsed time exactly.
  TimeCorrector corrector([&now] { return now; });
  now = 0.0005f;
  EXPECT_EQ(corrector.GetCorrectedTime(), 0);  // half a millisecond is carried
  EXPECT_EQ(corrector.GetCorrectedTime(), 0);  // nothing elapsed: still carried, not lost
  now = 0.0010f;
  EXPECT_EQ(corrector.GetCorrectedTime(), 1);  // the two halves make one
}

// The sleep in the constructor widens the window in which racing threads could each start a
// construction. The counter is atomic because such constructions would run on different threads.
struct Counted : Singleton<Counted> {
  static inline std::atomic<int> constructed{0};
  Counted() {
    ++constructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

// Throws on the first attempt only, so that one type shows both the failure and the recovery.
struct Failing : Singleton<Failing> {
  static inline int attempts = 0;
  Failing() {
    if (++attempts == 1) throw std::runtime_error("first construction fails");
  }
};

// Asks for its own instance while it is being constructed. This has to end in an exception, not in
// a deadlock or endless recursion.
struct SelfAsking : Singleton<SelfAsking> {
  SelfAsking() { SelfAsking::Inst(); }
};

TEST(SingletonTest, ThreadsRacingForTheInstanceConstructOne) {
  std::vector<std::thread> threads;
  std::vector<Counted*> seen(8);
  // Each thread writes its own slot of a vector sized beforehand, so no lock is needed; the slots
  // are read after the joins.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = &Counted::Inst(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Counted::constructed.load(), 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  SingletonRegistry::DestroyAll();
  EXPECT_FALSE(Counted::HasInstance());
}

TEST(SingletonTest, AConstructorErrorReachesTheCallerAndLeavesNoInstance) {
  EXPECT_THROW(Failing::Inst(), std::runtime_error);
  EXPECT_FALSE(Failing::HasInstance());
  EXPECT_NO_THROW(Failing::Inst());  // the lock was released: a later call constructs
  EXPECT_EQ(Failing::attempts, 2);
  EXPECT_THROW(SelfAsking::Inst(), InvalidOperationException);
  SingletonRegistry::DestroyAll();
}

struct Inventory : IInstance {};
struct Wallet : IInstance {};
namespace other {
// Differs from the outer Inventory only by namespace, to show that the registry's key leaves the
// namespace out.
struct Inventory : IInstance {};
}  // namespace other

TEST(InstContainerTest, OneObjectPerShortClassName) {
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  auto inventory = std::make_shared<Inventory>();
  InstContainer::Add(inventory);
  InstContainer::Add(std::make_shared<other::Inventory>());  // same short name: refused
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"[Error] Inst：Inventory已经存在！请勿重新添加"});
  EXPECT_EQ(InstContainer::Resolve<Inventory>("Inventory"), inventory);
  EXPECT_EQ(InstContainer::Resolve<Inventory>("Missing"), nullptr);
  // A known name with the wrong type throws, whereas an unknown name gives null as above.
  EXPECT_THROW(InstContainer::Resolve<Wallet>("Inventory"), InvalidCastException);

  InstContainer::Add(std::make_shared<Wallet>());
  // Removal works by object here and by name further down; Wallet must survive the first.
  InstContainer::Remove(inventory.get());
  EXPECT_EQ(InstContainer::Resolve<Inventory>("Inventory"), nullptr);
  EXPECT_NE(InstContainer::Resolve<Wallet>("Wallet"), nullptr);
  InstContainer::Remove("Wallet");
  EXPECT_EQ(InstContainer::Resolve<Wallet>("Wallet"), nullptr);
  Log::SetSink(nullptr);
}

// Records its name with + for pause and - for resume. The entry is written before the optional
// throw, so a failing listener still appears in the list. The vector is not owned and must outlive
// the listener.
struct Listener : IAppPauseListner {
  std::vector<std::string>* calls;
  std::string name;
  bool fail = false;
  Listener(std::vector<std::string>* c, std::string n, bool f = false) : calls(c), name(std::move(n)), fail(f) {}
  void ListenPause(bool pause) override {
    calls->push_back(name + (pause ? "+" : "-"));
    if (fail) throw std::runtime_error("listener failed");
  }
};

TEST(AppPauseHelperTest, ListenersInOrderAndAnErrorStopsTheWalk) {
  std::vector<std::string> calls;
  // Adding before Init is an error, and the refused listener must not show up in the later calls.
  EXPECT_THROW(AppPauseHelper::Add(std::make_shared<Listener>(&calls, "early")), InvalidOperationException);
  AppPauseHelper::Init();
  AppPauseHelper::Add(std::make_shared<Listener>(&calls, "a"));
  AppPauseHelper::Add(std::make_shared<Listener>(&calls, "b", true));
  AppPauseHelper::Add(std::make_shared<Listener>(&calls, "c"));
  EXPECT_THROW(AppPauseHelper::Notify(true), std::runtime_error);
  // c is missing because the exception from b leaves Notify before its turn.
  EXPECT_EQ(calls, (std::vector<std::string>{"a+", "b+"}));
  AppPauseHelper::Dispose();
  calls.clear();
  AppPauseHelper::Notify(false);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
