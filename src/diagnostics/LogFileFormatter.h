#pragma once
// The formatter of the log writers: flushed files hold the records exactly as they were buffered.
#include "diagnostics/ILogFileFormatting.h"

namespace DarozEzud {

class LogFileFormatter : public ILogFileFormatting {
 public:
  std::span<const std::uint8_t> Formatting(std::span<const std::uint8_t> buffer, std::vector<std::uint8_t>&) override {
    return buffer;
  }
  std::span<const std::uint8_t> UnFormatting(std::span<const std::uint8_t> buffer,
                                             std::vector<std::uint8_t>&) override {
    return buffer;
  }
};

}  // namespace DarozEzud
