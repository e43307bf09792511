/*
 * Indexes the files below a folder and imports them into engine objects on demand. Scan fills the
 * table of asset paths, and LoadSync serves only paths in it, so a file added later is not found
 * until the next scan. The first import of a path is cached and shared by later loads until Unload
 * or Dispose lets it go.
 */
#include "assets/EditorAssetModule.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "core/MacroDefine.h"
#include "host/platform/Application.h"
#include "host/assets/AssetImporters.h"
#include "host/platform/Console.h"
#include "host/scene/GameObject.h"

namespace DarozEzud {

namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Project files that the engine keeps beside assets but that are not assets themselves.
bool IsAssetFile(const std::string& path) {
  return !EndsWith(path, ".meta") && !EndsWith(path, ".cs") && !EndsWith(path, ".asmdef");
}

void ReportError(const std::string& text) { Host::Console::LogError("[EditorAssetModule] Error : " + text); }

}  // namespace

void EditorAssetModule::Init(const std::any&) {
  if (!MacroDefine::IsEditor()) return;
  Scan(Host::Application::dataPath());
}

void EditorAssetModule::Scan(const std::string& assetFolder) {
  // Only the path table is rebuilt; objects already imported stay cached and are still returned
  // for their paths.
  _resContains.clear();
  const fs::path root(assetFolder);
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  if (error) {
    ReportError("cannot list the asset folder " + assetFolder + ": " + error.message());
    return;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      ReportError("cannot list the asset folder " + assetFolder + ": " + error.message());
      return;
    }
    // Kept apart from the iterator's error, so an entry whose status cannot be read is skipped
    // without ending the listing.
    std::error_code statusError;
    if (!it->is_regular_file(statusError)) continue;
    const std::string file = it->path().string();
    if (!IsAssetFile(file)) continue;
    // With the root "/proj/Assets", the file "/proj/Assets/ui/hero.png" gets the key
    // "ui/hero.png".
    std::string key = it->path().lexically_relative(root).generic_string();
    std::replace(key.begin(), key.end(), '\\', '/');
    _resContains.try_emplace(std::move(key), file);
  }
}

void EditorAssetModule::Dispose() {
  _resContains.clear();
  // Dropping one asset may release the last hold on another, so sweep until nothing changes.
  while (std::erase_if(_loaded, [](const auto& entry) { return entry.second.use_count() == 1; }) > 0) {
  }
  Host::Resources::UnloadUnusedAssets();
}

bool EditorAssetModule::IsFileExist(const std::string& filePath) { return _resContains.contains(filePath); }

std::shared_ptr<Host::Object> EditorAssetModule::LoadSync(const std::string& filePath,
                                                          Host::Resources::TypeFilter accept) {
  const auto found = _resContains.find(filePath);
  if (found == _resContains.end()) {
    ReportError(filePath + " is no exist !!");
    return nullptr;
  }
  std::shared_ptr<Host::Object> asset;
  if (const auto cached = _loaded.find(filePath); cached != _loaded.end()) {
    asset = cached->second;
  } else {
    const fs::path file(found->second);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      ReportError("cannot open " + filePath + " at " + found->second);
      return nullptr;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      ReportError("cannot read " + filePath + " from " + found->second);
      return nullptr;
    }
    std::string importError;
    // For "hero.png" the importer is given the extension ".png", dot included, and the name
    // "hero".
    asset = Host::AssetImporters::Import(
        file.extension().string(),
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()),
        file.stem().string(), &importError);
    if (!asset) {
      ReportError("cannot import " + filePath + ": " + importError);
      return nullptr;
    }
    // Cached before the type check, so an asset refused here is not imported again when a later
    // load asks for a fitting type.
    _loaded.emplace(filePath, asset);
  }
  // A refused type gives null without a console message, unlike the failures above.
  if (accept && !accept(*asset)) return nullptr;
  return asset;
}

void EditorAssetModule::Unload(const std::shared_ptr<Host::Object>& asset) {
  if (!asset || std::dynamic_pointer_cast<Host::GameObject>(asset)) return;
  // Matched by object, as the caller gives no path; with the entry gone, the next load imports the
  // file anew.
  std::erase_if(_loaded, [&](const auto& entry) { return entry.second == asset; });
  Host::Resources::UnloadAsset(asset);
}

}  // namespace DarozEzud
