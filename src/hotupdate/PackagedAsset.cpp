/*
 * Both readers follow one path: load the asset synchronously, copy its content into a container
 * the caller owns, then give the loaded reference back. A failed load returns nullopt early, with
 * no reference to release.
 */
#include "hotupdate/PackagedAsset.h"

#include "assets/AssetModule.h"
#include "host/assets/TextAsset.h"

namespace DarozEzud {

std::optional<std::vector<std::uint8_t>> PackagedAsset::ReadBytes(const std::string& assetPath) {
  IAssetModule& source = AssetModule::Inst();
  const auto asset = source.LoadSync<Host::TextAsset>(assetPath);
  if (!asset) return std::nullopt;
  const auto bytes = asset->bytes();
  std::vector<std::uint8_t> copy(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
  // Unloading comes last, so the returned copy does not depend on the asset staying loaded.
  source.Unload(asset);
  return copy;
}

std::optional<std::string> PackagedAsset::ReadText(const std::string& assetPath) {
  IAssetModule& source = AssetModule::Inst();
  const auto asset = source.LoadSync<Host::TextAsset>(assetPath);
  if (!asset) return std::nullopt;
  std::string text(asset->text());
  source.Unload(asset);
  return text;
}

}  // namespace DarozEzud
