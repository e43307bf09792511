#pragma once
// A transformation of a buffer's content on its way into a flushed file, and back when it is read.
#include <cstdint>
#include <span>
#include <vector>

namespace DarozEzud {

class ILogFileFormatting {
 public:
  virtual ~ILogFileFormatting() = default;
  // The bytes to store for `buffer`: either `buffer` itself or bytes placed in `scratch`, so that an
  // unchanged megabyte of content is never copied on its way to the file.
  virtual std::span<const std::uint8_t> Formatting(std::span<const std::uint8_t> buffer,
                                                   std::vector<std::uint8_t>& scratch) = 0;
  virtual std::span<const std::uint8_t> UnFormatting(std::span<const std::uint8_t> buffer,
                                                     std::vector<std::uint8_t>& scratch) = 0;
};

}  // namespace DarozEzud
