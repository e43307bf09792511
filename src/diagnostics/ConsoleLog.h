#pragma once
// Sinks that only produce console text and keep nothing.
#include "diagnostics/ILog.h"

namespace DarozEzud {

class ConsoleLog : public ILog {
 public:
  void Initialize() override {}
  // "[Level] message".
  std::string Format(LogLevel level, std::string_view format, std::span<const FormatArg> args) override;
  // Events have no console text.
  std::string Format(const LogEventData& data) override;
};

class ProfilerLog : public ConsoleLog {
 public:
  // "[Event] Type : t, ID : i Info : {k : vk2 : v2}" — pairs follow each other without a separator.
  std::string Format(const LogEventData& data) override;
  using ConsoleLog::Format;
};

}  // namespace DarozEzud
