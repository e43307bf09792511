#pragma once
// Where bundle files lie: the platform folder name, the installed package's bundle folder, the bundle
// build's output folder, and the file each bundle name is opened from.
#include <string>
#include <string_view>

namespace DarozEzud {

class AssetFilePath {
 public:
  static constexpr const char* AbConfigName = "asset2AbConfig";

  static std::string AssetMainFolder() { return "Assets/RawResources"; }
  // The engine's data folder + "/RawResources".
  static std::string RawResourceFolder();
  // The name of an asset inside its bundle: "Assets/" + the asset path.
  static std::string GetAssetPath(std::string_view assetName);
  // Where the bundle build writes the bundles of `outputFolder`: data folder + "/../AssetBundle/" + it.
  static std::string GetBundleTargetOutputPath(std::string_view outputFolder);
  // The file of bundle `abName`: in the patch folder when the current patch holds it, in the installed
  // package otherwise; the file name is the bundle name in lower case.
  static std::string GetABPath(const std::string& abName);
  // The installed package's bundle folder: the build output in the editor, the streaming-assets
  // folder + "/" + the platform folder elsewhere.
  static std::string StreamPath();
  // "Android", "IOS", "StandaloneWindows64" or "WindowEditor" by the build's platform; empty otherwise.
  static std::string GetRunTimePlatform();
};

}  // namespace DarozEzud
