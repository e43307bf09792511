// Clocks and the time module on the host's real-time counter, driven by a manual clock: calibration,
// single-precision extrapolation, which clock an operation reaches, update order and disposal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "time/ClockContainer.h"
#include "time/TimeModule.h"
#include "util/Exceptions.h"

namespace {

using namespace DarozEzud;

// A booted player whose real-time counter moves only when the test advances it.
class ClockTest : public testing::Test {
 protected:
  void SetUp() override {
    // The player takes ownership of the clock, so the raw pointer is taken before the move. It
    // serves Advance for as long as the player holds that clock.
    auto clock = std::make_unique<Host::ManualClock>();
    _clock = clock.get();
    _player.SetClock(std::move(clock));
    _player.Boot("Test");
  }
  void TearDown() override {
    _player.Shutdown();
    // Singletons outlive a fixture object. Destroying them here lets each test start with a
    // TimeModule that has not been initialized, which the test of the module before Initialize
    // relies on.
    SingletonRegistry::DestroyAll();
  }
  void Advance(double seconds) { _clock->Advance(seconds); }

  TimeModule& InitializedModule() {
    TimeModule::Inst().Initialize();
    return TimeModule::Inst();
  }

  Host::Player _player;
  Host::ManualClock* _clock = nullptr;
};

TEST_F(ClockTest, TellsTheCalibratedTimePlusTheRealTimeSinceAndFollowsRecalibration) {
  Clock clock(1000);
  EXPECT_EQ(clock.GetNowTime(), 1000);
  Advance(0.25);
  EXPECT_EQ(clock.GetNowTime(), 1250);
  // Recalibration also restarts the elapsed part: the 250 ms counted so far are not added to
  // -5000, and the next half second gives -4500.
  clock.SetTime(-5000);
  EXPECT_EQ(clock.GetNowTime(), -5000);
  Advance(0.5);
  EXPECT_EQ(clock.GetNowTime(), -4500);
  _player.Step(10.0f);  // frames and game time do not move the clock
  EXPECT_EQ(clock.GetNowTime(), -4500);
}

// A float near 100000 has steps of 0.0078125 s. An advance of 3 ms is less than half a step and
// rounds back to the start; 10 ms in total is 1.28 steps and rounds to one, which is 7.8125 ms and
// becomes 7.
TEST_F(ClockTest, ExtrapolatesInSinglePrecisionLikeTheRealTimeCounter) {
  // After a day of uptime the float counter moves in steps of 1/128 s.
  Advance(100000.0);
  Clock clock(0);
  Advance(0.003);
  EXPECT_EQ(clock.GetNowTime(), 0) << "3 ms are below the counter's resolution";
  Advance(0.007);
  EXPECT_EQ(clock.GetNowTime(), 7) << "10 ms read as one step of 7.8125 ms, truncated";
}

TEST_F(ClockTest, AnAlarmStartsAtTheClocksTimeAndRecalibrationBringsItAlong) {
  Clock clock(10'000);
  Advance(1.0);
  int fired = 0;
  // The alarm takes over the clock's present time, 11'000, as its own starting point. Adding 499
  // gives 11'499, one short of the trigger, so only the recalibration can make it due.
  clock.AddAlarm(11'500, [&fired] { ++fired; });
  ASSERT_EQ(clock.alarms().Alarms().size(), 1u);
  EXPECT_EQ(clock.alarms().Alarms().front()->CurTimeStamp(), 11'000);
  clock.Update(499);
  EXPECT_EQ(fired, 0);
  clock.SetTime(20'000);  // past the trigger: fires on the next update, even an empty one
  clock.Update(0);
  EXPECT_EQ(fired, 1);
}

// The timer is added first, so the expected order cannot come from the order of adding. The update
// is 1 ms because a timer with delay 0 needs a positive count, while an alarm at 0 is due at once.
TEST_F(ClockTest, AClockStepsItsAlarmsBeforeItsTimers) {
  Clock clock(0);
  std::vector<std::string> order;
  clock.AddDelayTimer(0, [&order] { order.push_back("timer"); });
  clock.AddAlarm(0, [&order] { order.push_back("alarm"); });
  clock.Update(1);
  EXPECT_EQ(order, (std::vector<std::string>{"alarm", "timer"}));
}

TEST_F(ClockTest, DisposeZeroesTheClockAndReleasesItsCallbacks) {
  Clock clock(5000);
  // The use count shows whether the callbacks are gone: each lambda holds a copy of the pointer,
  // so a count of 1 means that only this local is left.
  auto held = std::make_shared<int>(0);
  clock.AddAlarm(9000, [held] {});
  clock.AddLooperTimer(1, 1, [held](int) {});
  clock.Dispose();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(clock.GetNowTime(), 0);
  EXPECT_TRUE(clock.alarms().Alarms().empty());
  EXPECT_TRUE(clock.timers().Timers().empty());
}

TEST_F(ClockTest, AContainerUpdatesInOrderIncludingClocksAddedDuringThePass) {
  ClockContainer container;
  std::vector<std::string> order;
  auto first = container.AddClock(0);
  auto second = container.AddClock(0);
  std::shared_ptr<IClock> added;
  // This callback runs while the container is walking its clocks. The clock it adds goes behind
  // the second one and still gets the same 1 ms, enough for its delay of 0, so it comes last in
  // this very pass.
  first->AddDelayTimer(0, [&] {
    order.push_back("first");
    added = container.AddClock(0);
    added->AddDelayTimer(0, [&order] { order.push_back("added"); });
  });
  second->AddDelayTimer(0, [&order] { order.push_back("second"); });
  container.Update(1);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "added"}));

  // Only the first removal of a clock the container holds succeeds. Removing it again, removing a
  // clock that was never added and removing null all return false without throwing, and leave the
  // first and the added clock.
  EXPECT_TRUE(container.RemoveClock(second));
  EXPECT_FALSE(container.RemoveClock(second));
  EXPECT_FALSE(container.RemoveClock(std::make_shared<Clock>(0)));
  EXPECT_FALSE(container.RemoveClock(nullptr));
  EXPECT_EQ(container.Count(), 2u);

  int afterDispose = 0;
  // The first clock's earlier timer fired once and is finished, so this new one is all that its
  // direct update can run after the container was disposed.
  first->AddDelayTimer(0, [&afterDispose] { ++afterDispose; });
  container.Dispose();
  EXPECT_EQ(container.Count(), 0u);
  first->Update(1);
  EXPECT_EQ(afterDispose, 1) << "the container forgets its clocks without disposing them";
}

TEST_F(ClockTest, ARemovedClockIsKeptAliveUntilItsOwnUpdateEnds) {
  ClockContainer container;
  auto clock = container.AddClock(0);
  int fired = 0;
  std::weak_ptr<IClock> watch = clock;
  // The callback drops both the container's reference and the test's own, so without another owner
  // for the length of the update the clock would die under its running timer. The weak pointer
  // shows that this owner lets go once the pass is over.
  clock->AddDelayTimer(0, [&] {
    container.RemoveClock(clock);
    clock.reset();
  });
  clock->AddDelayTimer(0, [&fired] { ++fired; });
  container.Update(1);
  EXPECT_EQ(fired, 1) << "the newer timer ran before the removal, the clock survived its update";
  EXPECT_TRUE(watch.expired());
}

TEST_F(ClockTest, TheModuleStartsBothClocksAtTheLocalWallClockTime) {
  const char* previous = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be valid after setenv.
  // Keeping unset apart from empty lets the end of the test restore either state.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  // POSIX zone strings count hours west of UTC as positive, hence the minus for a zone in the
  // east. The module must be initialized while this zone is in force, and tzset makes the C
  // library read it.
  setenv("TZ", "UTC-8", 1);  // eight hours east of UTC
  tzset();
  TimeModule& module = InitializedModule();
  const auto unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  const std::int64_t client = module.GetNowTime(ClockType::Client);
  // Eight hours are 28'800'000 ms. The tolerance of 2000 ms covers the time between the module's
  // reading of the wall clock and the test's own.
  EXPECT_NEAR(static_cast<double>(client - unixMs), 8.0 * 3600 * 1000, 2000.0);
  EXPECT_EQ(module.GetNowTime(ClockType::Server), client) << "no real time passed between the two reads";
}

TEST_F(ClockTest, TheClockTypeChoosesTheClockAndAnUnknownTypeReadsTheServer) {
  TimeModule& module = InitializedModule();
  // Zero matches neither clock. Reads with it fall back to the server clock, but writes do not:
  // SetTime changes neither clock and AddAlarm returns null.
  const auto unknown = static_cast<ClockType>(0);
  const std::int64_t start = module.GetNowTime(ClockType::Client);

  module.SetTime(1'000'000, ClockType::Server);
  Advance(0.125);
  EXPECT_EQ(module.GetNowTime(ClockType::Server), 1'000'125);
  EXPECT_EQ(module.GetNowTime(ClockType::Client), start + 125) << "the client clock is not recalibrated";
  EXPECT_EQ(module.GetNowTime(unknown), 1'000'125);

  module.SetTime(7, unknown);
  EXPECT_EQ(module.GetNowTime(ClockType::Server), 1'000'125);
  EXPECT_EQ(module.GetNowTime(ClockType::Client), start + 125);
  module.SetTime(42, ClockType::Client);
  EXPECT_EQ(module.GetNowTime(ClockType::Client), 42);
  EXPECT_EQ(module.GetNowTime(ClockType::Server), 1'000'125);

  int fired = 0;
  // A trigger of 0 lies in the past for both clocks, so an alarm wrongly added to either of them
  // would fire in the update that follows.
  EXPECT_EQ(module.AddAlarm([&fired] { ++fired; }, 0, unknown), nullptr);
  module.Update(1000);
  EXPECT_EQ(fired, 0);
}

TEST_F(ClockTest, AlarmsRunOnTheirClockAndTheClientClockIsSteppedFirst) {
  TimeModule& module = InitializedModule();
  module.SetTime(10'000, ClockType::Server);
  module.SetTime(50'000, ClockType::Client);
  std::vector<std::string> order;
  // The server alarm is added first, so seeing the client's first proves the order of the clocks.
  // Both are 100 ms away: after 60 neither is due, after 40 more both are reached exactly.
  auto server = module.AddAlarm([&order] { order.push_back("server"); }, 10'100, ClockType::Server);
  module.AddAlarm([&order] { order.push_back("client"); }, 50'100, ClockType::Client);
  ASSERT_NE(server, nullptr);
  module.Update(60);
  EXPECT_TRUE(order.empty());
  module.Update(40);
  EXPECT_EQ(order, (std::vector<std::string>{"client", "server"}));

  // The trigger is long past, so without the cancellation this alarm would fire even on an update
  // of 0.
  auto cancelled = module.AddAlarm([&order] { order.push_back("cancelled"); }, 0, ClockType::Server);
  cancelled->Cancel();
  module.Update(0);
  EXPECT_EQ(order.size(), 2u);
}

// A timer fires when its count is more than the wait, at most once per update, and the excess
// carries over. With a delay and interval of 150, 200 fires and leaves 50, 150 does not fire, 250
// fires and leaves 100, and 200 fires again: updates 2, 4, 5, 7 and 8. A delay of 0 adds a firing
// in update 1. With a delay of 700 the first firing comes only in update 8, so a loop count of 3
// is not used up.
TEST_F(ClockTest, EveryTimerOperationSetsItsDelayIntervalAndLoopCount) {
  using Add = std::function<std::shared_ptr<ITimer>(TimeModule&, std::vector<int>&)>;
  struct Case {
    const char* name;
    Add add;
    std::vector<int> expected;  // firing counts; 0 for a callback without arguments
  };
  // Every case runs eight updates of 100 ms; the numbers are the updates in which the timer fired.
  const auto plain = [](std::vector<int>& log) { return [&log] { log.push_back(0); }; };
  const auto counting = [](std::vector<int>& log) { return [&log](int n) { log.push_back(n); }; };
  const std::vector<Case> cases = {
      {"AddDelayTimer(150)", [&](TimeModule& m, auto& log) { return m.AddDelayTimer(150, plain(log)); }, {0}},
      {"AddLooperTimer(150)", [&](TimeModule& m, auto& log) { return m.AddLooperTimer(150, plain(log)); },
       {0, 0, 0, 0, 0}},
      {"AddDelayLooperTimer(0, 150)",
       [&](TimeModule& m, auto& log) { return m.AddDelayLooperTimer(0, 150, plain(log)); }, {0, 0, 0, 0, 0, 0}},
      {"AddLooperTimer(150, counting)",
       [&](TimeModule& m, auto& log) { return m.AddLooperTimer(150, counting(log)); }, {1, 2, 3, 4, 5}},
      {"AddDelayLooperTimer(350, 100, counting)",
       [&](TimeModule& m, auto& log) { return m.AddDelayLooperTimer(350, 100, counting(log)); }, {1, 2, 3, 4, 5}},
      {"AddLooperTimer(150, 2)", [&](TimeModule& m, auto& log) { return m.AddLooperTimer(150, 2, plain(log)); },
       {0, 0}},
      {"AddDelayLooperTimer(0, 150, 3)",
       [&](TimeModule& m, auto& log) { return m.AddDelayLooperTimer(0, 150, 3, plain(log)); }, {0, 0, 0}},
      {"AddLooperTimer(150, 2, counting)",
       [&](TimeModule& m, auto& log) { return m.AddLooperTimer(150, 2, counting(log)); }, {1, 2}},
      {"AddDelayLooperTimer(700, 50, 3, counting)",
       [&](TimeModule& m, auto& log) { return m.AddDelayLooperTimer(700, 50, 3, counting(log)); }, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeModule& module = InitializedModule();
    std::vector<int> log;
    ASSERT_NE(c.add(module, log), nullptr);
    for (int i = 0; i < 8; ++i) module.Update(100);
    EXPECT_EQ(log, c.expected);
    // The endless loopers still hold a reference to this round's log. Disposing the module
    // releases them while the log is alive and gives the next case a module without timers.
    module.Dispose();
  }
}

TEST_F(ClockTest, LoopersWithoutADelayWaitOneIntervalThoseWithDelayZeroFireAtOnce) {
  TimeModule& module = InitializedModule();
  // Without a delay of its own, a looper uses its interval as the first wait. Its count goes 1,
  // 500, then 501, which fires and leaves 1; 499 more make 500 again, and the last millisecond
  // fires it a second time.
  int looper = 0, immediate = 0;
  module.AddLooperTimer(500, [&looper] { ++looper; });
  module.AddDelayLooperTimer(0, 500, [&immediate] { ++immediate; });
  module.Update(0);
  EXPECT_EQ(immediate, 0) << "an empty update counts nothing";
  module.Update(1);
  EXPECT_EQ(immediate, 1);
  module.Update(499);
  EXPECT_EQ(looper, 0) << "500 counted is not more than 500";
  module.Update(1);
  EXPECT_EQ(looper, 1);
  module.Update(499);
  EXPECT_EQ(looper, 1) << "the overshoot of 1 counts towards the next interval";
  module.Update(1);
  EXPECT_EQ(looper, 2);
}

// Neither ten seconds of real time nor two recalibrations add to the timer's count. Only the 101
// ms handed to Update do, and they are just past the delay of 100.
TEST_F(ClockTest, TimersRunOnFrameMillisecondsNotOnTheClocksTime) {
  TimeModule& module = InitializedModule();
  int fired = 0;
  module.AddDelayTimer(100, [&fired] { ++fired; });
  module.SetTime(0, ClockType::Client);
  Advance(10.0);
  module.SetTime(1'000'000'000, ClockType::Client);
  EXPECT_EQ(fired, 0);
  module.Update(101);
  EXPECT_EQ(fired, 1);
}

TEST_F(ClockTest, BeforeInitializeTheModuleHasNoClocksAndSaysSo) {
  TimeModule& module = TimeModule::Inst();
  EXPECT_FALSE(module.IsInitialized());
  // Update is the one call here that accepts a module without clocks; reading, setting and adding
  // throw instead.
  module.Update(16);  // nothing to step
  EXPECT_THROW(module.GetNowTime(ClockType::Server), InvalidOperationException);
  EXPECT_THROW(module.SetTime(1, ClockType::Client), InvalidOperationException);
  EXPECT_THROW(module.AddDelayTimer(1, [] {}), InvalidOperationException);
  EXPECT_THROW(module.AddAlarm([] {}, 1, ClockType::Server), InvalidOperationException);
}

TEST_F(ClockTest, DisposeReleasesEveryCallbackAndLeavesTheModuleWithoutClocks) {
  TimeModule& module = InitializedModule();
  auto held = std::make_shared<int>(0);
  // The returned handle keeps the timer object alive past Dispose. The use count of 1 therefore
  // shows that the callback was taken out of the timer, not merely destroyed along with it.
  auto timer = module.AddLooperTimer(10, [held] { ++*held; });
  module.AddAlarm([held] {}, 1, ClockType::Server);
  module.Dispose();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_FALSE(module.IsInitialized());
  module.Update(100);
  timer->Cancel();  // the handle outlives the module's clocks
  EXPECT_THROW(module.GetNowTime(ClockType::Client), InvalidOperationException);
  module.Initialize();
  EXPECT_TRUE(module.IsInitialized());
}

TEST_F(ClockTest, ACallbackMayDisposeTheModuleInTheMiddleOfItsUpdate) {
  TimeModule& module = InitializedModule();
  int later = 0;
  module.AddDelayTimer(0, [&later] { ++later; });
  // Newer timers are visited first, so the disposal comes before the older timer. The server alarm
  // is already due as well, but its clock's turn comes after the client's, by which time it has
  // been disposed.
  module.AddDelayTimer(0, [&module] { module.Dispose(); });
  module.AddAlarm([&later] { ++later; }, 0, ClockType::Server);
  module.Update(1);
  EXPECT_FALSE(module.IsInitialized());
  EXPECT_EQ(later, 0) << "the disposed clocks run no more callbacks";
}

TEST_F(ClockTest, AFailingTimerReachesTheCallerOfTheModulesUpdate) {
  TimeModule& module = InitializedModule();
  module.AddDelayTimer(0, [] { throw std::logic_error("bad state"); });
  try {
    module.Update(1);
    FAIL() << "expected the wrapped failure";
  } catch (const Exception& error) {
    // The message carries the firing number and the loop count, here 1 of 1, then the type and
    // text of the original exception.
    EXPECT_STREQ(error.what(), "定时器回调执行发生异常(1/1):std::logic_error: bad state");
  }
  module.Update(1);  // the failed timer is dropped; the module goes on
}

}  // namespace
