#pragma once
// How the records lie in a log buffer's content, and how the records are read back out of it.
//
// Each thread places its lines in slabs of its own: fixed-size pieces of the content, each starting at a
// multiple of SlabSize. A slab's unused tail stays zero, and so does a line whose copy a kill cut short
// until its first byte, which is stored last. Compact keeps every whole line and drops the rest: runs of
// zeros, a piece that starts neither at the content's start, at a slab's start nor right after a line
// end, and a piece without its line end. Content without zeros (as buffers of earlier versions hold)
// passes unchanged. Records never contain a zero byte: the JSON writer escapes every control character.
#include <cstddef>
#include <cstdint>
#include <span>

namespace DarozEzud {

class LogBufferContent {
 public:
  static constexpr int SlabSize = 4096;

  // Writes the whole lines of `content` to `out`, which has room for `content.size()` bytes, and
  // returns how many bytes it wrote.
  static std::size_t Compact(std::span<const std::uint8_t> content, std::uint8_t* out);
};

}  // namespace DarozEzud
