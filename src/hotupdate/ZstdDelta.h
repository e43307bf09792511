#pragma once
// Deltas between two versions of a file: a zstd frame compressed against the old file as its prefix,
// with long-distance matching and a window that covers the old file, so that bytes which only moved
// are found wherever they lie. The publisher makes them in memory; a client applies one streaming,
// holding the old file mapped and little else.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace DarozEzud {

class ZstdDelta {
 public:
  // The level deltas are made at by default: slow to make, which the publisher does once, and as fast
  // to apply as any other level.
  static constexpr int kDefaultLevel = 19;

  // The delta that turns `base` into `target`. Throws InvalidOperationException when zstd fails.
  static std::vector<std::byte> Make(std::span<const std::byte> base, std::span<const std::byte> target,
                                     int level = kDefaultLevel);

  // The window a delta asks its reader to hold, from its frame header; -1 when the bytes hold no zstd
  // frame header.
  static std::int64_t DeclaredWindow(std::span<const std::byte> head);

  struct Applied {
    bool ok = false;
    std::string error;  // why it failed, for the log
    std::string md5;    // the result's digest (32 lower-case hexadecimal digits) when it succeeded
  };
  // Writes `basePath` patched by the delta at `deltaPath` to `outPath`, replacing it. The result must be
  // exactly `expectedSize` bytes: a delta that would write more stops at the first byte too many. A
  // base or a declared window above `maxWindow` is refused before anything is decoded. On failure
  // `outPath` is removed.
  static Applied Apply(const std::string& basePath, const std::string& deltaPath, const std::string& outPath,
                       std::int64_t expectedSize, std::int64_t maxWindow);
};

}  // namespace DarozEzud
