#pragma once
// Reads a packaged asset (such as "Version.txt" or "VersionFile.bytes") whole, by its asset path,
// through the asset module, and gives its reference back. The hot update reads the package's version files only through here, so the
// source they come from is chosen in one place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DarozEzud {

class PackagedAsset {
 public:
  // The asset's bytes, or none when the package has no such asset.
  static std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& assetPath);
  // The asset's content as UTF-8 text without a leading byte-order mark, or none.
  static std::optional<std::string> ReadText(const std::string& assetPath);
};

}  // namespace DarozEzud
