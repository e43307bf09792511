#include "host/Console.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The standard-output sink's lines, held for a moment and written in one piece per stream. A thread
// writes them out a few milliseconds after the first held line; Error lines, Flush, a full buffer and
// the end of the process do it at once. The object is never destroyed, so a line written while the
// process ends still finds it; from the end of the process on, lines go straight through.
class StdoutBuffer {
 public:
  static StdoutBuffer& Instance() {
    static StdoutBuffer* buffer = new StdoutBuffer;
    return *buffer;
  }

  void Write(LogSeverity severity, std::string_view message) {
    std::unique_lock guard(_lock);
    std::FILE* stream = severity == LogSeverity::Info ? stdout : stderr;
    const bool wasEmpty = _held.empty();
    if (wasEmpty || _held.back().first != stream) _held.emplace_back(stream, std::string());
    _held.back().second.append(message).push_back('\n');
    _size += message.size() + 1;
    if (_direct || severity == LogSeverity::Error || _size >= kLimit) {
      WriteOut();
      return;
    }
    if (wasEmpty) {
      StartFlusher();
      _due.notify_one();
    }
  }

  void Flush() {
    std::lock_guard guard(_lock);
    WriteOut();
  }

 private:
  static constexpr std::size_t kLimit = 64 * 1024;
  static constexpr auto kDelay = std::chrono::milliseconds(5);

  StdoutBuffer() {
    std::atexit([] {
      StdoutBuffer& buffer = Instance();
      std::lock_guard guard(buffer._lock);
      buffer._direct = true;
      buffer.WriteOut();
    });
    // A forked child has no flusher thread until its first held line starts one.
    ::pthread_atfork(nullptr, nullptr, [] { Instance()._flusherRunning = false; });
  }

  // Called with the lock held. Lines go out in the order they came, across both streams.
  void WriteOut() {
    for (const auto& [stream, text] : _held) {
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fflush(stream);
    }
    _held.clear();
    _size = 0;
  }

  // Called with the lock held.
  void StartFlusher() {
    if (_flusherRunning) return;
    _flusherRunning = true;
    std::thread([this] {
      std::unique_lock guard(_lock);
      while (true) {
        _due.wait(guard, [this] { return !_held.empty(); });
        _due.wait_for(guard, kDelay);
        WriteOut();
      }
    }).detach();
  }

  std::mutex _lock;
  std::condition_variable _due;
  std::vector<std::pair<std::FILE*, std::string>> _held;  // runs of lines for one stream each
  std::size_t _size = 0;
  bool _direct = false;
  bool _flusherRunning = false;
};

void WriteStdout(LogSeverity severity, std::string_view message) { StdoutBuffer::Instance().Write(severity, message); }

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

void Console::Flush() { StdoutBuffer::Instance().Flush(); }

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
