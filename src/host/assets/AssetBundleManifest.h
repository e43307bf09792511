#pragma once
// The manifest of one bundle build: every bundle name with its direct dependencies and content hash. The
// build stores it in the manifest bundle (named after the platform folder) as the asset named
// AssetBundleManifest::AssetName, whose bytes are JSON:
//   { "bundles": [ { "name": "ui/login", "hash": "<32 hex digits>", "dependencies": ["ui/common"] }, ... ] }
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/scene/Object.h"

namespace Host {

class AssetBundleManifest final : public Object {
 public:
  // The fixed name under which the manifest bundle holds this object.
  static constexpr std::string_view AssetName = "AssetBundleManifest";
  // The type name the bundle index records for it.
  static constexpr std::string_view TypeName = "AssetBundleManifest";

  struct Bundle {
    std::string name;
    std::string hash;  // 32 lower-case hexadecimal digits; empty when the build gave none
    std::vector<std::string> dependencies;  // direct ones, in build order
  };

  explicit AssetBundleManifest(std::vector<Bundle> bundles, std::string name = std::string(AssetName));

  // Null with `error` set when the bytes are not a manifest: malformed JSON, a bundle listed twice, a
  // dependency on an unlisted bundle or on itself.
  static std::shared_ptr<AssetBundleManifest> Parse(std::span<const std::byte> bytes, const std::string& name,
                                                    std::string* error);
  std::string ToJson() const;

  // Bundle names in build order.
  std::vector<std::string> GetAllAssetBundles() const;
  // Empty for a bundle without dependencies or one the manifest does not list.
  std::vector<std::string> GetDirectDependencies(std::string_view bundleName) const;
  // Every bundle reached through dependencies, each once, nearest first; stops at cycles.
  std::vector<std::string> GetAllDependencies(std::string_view bundleName) const;
  // Empty for an unlisted bundle.
  std::string GetAssetBundleHash(std::string_view bundleName) const;

 private:
  const Bundle* Find(std::string_view bundleName) const;

  std::vector<Bundle> _bundles;
  std::unordered_map<std::string, size_t> _byName;  // bundle name -> index in _bundles
};

}  // namespace Host
