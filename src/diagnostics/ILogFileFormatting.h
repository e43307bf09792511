#pragma once
// A transformation of a buffer's content on its way into a flushed file, and back when it is read.
#include <cstdint>
#include <vector>

namespace DarozEzud {

class ILogFileFormatting {
 public:
  virtual ~ILogFileFormatting() = default;
  virtual std::vector<std::uint8_t> Formatting(std::vector<std::uint8_t> buffer) = 0;
  virtual std::vector<std::uint8_t> UnFormatting(std::vector<std::uint8_t> buffer) = 0;
};

}  // namespace DarozEzud
