#include "host/Console.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Host {
namespace {

// Writers read the current sink without a lock. A replaced sink is kept alive until the process
// ends, so a line being written on another thread while the sink changes never runs a freed one;
// sinks change a handful of times per run (tests capture the console), so this costs nothing.
struct ConsoleState {
  std::atomic<const Console::Sink*> sink{nullptr};
  std::mutex lock;  // guards `retired`
  std::vector<std::unique_ptr<const Console::Sink>> retired;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

std::mutex& StdoutLock() {
  static std::mutex lock;
  return lock;
}

void WriteStdout(LogSeverity severity, std::string_view message) {
  std::FILE* out = severity == LogSeverity::Info ? stdout : stderr;
  std::lock_guard guard(StdoutLock());
  std::fwrite(message.data(), 1, message.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

std::string_view SeverityName(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::Info: return "info";
    case LogSeverity::Warning: return "warning";
    case LogSeverity::Error: return "error";
  }
  return "info";
}

void Console::Write(LogSeverity severity, std::string_view message) {
  if (const Sink* sink = State().sink.load(std::memory_order_acquire)) {
    (*sink)(severity, message);
  } else {
    WriteStdout(severity, message);
  }
}

Console::Sink Console::SetSink(Sink sink) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  const Sink* next = nullptr;
  if (sink) {
    state.retired.push_back(std::make_unique<const Sink>(std::move(sink)));
    next = state.retired.back().get();
  }
  const Sink* previous = state.sink.exchange(next, std::memory_order_acq_rel);
  return previous ? *previous : Sink{};
}

}  // namespace Host
