#pragma once
// Writes bundle files in the form BundleArchive reads: reserved leading bytes, then a ZIP archive with one
// entry per asset and the index. The same assets give the same bytes, so an unchanged bundle keeps its
// MD5 from one build to the next and is not downloaded again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Host {

class BundleWriter {
 public:
  // The leading bytes a shipped bundle carries before its archive; the loaders open bundles at this offset.
  static constexpr std::size_t ReservedSize = 96;

  explicit BundleWriter(std::string bundleName);

  // Adds an asset under `name` ("Assets/UI/Login/Background.png") recording `type` for it. With `compress`
  // the bytes are stored as a zstd frame when that makes them smaller. False, adding nothing, when the name
  // is empty, reserved or already taken (names compare without regard to case).
  bool Add(std::string name, std::string type, std::vector<std::byte> bytes, bool compress = true);
  std::size_t assetCount() const { return _assets.size(); }

  // The whole file: `reserved` leading bytes (a signature, the format and the bundle name, zero-padded),
  // then the archive. Empty with `error` set when the archive cannot be written.
  std::vector<std::uint8_t> Build(std::size_t reserved, std::string* error) const;
  // Build, then write to `path` through a temporary file renamed into place.
  bool WriteFile(const std::string& path, std::size_t reserved, std::string* error) const;

 private:
  struct Asset {
    std::string name;
    std::string type;
    std::vector<std::byte> stored;  // the entry's bytes: the asset, or its zstd frame
    std::uint64_t size = 0;         // the asset's own size
    bool zstd = false;
  };
  std::string _name;
  std::vector<Asset> _assets;
};

}  // namespace Host
