#pragma once
// Work that runs on a thread of its own, started by MultiThreadModule::AddAsyncTask. A task that does
// not loop is finished (closed and forgotten) as soon as its Run returns; a looping one stays
// registered until it is finished or the module is disposed.
#include <atomic>
#include <string>

namespace DarozEzud {

class AsyncTask {
 public:
  virtual ~AsyncTask() = default;

  // When false the task is finished once Run returns; when true it stays registered after Run returns.
  std::atomic<bool> Loop{false};

  // Called when the task is finished and when the module is disposed: the request to end Run.
  virtual void Close() = 0;
  // The work, on the task's thread.
  virtual void Run() = 0;

  // The body of the task's thread: Run, then (unless the task loops) finishing it. A failure that
  // escapes Run is logged through Log::Exception once the task is finished; it ends only this thread.
  void Execute();

  // The task's text in log lines: its full class name unless a subclass says otherwise.
  virtual std::string ToString() const;
};

}  // namespace DarozEzud
