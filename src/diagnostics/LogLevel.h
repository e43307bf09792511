#pragma once
// Log levels and log streams. A level's name is the text that appears in console lines and records.
#include <cstdint>
#include <string_view>

namespace DarozEzud {

enum class LogLevel : std::int32_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5, Event = 6 };

// The log stream: text lines or structured event records. There is no stream 0.
enum class LogType : std::uint8_t { Code = 1, Event = 2 };

std::string_view LevelName(LogLevel level);

}  // namespace DarozEzud
