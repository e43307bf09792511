#include "host/assets/AssetImporters.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "host/assets/TextAsset.h"

namespace Host {
namespace {

struct Registry {
  std::mutex lock;  // guards byExtension and importers
  std::map<std::string, const Importer*, std::less<>> byExtension;
  // Importers are never freed, so a pointer handed out by Find stays valid after a re-registration.
  std::deque<Importer> importers;
};

Registry& Shared() {
  // Never destroyed: importers run on worker threads, which may still be busy while the process exits.
  static auto* registry = new Registry;
  return *registry;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

void AssetImporters::Register(std::string extension, Importer importer) {
  Registry& registry = Shared();
  std::lock_guard guard(registry.lock);
  registry.importers.push_back(std::move(importer));
  registry.byExtension[Lower(extension)] = &registry.importers.back();
}

const Importer* AssetImporters::Find(std::string_view extension) {
  Registry& registry = Shared();
  std::lock_guard guard(registry.lock);
  auto it = registry.byExtension.find(Lower(extension));
  return it == registry.byExtension.end() ? nullptr : it->second;
}

std::shared_ptr<Object> AssetImporters::Import(std::string_view extension, std::span<const std::byte> bytes,
                                               const std::string& name, std::string* error) {
  const Importer* importer = Find(extension);
  if (!importer || !*importer) return std::make_shared<TextAsset>(name, bytes);
  std::string message;
  std::shared_ptr<Object> asset;
  try {
    asset = (*importer)(bytes, name, &message);
  } catch (const std::exception& failure) {
    asset = nullptr;
    message = failure.what();
  }
  if (!asset && message.empty()) message = "the importer produced no asset";
  if (!asset && error) *error = message;
  return asset;
}

}  // namespace Host
