/*
 * Hands text with arguments to the namespace's free Format, qualified because the bare name would
 * find this member.
 */
#include "diagnostics/LogFormatUtility.h"

namespace DarozEzud {

std::string LogFormatUtility::Format(std::string_view format, std::span<const FormatArg> args) {
  if (args.empty()) return std::string(format);
  return DarozEzud::Format(format, args);
}

}  // namespace DarozEzud
