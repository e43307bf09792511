#pragma once
// The sink interfaces of the log facade. A sink turns a call into the console text and may persist it.
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/LogEventData.h"
#include "diagnostics/LogLevel.h"
#include "util/StringFormat.h"

namespace DarozEzud {

class ILog {
 public:
  virtual ~ILog() = default;
  virtual void Initialize() = 0;
  // The console text of a level call; a sink that keeps records writes one here.
  virtual std::string Format(LogLevel level, std::string_view format, std::span<const FormatArg> args) = 0;
  // The console text of an event record.
  virtual std::string Format(const LogEventData& data) = 0;
};

// A sink that keeps local log files and can push a stream's buffered content to them.
class ILogFlushable {
 public:
  virtual ~ILogFlushable() = default;
  virtual void Flush(LogType logtype) = 0;
};

// A sink that must release what it holds (mapped buffers, files) when the facade is disposed.
class ILogDisposable {
 public:
  virtual ~ILogDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace DarozEzud
