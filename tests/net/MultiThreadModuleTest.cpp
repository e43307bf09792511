// Worker threads and main-thread queues: the module's posted actions and tasks, and Loom's pool
// actions with their cap and its immediate and delayed main-thread items.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "TestSupport.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"
#include "host/scene/SceneManager.h"
#include "net/Loom.h"
#include "net/MultiThreadModule.h"
#include "util/Exceptions.h"

namespace {

using namespace DarozEzud;
using namespace std::chrono_literals;

// A one-shot gate that threads wait at until it opens.
class Gate {
 public:
  // The flag is set under the lock, so a waiter cannot find it false and then miss the
  // notification before it sleeps. Once open, the gate stays open.
  void Open() {
    {
      std::lock_guard guard(_lock);
      _open = true;
    }
    _changed.notify_all();
  }
  void Wait() {
    std::unique_lock guard(_lock);
    // The predicate lets a thread that arrives after Open pass at once, and sends one that wakes
    // without cause back to waiting.
    _changed.wait(guard, [this] { return _open; });
  }

 private:
  std::mutex _lock;  // guards _open
  std::condition_variable _changed;
  bool _open = false;
};

// Records what the module does to a task. Run happens on a worker while the test thread reads the
// results, so both public fields are atomic.
class RecordingTask : public AsyncTask {
 public:
  RecordingTask(bool loop, std::function<void()> work = {}) : _work(std::move(work)) { Loop = loop; }
  void Run() override {
    // An exception from the work leaves ran false, so a true ran means that the work has returned.
    if (_work) _work();
    ran = true;
  }
  void Close() override { ++closed; }
  // Gives TaskL for a looping task and TaskN for one that does not loop. The tests look for these
  // names in the module's log lines.
  std::string ToString() const override { return "Task" + std::string(Loop ? "L" : "N"); }

  std::atomic<bool> ran{false};
  std::atomic<int> closed{0};

 private:
  std::function<void()> _work;
};

class MultiThreadModuleTest : public DzTest::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    module().Init();
  }
  static MultiThreadModule& module() { return MultiThreadModule::Inst(); }
  DzTest::ConsoleCapture console;
};

TEST_F(MultiThreadModuleTest, PostedActionsRunAtTheNextUpdateInTheOrderTheyWerePosted) {
  std::vector<std::string> ran;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([t, &ran] {
      for (int i = 0; i < 50; ++i) {
        // No lock guards ran: the posters only hand over closures, and the test thread runs them
        // in Update after the joins. t and i are copied because they are gone by then.
        MultiThreadModule::Inst().RunOnMainThread([t, i, &ran] { ran.push_back(std::to_string(t) + ":" + std::to_string(i)); });
      }
    });
  }
  for (auto& poster : posters) poster.join();
  EXPECT_TRUE(ran.empty());
  module().Update(16);
  ASSERT_EQ(ran.size(), 200u);
  for (int t = 0; t < 4; ++t) {
    // Order is kept only within one poster. Four threads with 50 actions each give 200 entries,
    // and those that start with "2:" must read 2:0, 2:1 and so on to 2:49, whatever stands between
    // them.
    int expected = 0;
    for (const auto& entry : ran) {
      if (entry.rfind(std::to_string(t) + ":", 0) == 0) {
        EXPECT_EQ(entry, std::to_string(t) + ":" + std::to_string(expected++));
      }
    }
  }

  ran.clear();
  module().RunOnMainThread([&] {
    ran.push_back("first");
    // An action posted from inside an action waits for the next Update, so an update cannot keep
    // itself going by feeding its own queue.
    MultiThreadModule::Inst().RunOnMainThread([&] { ran.push_back("posted during the update"); });
  });
  module().Update(16);
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  module().Update(16);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "posted during the update"}));
  // A third update adds nothing: actions that have run do not come back.
  module().Update(16);
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(MultiThreadModuleTest, AFailingActionEndsTheUpdateAndTheRestOfItsBatchIsDropped) {
  std::vector<std::string> ran;
  module().RunOnMainThread([&] { ran.push_back("a"); });
  module().RunOnMainThread([] { throw InvalidOperationException("action broke"); });
  module().RunOnMainThread([&] { ran.push_back("dropped"); });
  // The exception reaches the caller of Update. By then "a" has run, while "dropped" sits behind
  // the failure in the same batch and does not return with the next one.
  EXPECT_THROW(module().Update(16), InvalidOperationException);
  module().RunOnMainThread([&] { ran.push_back("later"); });
  module().Update(16);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "later"}));
}

TEST_F(MultiThreadModuleTest, ATaskThatDoesNotLoopIsClosedAndForgottenWhenItsRunReturns) {
  // This looping task stays registered, so the count expected after the removal is 1 and not 0:
  // only the finished task was forgotten.
  auto waiting = std::make_shared<RecordingTask>(true);
  module().AddAsyncTask(waiting);
  auto task = std::make_shared<RecordingTask>(false);
  module().AddAsyncTask(task);
  // The worker closes the task, forgets it, then logs the removal: the log line comes last.
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return console.Contains("[Info] RemoveTask:TaskN,1"); }));
  EXPECT_EQ(module().TaskCount(), 1);
  EXPECT_TRUE(task->ran);
  EXPECT_EQ(task->closed, 1);
  EXPECT_TRUE(console.Contains("[Info] AddTask:TaskN"));
  // The module no longer knows the task, and finishing an unregistered task throws.
  EXPECT_THROW(module().FinishTask(*task), InvalidOperationException);
  module().Dispose();
}

TEST_F(MultiThreadModuleTest, ATaskIsClosedWhileItIsStillRegistered) {
  // Close runs before the task leaves the list, both when the worker finishes it and when a caller does.
  struct CountsOnClose : RecordingTask {
    explicit CountsOnClose(std::function<void()> work = {}) : RecordingTask(false, std::move(work)) {}
    void Close() override {
      countAtClose = MultiThreadModule::Inst().TaskCount();
      // The count is stored before the base class raises closed, so a test that has seen closed at
      // 1 can rely on countAtClose.
      RecordingTask::Close();
    }
    std::atomic<int> countAtClose{-1};
  };
  auto own = std::make_shared<CountsOnClose>();
  module().AddAsyncTask(own);
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return own->closed.load() == 1; }));
  EXPECT_EQ(own->countAtClose, 1);

  Gate release;
  auto called = std::make_shared<CountsOnClose>([&release] { release.Wait(); });
  module().AddAsyncTask(called);
  // The first task is still registered for a moment after its Close, so the count can be 2 here.
  // Waiting for 1 leaves just the blocked task.
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return module().TaskCount() == 1; }));
  module().FinishTask(*called);
  EXPECT_EQ(called->countAtClose, 1);
  EXPECT_EQ(module().TaskCount(), 0);
  release.Open();
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return called->ran.load(); }));
  // Gives the worker time to come back from Run, when a second Close would show in the count
  // below.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(called->closed, 1);
  module().Dispose();
}

TEST_F(MultiThreadModuleTest, ALoopingTaskStaysRegisteredUntilDisposeClosesIt) {
  auto task = std::make_shared<RecordingTask>(true);
  module().AddAsyncTask(task);
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return task->ran.load(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(module().TaskCount(), 1);
  EXPECT_EQ(task->closed, 0);
  EXPECT_THROW(module().AddAsyncTask(task), InvalidOperationException);
  module().Dispose();
  EXPECT_EQ(task->closed, 1);
  // Dispose closes its tasks without the removal line that a finished task logs.
  EXPECT_FALSE(console.Contains("RemoveTask"));
}

TEST_F(MultiThreadModuleTest, FinishTaskClosesARunningTaskWhoseRunThenEndsWithoutASecondFinish) {
  Gate closed;
  struct WaitsForClose : RecordingTask {
    // The closure captures the constructor's parameter, not the member of the same name: the base
    // class is built before that member is set.
    explicit WaitsForClose(Gate& gate) : RecordingTask(false, [&gate] { gate.Wait(); }), gate(gate) {}
    void Close() override {
      RecordingTask::Close();
      gate.Open();
    }
    Gate& gate;
  };
  auto task = std::make_shared<WaitsForClose>(closed);
  module().AddAsyncTask(task);
  // FinishTask calls Close, which opens the gate that Run waits at. The worker need not have
  // reached the gate yet, since an open gate lets late arrivals through.
  module().FinishTask(*task);
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return task->ran.load(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(task->closed, 1);
  EXPECT_EQ(module().TaskCount(), 0);
  EXPECT_TRUE(console.Contains("RemoveTask:TaskN,0"));
}

TEST_F(MultiThreadModuleTest, AFailureEscapingRunIsLoggedAfterTheTaskIsFinishedAndTheProcessGoesOn) {
  // The work throws, so ran stays false and the test waits for the log line instead.
  auto task = std::make_shared<RecordingTask>(false, [] { throw IOException("run broke"); });
  module().AddAsyncTask(task);
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return console.Contains("run broke"); }));
  EXPECT_EQ(task->closed, 1);
  EXPECT_EQ(module().TaskCount(), 0);
  const auto texts = console.Texts();
  const auto removed = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find("RemoveTask:TaskN,0") != std::string::npos; });
  const auto failed = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("[Error] AsyncTask.Run of TaskN failed [Exception] DarozEzud::IOException: run broke", 0) == 0;
  });
  ASSERT_NE(removed, texts.end());
  ASSERT_NE(failed, texts.end());
  // Both iterators point into one copy of the log, so comparing them compares positions: the
  // removal must stand before the failure.
  EXPECT_LT(removed, failed);
}

class LoomTest : public DzTest::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    StartPlayer();
  }
  // The player goes before the base class destroys the singletons. MaxThreads is static, so a cap
  // of 2 set by one test would otherwise carry over to the next.
  void TearDown() override {
    _player->Shutdown();
    _player.reset();
    Loom::MaxThreads = 8;
    NetTest::TearDown();
  }
  // Serves SetUp and also a restart in the middle of a test: an earlier player is shut down and
  // destroyed before the new one is made.
  void StartPlayer() {
    if (_player) _player->Shutdown();
    _player.reset();
    _player = std::make_unique<Host::Player>();
    _player->SetClock(std::make_unique<Host::ManualClock>());
    _player->Boot("Test");
  }
  void Step(float seconds) { _player->Step(seconds); }

  DzTest::ConsoleCapture console;

 private:
  std::unique_ptr<Host::Player> _player;
};

TEST_F(LoomTest, QueuedItemsRunOnTheNextFrameOrOnTheFirstFrameTheirDelayHasPassed) {
  std::vector<std::string> ran;
  // any_cast throws unless the parameter holds exactly a std::string, which is why the calls below
  // wrap their literals.
  const auto record = [&](const std::any& param) { ran.push_back(std::any_cast<std::string>(param)); };
  Step(0.25f);
  // With steps of 0.25 the first frame reaches the 0.25 delays and the second this one. Multiples
  // of 0.25 are exact in binary floating point, so rounding cannot push an item into a later
  // frame.
  Loom::QueueOnMainThread(record, std::string("delayed 0.5"), 0.5f);
  Loom::QueueOnMainThread(record, std::string("delayed 0.25"), 0.25f);
  Loom::QueueOnMainThread(record, std::string("now"));
  std::thread poster([&] {
    Loom::QueueOnMainThread(record, std::string("from a worker"));
    Loom::QueueOnMainThread(record, std::string("from a worker, delayed 0.25"), 0.25f);
  });
  poster.join();
  EXPECT_TRUE(ran.empty());

  std::vector<std::vector<std::string>> frames;
  for (int i = 0; i < 4; ++i) {
    ran.clear();
    Step(0.25f);
    frames.push_back(ran);
  }
  // Within a frame the immediate items run before the delayed ones, although "delayed 0.25" was
  // queued first.
  EXPECT_EQ(frames[0], (std::vector<std::string>{"now", "from a worker", "delayed 0.25", "from a worker, delayed 0.25"}));
  EXPECT_EQ(frames[1], std::vector<std::string>{"delayed 0.5"});
  EXPECT_TRUE(frames[2].empty());

  const auto loom = Loom::Current();
  ASSERT_TRUE(loom);
  EXPECT_EQ(loom->gameObject()->name(), "Loom");
  EXPECT_EQ(loom->gameObject()->scene().name(), Host::SceneManager::DontDestroyOnLoadScene().name());
}

TEST_F(LoomTest, RunAsyncHoldsItsCallerWhileTheCapIsReachedAndLogsFailingActions) {
  Loom::MaxThreads = 2;
  Gate release;
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) {
    Loom::RunAsync([&] {
      release.Wait();
      ++done;
    });
  }
  // Both slots must be taken before the third call, or it would find room and return at once.
  ASSERT_TRUE(DzTest::StepUntil([] {}, [] { return Loom::RunningCount() == 2; }));
  std::atomic<bool> thirdQueued{false};
  // RunAsync blocks its caller at the cap, so the third call gets its own thread and leaves this
  // one free to open the gate.
  std::thread caller([&] {
    Loom::RunAsync([&] { ++done; });
    thirdQueued = true;
  });
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(thirdQueued);
  release.Open();
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return thirdQueued.load(); }, 2));
  caller.join();
  // done rises inside the action, before the pool has counted that action as ended, so both
  // conditions are awaited.
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return done == 3 && Loom::RunningCount() == 0; }));

  Loom::RunAsync([] { throw FormatException("pool action broke"); });
  ASSERT_TRUE(DzTest::StepUntil([] {}, [&] { return console.Contains("pool action broke"); }));
  EXPECT_TRUE(console.Contains("[Error] Loom.RunAsync: an action failed [Exception] DarozEzud::FormatException: pool action broke"));
  // A failing action must give its slot back too, or each failure would lower the cap by one.
  EXPECT_TRUE(DzTest::StepUntil([] {}, [] { return Loom::RunningCount() == 0; }));
}

TEST_F(LoomTest, ADisabledLoomRefusesItemsAndAShutDownOneIsMadeAgainOnNextUse) {
  const auto first = Loom::Current();
  ASSERT_TRUE(first);
  first->set_enabled(false);
  EXPECT_FALSE(Loom::Current());
  // With the component disabled there is no current Loom to take the item, and the caller learns
  // this by an exception.
  EXPECT_THROW(Loom::QueueOnMainThread([](const std::any&) {}, {}), NullReferenceException);

  StartPlayer();
  bool ran = false;
  Loom::QueueOnMainThread([&](const std::any&) { ran = true; }, {});
  Step(0.1f);
  EXPECT_TRUE(ran);
}

}  // namespace
