/*
 * Turns the JSON text of a bundle build's manifest into an object that answers questions about
 * names, hashes and dependencies, and writes such an object back to JSON. Parse checks the whole
 * document before it constructs anything, so a caller gets either a complete manifest or null. The
 * constructor indexes the bundles by name, and the hash and dependency queries go through that
 * index by way of Find. An unknown name gives an empty answer, not an error.
 */
#include "host/assets/AssetBundleManifest.h"

#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace Host {

AssetBundleManifest::AssetBundleManifest(std::vector<Bundle> bundles, std::string name)
    : Object(std::move(name)), _bundles(std::move(bundles)) {
  // The index holds positions in _bundles, so that vector must not be reordered afterwards. Were a
  // name to occur twice, emplace would keep the first position; Parse refuses such lists, but the
  // constructor doesn't check.
  for (size_t i = 0; i < _bundles.size(); ++i) _byName.emplace(_bundles[i].name, i);
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::span<const std::byte> bytes,
                                                                const std::string& name, std::string* error) {
  auto fail = [&](const std::string& message) -> std::shared_ptr<AssetBundleManifest> {
    if (error) *error = "Bundle manifest: " + message;
    return nullptr;
  };
  const char* text = reinterpret_cast<const char*>(bytes.data());
  // The last argument turns exceptions off: malformed or empty input comes back as a discarded
  // value, which the next line tests.
  nlohmann::json document = nlohmann::json::parse(text, text + bytes.size(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return fail("not a JSON object");
  auto list = document.find("bundles");
  if (list == document.end() || !list->is_array()) return fail("no \"bundles\" list");
  std::vector<Bundle> bundles;
  bundles.reserve(list->size());
  std::unordered_set<std::string> names;
  for (const auto& item : *list) {
    // Each earlier item has been appended by now, so the size is this item's zero-based index: the
    // third item is reported as "bundle 2".
    const std::string position = "bundle " + std::to_string(bundles.size());
    if (!item.is_object()) return fail(position + " is not an object");
    Bundle bundle;
    auto itemName = item.find("name");
    if (itemName == item.end() || !itemName->is_string() || itemName->get_ref<const std::string&>().empty()) {
      return fail(position + " has no name");
    }
    bundle.name = itemName->get<std::string>();
    if (!names.insert(bundle.name).second) return fail("bundle '" + bundle.name + "' is listed twice");
    if (auto hash = item.find("hash"); hash != item.end()) {
      if (!hash->is_string()) return fail("bundle '" + bundle.name + "' has a hash that is not text");
      bundle.hash = hash->get<std::string>();
    }
    if (auto dependencies = item.find("dependencies"); dependencies != item.end()) {
      if (!dependencies->is_array()) return fail("bundle '" + bundle.name + "' has dependencies that are not a list");
      for (const auto& dependency : *dependencies) {
        if (!dependency.is_string()) return fail("bundle '" + bundle.name + "' lists a dependency that is not a name");
        bundle.dependencies.push_back(dependency.get<std::string>());
      }
    }
    bundles.push_back(std::move(bundle));
  }
  // Dependencies need a second pass because a bundle may name one listed after it; names is
  // complete only now. Longer cycles, such as a to b and back to a, are accepted here.
  for (const Bundle& bundle : bundles) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& dependency : bundle.dependencies) {
      if (dependency == bundle.name) return fail("bundle '" + bundle.name + "' depends on itself");
      if (!names.contains(dependency)) {
        return fail("bundle '" + bundle.name + "' depends on '" + dependency + "', which the manifest does not list");
      }
      if (!seen.insert(dependency).second) return fail("bundle '" + bundle.name + "' lists '" + dependency + "' twice");
    }
  }
  return std::make_shared<AssetBundleManifest>(std::move(bundles), name);
}

std::string AssetBundleManifest::ToJson() const {
  nlohmann::json list = nlohmann::json::array();
  for (const Bundle& bundle : _bundles) {
    // The hash is written even when empty, and Parse reads it back as the same empty text.
    list.push_back({{"name", bundle.name}, {"hash", bundle.hash}, {"dependencies", bundle.dependencies}});
  }
  return nlohmann::json{{"bundles", std::move(list)}}.dump(1);
}

const AssetBundleManifest::Bundle* AssetBundleManifest::Find(std::string_view bundleName) const {
  auto it = _byName.find(std::string(bundleName));
  // The pointer leads into _bundles, so it is valid only while this manifest lives.
  return it == _byName.end() ? nullptr : &_bundles[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  names.reserve(_bundles.size());
  for (const Bundle& bundle : _bundles) names.push_back(bundle.name);
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundleName) const {
  const Bundle* bundle = Find(bundleName);
  return bundle ? bundle->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundleName) const {
  std::vector<std::string> found;
  // Seeding with the starting name keeps it out of the result when a cycle leads back to it. With
  // a needing b and c, both needing d, and d needing a, the rounds add b and c, then d once, then
  // nothing, which ends the loop.
  std::unordered_set<std::string> seen{std::string(bundleName)};
  // Breadth first, so nearer bundles come before those they need.
  std::vector<std::string> frontier{std::string(bundleName)};
  while (!frontier.empty()) {
    std::vector<std::string> nextFrontier;
    for (const std::string& current : frontier) {
      const Bundle* bundle = Find(current);
      if (!bundle) continue;
      for (const std::string& dependency : bundle->dependencies) {
        if (seen.insert(dependency).second) {
          found.push_back(dependency);
          nextFrontier.push_back(dependency);
        }
      }
    }
    frontier = std::move(nextFrontier);
  }
  return found;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view bundleName) const {
  const Bundle* bundle = Find(bundleName);
  return bundle ? bundle->hash : std::string();
}

}  // namespace Host
