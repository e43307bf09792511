#pragma once
// The lines waiting for a stream writer's lock. A thread leaves its finished line here before it asks
// for the lock; whoever holds the lock places every waiting line behind its own before letting go. Under
// contention the lock then changes hands once per batch instead of once per record, and a waiting thread
// watches a flag of its own instead of the lock's cache line. A line's call returns only once the line
// is placed, by its own thread or by the holder, so every returned record is in the buffer.
#include <atomic>
#include <string_view>

namespace DarozEzud {

// One thread's waiting line; each thread keeps one and has at most one line waiting at a time.
struct LogPendingLine {
  std::string_view line;
  LogPendingLine* next = nullptr;
  std::atomic<bool> placed{false};
};

class LogPendingLines {
 public:
  void Push(LogPendingLine& pending) {
    pending.placed.store(false, std::memory_order_relaxed);
    LogPendingLine* head = _head.load(std::memory_order_relaxed);
    do {
      pending.next = head;
    } while (!_head.compare_exchange_weak(head, &pending, std::memory_order_release, std::memory_order_relaxed));
  }

  // Takes every waiting line, oldest first; null when none waits.
  LogPendingLine* TakeAll() {
    if (_head.load(std::memory_order_relaxed) == nullptr) return nullptr;
    LogPendingLine* newest = _head.exchange(nullptr, std::memory_order_acquire);
    LogPendingLine* oldest = nullptr;
    while (newest) {
      LogPendingLine* next = newest->next;
      newest->next = oldest;
      oldest = newest;
      newest = next;
    }
    return oldest;
  }

 private:
  alignas(64) std::atomic<LogPendingLine*> _head{nullptr};
};

}  // namespace DarozEzud
