/*
 * Composes console text as a returned string, with the level name in brackets before the message
 * or the event's fields.
 */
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

// Returns an empty string, which ProfilerLog overrides with real text.
std::string ConsoleLog::Format(const LogEventData&) { return {}; }

std::string ProfilerLog::Format(const LogEventData& data) {
  std::string text = "[";
  text.append(LevelName(LogLevel::Event)).append("] Type : ").append(data.type).append(", ID : ").append(data.id);
  text.append(" Info : {");
  // Pairs keep the order of data.info; without pairs the text ends in "Info : {}".
  for (const auto& [key, value] : data.info) text.append(key).append(" : ").append(value);
  text.append("}");
  return text;
}

}  // namespace DarozEzud
