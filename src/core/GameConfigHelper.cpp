/*
 * Fills the static configuration values from a JSON asset. The text is parsed into a local
 * GameLogicConfig, and the statics are assigned only after the whole parse succeeds, so unreadable
 * JSON cannot leave a mix of old and new values.
 */
#include "core/GameConfigHelper.h"

#include <nlohmann/json.hpp>

#include "core/GameLogicConfig.h"
#include "diagnostics/Log.h"
#include "host/assets/Resources.h"
#include "host/assets/TextAsset.h"

namespace DarozEzud {

namespace {

constexpr const char* kMissingConfig = "请在Resources/Config/文件夹下右键创建GameLogicConfig.asset文件，并指定程序集名称";

}  // namespace

void GameConfigHelper::Load() {
  auto asset = Host::Resources::Load<Host::TextAsset>("Configs\\GameLogicConfig");
  if (!asset) {
    DZ_LOG_FATAL(kMissingConfig);
    return;
  }
  GameLogicConfig config;
  try {
    // Malformed text and a value of the wrong JSON type both end in the catch below, since the
    // library derives both errors from the caught class.
    nlohmann::json::parse(asset->text()).get_to(config);
  } catch (const nlohmann::json::exception& e) {
    // The early return would skip the unload at the end, so the asset is released here too.
    Host::Resources::UnloadAsset(asset);
    DZ_LOG_ERROR("GameLogicConfig: " + std::string(e.what()));
    DZ_LOG_FATAL(kMissingConfig);
    return;
  }
  Product = config.Product;
  DarozEzudHotFix = config.DarozEzudHotFix;
  EntryClass = config.EntryClass;
  IsHotfixMode = config.IsHotFixMode;
  IsNetMode = config.IsNetMode;
  Channel = config.Channel;
  ShowGM = config.ShowGM;
  ShowLog = config.ShowLog;
  SystemLanguage = config.SystemLanguage;
  // The two addresses change names here; ServerUrl() later picks one of them by build type.
  ServerUrl_Release = config.ServerUrl;
  ServerUrl_Test = config.TestServerUrl;
  ResServerUrl = config.ResServerUrl;
  ResServerUrls = config.ResServerUrls;
  ResServerCaFile = config.ResServerCaFile;
  ResServerPinnedKey = config.ResServerPinnedKey;
  UIResolution = config.ScreenResolution;
  CrashReporter_IosAppID = config.CrashReporter_IosAppID;
  CrashReporter_AndroidAppID = config.CrashReporter_AndroidAppID;
  CodeSigningPublicKey = config.CodeSigningPublicKey;
  FileListMaxSize = config.FileListMaxSize;
  DeltaMaxWindow = config.DeltaMaxWindow;
  Host::Resources::UnloadAsset(asset);
}

}  // namespace DarozEzud
