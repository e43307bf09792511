#pragma once
// The threads that write into one log buffer, one slot each: where the thread's slab is and whether the
// thread is placing a line right now. A slot is its thread's alone, in a cache line of its own; the one
// who empties the buffer only reads the flags, and only while it empties.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace DarozEzud {

class LogThreadSlots {
 public:
  struct alignas(64) Slot {
    // Raised from before the thread looks at the buffer's epoch until its line is placed.
    std::atomic<bool> busy{false};
    // Owned by the thread alone.
    std::uint32_t epoch = 1;  // the buffer epoch the slab belongs to; an odd value matches none
    std::int32_t cursor = 0;  // where the thread's next line goes, in content bytes
    std::int32_t end = 0;     // the end of the thread's slab
    bool inUse = false;       // guarded by the slots' lock
  };

  // A free slot for the calling thread; it keeps it until it gives it back.
  Slot* Acquire();
  void Release(Slot* slot);
  // Waits until no thread is placing a line. The caller has closed the buffer's epoch first, so that
  // no thread starts another one.
  void AwaitIdle();

 private:
  std::mutex _lock;
  std::vector<std::unique_ptr<Slot>> _slots;
};

}  // namespace DarozEzud
