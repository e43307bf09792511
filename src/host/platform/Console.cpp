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

// The standard-output sink's lines, held for a moment and written in one piece per stream run. Each
// thread holds its own lines, under a lock of its own that only it takes per line, so that threads
// logging at once never pass a shared cache line around; a thread writes them out a few milliseconds
// after the first held line, and Error lines, Flush, a full buffer, the thread's end and the end of the
// process write out every thread's lines at once. One thread's lines keep their order, across both
// streams; lines of different threads come out in runs of each thread's held lines. The object is
// never destroyed, so a line written while the process ends still finds it; from the end of the process
// on, lines go straight through.
class StdoutBuffer {
  using Runs = std::vector<std::pair<std::FILE*, std::string>>;

  // One thread's held lines: runs of lines for one stream each.
  struct Held {
    std::mutex lock;
    Runs runs;
    std::size_t size = 0;
  };

  // Registers the thread's lines with the buffer on the thread's first line, and writes them out and
  // unregisters them when the thread ends. A line from a later thread-exit step registers a hold
  // anew, which the next writing out empties.
  struct ThreadSlot {
    Held* held = nullptr;
    ~ThreadSlot() {
      if (held) Instance().Retire(std::exchange(held, nullptr));
    }
  };

 public:
  static StdoutBuffer& Instance() {
    static StdoutBuffer* buffer = new StdoutBuffer;
    return *buffer;
  }

  void Write(LogSeverity severity, std::string_view message) {
    if (severity == LogSeverity::Error || _direct.load(std::memory_order_acquire) ||
        _afterError.load(std::memory_order_acquire)) {
      WriteInOrder(severity, message);
      return;
    }
    Held& held = Mine();
    bool wasEmpty = false;
    bool full = false;
    {
      std::lock_guard guard(held.lock);
      wasEmpty = held.runs.empty();
      held.size += Append(held.runs, severity, message);
      full = held.size >= kLimit;
    }
    if (full) {
      WriteOutAll();
    } else if (wasEmpty) {
      Arm();
    }
  }

  void Flush() { WriteOutAll(); }

  // From a fatal signal's handler: the held lines are the last the process said before it died. Only
  // plain writes. Another thread may be writing out the lines before them: they go first, so this waits
  // for it a moment; a lock that stays taken may belong to the thread that crashed, and then the lines
  // behind it are given up.
  void FlushAfterCrash() {
    if (!TakeSoon(_writing)) return;
    if (TakeSoon(_registryLock)) {
      for (Held* held : _threads) {
        if (!TakeSoon(held->lock)) continue;
        for (const auto& [stream, text] : held->runs) {
          const int fd = stream == stdout ? STDOUT_FILENO : STDERR_FILENO;
          for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
          }
        }
        held->runs.clear();
        held->size = 0;
        held->lock.unlock();
      }
      _registryLock.unlock();
    }
    _writing.unlock();
  }

 private:
  // What one thread holds before it writes out every thread's lines.
  static constexpr std::size_t kLimit = 64 * 1024;
  // How long a crash waits for a lock another thread holds, in steps of a millisecond.
  static constexpr int kCrashWaitSteps = 500;
  static constexpr auto kDelay = std::chrono::milliseconds(5);
  // A run of identical Error lines (a retry loop that fails many times a second) shows as its first
  // line and then one line with the count of the repeats: when another line comes, every ten seconds
  // while it lasts, and at the end of the process.
  static constexpr auto kFoldInterval = std::chrono::seconds(10);

  // Tries `lock` for a moment with what a signal handler may call.
  static bool TakeSoon(std::mutex& lock) {
    for (int step = 0; step < kCrashWaitSteps; ++step) {
      if (lock.try_lock()) return true;
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }

  // Adds the line to `runs`; returns its size.
  static std::size_t Append(Runs& runs, LogSeverity severity, std::string_view message) {
    std::FILE* stream = severity == LogSeverity::Info ? stdout : stderr;
    if (runs.empty() || runs.back().first != stream) runs.emplace_back(stream, std::string());
    runs.back().second.append(message).push_back('\n');
    return message.size() + 1;
  }

  Held& Mine() {
    thread_local ThreadSlot slot;
    if (!slot.held) {
      auto held = std::make_unique<Held>();
      std::lock_guard guard(_registryLock);
      _threads.push_back(held.get());
      slot.held = held.release();
    }
    return *slot.held;
  }

  void Retire(Held* held) {
    WriteOutAll();
    {
      std::lock_guard guard(_registryLock);
      std::erase(_threads, held);
    }
    delete held;
  }

  // Error lines, the first line after a run of them, and every line from the end of the process on: in
  // order behind everything every thread holds, under the fold's lock.
  void WriteInOrder(LogSeverity severity, std::string_view message) {
    std::lock_guard guard(_lock);
    if (!Fold(severity, message)) return;
    if (severity != LogSeverity::Error && !_direct.load(std::memory_order_relaxed)) {
      // The run's count line is out: the line itself joins its thread's held lines.
      Held& held = Mine();
      {
        std::lock_guard heldGuard(held.lock);
        held.size += Append(held.runs, severity, message);
      }
      Arm();
      return;
    }
    Runs line;
    Append(line, severity, message);
    std::lock_guard writing(_writing);
    WriteOutHeld();
    WriteRuns(line);
  }

  // Called with `_lock` held. Lets `message` through (true) or holds it back as a repeat (false); a line
  // that ends a run of repeats is preceded by the run's count line.
  bool Fold(LogSeverity severity, std::string_view message) {
    if (severity != LogSeverity::Error) {
      WriteCount();
      _foldable = false;
      _afterError.store(false, std::memory_order_release);
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (_foldable && message == _lastError) {
      ++_repeats;
      if (now - _runSince >= kFoldInterval) {
        WriteCount();
        _runSince = now;
      }
      return false;
    }
    WriteCount();
    _foldable = true;
    _afterError.store(true, std::memory_order_release);
    _lastError.assign(message);
    _runSince = now;
    return true;
  }

  // Called with `_lock` held: the count line of the run of repeats, behind everything held.
  void WriteCount() {
    if (_repeats == 0) return;
    const int repeats = std::exchange(_repeats, 0);
    Runs count;
    Append(count, LogSeverity::Error,
           _lastError + " (repeated " + std::to_string(repeats) + (repeats == 1 ? " more time)" : " more times)"));
    std::lock_guard writing(_writing);
    WriteOutHeld();
    WriteRuns(count);
  }

  StdoutBuffer() {
    std::atexit([] {
      StdoutBuffer& buffer = Instance();
      std::lock_guard guard(buffer._lock);
      buffer._direct.store(true, std::memory_order_release);
      buffer.WriteCount();
      buffer.WriteOutAll();
    });
    // No lock may be held by another thread at a fork, or the child would wait for it for ever. The
    // child starts with nothing held (the parent writes those lines) and with no flusher thread until
    // its first held line starts one.
    ::pthread_atfork(
        [] {
          StdoutBuffer& buffer = Instance();
          buffer._lock.lock();
          buffer._writing.lock();
          buffer._registryLock.lock();
          for (Held* held : buffer._threads) held->lock.lock();
          buffer._flusherLock.lock();
        },
        [] { Instance().UnlockAfterFork(false); }, [] { Instance().UnlockAfterFork(true); });
  }

  void UnlockAfterFork(bool child) {
    if (child) {
      _flusherRunning = false;
      _armed.store(false, std::memory_order_relaxed);
    }
    _flusherLock.unlock();
    for (Held* held : _threads) {
      if (child) {
        held->runs.clear();
        held->size = 0;
      }
      held->lock.unlock();
    }
    _registryLock.unlock();
    _writing.unlock();
    _lock.unlock();
  }

  // Every thread's held lines, behind whatever is being written now.
  void WriteOutAll() {
    std::lock_guard writing(_writing);
    WriteOutHeld();
  }

  // Called with `_writing` held, so that lines taken out of a thread's hold go out before any that
  // thread writes later.
  void WriteOutHeld() {
    std::lock_guard registry(_registryLock);
    for (Held* held : _threads) {
      {
        std::lock_guard guard(held->lock);
        if (held->runs.empty()) continue;
        _out.swap(held->runs);
        held->size = 0;
      }
      WriteRuns(_out);
      _out.clear();
    }
  }

  static void WriteRuns(const Runs& runs) {
    for (const auto& [stream, text] : runs) {
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fflush(stream);
    }
  }

  // A thread's first held line since the last writing out: the flusher writes it out in a moment.
  void Arm() {
    if (_armed.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard guard(_flusherLock);
    if (!_flusherRunning) {
      _flusherRunning = true;
      std::thread([this] {
        std::unique_lock sleep(_flusherLock);
        while (true) {
          _due.wait(sleep, [this] { return _armed.load(std::memory_order_acquire); });
          _due.wait_for(sleep, kDelay);
          _armed.store(false, std::memory_order_release);
          sleep.unlock();
          WriteOutAll();
          sleep.lock();
        }
      }).detach();
    }
    _due.notify_one();
  }

  std::mutex _lock;          // the fold's state; taken by Error lines and the line after them
  std::mutex _writing;       // held while lines are written, so that they go out in the order taken
  std::mutex _registryLock;  // guards `_threads`
  std::vector<Held*> _threads;
  Runs _out;  // lines on their way out, under `_writing`
  std::mutex _flusherLock;
  std::condition_variable _due;
  std::atomic<bool> _armed{false};
  bool _flusherRunning = false;  // under `_flusherLock`
  std::atomic<bool> _direct{false};
  // The last line was an Error line: the next line of any severity goes through the fold.
  std::atomic<bool> _afterError{false};
  bool _foldable = false;  // the last line was an Error line, _lastError
  std::string _lastError;
  int _repeats = 0;  // of _lastError, held back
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
