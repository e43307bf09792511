/*
 * Runs queued jobs on worker threads, with a second queue of helpable jobs that a thread calling
 * Help can also take from. Both queues and the stop flag are used under one lock, and jobs run
 * outside it, so a job may post more.
 */
#include "host/ThreadPool.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

#include "host/Console.h"
#include "host/Exception.h"

namespace Host {
namespace {

std::atomic<ThreadPool*> g_shared{nullptr};
// The deadline of the job running on this thread when the main thread helps.
thread_local std::chrono::steady_clock::time_point t_helpDeadline = std::chrono::steady_clock::time_point::max();

}  // namespace

ThreadPool::ThreadPool(int workers) {
  int count = std::max(1, workers);
  _workers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) _workers.emplace_back([this] { WorkerLoop(); });
}

// `dropped` is declared outside the lock and outlives the joins, so unstarted jobs are destroyed
// with the lock free and the workers gone.
ThreadPool::~ThreadPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(_lock);
    _stopping = true;
    dropped.swap(_jobs);
    dropped.insert(dropped.end(), std::make_move_iterator(_helpable.begin()), std::make_move_iterator(_helpable.end()));
    _helpable.clear();
    _helpableCount.store(0);
  }
  _wake.notify_all();
  for (auto& worker : _workers) worker.join();
}

ThreadPool& ThreadPool::Shared() {
  static ThreadPool pool(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
  g_shared.store(&pool);
  return pool;
}

// Null until Shared() has run once, so asking does not start any threads.
ThreadPool* ThreadPool::SharedIfStarted() { return g_shared.load(); }

void ThreadPool::Post(std::function<void()> job) {
  {
    std::lock_guard guard(_lock);
    if (_stopping) return;
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void ThreadPool::PostHelpable(std::function<void()> job) {
  {
    std::lock_guard guard(_lock);
    if (_stopping) return;
    _helpable.push_back(std::move(job));
    _helpableCount.store(_helpable.size());
  }
  _wake.notify_one();
}

// Runs helpable jobs on the calling thread until the slice ends or the queue is empty. The
// deadline is tested between jobs, so a long job overruns it unless it watches HelpDeadline()
// itself. True may also mean that a worker took the last job first.
bool ThreadPool::Help(std::chrono::steady_clock::duration slice) {
  if (_helpableCount.load() == 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + slice;
  t_helpDeadline = deadline;
  do {
    std::function<void()> job;
    {
      std::lock_guard guard(_lock);
      if (_stopping || _helpable.empty()) break;
      job = std::move(_helpable.front());
      _helpable.pop_front();
      _helpableCount.store(_helpable.size());
    }
    Run(job);
  } while (std::chrono::steady_clock::now() < deadline);
  t_helpDeadline = std::chrono::steady_clock::time_point::max();
  return true;
}

std::chrono::steady_clock::time_point ThreadPool::HelpDeadline() { return t_helpDeadline; }

// Nothing may escape: an exception leaving a worker's thread function would terminate the process,
// and in Help it would skip the deadline reset.
void ThreadPool::Run(std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& error) {
    Console::LogError("Background job failed: " + TypeNameOf(error) + ": " + error.what() + "\n" +
                      StackTraceOf(error));
  } catch (...) {
    Console::LogError("Background job failed with an exception of unknown type");
  }
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(_lock);
      _wake.wait(guard, [this] { return _stopping || !_jobs.empty() || !_helpable.empty(); });
      if (_stopping) return;
      // Ordinary jobs go first; workers take helpable ones only when no others wait.
      std::deque<std::function<void()>>& from = _jobs.empty() ? _helpable : _jobs;
      job = std::move(from.front());
      from.pop_front();
      _helpableCount.store(_helpable.size());
    }
    Run(job);
  }
}

}  // namespace Host
