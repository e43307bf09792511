/*
 * Serves built-in assets by translating an asset path into the load path listed for its CRC. Init
 * fills the table from the list resource, and until then every lookup fails. LoadSync and
 * LoadAsync both go through Find, which logs unlisted paths, and pass the listed path to the
 * engine.
 */
#include "assets/ResourceModule.h"

#include "assets/ResFileConfig.h"
#include "diagnostics/Log.h"
#include "host/scene/GameObject.h"
#include "host/assets/TextAsset.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {

void ResourceModule::Init() { LoadConfig(); }

void ResourceModule::LoadConfig() {
  const auto asset = Host::Resources::Load<Host::TextAsset>("FileList");
  if (!asset) {
    DZ_LOG_ERROR("FileList is no exist");
    return;
  }
  const auto config = BinaryUtility::Read<ResFileConfig>(asset->bytes());
  if (!config) {
    // The reader has named the fault of a damaged document; this line also covers a readable document
    // of another class, which the reader does not report.
    DZ_LOG_ERROR("FileList is not a readable resource list");
  } else {
    // Built aside and swapped in whole, so an unreadable list leaves the old table alone, while a
    // readable one without entries empties it.
    std::unordered_map<std::uint32_t, std::string> table;
    if (config->FileList) {
      table.reserve(config->FileList->size());
      for (std::size_t i = 0; i < config->FileList->size(); ++i) {
        const auto& item = (*config->FileList)[i];
        if (!item) {
          DZ_LOG_ERROR("FileList entry {0} is null and lists nothing", i);
          continue;
        }
        // The first entry with a CRC wins; later ones are logged and dropped.
        if (table.contains(item->Crc)) {
          DZ_LOG_ERROR("已经存在资源：filePath : {0}, crc ：{1}", item->FilePath, item->Crc);
          continue;
        }
        table.emplace(item->Crc, item->FilePath);
      }
    }
    _resDic = std::move(table);
  }
  // The entries were copied into the table, so the list asset is no longer needed.
  Unload(asset);
}

// The returned pointer refers into the table and lasts until LoadConfig replaces it.
const std::string* ResourceModule::Find(const std::string& filePath) {
  const auto it = _resDic.find(CRC32::GetCRC32(filePath));
  if (it == _resDic.end()) {
    DZ_LOG_ERROR(filePath + " is no exist");
    return nullptr;
  }
  return &it->second;
}

// Unlike Find, this logs nothing, so callers can probe for a path.
bool ResourceModule::IsFileExist(const std::string& filePath) {
  return _resDic.contains(CRC32::GetCRC32(filePath));
}

std::shared_ptr<Host::Object> ResourceModule::LoadSync(const std::string& filePath,
                                                       Host::Resources::TypeFilter accept) {
  const std::string* loadPath = Find(filePath);
  if (!loadPath) return nullptr;
  return Host::Resources::Load(*loadPath, accept);
}

std::shared_ptr<Host::ResourceRequest> ResourceModule::LoadAsync(const std::string& filePath,
                                                                 Host::Resources::TypeFilter accept) {
  const std::string* loadPath = Find(filePath);
  if (!loadPath) return nullptr;
  return Host::Resources::LoadAsync(*loadPath, accept);
}

void ResourceModule::Unload(const std::shared_ptr<Host::Object>& asset) {
  if (!asset) return;
  if (auto object = std::dynamic_pointer_cast<Host::GameObject>(asset)) {
    Host::DestroyImmediate(Host::Ref<Host::GameObject>(object));
    return;
  }
  Host::Resources::UnloadAsset(asset);
}

}  // namespace DarozEzud
