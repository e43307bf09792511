/*
 * Each task runs on a thread of its own, while posted actions run on whichever thread calls
 * Update. One mutex guards the pending actions, the task list, the map from task to thread record
 * and the released records. Finishing a task goes through Claim, Close and Forget in that order;
 * its record then waits among the released ones until its thread has ended and JoinEndedThreads
 * can join it. Execute, Close and posted actions run without the mutex, as they may call back into
 * the module.
 */
#include "net/MultiThreadModule.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "diagnostics/Log.h"
#include "util/Exceptions.h"
#include "util/StringFormat.h"

namespace DarozEzud {

MultiThreadModule::~MultiThreadModule() {
  std::vector<std::shared_ptr<ThreadRecord>> records;
  {
    std::lock_guard guard(_lock);
    for (auto& [task, record] : _thread) records.push_back(record);
    records.insert(records.end(), _released.begin(), _released.end());
    _thread.clear();
    _released.clear();
  }
  for (auto& record : records) {
    if (!record->thread.joinable()) continue;
    // A task that ignores Close must not hold the process up; its thread keeps what it uses alive.
    if (record->ended) {
      record->thread.join();
    } else {
      record->thread.detach();
    }
  }
}

void MultiThreadModule::Init() {
  {
    std::lock_guard guard(_lock);
    _actions.clear();
    _taskList.clear();
    // Records are moved rather than dropped, because destroying a std::thread that is still
    // joinable terminates the process.
    for (auto& [task, record] : _thread) _released.push_back(record);
    _thread.clear();
  }
  _runningActions.clear();
  JoinEndedThreads();
}

void MultiThreadModule::RunOnMainThread(std::function<void()> action) {
  std::lock_guard guard(_lock);
  _actions.push_back(std::move(action));
}

void MultiThreadModule::Update(int) {
  // A nested call would clear _runningActions while the outer loop is still iterating over it.
  if (_updating) throw InvalidOperationException("MultiThreadModule.Update cannot run inside one of its own actions");
  JoinEndedThreads();
  _runningActions.clear();
  {
    std::lock_guard guard(_lock);
    if (_actions.empty()) return;
    _runningActions.swap(_actions);
  }
  _updating = true;
  // Lowers the flag even when an action throws; otherwise each later Update would be refused.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{_updating};
  for (const auto& action : _runningActions) {
    if (action) action();
  }
  _runningActions.clear();
}

void MultiThreadModule::AddAsyncTask(std::shared_ptr<AsyncTask> runnable) {
  if (!runnable) throw ArgumentNullException("MultiThreadModule.AddAsyncTask needs a task");
  DZ_LOG_INFO("AddTask:{0}", runnable->ToString());
  JoinEndedThreads();
  auto record = std::make_shared<ThreadRecord>();
  // Held until the thread is stored in its record, so a task that finishes at once waits in Claim
  // until its registration is complete.
  std::lock_guard guard(_lock);
  if (_thread.contains(runnable.get())) {
    throw InvalidOperationException(Format("MultiThreadModule.AddAsyncTask: {0} is running already", runnable->ToString()));
  }
  _taskList.push_back(runnable);
  _thread.emplace(runnable.get(), record);
  try {
    // The thread holds the task and its record, so neither goes away while it runs.
    record->thread = std::thread([runnable, record] {
      runnable->Execute();
      record->ended = true;
    });
  } catch (const std::system_error&) {
    _thread.erase(runnable.get());
    // The last entry is still this task, since the lock has been held since push_back.
    _taskList.pop_back();
    throw;
  }
}

bool MultiThreadModule::Claim(AsyncTask& runnable) {
  std::lock_guard guard(_lock);
  const auto found = _thread.find(&runnable);
  if (found == _thread.end() || found->second->finishing) return false;
  // Of two callers finishing the same task, one gets true here and the other false: FinishTask
  // turns that into an exception, FinishOwnTask returns quietly.
  found->second->finishing = true;
  return true;
}

std::size_t MultiThreadModule::Forget(AsyncTask& runnable) {
  std::lock_guard guard(_lock);
  const auto found = _thread.find(&runnable);
  if (found != _thread.end()) {
    // Kept for a later join, because the caller may be the task's own thread, which cannot join
    // itself.
    _released.push_back(found->second);
    _thread.erase(found);
  }
  const auto listed = std::find_if(_taskList.begin(), _taskList.end(), [&](const auto& t) { return t.get() == &runnable; });
  if (listed != _taskList.end()) _taskList.erase(listed);
  return _taskList.size();
}

void MultiThreadModule::Finish(AsyncTask& runnable) {
  // The task is closed while it is still listed, so a Close that looks at the module sees it registered.
  runnable.Close();
  const auto left = Forget(runnable);
  DZ_LOG_INFO("RemoveTask:{0},{1}", runnable.ToString(), left);
}

void MultiThreadModule::FinishTask(AsyncTask& runnable) {
  if (!Claim(runnable)) {
    throw InvalidOperationException(Format("MultiThreadModule.FinishTask: {0} is not a running task", runnable.ToString()));
  }
  Finish(runnable);
}

void MultiThreadModule::FinishOwnTask(AsyncTask& runnable) {
  if (Claim(runnable)) Finish(runnable);
}

void MultiThreadModule::Dispose() {
  std::vector<std::shared_ptr<AsyncTask>> tasks;
  {
    std::lock_guard guard(_lock);
    // Closing works on a copy without the lock, since a Close that finishes its task changes
    // _taskList and takes the lock itself.
    tasks = _taskList;
  }
  for (const auto& task : tasks) {
    try {
      task->Close();
    } catch (const std::exception& e) {
      DZ_LOG_EXCEPTION(Format("MultiThreadModule.Dispose: closing {0} failed", task->ToString()), e);
    }
  }
  {
    std::lock_guard guard(_lock);
    // Takes the records of tasks that have not finished themselves; from here on Claim returns
    // false for them.
    for (auto& [task, record] : _thread) _released.push_back(record);
    _thread.clear();
  }
  JoinEndedThreads();
}

int MultiThreadModule::TaskCount() const {
  std::lock_guard guard(_lock);
  return static_cast<int>(_taskList.size());
}

void MultiThreadModule::JoinEndedThreads() {
  std::vector<std::shared_ptr<ThreadRecord>> ended;
  {
    std::lock_guard guard(_lock);
    // With A running, B ended and C running, A and C stay in _released and B is joined below,
    // outside the lock. A thread never meets its own record there, as ended is set only after
    // Execute returns.
    const auto split = std::stable_partition(_released.begin(), _released.end(),
                                             [](const auto& record) { return !record->ended; });
    ended.assign(split, _released.end());
    _released.erase(split, _released.end());
  }
  for (auto& record : ended) {
    if (record->thread.joinable()) record->thread.join();
  }
}

}  // namespace DarozEzud
