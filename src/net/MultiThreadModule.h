#pragma once
// Threads for the game's background work and a queue of actions for the main thread. Every AsyncTask
// runs on a dedicated thread; actions posted with RunOnMainThread run, in the order posted, when the
// game calls Update. Threads are never stopped from outside: Close asks a task to end, and a thread
// the module stops tracking is joined once its body has returned.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/IModule.h"
#include "core/Singleton.h"
#include "net/AsyncTask.h"

namespace DarozEzud {

class MultiThreadModule final : public Singleton<MultiThreadModule>, public IUpdate {
 public:
  // Joins the threads that have ended; one still running is left to end on its own.
  ~MultiThreadModule() override;

  // Starts from empty containers (threads still running are joined once they end).
  void Init();
  // Any thread.
  void RunOnMainThread(std::function<void()> action);
  // Main thread: runs the actions posted so far, first posted first. One that fails ends the step:
  // the failure goes to the caller and the rest of the batch is dropped. Actions posted meanwhile wait
  // for the next Update.
  void Update(int elapse) override;
  // Any thread: registers the task and starts its thread. A task that is registered already is refused.
  void AddAsyncTask(std::shared_ptr<AsyncTask> runnable);
  // Any thread: closes the task, then forgets it. A task that is not registered, or that another
  // thread is finishing, is refused.
  void FinishTask(AsyncTask& runnable);
  // Closes every registered task (they stay listed) and stops tracking their threads.
  void Dispose();

  // Tasks registered and not finished.
  int TaskCount() const;

 private:
  friend class Singleton<MultiThreadModule>;
  friend class AsyncTask;
  MultiThreadModule() = default;

  struct ThreadRecord {
    std::thread thread;
    std::atomic<bool> ended{false};  // the thread's body has returned
    bool finishing = false;          // a FinishTask has claimed the task; guarded by _lock
  };

  // The automatic finish at the end of Execute: nothing when the task was finished or disposed already.
  void FinishOwnTask(AsyncTask& runnable);
  // Marks a registered task as being finished; false when it is not registered or claimed already.
  bool Claim(AsyncTask& runnable);
  void Finish(AsyncTask& runnable);
  // Drops the task and its thread record; returns the number of tasks left.
  std::size_t Forget(AsyncTask& runnable);
  void JoinEndedThreads();

  // Guards _actions, _taskList, _thread and _released; never held while an action, Run or Close runs.
  mutable std::mutex _lock;
  std::vector<std::function<void()>> _actions;
  std::vector<std::function<void()>> _runningActions;  // main thread only
  std::vector<std::shared_ptr<AsyncTask>> _taskList;
  std::unordered_map<const AsyncTask*, std::shared_ptr<ThreadRecord>> _thread;
  // Threads no longer tracked, joined once they have ended.
  std::vector<std::shared_ptr<ThreadRecord>> _released;
  bool _updating = false;  // main thread only
};

}  // namespace DarozEzud
