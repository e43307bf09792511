/*
 * Turns a level into its fixed name, a view of a string literal that needs no owner.
 */
#include "diagnostics/LogLevel.h"

namespace DarozEzud {

std::string_view LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "Trace";
    case LogLevel::Debug:
      return "Debug";
    case LogLevel::Info:
      return "Info";
    case LogLevel::Warn:
      return "Warn";
    case LogLevel::Error:
      return "Error";
    case LogLevel::Fatal:
      return "Fatal";
    case LogLevel::Event:
      return "Event";
  }
  // Reached only by a number cast to the enum, such as 7.
  return "Unknown";
}

}  // namespace DarozEzud
