#pragma once
// The engine's console: one line at a time with one of three severities, to a replaceable sink.
#include <functional>
#include <string>
#include <string_view>

namespace Host {

enum class LogSeverity { Info, Warning, Error };

std::string_view SeverityName(LogSeverity severity);

class Console {
 public:
  using Sink = std::function<void(LogSeverity, std::string_view)>;

  static void Log(std::string_view message) { Write(LogSeverity::Info, message); }
  static void LogWarning(std::string_view message) { Write(LogSeverity::Warning, message); }
  static void LogError(std::string_view message) { Write(LogSeverity::Error, message); }
  static void Write(LogSeverity severity, std::string_view message);

  // Writes out what the standard-output sink holds. It keeps lines for a few milliseconds, so that a
  // burst of lines costs one write rather than one each; an Error line, the end of a frame, a full
  // buffer and the end of the process write them out at once. It also shows a run of identical Error
  // lines as the first one and a count of the repeats. A sink set here gets every line as it comes.
  static void Flush();
  // Flush for a fatal signal's handler: writes the held lines with plain writes, taking no lock that
  // may be held, so that the lines said just before a crash are not lost with the process.
  static void FlushAfterCrash();

  // Replaces the sink and returns the previous one; an empty sink restores the standard-output sink.
  // Callable from any thread; a line being written while the sink changes goes to one of the two.
  static Sink SetSink(Sink sink);
};

}  // namespace Host
