#pragma once
// Reacts to the operating system's low-memory warning: logs it, runs every clean-up callback that game
// code registered, then has the engine drop assets nothing holds and the runtime collect garbage.
//
// The subscription to the engine's warning is made when any operation here is first used. Main thread
// only, like the warning itself.
#include "diagnostics/CleanMemoryDelegate.h"

namespace DarozEzud {

class MemoryMonitor {
 public:
  // Adds a present callback that is not registered yet.
  static void Register(CleanMemoryDelegate callback);
  static void UnRegister(CleanMemoryDelegate callback);
  // Runs the callbacks in the order they were registered; one that throws is logged at Fatal and the
  // rest still run. Callbacks may register and unregister: one removed during the run is not called.
  static void CleanMemory();
  // The handler of the engine's low-memory warning.
  static void Application_lowMemory();
  // Forgets every callback; the subscription stays.
  static void Dispose();
};

}  // namespace DarozEzud
