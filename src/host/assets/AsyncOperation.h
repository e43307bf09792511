#pragma once
// Base of the engine's asynchronous requests (resource loads, bundle loads, unloads). The work may run on
// any thread; completion is always delivered on the main thread by the frame loop, in a frame later than
// the one that created the request, so a callback never runs inside the call that started the work.
// Requests are held by shared_ptr; a finished request stays alive until its completion is delivered.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Host {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  using Callback = std::function<void(AsyncOperation&)>;

  AsyncOperation();
  virtual ~AsyncOperation();
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;

  bool isDone() const { return _done.load(); }
  // 0 to 1; a request whose work has finished but that waits for activation stays at 0.9.
  float progress() const { return _progress.load(); }
  // Among requests that complete in the same frame, higher priorities are delivered first.
  int priority() const { return _priority.load(); }
  void set_priority(int priority) { _priority.store(priority); }
  // While false, a finished request waits at progress 0.9 and is not delivered.
  bool allowSceneActivation() const { return _allowActivation.load(); }
  void set_allowSceneActivation(bool allow) { _allowActivation.store(allow); }

  // Runs `callback` on the main thread when the request completes; at once when it already has.
  // Callbacks run in the order they were added.
  void AddCompleted(Callback callback);

  // Main thread, once per frame: first works off loading jobs that still wait for a worker, for at most
  // the main thread's time slice (ThreadPool::Help), then delivers every request that has finished.
  // Callback exceptions are reported and do not stop the others.
  static void DeliverCompletions();
  // How long a frame may spend on waiting loading jobs; 2 ms unless set. Zero leaves them all to the workers.
  static std::chrono::microseconds mainThreadTimeSlice();
  static void set_mainThreadTimeSlice(std::chrono::microseconds slice);
  // Forgets every finished request not yet delivered, and every request still running now; the player does
  // this when it boots, so that a request of an earlier run never calls back into a later one.
  static void DiscardPending();

 protected:
  // Any thread.
  void ReportProgress(float progress);
  // Any thread: the work is over. The request is delivered by a later DeliverCompletions.
  void Finish();
  // Main thread, just before isDone turns true: put the results in place.
  virtual void OnCompleted() {}

 private:
  struct Registry;
  static Registry& Pending();
  void Deliver();

  std::atomic<bool> _done{false};
  std::atomic<bool> _finished{false};
  std::atomic<float> _progress{0};
  std::atomic<int> _priority{0};
  std::atomic<bool> _allowActivation{true};
  int _createdFrame;
  int _epoch;
  std::vector<Callback> _callbacks;  // main thread only
};

}  // namespace Host
