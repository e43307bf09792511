#include "hotupdate/ReleaseCodeCheck.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "assets/Asset2AbConfig.h"
#include "assets/AssetBundleObj.h"
#include "assets/AssetFilePath.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "host/assets/BundleArchive.h"
#include "hotupdate/CodeSignature.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {

namespace {

constexpr const char* kDllFolder = "RawResources/Dll/";

std::unique_ptr<Host::BundleArchive> Open(const std::string& file, std::string* error) {
  return Host::BundleArchive::OpenFile(file, AssetBundleObj::FileOffset, 0, error);
}

// The bytes of `assetPath` in the bundle the table gives for it; none when the table names no bundle.
// A bundle that cannot be read, or lacks the asset it is listed for, sets `error`.
std::optional<std::vector<std::byte>> ReadAsset(const std::unordered_map<std::string, std::string>& table,
                                                const ReleaseCodeCheck::Locate& locate, const std::string& assetPath,
                                                std::string* error) {
  const auto bundle = table.find(assetPath);
  if (bundle == table.end()) return std::nullopt;
  const std::string file = locate(bundle->second);
  if (file.empty()) {
    *error = assetPath + " lies in the bundle " + bundle->second + ", which the file list does not name";
    return std::nullopt;
  }
  auto archive = Open(file, error);
  if (!archive) return std::nullopt;
  const auto* entry = archive->Find(AssetFilePath::GetAssetPath(assetPath));
  if (!entry) {
    *error = "the bundle " + bundle->second + " does not hold " + assetPath;
    return std::nullopt;
  }
  std::vector<std::byte> bytes;
  if (!archive->Read(*entry, bytes, error)) return std::nullopt;
  return bytes;
}

}  // namespace

bool ReleaseCodeCheck::Accept(const Locate& locate, std::string* reason) {
  // The editor runs what the project compiled, and resource builds carry their code in the package.
  if (MacroDefine::IsEditor() || !GameConfigHelper::IsAbModel()) return true;
  const std::string configName = std::to_string(CRC32::GetCRC32(AssetFilePath::AbConfigName));
  const std::string configFile = locate(configName);
  if (configFile.empty()) return true;
  std::string error;
  auto config = Open(configFile, &error);
  const auto* tableEntry = config ? config->Find(AssetFilePath::AbConfigName) : nullptr;
  std::vector<std::byte> tableBytes;
  std::shared_ptr<Asset2AbConfig> table;
  if (tableEntry && config->Read(*tableEntry, tableBytes, &error)) {
    table = BinaryUtility::Read<Asset2AbConfig>(std::span<const std::byte>(tableBytes));
  }
  if (!table || !table->Asset2AbList) {
    *reason = "the new version's asset-to-bundle table cannot be read" + (error.empty() ? std::string() : ": " + error);
    return false;
  }
  std::unordered_map<std::string, std::string> assets;
  for (const auto& item : *table->Asset2AbList) {
    if (item) assets[item->AssetName] = item->ABName;
  }
  for (const std::string& dll : {GameConfigHelper::DarozEzudHotFix, GameConfigHelper::Product}) {
    const std::string path = kDllFolder + dll + ".dll.bytes";
    const auto code = ReadAsset(assets, locate, path, &error);
    if (!code) {
      // A module the version does not hold is reported by the loader at the start; one that cannot
      // be read would never start.
      if (!error.empty()) {
        *reason = error;
        return false;
      }
      continue;
    }
    std::optional<std::vector<std::byte>> signature;
    if (!GameConfigHelper::CodeSigningPublicKey.empty()) {
      // A signature that cannot be read is none: the check below refuses the module for it.
      std::string signatureError;
      signature = ReadAsset(assets, locate, path + ".sig", &signatureError);
    }
    if (!CodeSignature::Accept(dll, *code, signature, GameConfigHelper::CodeSigningPublicKey, MacroDefine::IsRelease())) {
      *reason = "code module " + dll + " is refused by its signature check";
      return false;
    }
  }
  return true;
}

}  // namespace DarozEzud
