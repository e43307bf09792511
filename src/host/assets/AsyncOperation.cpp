/*
 * Carries finished requests from the thread that ended them to the main thread. Finish puts a
 * request on a shared list; DeliverCompletions takes off those whose frame and activation allow
 * it, and Deliver then runs OnCompleted, raises isDone and calls the callbacks, in that order. An
 * epoch number, copied by a request at construction and raised by DiscardPending, keeps requests
 * of an earlier run off the list.
 */
#include "host/assets/AsyncOperation.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include "host/scene/Lifecycle.h"
#include "host/platform/ThreadPool.h"
#include "host/platform/Time.h"

namespace Host {

struct AsyncOperation::Registry {
  std::mutex lock;  // guards finished and epoch
  std::vector<std::shared_ptr<AsyncOperation>> finished;
  int epoch = 0;
};

AsyncOperation::Registry& AsyncOperation::Pending() {
  // Never destroyed: a worker may finish a request while the process exits.
  static auto* registry = new Registry;
  return *registry;
}

AsyncOperation::AsyncOperation() : _createdFrame(Time::frameCount()) {
  Registry& registry = Pending();
  std::lock_guard guard(registry.lock);
  _epoch = registry.epoch;
}

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::AddCompleted(Callback callback) {
  if (!callback) return;
  if (isDone()) {
    callback(*this);
    return;
  }
  _callbacks.push_back(std::move(callback));
}

void AsyncOperation::ReportProgress(float progress) {
  // Capped at 0.9 so that 1 appears only with delivery: a report of 0.97 is stored as 0.9.
  _progress.store(std::clamp(progress, 0.0f, 0.9f));
}

void AsyncOperation::Finish() {
  // The exchange lets just the first call through, so a request is queued at most once even if two
  // threads finish it.
  if (_finished.exchange(true)) return;
  _progress.store(0.9f);
  Registry& registry = Pending();
  std::lock_guard guard(registry.lock);
  // A request created in epoch 0 that ends after DiscardPending raised the epoch to 1 is dropped
  // here.
  if (_epoch != registry.epoch) return;
  registry.finished.push_back(shared_from_this());
}

namespace {

std::atomic<std::chrono::microseconds::rep> g_timeSlice{2000};

}  // namespace

std::chrono::microseconds AsyncOperation::mainThreadTimeSlice() { return std::chrono::microseconds(g_timeSlice.load()); }

void AsyncOperation::set_mainThreadTimeSlice(std::chrono::microseconds slice) {
  g_timeSlice.store(std::max<std::chrono::microseconds::rep>(0, slice.count()));
}

void AsyncOperation::DeliverCompletions() {
  // Work the main thread does here finishes in time to be delivered below.
  if (ThreadPool* pool = ThreadPool::SharedIfStarted()) pool->Help(mainThreadTimeSlice());
  Registry& registry = Pending();
  std::vector<std::shared_ptr<AsyncOperation>> due, waiting;
  {
    std::lock_guard guard(registry.lock);
    if (registry.finished.empty()) return;
    for (auto& operation : registry.finished) {
      bool later = operation->_createdFrame < Time::frameCount();
      (later && operation->allowSceneActivation() ? due : waiting).push_back(std::move(operation));
    }
    registry.finished = std::move(waiting);
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
  for (auto& operation : due) operation->Deliver();
}

void AsyncOperation::DiscardPending() {
  // Declared outside the locked block, so the dropped requests are destroyed after the lock is
  // released and their destructors never run under it.
  std::vector<std::shared_ptr<AsyncOperation>> dropped;
  Registry& registry = Pending();
  {
    std::lock_guard guard(registry.lock);
    dropped.swap(registry.finished);
    ++registry.epoch;
  }
}

void AsyncOperation::Deliver() {
  try {
    OnCompleted();
  } catch (const std::exception& error) {
    ReportException(error, "asynchronous operation");
  }
  _progress.store(1.0f);
  _done.store(true);
  // _done is already true, so a callback added from inside a callback runs at once and does not
  // touch the list being walked.
  std::vector<Callback> callbacks = std::move(_callbacks);
  _callbacks.clear();
  for (auto& callback : callbacks) {
    try {
      callback(*this);
    } catch (const std::exception& error) {
      ReportException(error, "asynchronous operation completed callback");
    }
  }
}

}  // namespace Host
