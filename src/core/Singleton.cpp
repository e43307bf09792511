/*
 * Records one destroy function per constructed singleton and runs them in reverse order of
 * construction.
 */
#include "core/Singleton.h"

#include <vector>

namespace DarozEzud {

namespace {

struct Tracked {
  std::mutex mutex;  // guards `destroyers`
  std::vector<void (*)()> destroyers;
};

Tracked& TrackedSingletons() {
  // Created on first use, so tracking works even during static initialisation.
  static Tracked tracked;
  return tracked;
}

}  // namespace

void SingletonRegistry::Track(void (*destroy)()) {
  auto& tracked = TrackedSingletons();
  std::lock_guard lock(tracked.mutex);
  tracked.destroyers.push_back(destroy);
}

void SingletonRegistry::DestroyAll() {
  std::vector<void (*)()> destroyers;
  {
    auto& tracked = TrackedSingletons();
    std::lock_guard lock(tracked.mutex);
    // The list is taken out under the lock and run without it, so a destructor that creates
    // another singleton can call Track without deadlocking.
    destroyers.swap(tracked.destroyers);
  }
  for (auto it = destroyers.rbegin(); it != destroyers.rend(); ++it) (*it)();
}

}  // namespace DarozEzud
