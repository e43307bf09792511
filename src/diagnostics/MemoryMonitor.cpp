#include "diagnostics/MemoryMonitor.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Exception.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

namespace {

struct MonitorState {
  MonitorState() { Host::Application::AddLowMemoryListener(&MemoryMonitor::Application_lowMemory); }
  std::vector<CleanMemoryDelegate> delegateRegisters;  // no duplicates, in registration order
};

MonitorState& State() {
  static MonitorState state;
  return state;
}

bool IsRegistered(const std::vector<CleanMemoryDelegate>& registers, const CleanMemoryDelegate& callback) {
  return std::find(registers.begin(), registers.end(), callback) != registers.end();
}

}  // namespace

void MemoryMonitor::Register(CleanMemoryDelegate callback) {
  auto& registers = State().delegateRegisters;
  // Empty callbacks are dropped here, so CleanMemory can call each entry without a check.
  if (callback && !IsRegistered(registers, callback)) registers.push_back(std::move(callback));
}

void MemoryMonitor::UnRegister(CleanMemoryDelegate callback) {
  auto& registers = State().delegateRegisters;
  if (auto it = std::find(registers.begin(), registers.end(), callback); it != registers.end()) registers.erase(it);
}

void MemoryMonitor::CleanMemory() {
  auto& state = State();
  DZ_LOG_INFO("Clean Memory!!");
  // A copy, so that callbacks may change the set while it is walked.
  const std::vector<CleanMemoryDelegate> callbacks = state.delegateRegisters;
  for (const auto& callback : callbacks) {
    // Looks in the live list, not the copy. If A, B and C are registered and A removes C and adds
    // D, this run calls A and B; D waits for the next one.
    if (!IsRegistered(state.delegateRegisters, callback)) continue;
    try {
      callback();
    } catch (const std::exception& e) {
      DZ_LOG_FATAL("Memory Warning Delegate Exception: Message: {0}, StackTrace: {1}", e.what(), Host::StackTraceOf(e));
    } catch (...) {
      DZ_LOG_FATAL("Memory Warning Delegate Exception: Message: {0}, StackTrace: {1}", "unknown exception", "");
    }
  }
  // Comes after the callbacks, so that assets they have just let go of can be unloaded in the same
  // pass.
  Host::Resources::UnloadUnusedAssets();
  Host::GC::Collect();
  DZ_LOG_INFO("Clean Memory Done...");
}

void MemoryMonitor::Application_lowMemory() {
  DZ_LOG_INFO("内存警告!!");
  CleanMemory();
}

void MemoryMonitor::Dispose() { State().delegateRegisters.clear(); }

}  // namespace DarozEzud
