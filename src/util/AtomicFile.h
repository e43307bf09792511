#pragma once
// Replaces a file's whole content so that readers, and a process that dies half-way, see either the
// old file or the complete new one: the content goes to a temporary file in the same directory, which
// is flushed to disk and then renamed over the destination. A destination that is a symbolic link is
// followed first, so the link stays and its target gets the new content.
#include <cstdint>
#include <span>
#include <string>

namespace DarozEzud {

class AtomicFile {
 public:
  // Writes `bytes` as the whole content of `path`; its directory must exist. A file that is replaced
  // keeps its permission bits.
  static void Write(const std::string& path, std::span<const std::uint8_t> bytes);
  // Copies the regular file `source` over `dest`, permissions included.
  static void Copy(const std::string& source, const std::string& dest);
};

}  // namespace DarozEzud
