/*
 * Turns an editor message and its arguments into one text and writes it to the host console.
 */
#include "diagnostics/MDebug.h"

#include "diagnostics/LogFormatUtility.h"
#include "host/platform/Console.h"

namespace DarozEzud {

void MDebug::WriteFormatted(int severity, std::string_view format, std::span<const FormatArg> args) {
  const std::string text = LogFormatUtility::Format(format, args);
  // The order must match the numbers the header's templates pass: EditorWarning's 1 picks Warning.
  static constexpr Host::LogSeverity severities[] = {Host::LogSeverity::Info, Host::LogSeverity::Warning,
                                                     Host::LogSeverity::Error};
  Host::Console::Write(severities[severity], text);
}

}  // namespace DarozEzud
