#pragma once
// A small fixed set of worker threads for background work (file reads, imports, decoding). Results come
// back as futures that the main thread polls once per frame; nothing here calls back into the main thread.
#include <chrono>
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
  // Jobs not yet started are dropped (their futures report a broken promise); running jobs finish first.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process-wide pool: as many workers as processors, between 2 and 4.
  static ThreadPool& Shared();

  int workerCount() const { return static_cast<int>(_workers.size()); }

  // Runs `job` on a worker. An exception escaping it is written to the console as an error.
  void Post(std::function<void()> job);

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

  std::mutex _lock;  // guards _jobs and _stopping
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  std::vector<std::thread> _workers;
};

}  // namespace Host
