// Timers and alarms driven by explicit clock updates: when they fire, how the scaled count carries,
// the order in which managers visit and drop them, and how callback failures come out.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "time/AlarmManager.h"
#include "time/TimerManager.h"
#include "util/Exceptions.h"

namespace {

using namespace DarozEzud;
using RunState = Timer::TimerRunState;

// The 1-based numbers of the updates in which the timer fired.
std::vector<int> FiringUpdates(TimerManager& manager, int& fired, const std::vector<int>& updates) {
  std::vector<int> result;
  for (std::size_t i = 0; i < updates.size(); ++i) {
    // The callback must increment the same counter that is passed in as fired, since the
    // difference across one update is the only sign of a firing. More than one firing in an update
    // is reported as a failure but still entered once.
    const int before = fired;
    manager.ClockUpdate(updates[i]);
    if (fired != before) result.push_back(static_cast<int>(i) + 1);
    EXPECT_LE(fired - before, 1) << "fired more than once in update " << i + 1;
  }
  return result;
}

struct ScheduleCase {
  const char* name;
  std::function<std::shared_ptr<Timer>(TimerManager&, TimeAction)> add;
  std::vector<int> updates;
  std::vector<int> expectedFirings;
  // Whether the manager has dropped the timer by the end of the last update: true for timers that
  // finish, false for endless loopers.
  bool removedAtEnd;
};

TEST(TimerTest, FiresWhenTheCountedTimePassesTheThresholdAndAtMostOncePerUpdate) {
  // A timer fires when its count exceeds the threshold, and the threshold is then subtracted.
  // After 350 with a threshold of 100, three firings leave 250, 150 and 50, so empty updates work
  // off the backlog until 50 is too little. With 10, then 20, 11 fires and leaves 1, 19 more make
  // exactly 20 and wait, and 1 more fires. A delay of -1 is exceeded even by a count of 0.
  const std::vector<ScheduleCase> cases = {
      {"delay timer: 100 counted is not enough, 150 fires once and finishes",
       [](TimerManager& m, TimeAction a) { return m.AddDelayTimer(100, std::move(a)); },
       {50, 50, 50, 50}, {3}, true},
      {"looper with delay 0 fires on the first positive update, then past every 1000",
       [](TimerManager& m, TimeAction a) { return m.AddLooperTimer(0, 1000, std::move(a)); },
       {0, 0, 1, 1000, 1, 999, 1}, {3, 4, 6}, false},
      {"a long update is caught up one firing per update, even over empty updates",
       [](TimerManager& m, TimeAction a) { return m.AddLooperTimer(100, 100, std::move(a)); },
       {350, 0, 0, 0, 0}, {1, 2, 3}, false},
      {"exactly the interval does not fire; the overshoot carries",
       [](TimerManager& m, TimeAction a) { return m.AddLooperTimer(500, 500, std::move(a)); },
       {250, 250, 250, 250, 250, 250}, {3, 5}, false},
      {"a loop count of 2 finishes after the second firing",
       [](TimerManager& m, TimeAction a) { return m.AddLooperTimer(10, 20, 2, std::move(a)); },
       {11, 19, 1, 100}, {1, 3}, true},
      {"a negative delay fires on the first update, even an empty one",
       [](TimerManager& m, TimeAction a) { return m.AddDelayTimer(-1, std::move(a)); },
       {0, 0}, {1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimerManager manager;
    int fired = 0;
    c.add(manager, [&fired] { ++fired; });
    EXPECT_EQ(FiringUpdates(manager, fired, c.updates), c.expectedFirings);
    EXPECT_EQ(manager.Timers().empty(), c.removedAtEnd);
  }
}

TEST(TimerTest, TheScaleCountsFractionsAndPaysThemOutAsWholeMilliseconds) {
  struct Case {
    float scale;
    int delta;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {0.5f, 1, {0, 1, 0, 1, 0, 1}},  // one millisecond every second update
      {1.5f, 1, {1, 2, 1, 2}},
      {0.25f, 3, {0, 1, 1, 1}},       // 0.75, then 1.5 → 1 + 0.5, 2.25 → …
      {0.0f, 16, {0, 0, 0}},
      {2.0f, INT_MAX, {INT_MAX, INT_MAX}},  // beyond the int range the count saturates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " delta " << c.delta);
    // CorrectTime is called directly, without Update, so neither the zero delay nor the missing
    // callback plays a part and only the scaling is measured.
    Timer timer(0, 0, -1, TimeAction{});
    timer.set_TimeScale(c.scale);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.expected.size(); ++i) got.push_back(timer.CorrectTime(c.delta));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(TimerTest, HalfScaleOnOneMillisecondUpdatesReachesTheDelayAtHalfSpeed) {
  TimerManager manager;
  int fired = 0;
  // The returned handle is gone after this statement; the manager's own reference keeps the timer
  // running with the scale set here.
  manager.AddDelayTimer(2, [&fired] { ++fired; })->set_TimeScale(0.5f);
  // Counted: 0, 1, 1, 2, 2, 3 — past 2 only on the sixth update.
  EXPECT_EQ(FiringUpdates(manager, fired, {1, 1, 1, 1, 1, 1}), std::vector<int>{6});
}

TEST(TimerTest, ScalesThatCannotCountStopTheTimerWithAnError) {
  // The timer reports a bad scale through the log, not by throwing. The log must write to the
  // console for the capture below to see the message.
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  for (float bad : {-0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    TimerManager manager;
    int fired = 0;
    const auto timer = manager.AddDelayTimer(1, [&fired] { ++fired; });
    // The capture spans all four values, so it is emptied each time; otherwise the error for an
    // earlier value would satisfy the check for this one.
    console.Clear();
    EXPECT_NO_THROW(timer->set_TimeScale(bad)) << bad;
    EXPECT_EQ(timer->TimeScale(), 0.0f) << bad;
    EXPECT_TRUE(console.Contains("[Error] Timer.TimeScale must be zero or a positive number")) << bad;
    EXPECT_EQ(FiringUpdates(manager, fired, {5, 5}), std::vector<int>{}) << bad;
    // The rejected value leaves nothing behind in the count: with scale 1 the next 5 ms exceed the
    // delay of 1 at once. A NaN or an infinity kept in the carried fraction would spoil this step.
    timer->set_TimeScale(1.0f);
    EXPECT_EQ(FiringUpdates(manager, fired, {5}), std::vector<int>{1}) << bad;
  }
  // The log's sink is not tied to this test's objects, so it has to be reset by hand at the end.
  Log::SetSink(nullptr);
}

TEST(TimerTest, ACountingLooperReceivesEachFiringNumberAndIsThenRemoved) {
  TimerManager manager;
  std::vector<int> counts;
  // Each update of 11 is past the delay of 0 or the interval of 10, so the three firings use up
  // updates 1 to 3. The other three updates show that nothing follows the last one.
  manager.AddLooperTimer(0, 10, 3, [&counts](int n) { counts.push_back(n); });
  for (int i = 0; i < 6; ++i) manager.ClockUpdate(11);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(manager.Timers().empty());
}

TEST(TimerTest, PauseKeepsTheCountedTimeAndResumeGoesOnFromIt) {
  TimerManager manager;
  int fired = 0;
  auto timer = manager.AddDelayTimer(100, [&fired] { ++fired; });
  manager.ClockUpdate(60);
  timer->Pause();
  // These 1000 ms would be far past the delay if a paused timer counted them or made up for them
  // on resuming.
  manager.ClockUpdate(1000);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(manager.Timers().size(), 1u) << "a paused timer stays in its manager";
  timer->Resume();
  manager.ClockUpdate(40);
  EXPECT_EQ(fired, 0) << "60 + 40 is not past 100: the paused update did not count";
  manager.ClockUpdate(1);
  EXPECT_EQ(fired, 1);
}

// Each row brings a fresh timer into a state and then applies one action. Pause and Resume switch
// between Running and Paused but cannot bring back a stopped timer, and Pause leaves a finished
// one as it is. Cancel takes a paused and even a finished timer to Stoped.
TEST(TimerTest, StateChangesFollowTheRunState) {
  struct Case {
    std::function<void(Timer&)> reach;
    std::function<void(Timer&)> act;
    RunState expected;
  };
  const auto cancel = [](Timer& t) { t.Cancel(); };
  const auto pause = [](Timer& t) { t.Pause(); };
  const auto resume = [](Timer& t) { t.Resume(); };
  const auto nothing = [](Timer&) {};
  // With a loop count of 1, any count above the delay of 10 finishes the timer in a single update.
  const auto finish = [](Timer& t) { t.Update(1000); };
  const std::vector<Case> cases = {
      {nothing, pause, RunState::Paused},       {pause, resume, RunState::Running},
      {nothing, resume, RunState::Running},     {cancel, pause, RunState::Stoped},
      {cancel, resume, RunState::Stoped},       {pause, cancel, RunState::Stoped},
      {finish, pause, RunState::Finished},      {finish, cancel, RunState::Stoped},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Timer timer(10, 10, 1, TimeAction{});
    cases[i].reach(timer);
    cases[i].act(timer);
    EXPECT_EQ(timer.RunState(), cases[i].expected);
  }
}

// The cancellation comes with 5 of 10 ms counted, so the update of 100 would fire the timer if it
// were still running. Resume cannot undo this: the timer has left its manager and stays stopped.
TEST(TimerTest, ACancelledTimerNeverFiresAndLeavesAtTheNextUpdate) {
  TimerManager manager;
  int fired = 0;
  auto timer = manager.AddLooperTimer(10, 10, [&fired] { ++fired; });
  manager.ClockUpdate(5);
  timer->Cancel();
  manager.ClockUpdate(100);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(manager.Timers().empty());
  timer->Resume();  // the handle outlives the timer and changes nothing
  manager.ClockUpdate(100);
  EXPECT_EQ(fired, 0);
}

// Disposing a timer takes away its callback but not its schedule. Counts of 11 and then 12 exceed
// the interval of 10, so both passes are counted and the loop count of 2 ends the timer as usual.
TEST(TimerTest, DisposeDropsTheCallbacksButTheTimerRunsToItsEnd) {
  TimerManager manager;
  auto held = std::make_shared<int>(0);
  auto timer = manager.AddLooperTimer(10, 10, 2, [held](int) { ++*held; });
  timer->Dispose();
  EXPECT_EQ(held.use_count(), 1) << "the callback and what it captured are released";
  manager.ClockUpdate(11);
  manager.ClockUpdate(11);
  EXPECT_EQ(timer->PassTimes(), 2);
  EXPECT_TRUE(manager.Timers().empty());
}

TEST(TimerTest, InnerInitStartsAFinishedTimerOver) {
  int fired = 0;
  Timer timer(5, 5, 1, [&fired] { ++fired; });
  // Update returns true when the timer has ended and its manager may drop it, which is why the
  // first of the two later firings returns false.
  EXPECT_TRUE(timer.Update(6));
  // The callback given to the constructor stays in place; only the schedule, the run state and the
  // number of passes start again. One firing before and two after make 3.
  timer.InnerInit(1, 1, 2);
  EXPECT_EQ(timer.RunState(), RunState::Running);
  EXPECT_EQ(timer.PassTimes(), 0);
  EXPECT_FALSE(timer.Update(2));
  EXPECT_TRUE(timer.Update(2));
  EXPECT_EQ(fired, 3);
}

// The visit order is the reverse of the order of adding. A timer added by a callback is even newer
// than the one being visited, so the running pass does not reach it, although its delay of 0 would
// be exceeded at once.
TEST(TimerManagerTest, VisitsTheNewestTimerFirstAndUpdatesTimersAddedByACallbackInTheNextPass) {
  TimerManager manager;
  std::vector<std::string> order;
  manager.AddDelayTimer(0, [&order] { order.push_back("first"); });
  manager.AddDelayTimer(0, [&order, &manager] {
    order.push_back("second");
    manager.AddDelayTimer(0, [&order] { order.push_back("added"); });
  });
  manager.AddDelayTimer(0, [&order] { order.push_back("third"); });
  manager.ClockUpdate(1);
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
  ASSERT_EQ(manager.Timers().size(), 1u);
  manager.ClockUpdate(1);
  EXPECT_EQ(order.back(), "added");
  EXPECT_TRUE(manager.Timers().empty());
}

TEST(TimerManagerTest, AThrowingCallbackIsWrappedEndsThePassAndIsDroppedAtItsNextVisit) {
  TimerManager manager;
  int olderFired = 0;
  manager.AddLooperTimer(0, 100, [&olderFired] { ++olderFired; });
  // The failing timer is added last and thus visited first, so its exception keeps the older timer
  // from being visited at all.
  auto failing = manager.AddLooperTimer(0, 100, [] { throw std::runtime_error("boom"); });
  try {
    manager.ClockUpdate(1);
    FAIL() << "the failure must reach the caller";
  } catch (const Exception& error) {
    // The two numbers are the firing and the loop count, where -1 stands for a looper without an
    // end.
    EXPECT_STREQ(error.what(), "定时器回调执行发生异常(1/-1):std::runtime_error: boom");
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    ASSERT_NE(nested, nullptr) << "the cause travels with the error";
    EXPECT_THROW(nested->rethrow_nested(), std::runtime_error);
  }
  EXPECT_EQ(failing->RunState(), RunState::Exception);
  EXPECT_EQ(olderFired, 0) << "the timer below the failing one waits for the next pass";
  // The exception leaves the pass before anything is removed, so both timers are still listed. The
  // next pass finds the failed one in state Exception, drops it without calling it and goes on to
  // the older timer.
  EXPECT_EQ(manager.Timers().size(), 2u);
  manager.ClockUpdate(1);
  EXPECT_EQ(olderFired, 1);
  ASSERT_EQ(manager.Timers().size(), 1u);
  EXPECT_NE(manager.Timers().front(), failing);
}

TEST(TimerManagerTest, TheMessageNamesTheFiringAndLoopCountAndAnUnknownCause) {
  TimerManager manager;
  manager.AddLooperTimer(0, 1, 5, [](int n) {
    // An int is not a std::exception and has neither a type name nor a text to report, so the
    // message falls back to a fixed phrase. The second firing comes with the second update: 2
    // carried over plus 2 is more than the interval of 1.
    if (n == 2) throw 42;
  });
  manager.ClockUpdate(2);
  try {
    manager.ClockUpdate(2);
    FAIL() << "expected the wrapped failure";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "定时器回调执行发生异常(2/5):unknown exception");
  }
}

TEST(TimerManagerTest, ACallbackThatDisposesItsManagerEndsThePassSafely) {
  TimerManager manager;
  int olderFired = 0;
  manager.AddDelayTimer(0, [&olderFired] { ++olderFired; });
  // The disposing timer sits in the middle on purpose. The pass has already handled the newest
  // timer and still has the oldest ahead when the list is emptied under it, and it must stop there
  // without touching a removed entry.
  manager.AddDelayTimer(0, [&manager] { manager.Dispose(); });
  manager.AddDelayTimer(0, [] {});
  manager.ClockUpdate(1);
  EXPECT_TRUE(manager.Timers().empty());
  EXPECT_EQ(olderFired, 0);
}

TEST(TimerManagerTest, DisposeReleasesEveryCallbackAndEmptiesTheList) {
  TimerManager manager;
  auto held = std::make_shared<int>(0);
  // One handle is kept and the other is not, so the use count of 1 covers both a timer that lives
  // on without its callback and one that is destroyed with the list.
  auto kept = manager.AddDelayTimer(10, [held] {});
  manager.AddLooperTimer(1, 1, [held](int) {});
  manager.Dispose();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_TRUE(manager.Timers().empty());
  kept->Pause();  // a handle to a dropped timer is harmless
}

// Alarms fire on reaching the trigger, whereas timers must exceed their threshold. From 1000, the
// updates 50 and 49 give 1099 and wait; 1 more makes exactly 1100 and fires in update 3. The
// fourth update in that row shows that it does not fire again.
TEST(AlarmTest, FiresOnceWhenItsTimeReachesTheTrigger) {
  struct Case {
    const char* name;
    std::int64_t current;
    std::int64_t trigger;
    std::vector<int> updates;
    int firingUpdate;  // 0: never
  };
  const std::vector<Case> cases = {
      {"trigger equal to the current time fires on an empty update", 1000, 1000, {0}, 1},
      {"a trigger in the past fires on the next update", 1000, 10, {0}, 1},
      {"reaching the trigger exactly fires", 1000, 1100, {50, 49, 1, 1}, 3},
      {"short of the trigger waits", 1000, 1100, {50, 49}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmManager manager;
    int fired = 0;
    manager.AddAlarm([&fired] { ++fired; }, c.current, c.trigger);
    int firedAt = 0;
    for (std::size_t i = 0; i < c.updates.size(); ++i) {
      manager.ClockUpdate(c.updates[i]);
      if (fired == 1 && firedAt == 0) firedAt = static_cast<int>(i) + 1;
    }
    EXPECT_LE(fired, 1);
    EXPECT_EQ(firedAt, c.firingUpdate);
    // An alarm leaves the manager once it has fired, so the list is empty exactly in the cases
    // that expect a firing.
    EXPECT_EQ(manager.Alarms().empty(), c.firingUpdate != 0);
  }
}

TEST(AlarmTest, RecalibrationMovesRunningAlarmsOnly) {
  AlarmManager manager;
  int fired = 0;
  auto running = manager.AddAlarm([&fired] { ++fired; }, 0, 5000);
  // Adding 100 instead of 1 makes a firing of the cancelled alarm stand out in the total. SetTime
  // leaves its time at 0, while the running alarm jumps past its trigger of 5000 and fires on an
  // empty update.
  auto cancelled = manager.AddAlarm([&fired] { fired += 100; }, 0, 5000);
  cancelled->Cancel();
  manager.SetTime(6000);
  EXPECT_EQ(running->CurTimeStamp(), 6000);
  EXPECT_EQ(cancelled->CurTimeStamp(), 0);
  manager.ClockUpdate(0);
  EXPECT_EQ(fired, 1) << "the moved alarm fires, the cancelled one never does";
  EXPECT_TRUE(manager.Alarms().empty());
}

TEST(AlarmTest, AThrowingCallbackIsWrappedAndTheAlarmHasFinished) {
  AlarmManager manager;
  int olderFired = 0;
  manager.AddAlarm([&olderFired] { ++olderFired; }, 0, 0);
  // Alarms too are visited newest first, so this failure comes before the older alarm, which waits
  // for the next update. Unlike a failed timer, the alarm counts as Finished, since it has only
  // one firing to give.
  auto failing = manager.AddAlarm([] { throw InvalidOperationException("no room"); }, 0, 0);
  try {
    manager.ClockUpdate(0);
    FAIL() << "the failure must reach the caller";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "闹钟回调执行发生异常:DarozEzud::InvalidOperationException: no room");
  }
  EXPECT_EQ(failing->RunState(), Alarm::AlarmRunState::Finished);
  EXPECT_EQ(olderFired, 0);
  manager.ClockUpdate(0);
  EXPECT_EQ(olderFired, 1);
  EXPECT_TRUE(manager.Alarms().empty());
}

TEST(AlarmTest, DisposeReleasesTheCallbacks) {
  AlarmManager manager;
  auto held = std::make_shared<int>(0);
  auto alarm = manager.AddAlarm([held] {}, 0, 10);
  // Disposing the alarm empties its callback but leaves it in the manager, where it still reaches
  // its trigger of 10 and is dropped. The second half repeats the release through the manager,
  // this time before the alarm is due.
  alarm->Dispose();
  EXPECT_EQ(held.use_count(), 1);
  manager.ClockUpdate(10);
  EXPECT_TRUE(manager.Alarms().empty()) << "an alarm without a callback still finishes";
  manager.AddAlarm([held] {}, 0, 10);
  manager.Dispose();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_TRUE(manager.Alarms().empty());
}

}  // namespace
