#include "diagnostics/ConsoleLog.h"

#include "diagnostics/LogFormatUtility.h"

namespace DarozEzud {

std::string ConsoleLog::Format(LogLevel level, std::string_view format, std::span<const FormatArg> args) {
  std::string text = "[";
  text += LevelName(level);
  text += "] ";
  text += LogFormatUtility::Format(format, args);
  return text;
}

std::string ConsoleLog::Format(const LogEventData&) { return {}; }

std::string ProfilerLog::Format(const LogEventData& data) {
  std::string text = "[" + std::string(LevelName(LogLevel::Event)) + "] Type : " + data.type + ", ID : " + data.id +
                     " Info : {";
  for (const auto& [key, value] : data.info) text += key + " : " + value;
  text += "}";
  return text;
}

}  // namespace DarozEzud
