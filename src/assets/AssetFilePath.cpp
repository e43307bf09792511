/*
 * Joins asset and build paths from fixed prefixes and the data folder, and leaves bundle files,
 * the installed folder and the platform name to the hotupdate classes.
 */
#include "assets/AssetFilePath.h"

#include "host/platform/Application.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/PatchFilePath.h"

namespace DarozEzud {

std::string AssetFilePath::RawResourceFolder() { return Host::Application::dataPath() + "/RawResources"; }

// The prefix is added unconditionally, so the name must come without it: UI/a.prefab gives
// Assets/UI/a.prefab.
std::string AssetFilePath::GetAssetPath(std::string_view assetName) {
  std::string path = "Assets/";
  path += assetName;
  return path;
}

std::string AssetFilePath::GetBundleTargetOutputPath(std::string_view outputFolder) {
  // The parent step stays unresolved in the text: /P/Assets with Android gives
  // /P/Assets/../AssetBundle/Android.
  std::string path = Host::Application::dataPath() + "/../AssetBundle/";
  path += outputFolder;
  return path;
}

std::string AssetFilePath::GetABPath(const std::string& abName) { return FileVersionModule::Inst().GetFilePath(abName); }

// The patch folder's paths name the same installed folder, so both answers come from one place.
std::string AssetFilePath::StreamPath() { return PatchFilePath::StreamPath(); }

std::string AssetFilePath::GetRunTimePlatform() { return PatchFilePath::GetRunTimePlatform(); }

}  // namespace DarozEzud
