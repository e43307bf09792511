#pragma once
// How much a download may still write: the space left to unprivileged programs on the file system that
// holds a folder.
#include <cstdint>
#include <optional>
#include <string>

namespace Velk::NoHotFix {

class DiskSpace {
 public:
  // Bytes free for this program on the file system of `folder`, or of its nearest existing parent when
  // the folder is not made yet; empty when the system cannot tell.
  static std::optional<std::int64_t> Available(const std::string& folder);
};

}  // namespace Velk::NoHotFix
