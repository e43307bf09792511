/*
 * Checks how finished asynchronous operations reach their callbacks, and how the thread pool
 * shares its jobs with the main thread. An operation may finish on any thread, but its callbacks
 * wait for the player's next Step, which delivers by priority and holds back operations whose
 * activation is off. The pool tests use promises and futures to control when a worker is busy and
 * to learn which thread ran a job. Helpable jobs may run inside Help on the calling thread; plain
 * ones are left to the workers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "host/assets/AsyncOperation.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/platform/ThreadPool.h"

namespace {

// An operation finished by hand, from whichever thread the test likes.
class ManualOperation : public Host::AsyncOperation {
 public:
  void Done() { Finish(); }
};

class AsyncOperationTest : public ::testing::Test {
 protected:
  // Also called by hand in the middle of a test to begin a second run, which is why the player
  // sits behind a pointer that can be reset.
  void SetUp() override {
    player = std::make_unique<Host::Player>();
    player->SetClock(std::make_unique<Host::ManualClock>());
    player->Boot("HostTest");
  }
  std::unique_ptr<Host::Player> player;
};

TEST_F(AsyncOperationTest, ActivationHoldsAFinishedOperationAndPriorityOrdersDelivery) {
  std::vector<std::string> order;
  auto low = std::make_shared<ManualOperation>();
  auto high = std::make_shared<ManualOperation>();
  auto held = std::make_shared<ManualOperation>();
  low->AddCompleted([&](Host::AsyncOperation&) { order.push_back("low"); });
  high->AddCompleted([&](Host::AsyncOperation&) { order.push_back("high"); });
  held->AddCompleted([&](Host::AsyncOperation&) { order.push_back("held"); });
  high->set_priority(5);
  held->set_allowSceneActivation(false);
  // The operations finish in the order low, high, held, so getting "high" before "low" below can
  // only come from the priority. The callbacks run inside Step on this thread, so the order list
  // needs no lock.
  std::thread worker([&] {
    low->Done();
    high->Done();
    held->Done();
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "completion waits for the frame loop";
  player->Step(0.01f);
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low"}));
  EXPECT_FALSE(held->isDone());
  EXPECT_FLOAT_EQ(held->progress(), 0.9f);
  // A second frame shows that the operation is really held, at progress 0.9, and not just
  // delivered a frame late. Once activation is allowed, it still takes another Step to complete.
  player->Step(0.01f);
  EXPECT_FALSE(held->isDone());
  held->set_allowSceneActivation(true);
  player->Step(0.01f);
  EXPECT_TRUE(held->isDone());
  EXPECT_EQ(order.back(), "held");
}

TEST_F(AsyncOperationTest, AnOperationOfAnEarlierRunNeverCallsBack) {
  bool called = false;
  auto stale = std::make_shared<ManualOperation>();
  stale->AddCompleted([&](Host::AsyncOperation&) { called = true; });
  // The operation finishes while no player exists, and a new run starts afterwards. Its completion
  // must not carry over into that run's frames, so it stays undone as well as uncalled.
  player.reset();
  stale->Done();
  SetUp();
  player->Step(0.01f);
  player->Step(0.01f);
  EXPECT_FALSE(called);
  EXPECT_FALSE(stale->isDone());
}

TEST_F(AsyncOperationTest, CallbackFailureIsReportedAndOthersStillRun) {
  auto operation = std::make_shared<ManualOperation>();
  bool second = false;
  operation->AddCompleted([](Host::AsyncOperation&) { throw std::runtime_error("callback broke"); });
  operation->AddCompleted([&](Host::AsyncOperation&) { second = true; });
  operation->Done();
  // The capture has to exist before Step, because that is where the callback throws and its
  // failure is reported.
  DzTest::ConsoleCapture console;
  player->Step(0.01f);
  EXPECT_TRUE(second);
  EXPECT_TRUE(console.Contains("callback broke"));
}

TEST(ThreadPool, ResultsAndExceptionsComeBackThroughFutures) {
  Host::ThreadPool& pool = Host::ThreadPool::Shared();
  EXPECT_GE(pool.workerCount(), 2);
  auto sum = pool.Submit([] { return 40 + 2; });
  // The exception is kept in the future and thrown again by get() on this thread, so the worker
  // survives it.
  auto failure = pool.Submit([]() -> int { throw std::runtime_error("worker broke"); });
  EXPECT_EQ(sum.get(), 42);
  EXPECT_THROW(failure.get(), std::runtime_error);
}

// The main thread's help takes only helpable jobs no worker has taken, on the calling thread, and stops at
// the end of its slice; plain jobs stay with the workers.
TEST(ThreadPool, HelpRunsWaitingLoadingJobsOnTheCallingThreadWithinItsSlice) {
  using Clock = std::chrono::steady_clock;
  Host::ThreadPool pool(1);
  std::promise<void> release;
  std::promise<void> busy;
  // Occupies the only worker until release is set. A shared future is used because, unlike a plain
  // one, it can be copied along with the job that holds it.
  pool.Post([&busy, gate = release.get_future().share()] {
    busy.set_value();
    gate.wait();
  });
  busy.get_future().wait();  // the one worker is held, so nothing below is taken by it

  std::mutex lock;
  std::vector<std::thread::id> ran;
  bool timed = true;
  // Sleeping 3 ms overruns the 1 ms slice used first, so that call ends after a single job. The
  // job also notes whether a deadline was set while it ran; outside Help the deadline reads as
  // time_point::max().
  auto helpable = [&] {
    std::lock_guard guard(lock);
    ran.push_back(std::this_thread::get_id());
    timed = timed && Host::ThreadPool::HelpDeadline() != Clock::time_point::max();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  };
  std::promise<std::thread::id> plain;
  // Queued ahead of the helpable jobs, so Help has to pass over it to reach them.
  pool.Post([&plain] { plain.set_value(std::this_thread::get_id()); });
  for (int i = 0; i < 3; ++i) pool.PostHelpable(helpable);
  pool.PostHelpable([] { throw std::runtime_error("helped job broke"); });

  EXPECT_TRUE(pool.Help(std::chrono::milliseconds(1)));
  EXPECT_EQ(ran.size(), 1u) << "the slice ends after the job that overran it";
  DzTest::ConsoleCapture console;
  // An hour is ample for the rest: the two remaining recorded jobs bring the count to 3, and the
  // throwing one is reported on the console instead of escaping from Help.
  EXPECT_TRUE(pool.Help(std::chrono::hours(1)));
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_TRUE(console.Contains("helped job broke"));
  EXPECT_FALSE(pool.Help(std::chrono::hours(1))) << "nothing helpable is left";
  for (const auto& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(timed);
  EXPECT_EQ(Host::ThreadPool::HelpDeadline(), Clock::time_point::max()) << "the deadline ends with the help";

  // Frees the worker, which can now reach the plain job. The wait is bounded so that a lost job
  // fails the test instead of hanging it.
  release.set_value();
  auto worker = plain.get_future();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(worker.get(), std::this_thread::get_id());
}

// On a single processor the workers leave helpable jobs to the main thread until a slice (here one of
// zero) leaves some; on several, they take them at once.
TEST(ThreadPool, OnASingleProcessorHelpableJobsWaitForASliceToLeaveThem) {
  for (const bool single : {true, false}) {
    SCOPED_TRACE(single ? "single processor" : "several processors");
    Host::ThreadPool pool(1, single);
    std::promise<std::thread::id> ran;
    pool.PostHelpable([&ran] { ran.set_value(std::this_thread::get_id()); });
    auto result = ran.get_future();
    if (single) {
      EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
      // A slice of zero runs nothing here but still returns true, as a helpable job was waiting.
      // It hands that job to the worker, which the thread check below confirms.
      EXPECT_TRUE(pool.Help(std::chrono::steady_clock::duration::zero()));
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(result.get(), std::this_thread::get_id());
  }
}

}  // namespace
