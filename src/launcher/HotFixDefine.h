#pragma once
// The launcher's texts and limits, and how a prompt's OK button behaves.
#include <cstdint>

namespace Velk::NoHotFix {

class HotFixDefine {
 public:
  // Offered to the game; the launcher itself does not show it.
  static constexpr const char* UnpackFileTip = "解压中...";
  static constexpr const char* DownloadingTip = "下载资源中...";
  // Offered to the game; the launcher itself does not show it.
  static constexpr const char* ServerInfoErrorTip = "资源列表获取失败，请检查网络连接是否正常？尝试重新下载！";
  static constexpr const char* OldVersionTip = "当前版本过低，请下载最新包！";
  static constexpr const char* NetConnectErrorTip = "网络连接失败，请检查网络连接是否正常？";
  static constexpr const char* MobileNetTip =
      "当前版本为v{0}，有{1}M大小的资源。并且当前处于移动网络，下载会使用流量。是否确定下载？";
  static constexpr const char* WifiTip = "当前版本为v{0}，有{1}M大小的热更包，是否确定下载？";
  static constexpr const char* CheckVersionTip = "版本检测中";
  // {0} the space the download needs, {1} the space left on the device.
  static constexpr const char* DiskSpaceTip = "存储空间不足：下载需要{0}，设备剩余{1}。请清理空间后点击确定重试。";
  // {0} how many times the transfer has been tried again so far.
  static constexpr const char* NetRetryTip = "网络连接失败，正在重试（第{0}次）...";
  // {0} the seconds waited so far.
  static constexpr const char* NetWaitTip = "网络未连接，等待网络恢复（{0}秒）...";
  // The server's version or file list cannot be used: a matter for the server, not for a new package.
  static constexpr const char* ServerFilesErrorTip = "服务器的文件暂时无法使用，请稍后重试。点击确定重试。";
  // The new version could not be put in place on the device.
  static constexpr const char* SaveFailedTip = "新版本保存失败，请检查存储空间后点击确定重试。";
  // Downloads of at least this many bytes ask the user first.
  static constexpr std::int64_t DownloadSizeLimit = 1048576;
  // After this many seconds of network failures the network prompt opens.
  static constexpr float NetFailurePromptDelay = 15.0f;
};

enum class NetType : std::int32_t {
  // OK waits for the network to come back before it acts.
  NetReconnect = 0,
  // OK acts at once.
  Normal = 1,
};

}  // namespace Velk::NoHotFix
