#pragma once
// A small fixed set of worker threads for background work (file reads, imports, decoding). Results come
// back as futures that the main thread polls once per frame; nothing here calls back into the main thread.
//
// Loading jobs may also be run by the main thread: once per frame it works off those still waiting for
// a worker, for a short time slice (Help). On a device with one or two cores the workers share the
// processor with the frame loop, and a small read handed to a worker then costs two thread switches and
// often a frame more than reading it; jobs the workers have already taken are left to them. When the
// process may use a single processor, workers leave helpable jobs to the main thread (a woken worker
// could only run by taking the processor from the frame loop) until a slice leaves some undone; their
// results are seen through the frame loop either way.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Host {

class ThreadPool {
 public:
  explicit ThreadPool(int workers);
  // `singleProcessor` as the process's processor affinity says unless given.
  ThreadPool(int workers, bool singleProcessor);
  // Jobs not yet started are dropped (their futures report a broken promise); running jobs finish first.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process-wide pool: as many workers as processors the process may use, between 2 and 4.
  static ThreadPool& Shared();

  int workerCount() const { return static_cast<int>(_workers.size()); }

  // Runs `job` on a worker. An exception escaping it is written to the console as an error.
  void Post(std::function<void()> job);
  // Like Post, for a job that the main thread may run instead when it helps: it must be short, never
  // wait for the main thread and not care which thread runs it.
  void PostHelpable(std::function<void()> job);

  // Main thread: runs helpable jobs that no worker has taken yet, one after another, until none waits
  // or `slice` has passed (none when it is zero); false at once when none waits. A job that throws is
  // reported as on a worker.
  bool Help(std::chrono::steady_clock::duration slice);
  // Inside a job: when the thread that runs it should stop taking more work, for a job that works
  // off a queue of its own. Workers have no deadline (the largest time point).
  static std::chrono::steady_clock::time_point HelpDeadline();
  // The shared pool when something has started it; null otherwise (so a frame does not start it).
  static ThreadPool* SharedIfStarted();

  // Runs `work` on a worker; the future carries its result or its exception.
  template <class F>
  auto Submit(F&& work) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    std::future<R> result = task->get_future();
    Post([task] { (*task)(); });
    return result;
  }

  // True once a future's result (or exception) is there; never blocks.
  template <class R>
  static bool IsReady(const std::future<R>& result) {
    return result.valid() && result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

 private:
  void WorkerLoop();
  static void Run(std::function<void()>& job);
  // With the lock held, after a helpable job was taken.
  void TookHelpable();
  // With the lock held: whether a worker may take a waiting job.
  bool WorkWaiting() const;
  // With the lock held: whether the caller is to wake a sleeping worker once it has let the lock go. One
  // wake-up is under way at a time, and the worker it wakes wakes the next while work waits, so a burst
  // of posts costs the posting thread (the main thread, mostly) one wake-up rather than one per worker.
  bool ClaimWake();

  std::mutex _lock;  // guards _jobs, _helpable, _workersTakeHelpable, _stopping, _sleeping and _waking
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  std::deque<std::function<void()>> _helpable;  // helpable jobs waiting, taken by workers after _jobs
  std::atomic<std::size_t> _helpableCount{0};    // _helpable's size, read without the lock
  bool _stopping = false;
  int _sleeping = 0;     // workers waiting for work
  bool _waking = false;  // a wake-up is under way and no woken worker has run yet
  const bool _singleProcessor;
  // Whether workers take helpable jobs: always on several processors; on one, from when a slice leaves
  // some until none is left.
  bool _workersTakeHelpable;
  std::vector<std::thread> _workers;
};

}  // namespace Host
