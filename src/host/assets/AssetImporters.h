#pragma once
// The registry of asset importers: each turns a file's bytes into an asset, picked by file extension.
// Importers run on worker threads for asynchronous loads, so they build assets only and never touch
// the scene graph. Extensions compare without regard to case.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/scene/Object.h"

namespace Host {
// Turns a file's bytes into an asset, chosen by file extension (".prefab", ".txt", ".bytes", ".asset", ...).
using Importer = std::function<std::shared_ptr<Object>(std::span<const std::byte> bytes, const std::string& name, std::string* error)>;
class AssetImporters {
 public:
  // A later registration for the same extension replaces the earlier one.
  static void Register(std::string extension, Importer importer);
  // Null when no importer is registered for the extension.
  static const Importer* Find(std::string_view extension);
  // Imports with the importer of `extension`, or as a TextAsset when there is none. Null with `error` set
  // when the importer fails; exceptions thrown by importers become errors too.
  static std::shared_ptr<Object> Import(std::string_view extension, std::span<const std::byte> bytes,
                                        const std::string& name, std::string* error);
};
}  // namespace Host
