/*
 * Runs posted jobs on a fixed set of workers and lets the main thread take helpable ones through
 * Help. Two queues share one lock: workers drain _jobs before _helpable, and on a single processor
 * they touch _helpable only after a Help slice left some behind. Wake-ups are chained, each woken
 * worker waking the next while work waits. Jobs run outside the lock, so they may post further
 * jobs.
 */
#include "host/platform/ThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

#include "host/platform/Console.h"
#include "host/platform/Exception.h"

namespace Host {
namespace {

std::atomic<ThreadPool*> g_shared{nullptr};
// The deadline of the job running on this thread when the main thread helps.
thread_local std::chrono::steady_clock::time_point t_helpDeadline = std::chrono::steady_clock::time_point::max();

// Processors the process may run on, by its affinity; the machine's count when that cannot be read.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

ThreadPool::ThreadPool(int workers) : ThreadPool(workers, UsableProcessors() == 1) {}

ThreadPool::ThreadPool(int workers, bool singleProcessor)
    : _singleProcessor(singleProcessor), _workersTakeHelpable(!singleProcessor) {
  int count = std::max(1, workers);
  _workers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) _workers.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
  // A frame after the shared pool has gone (at exit) finds none to help.
  ThreadPool* self = this;
  // Clears the shared pointer only if it points at this pool; destroying another pool leaves it
  // alone.
  g_shared.compare_exchange_strong(self, nullptr);
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(_lock);
    _stopping = true;
    // Unstarted jobs are moved out so that they are destroyed at the end of the destructor,
    // without the lock held. A job's destructor could otherwise deadlock by posting again.
    dropped.swap(_jobs);
    dropped.insert(dropped.end(), std::make_move_iterator(_helpable.begin()), std::make_move_iterator(_helpable.end()));
    _helpable.clear();
    _helpableCount.store(0);
  }
  _wake.notify_all();
  for (auto& worker : _workers) worker.join();
}

ThreadPool& ThreadPool::Shared() {
  // One usable processor still gives 2 workers, and eight give 4.
  static ThreadPool pool(std::clamp(UsableProcessors(), 2, 4));
  // Publishes the pool once, after its constructor has finished, so SharedIfStarted cannot return
  // a half-built one.
  static const bool published = (g_shared.store(&pool), true);
  (void)published;
  return pool;
}

ThreadPool* ThreadPool::SharedIfStarted() { return g_shared.load(); }

void ThreadPool::Post(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard guard(_lock);
    // The job is discarded here; one that came from Submit leaves its future with a broken
    // promise.
    if (_stopping) return;
    _jobs.push_back(std::move(job));
    wake = ClaimWake();
  }
  if (wake) _wake.notify_one();
}

void ThreadPool::PostHelpable(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard guard(_lock);
    if (_stopping) return;
    _helpable.push_back(std::move(job));
    _helpableCount.store(_helpable.size());
    wake = ClaimWake();
  }
  if (wake) _wake.notify_one();
}

bool ThreadPool::WorkWaiting() const { return !_jobs.empty() || (_workersTakeHelpable && !_helpable.empty()); }

bool ThreadPool::ClaimWake() {
  if (_waking || _sleeping == 0 || !WorkWaiting()) return false;
  _waking = true;
  return true;
}

void ThreadPool::TookHelpable() {
  _helpableCount.store(_helpable.size());
  // Once the queue is empty on a single processor, new helpable jobs are again left to the main
  // thread.
  if (_singleProcessor && _helpable.empty()) _workersTakeHelpable = false;
}

bool ThreadPool::Help(std::chrono::steady_clock::duration slice) {
  // A lock-free check keeps idle frames cheap. A job posted just after it waits for a worker or
  // the next call.
  if (_helpableCount.load() == 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + slice;
  t_helpDeadline = deadline;
  // The deadline is checked only after a job, so a positive slice runs at least one waiting job
  // and may overrun. A zero slice runs none, yet on a single processor still hands the waiting
  // jobs to the workers below.
  while (slice > slice.zero()) {
    std::function<void()> job;
    {
      std::lock_guard guard(_lock);
      if (_stopping || _helpable.empty()) break;
      job = std::move(_helpable.front());
      _helpable.pop_front();
      TookHelpable();
    }
    Run(job);
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  t_helpDeadline = std::chrono::steady_clock::time_point::max();
  if (_singleProcessor && _helpableCount.load() > 0) {
    // The workers take over what the slice left.
    bool wake = false;
    {
      std::lock_guard guard(_lock);
      _workersTakeHelpable = !_helpable.empty();
      wake = ClaimWake();
    }
    if (wake) _wake.notify_one();
  }
  return true;
}

std::chrono::steady_clock::time_point ThreadPool::HelpDeadline() { return t_helpDeadline; }

void ThreadPool::Run(std::function<void()>& job) {
  // An exception leaving a worker's thread function would terminate the process, so it stops here.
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
    bool wake = false;
    {
      std::unique_lock guard(_lock);
      // The condition is checked again after every wait, since a wake-up may be spurious or the
      // work already taken. Clearing _waking allows the next wake-up to be claimed.
      while (!_stopping && !WorkWaiting()) {
        ++_sleeping;
        _wake.wait(guard);
        --_sleeping;
        _waking = false;
      }
      if (_stopping) return;
      if (!_jobs.empty()) {
        job = std::move(_jobs.front());
        _jobs.pop_front();
      } else {
        job = std::move(_helpable.front());
        _helpable.pop_front();
        TookHelpable();
      }
      // The next sleeping worker is woken by this one, off the thread that posted.
      wake = ClaimWake();
    }
    if (wake) _wake.notify_one();
    Run(job);
  }
}

}  // namespace Host
