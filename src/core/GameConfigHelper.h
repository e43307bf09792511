#pragma once
// The game configuration as static values, copied once from the configuration asset at boot. Every
// part of the system and the game code read these; the setters exist for the game code.
#include <cstdint>
#include <string>
#include <vector>

#include "core/AssetModel.h"
#include "core/MacroDefine.h"
#include "host/platform/Math.h"
#include "host/platform/SystemLanguage.h"

namespace DarozEzud {

class GameConfigHelper {
 public:
  static inline std::string Product;
  static inline std::string DarozEzudHotFix;
  static inline std::string EntryClass;
  static inline bool IsHotfixMode = false;
  static inline bool IsNetMode = false;
  static inline std::string Channel;
  static inline bool ShowGM = false;
  static inline bool ShowLog = false;
  static inline Host::SystemLanguage SystemLanguage{};
  static inline std::string ServerUrl_Release;
  static inline std::string ServerUrl_Test;
  static inline std::string ResServerUrl;
  // Fallback resource servers, tried in order after ResServerUrl fails to connect or answers 5xx.
  static inline std::vector<std::string> ResServerUrls;
  // For https resource servers: a PEM bundle of certificate authorities trusted beside the system's,
  // and a pin of the servers' public key ("sha256//<base64>"); both empty when unused.
  static inline std::string ResServerCaFile;
  static inline std::string ResServerPinnedKey;
  static inline Host::Vector2 UIResolution{};
  static inline std::string CrashReporter_IosAppID;
  static inline std::string CrashReporter_AndroidAppID;
  // The Ed25519 public key (hex) that hot-loaded code modules must be signed for; empty when unset.
  static inline std::string CodeSigningPublicKey;
  // Most bytes a server's file list may have; a longer one is refused while it downloads.
  static inline std::int64_t FileListMaxSize = 64LL << 20;
  // Largest base a delta may be applied to, and largest window it may ask for: a delta is applied with
  // its whole base mapped. Files whose delta needs more are fetched whole; 0 or less fetches every file whole.
  static inline std::int64_t DeltaMaxWindow = 256LL << 20;

  static constexpr const char* AssetBundleModel = "AssetBundle";

  // Reads "Configs\GameLogicConfig" from the built-in resources and copies every field. A missing or
  // unreadable asset is reported at fatal level and leaves the values as they are.
  static void Load();

  // The test server for editor and non-release builds, the release server otherwise.
  static const std::string& ServerUrl() {
    return (MacroDefine::IsEditor() || !MacroDefine::IsRelease()) ? ServerUrl_Test : ServerUrl_Release;
  }

  // Device builds always read bundles; editor builds start from the project and may switch.
  static DarozEzud::AssetModel AssetModel() { return MacroDefine::IsEditor() ? _editorAssetModel : AssetModel::AssetBundle; }
  static bool IsAbModel() { return AssetModel() == AssetModel::AssetBundle; }
  static void SetAssetModel(DarozEzud::AssetModel model) {
    if (MacroDefine::IsEditor()) _editorAssetModel = model;
  }

 private:
  static inline DarozEzud::AssetModel _editorAssetModel = AssetModel::Editor;
};

}  // namespace DarozEzud
