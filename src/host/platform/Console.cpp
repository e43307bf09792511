#include "host/platform/Console.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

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

// The standard-output sink's lines, held for a moment and written in one piece per stream run. A thread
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
    const bool wasEmpty = _held.empty();
    if (Fold(severity, message)) Hold(severity, message);
    if (_held.empty()) return;
    if (_direct || severity == LogSeverity::Error || _size >= kLimit) {
      WriteOut(guard);
      return;
    }
    if (wasEmpty) {
      StartFlusher();
      _due.notify_one();
    }
  }

  void Flush() {
    std::unique_lock guard(_lock);
    WriteOut(guard);
  }

  // From a fatal signal's handler: the held lines are the last the process said before it died. Only
  // plain writes. Another thread may be writing out the lines before them: they go first, so this waits
  // for it a moment; a lock that stays taken may belong to the thread that crashed, and then the held
  // lines are given up.
  void FlushAfterCrash() {
    if (!TakeSoon(_lock)) return;
    if (TakeSoon(_writing)) {
      for (const auto& [stream, text] : _held) {
        const int fd = stream == stdout ? STDOUT_FILENO : STDERR_FILENO;
        for (std::size_t done = 0; done < text.size();) {
          const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
          if (wrote <= 0) break;
          done += static_cast<std::size_t>(wrote);
        }
      }
      _held.clear();
      _size = 0;
      _writing.unlock();
    }
    _lock.unlock();
  }

 private:
  static constexpr std::size_t kLimit = 64 * 1024;
  // How long a crash waits for a lock another thread holds, in steps of a millisecond.
  static constexpr int kCrashWaitSteps = 500;

  // Tries `lock` for a moment with what a signal handler may call.
  static bool TakeSoon(std::mutex& lock) {
    for (int step = 0; step < kCrashWaitSteps; ++step) {
      if (lock.try_lock()) return true;
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }
  static constexpr auto kDelay = std::chrono::milliseconds(5);
  // A run of identical Error lines (a retry loop that fails many times a second) shows as its first
  // line and then one line with the count of the repeats: when another line comes, every ten seconds
  // while it lasts, and at the end of the process.
  static constexpr auto kFoldInterval = std::chrono::seconds(10);

  // Called with the lock held. Holds `message` back as a repeat (false), or lets it through (true)
  // after the count line of the run it ends.
  bool Fold(LogSeverity severity, std::string_view message) {
    if (severity != LogSeverity::Error) {
      HoldCount();
      _foldable = false;
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (_foldable && message == _lastError) {
      ++_repeats;
      if (now - _runSince >= kFoldInterval) {
        HoldCount();
        _runSince = now;
      }
      return false;
    }
    HoldCount();
    _foldable = true;
    _lastError.assign(message);
    _runSince = now;
    return true;
  }

  // Called with the lock held.
  void HoldCount() {
    if (_repeats == 0) return;
    const int repeats = std::exchange(_repeats, 0);
    Hold(LogSeverity::Error, _lastError + " (repeated " + std::to_string(repeats) +
                                 (repeats == 1 ? " more time)" : " more times)"));
  }

  // Called with the lock held.
  void Hold(LogSeverity severity, std::string_view message) {
    std::FILE* stream = severity == LogSeverity::Info ? stdout : stderr;
    if (_held.empty() || _held.back().first != stream) _held.emplace_back(stream, std::string());
    _held.back().second.append(message).push_back('\n');
    _size += message.size() + 1;
  }

  StdoutBuffer() {
    std::atexit([] {
      StdoutBuffer& buffer = Instance();
      std::unique_lock guard(buffer._lock);
      buffer._direct = true;
      buffer.HoldCount();
      buffer.WriteOut(guard);
    });
    // No lock may be held by another thread at a fork, or the child would wait for it for ever. A
    // forked child has no flusher thread until its first held line starts one.
    ::pthread_atfork(
        [] {
          Instance()._lock.lock();
          Instance()._writing.lock();
        },
        [] {
          Instance()._writing.unlock();
          Instance()._lock.unlock();
        },
        [] {
          Instance()._writing.unlock();
          Instance()._lock.unlock();
          Instance()._flusherRunning = false;
        });
  }

  // Called with the lock held, which it lets go while it writes, so that writers on other threads do
  // not wait for the terminal. Lines go out in the order they came, across both streams: the next
  // writing waits for this one.
  void WriteOut(std::unique_lock<std::mutex>& guard) {
    if (_held.empty()) return;
    std::vector<std::pair<std::FILE*, std::string>> held;
    held.swap(_held);
    _size = 0;
    std::unique_lock writing(_writing);
    guard.unlock();
    for (const auto& [stream, text] : held) {
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fflush(stream);
    }
    writing.unlock();
    guard.lock();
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
        WriteOut(guard);
      }
    }).detach();
  }

  std::mutex _lock;
  std::mutex _writing;  // held while held lines are written, taken before _lock is let go
  std::condition_variable _due;
  std::vector<std::pair<std::FILE*, std::string>> _held;  // runs of lines for one stream each
  std::size_t _size = 0;
  bool _direct = false;
  bool _flusherRunning = false;
  bool _foldable = false;  // the last line was an Error line, _lastError
  std::string _lastError;
  int _repeats = 0;        // of _lastError, held back
  std::chrono::steady_clock::time_point _runSince;  // the run's first line, or its last count line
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

void Console::FlushAfterCrash() { StdoutBuffer::Instance().FlushAfterCrash(); }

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
