#pragma once
// The registry of asset importers: each turns a file's bytes into an asset, picked by file extension.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/Object.h"

namespace Host {
// Turns a file's bytes into an asset, chosen by file extension (".prefab", ".txt", ".bytes", ".asset", ...).
using Importer = std::function<std::shared_ptr<Object>(std::span<const std::byte> bytes, const std::string& name, std::string* error)>;
class AssetImporters { public: static void Register(std::string extension, Importer importer); static const Importer* Find(std::string_view extension); };
}  // namespace Host
