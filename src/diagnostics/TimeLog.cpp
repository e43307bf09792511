#include "diagnostics/TimeLog.h"

#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "host/platform/Console.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

struct TimeLogState {
  std::mutex mutex;  // guards `set`
  std::set<std::string, std::less<>> set;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

TimeLogState& State() {
  // Built by the first LogTime call, which sets the zero point; C++ makes this initialisation
  // thread-safe.
  static TimeLogState state;
  return state;
}

}  // namespace

void TimeLog::LogTime(std::string_view str) {
  auto& state = State();
  {
    std::lock_guard lock(state.mutex);
    // emplace reports false for a text already held, so repeats end here.
    if (!state.set.emplace(str).second) return;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - state.start);
  Host::Console::Log(Format("[boostrap] {0}ms {1}", static_cast<std::int64_t>(elapsed.count()), str));
}

}  // namespace DarozEzud
