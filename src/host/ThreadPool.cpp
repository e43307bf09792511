/*
 * Runs queued jobs on a fixed set of threads that sleep until a job or the stop flag appears. Post
 * queues a job under the lock and wakes one worker, which runs it outside the lock so that others
 * can go on queueing and taking jobs. The destructor raises the flag, empties the queue and joins
 * the threads.
 */
#include "host/ThreadPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "host/Console.h"
#include "host/Exception.h"

namespace Host {

ThreadPool::ThreadPool(int workers) {
  int count = std::max(1, workers);
  _workers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) _workers.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
  // Lives until the destructor ends, so the dropped jobs are destroyed after the lock is released
  // and the workers have been joined.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(_lock);
    _stopping = true;
    dropped.swap(_jobs);
  }
  _wake.notify_all();
  for (auto& worker : _workers) worker.join();
}

ThreadPool& ThreadPool::Shared() {
  static ThreadPool pool(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
  return pool;
}

void ThreadPool::Post(std::function<void()> job) {
  {
    std::lock_guard guard(_lock);
    if (_stopping) return;
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(_lock);
      _wake.wait(guard, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    try {
      job();
    } catch (const std::exception& error) {
      Console::LogError("Background job failed: " + TypeNameOf(error) + ": " + error.what() + "\n" +
                        StackTraceOf(error));
    } catch (...) {
      Console::LogError("Background job failed with an exception of unknown type");
    }
  }
}

}  // namespace Host
