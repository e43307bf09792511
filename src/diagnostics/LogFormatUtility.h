#pragma once
// Formats only when there is something to format: without arguments the text stays as it is, braces included.
#include <span>
#include <string>
#include <string_view>

#include "util/StringFormat.h"

namespace DarozEzud {

class LogFormatUtility {
 public:
  static std::string Format(std::string_view format, std::span<const FormatArg> args);
};

}  // namespace DarozEzud
