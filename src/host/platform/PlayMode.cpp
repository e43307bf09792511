#include "host/platform/PlayMode.h"

#include <atomic>

namespace Host {

namespace {
std::atomic<bool> playing{true};
}

bool PlayMode::isPlaying() { return playing.load(std::memory_order_relaxed); }
void PlayMode::set_isPlaying(bool value) { playing.store(value, std::memory_order_relaxed); }

}  // namespace Host
