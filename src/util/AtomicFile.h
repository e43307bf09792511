#pragma once
// Replaces a file's whole content so that readers, and a process that dies half-way, see either the
// old file or the complete new one: the content goes to a temporary file in the same directory, which
// is flushed to disk and then renamed over the destination.
#include <cstdint>
#include <span>
#include <string>

namespace DarozEzud {

class AtomicFile {
 public:
  // Writes `bytes` as the whole content of `path`; its directory must exist.
  static void Write(const std::string& path, std::span<const std::uint8_t> bytes);
  // Copies the regular file `source` over `dest`, permissions included.
  static void Copy(const std::string& source, const std::string& dest);
};

}  // namespace DarozEzud
