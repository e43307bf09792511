/*
 * Takes the launcher from SDK start-up to its go-ahead. Enter sets the service callbacks and then
 * starts the SDK; a successful start stores the device identifiers and asks for the device's
 * real-name status. A verified device runs the success action from that answer, another one from
 * the real-name success callback. A failed start goes to the fail action, while real-name failures
 * are only logged.
 */
#include "sdk/KOVANIEntry.h"

#include <exception>

#include "core/AppManager.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "sdk/DeviceInfo.h"
#include "sdk/PelluxManager.h"

namespace Velk::NoHotFix {

void KOVANIEntry::Enter() {
  DarozEzud::PelluxManager::Init();
  Host::RealNameService::set_onAntiAddictionStop([] {
    DZ_LOG_INFO("防沉迷功能启动，游戏直接退出！");
    DarozEzud::AppManager::Inst().Close();
    // The stop always ends the game, also while the application manager is not running (starting,
    // restarting or closing already), where its Close does not quit.
    if (!Host::Application::IsQuitRequested()) Host::Application::Quit();
  });
  // The callbacks hold the entry weakly, so they do not keep a replaced entry alive. This needs an
  // entry owned by a shared_ptr; otherwise the weak pointer is empty and they do nothing.
  const std::weak_ptr<KOVANIEntry> weak = weak_from_this();
  Host::RealNameService::set_onRealNameSuccess([weak](bool, const Host::RealNameReward&) {
    if (auto entry = weak.lock()) entry->RunSucceedOnce();
  });
  Host::RealNameService::set_onRealNameFail([](int code, const std::string& message) {
    DZ_LOG_ERROR("实名认证失败! code:{0}: msg : {1}", code, message);
  });
  // Comes after the callbacks above are set, so an event raised during start-up finds them in
  // place.
  Host::PublisherSdk::Init(
      [weak](const Host::SdkDeviceInfo& info) {
        if (auto entry = weak.lock()) entry->OnInitSucceeded(info);
      },
      [weak](int code, const std::string& message) {
        if (auto entry = weak.lock()) entry->OnInitFailed(code, message);
      });
}

void KOVANIEntry::OnInitSucceeded(const Host::SdkDeviceInfo& info) {
  // Stored before the status request, so the success action can already read the identifiers.
  DarozEzud::DeviceInfo::DeviceID = info.DeviceId;
  DarozEzud::DeviceInfo::InstallID = info.InstallId;
  DarozEzud::DeviceInfo::SsID = info.SsId;
  DarozEzud::DeviceInfo::UserUniqueID = info.UserUniqueId;
  const std::weak_ptr<KOVANIEntry> weak = weak_from_this();
  Host::RealNameService::FetchDeviceRealNameStatus(
      [weak](bool, bool verified) {
        // Not verified: the SDK reports a completed verification through the real-name success slot.
        if (!verified) return;
        if (auto entry = weak.lock()) entry->RunSucceedOnce();
      },
      [](int code, const std::string& message) {
        DZ_LOG_ERROR("实名认证失败：ErrorCore:{0}; msg : {1}", code, message);
      });
}

void KOVANIEntry::OnInitFailed(int code, const std::string& message) {
  DZ_LOG_ERROR("Init Fail errCode = {0}, errMessage = {1}", code, message);
  if (!_onFail) return;
  // A copy: the action may replace itself.
  FailAction action = _onFail;
  try {
    action(code, message);
  } catch (const std::exception& error) {
    DZ_LOG_EXCEPTION(error);
  }
}

void KOVANIEntry::RunSucceedOnce() {
  if (!_onSucceed) return;
  // The copy keeps the callable alive even if the slot is changed while it runs.
  SucceedAction action = _onSucceed;
  try {
    action();
  } catch (const std::exception& error) {
    DZ_LOG_EXCEPTION(error);
    // Leaves the action set, so the next reported success tries it again.
    return;
  }
  _onSucceed = nullptr;
}

}  // namespace Velk::NoHotFix
