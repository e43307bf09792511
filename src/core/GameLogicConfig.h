#pragma once
// The per-game configuration asset, shipped in the built-in resources as JSON at
// "Configs\GameLogicConfig" (Resources/Configs/GameLogicConfig.asset). A field the file lacks keeps
// the value of a newly created asset.
#include <cstdint>
#include <string>
#include <vector>

#include "host/scene/Fields.h"
#include "host/platform/Math.h"
#include "host/platform/SystemLanguage.h"

namespace DarozEzud {

struct GameLogicConfig {
  std::string Product;             // 业务程序集名称
  std::string DarozEzudHotFix;     // 框架可热更程序集名称
  std::string EntryClass;          // 业务程序集入口名
  bool IsNetMode = false;          // 是否连接网络
  bool IsHotFixMode = false;       // 是否开启热更模式
  std::string Channel;             // 渠道
  bool ShowGM = false;             // GM
  bool ShowLog = false;            // 是否展示Log面板
  Host::SystemLanguage SystemLanguage = Host::SystemLanguage::Chinese;  // 选择语言
  std::string ServerUrl;           // 服务器地址
  std::string TestServerUrl;       // 测试服务器地址
  std::string ResServerUrl;        // 正式资源服务器地址
  std::vector<std::string> ResServerUrls;  // fallback resource servers after ResServerUrl, in order
  std::string ResServerCaFile;     // PEM bundle of CAs trusted beside the system's for the resource servers
  std::string ResServerPinnedKey;  // "sha256//<base64>" public-key pin of the resource servers
  Host::Vector2 ScreenResolution{1080, 1920};  // 分辨率
  std::string CrashReporter_IosAppID;
  std::string CrashReporter_AndroidAppID;
  std::string CodeSigningPublicKey;  // Ed25519 public key (hex) that hot-loaded code modules are signed for
  std::int64_t FileListMaxSize = 64LL << 20;  // most bytes a server's file list may have
  std::int64_t DeltaMaxWindow = 256LL << 20;  // largest base (and window) a downloaded delta may use

  template <class V>
  void Fields(V& v) {
    v("Product", Product);
    v("DarozEzudHotFix", DarozEzudHotFix);
    v("EntryClass", EntryClass);
    v("IsNetMode", IsNetMode);
    v("IsHotFixMode", IsHotFixMode);
    v("Channel", Channel);
    v("ShowGM", ShowGM);
    v("ShowLog", ShowLog);
    v("SystemLanguage", SystemLanguage);
    v("ServerUrl", ServerUrl);
    v("TestServerUrl", TestServerUrl);
    v("ResServerUrl", ResServerUrl);
    v("ResServerUrls", ResServerUrls);
    v("ResServerCaFile", ResServerCaFile);
    v("ResServerPinnedKey", ResServerPinnedKey);
    v("ScreenResolution", ScreenResolution);
    v("CrashReporter_IosAppID", CrashReporter_IosAppID);
    v("CrashReporter_AndroidAppID", CrashReporter_AndroidAppID);
    v("CodeSigningPublicKey", CodeSigningPublicKey);
    v("FileListMaxSize", FileListMaxSize);
    v("DeltaMaxWindow", DeltaMaxWindow);
  }
};

// The channel names offered to build tooling and the game; nothing in the framework loads it.
struct ChannelConfig {
  std::vector<std::string> ChannelList;
  template <class V>
  void Fields(V& v) { v("ChannelList", ChannelList); }
};

}  // namespace DarozEzud
