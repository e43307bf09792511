#pragma once
// The file sink: code lines and event records go to crash-safe mapped buffers, one writer per stream,
// flushed to dated files that are deleted three days after the time in their name.
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/ILog.h"
#include "diagnostics/ILogWritable.h"

namespace DarozEzud {

class FileLog : public ILog, public ILogFlushable, public ILogDisposable {
 public:
  // Age in seconds after which a flushed file is deleted.
  static constexpr std::int64_t _timeout = 259200;
  // The epoch of flushed-file names.
  static constexpr std::chrono::sys_seconds StandardTime{};

  // The log root is `logRoot`, or LogFileUtil::LogDirector() when empty (asked each time a writer is made,
  // so a sink made before the application's folders are set still lands in the right place).
  explicit FileLog(std::string logRoot = {});
  ~FileLog() override;

  void Initialize() override;
  // Writes the code record and returns "[Level] message".
  std::string Format(LogLevel level, std::string_view format, std::span<const FormatArg> args) override;
  // Writes the event record; events have no console text.
  std::string Format(const LogEventData& data) override;
  // Pushes the stream's buffer to its dated file; failures are swallowed.
  void Flush(LogType logtype) override;
  // Closes the writers without flushing. The sink stays usable: a later call makes fresh writers over
  // the same buffers.
  void Dispose() override;

 private:
  struct Slot {
    std::atomic<ILogWritable*> writer{nullptr};  // the stream's writer, null until made or when making failed
    bool tried = false;                          // a writer was asked for since the last Dispose
  };

  std::string Root() const;
  void Write(LogType type, LogLevel level, std::string_view msg);
  void Write(LogType type, const LogEventData& data);
  ILogWritable* GetLogNode(LogType type);
  void CheckLogFileTimeout(LogType type, const std::string& root);

  const std::string _logRoot;
  std::array<Slot, 3> _writers;  // by stream value; entry 0 is unused
  // Guards making and disposing writers and `_built`. Looking a made writer up takes no lock.
  std::mutex _writersLock;
  // Every writer made by this sink. Disposed ones stay until the sink dies, so that a call that picked
  // one up just before Dispose finds a closed writer rather than freed memory.
  std::vector<std::unique_ptr<ILogWritable>> _built;
};

}  // namespace DarozEzud
