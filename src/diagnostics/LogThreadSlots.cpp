#include "diagnostics/LogThreadSlots.h"

#include <thread>

namespace DarozEzud {

namespace {

constexpr int kSpinsBeforeYield = 64;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

LogThreadSlots::Slot* LogThreadSlots::Acquire() {
  std::lock_guard lock(_lock);
  Slot* slot = nullptr;
  for (const auto& candidate : _slots) {
    if (!candidate->inUse) {
      slot = candidate.get();
      break;
    }
  }
  if (!slot) slot = _slots.emplace_back(std::make_unique<Slot>()).get();
  slot->inUse = true;
  slot->epoch = 1;
  slot->cursor = 0;
  slot->end = 0;
  return slot;
}

void LogThreadSlots::Release(Slot* slot) {
  std::lock_guard lock(_lock);
  slot->inUse = false;
}

void LogThreadSlots::AwaitIdle() {
  std::lock_guard lock(_lock);
  for (const auto& slot : _slots) {
    // A line takes well under a microsecond to place; a thread that lost its processor in the middle
    // gets it back sooner when this one offers its own.
    for (int spin = 0; slot->busy.load(std::memory_order_acquire); ++spin) {
      if (spin < kSpinsBeforeYield) {
        CpuRelax();
      } else {
        std::this_thread::yield();
      }
    }
  }
}

}  // namespace DarozEzud
