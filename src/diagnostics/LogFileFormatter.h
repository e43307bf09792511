#pragma once
// The formatter of the log writers: flushed files hold the records exactly as they were buffered.
#include "diagnostics/ILogFileFormatting.h"

namespace DarozEzud {

class LogFileFormatter : public ILogFileFormatting {
 public:
  std::vector<std::uint8_t> Formatting(std::vector<std::uint8_t> buffer) override { return buffer; }
  std::vector<std::uint8_t> UnFormatting(std::vector<std::uint8_t> buffer) override { return buffer; }
};

}  // namespace DarozEzud
