#include "diagnostics/LogBufferContent.h"

#include <cstring>

namespace DarozEzud {

std::size_t LogBufferContent::Compact(std::span<const std::uint8_t> content, std::uint8_t* out) {
  const std::uint8_t* const begin = content.data();
  const std::size_t size = content.size();
  std::size_t written = 0;
  std::size_t at = 0;
  bool lineStart = true;  // `at` is where a line may begin
  while (at < size) {
    if (begin[at] == 0) {
      while (at < size && begin[at] == 0) ++at;
      // Behind zeros only a slab's start begins a line: anything else is the rest of a line whose head
      // was never stored.
      lineStart = at % SlabSize == 0;
      continue;
    }
    // The stretch up to the next zero holds no hole: its lines are whole once they end in a line end.
    const void* zero = std::memchr(begin + at, 0, size - at);
    const std::size_t stretchEnd = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - begin) : size;
    std::size_t from = at;
    if (!lineStart) {
      const void* end = std::memchr(begin + at, '\n', stretchEnd - at);
      from = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - begin) + 1 : stretchEnd;
    }
    if (from < stretchEnd) {
      const void* last = ::memrchr(begin + from, '\n', stretchEnd - from);
      if (last) {
        const std::size_t to = static_cast<std::size_t>(static_cast<const std::uint8_t*>(last) - begin) + 1;
        std::memcpy(out + written, begin + from, to - from);
        written += to - from;
      }
    }
    at = stretchEnd;
    lineStart = false;
  }
  return written;
}

}  // namespace DarozEzud
