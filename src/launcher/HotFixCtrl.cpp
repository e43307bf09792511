#include "launcher/HotFixCtrl.h"

#include <algorithm>

#include "core/AppManager.h"
#include "core/MacroDefine.h"
#include "diagnostics/Log.h"
#include "host/Application.h"
#include "host/ComponentRegistry.h"
#include "host/GameObject.h"
#include "host/PersistentCalls.h"
#include "host/SettingsStore.h"
#include "host/Time.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "launcher/DiskSpace.h"
#include "launcher/HotFixDefine.h"
#include "launcher/NoUtility.h"
#include "launcher/ResUIMgr.h"
#include "launcher/UINoNetworkTip.h"
#include "net/NetHelper.h"
#include "sdk/CrashReporterLoader.h"
#include "sdk/SDKService.h"
#include "util/StringFormat.h"

namespace Velk::NoHotFix {

using DarozEzud::HotfixState;

namespace {
constexpr double kMegabyte = 1048576.0;

void CloseApp() { DarozEzud::AppManager::Inst().Close(); }
}  // namespace

void HotFixCtrl::Drive(DarozEzud::IHotFixModule& module) {
  if (_hotFixModule && _hotFixModule != &module) {
    _hotFixModule->SetHotfixCallback(nullptr);
    _hotFixModule->SetOnFail(nullptr);
  }
  _hotFixModule = &module;
  Host::Ref<HotFixCtrl> self(this);
  module.SetHotfixCallback([self](HotfixState state) {
    if (auto* ctrl = self.get()) ctrl->OnHotFixCallback(state);
  });
  module.SetOnFail([self](const std::string& msg) {
    if (auto* ctrl = self.get()) ctrl->OnFail(msg);
  });
}

void HotFixCtrl::Awake() {
  Drive(DarozEzud::HotFixModule::Inst());
  if (auto* view = LoadProgressView.get()) {
    view->SetTip("");
    view->UpdateProgress(0);
    view->SetDetail("");
  }
  Host::Ref<HotFixCtrl> self(this);
  if (auto* button = AgeBtn.get()) {
    button->onClick().AddListener([self] {
      auto* ctrl = self.get();
      if (!ctrl || !ctrl->TipPanel) return;
      ctrl->TipPanel->gameObject()->SetActive(true);
      ctrl->TipPanel->OnShow();
    });
  }
  if (auto* button = AgeCloseBtn.get()) {
    button->onClick().AddListener([self] {
      auto* ctrl = self.get();
      if (ctrl && ctrl->TipPanel) ctrl->TipPanel->gameObject()->SetActive(false);
    });
  }
  if (auto* music = BGM.get()) {
    const bool muted = Host::SettingsStore::GetInt(BGMMuteKey, 1) == 0;
    music->set_mute(muted);
    if (!muted && music->clip()) music->Play();
  }
}

void HotFixCtrl::Start() { StartStep(); }

void HotFixCtrl::StartStep() {
  Host::Ref<HotFixCtrl> self(this);
  auto again = [self] {
    if (auto* ctrl = self.get()) ctrl->StartStep();
  };
  if (DarozEzud::MacroDefine::IsEditor()) {
    if (DarozEzud::NetHelper::IsNetConnect()) {
      _hotFixModule->StartVersionCheck();
    } else {
      NoUtility::NoNetworkTip(again, CloseApp);
    }
    return;
  }
  SDKService::InitSDK();
  SDKService::AddSucceed([self] {
    auto* ctrl = self.get();
    if (!ctrl) return;
    DarozEzud::CrashReporterLoader::Start();
    ctrl->_hotFixModule->StartVersionCheck();
  });
  SDKService::AddFail([again](int code, const std::string& message) {
    DZ_LOG_WARN("HotFixCtrl: the publisher SDK did not start ({0}: {1})", code, message);
    NoUtility::NoNetworkTip(again, CloseApp);
  });
}

void HotFixCtrl::OnHotFixCallback(HotfixState state) {
  switch (state) {
    case HotfixState::CheckServerVersion:
      if (auto* view = LoadProgressView.get()) view->SetTip(HotFixDefine::CheckVersionTip);
      break;
    case HotfixState::CompareAssetVersion:
      OnCompareAssetVersion();
      break;
    case HotfixState::DownloadFiles:
      _needToDownload = true;
      break;
    case HotfixState::SaveVersion:
      // The module reports this state only once the new version and file list are in place.
      _versionCommitted = true;
      _hotFixModule->Finish();
      break;
    case HotfixState::Finished:
      // Finished without a commit after a download: the new version was refused and the working one starts.
      if (!_needToDownload || !_versionCommitted) StartGame();
      break;
    default:
      break;
  }
}

void HotFixCtrl::OnCompareAssetVersion() {
  if (!DownloadFits()) return;
  if (_hotFixModule->AllSize() >= HotFixDefine::DownloadSizeLimit) {
    const char* tip = DarozEzud::NetHelper::MobileNet() ? HotFixDefine::MobileNetTip : HotFixDefine::WifiTip;
    UINoNetworkTip::DataDef data;
    data.Desc = DarozEzud::Format(tip, DarozEzud::ToString(_hotFixModule->ClientVersion()),
                                  DarozEzud::Format("{0:F2}", static_cast<double>(_hotFixModule->AllSize()) / kMegabyte));
    Host::Ref<HotFixCtrl> self(this);
    data.OnOK = [self] {
      if (auto* ctrl = self.get()) ctrl->OnClickStartDownload();
    };
    data.OnCancel = [self] {
      if (auto* ctrl = self.get()) ctrl->OnClickCancelDownload();
    };
    data.NetType = NetType::Normal;
    ResUIMgr::Inst().Open<UINoNetworkTip>(data);
    return;
  }
  BeginDownload();
  _fakerProgress = 0;
}

std::int64_t HotFixCtrl::BytesToWrite() const {
  return std::max<std::int64_t>(0, _hotFixModule->AllSize() - _hotFixModule->CurDownloadSize());
}

bool HotFixCtrl::DownloadFits() {
  const std::int64_t needed = BytesToWrite();
  if (needed == 0) return true;
  const std::string folder = DarozEzud::PatchFilePath::AndroidPatchFolder();
  const auto available = DiskSpace::Available(folder);
  if (!available) {
    DZ_LOG_WARN("HotFixCtrl: the free space under {0} is unknown; the download starts anyway", folder);
    return true;
  }
  if (needed <= *available) return true;
  DZ_LOG_WARN("HotFixCtrl: the download needs {0} bytes and {1} has {2} left", needed, folder, *available);
  UINoNetworkTip::DataDef data;
  data.Desc = DarozEzud::Format(HotFixDefine::DiskSpaceTip, DownloadMeter::FormatBytes(needed),
                                DownloadMeter::FormatBytes(*available));
  Host::Ref<HotFixCtrl> self(this);
  // OK measures again once the user has made room, and goes on where the download was to begin.
  data.OnOK = [self] {
    if (auto* ctrl = self.get()) ctrl->OnCompareAssetVersion();
  };
  data.OnCancel = CloseApp;
  data.NetType = NetType::Normal;
  ResUIMgr::Inst().Open<UINoNetworkTip>(data);
  return false;
}

void HotFixCtrl::BeginDownload() {
  _meter = DownloadMeter();
  _hotFixModule->StartDownload();
}

void HotFixCtrl::OnClickStartDownload() {
  if (!DownloadFits()) return;
  BeginDownload();
}

void HotFixCtrl::OnClickCancelDownload() { CloseApp(); }

void HotFixCtrl::OnFail(const std::string& msg) {
  DZ_LOG_WARN("HotFixCtrl: the update cannot go on: {0}", msg);
  UINoNetworkTip::DataDef data;
  data.Desc = HotFixDefine::OldVersionTip;
  data.OnOK = CloseApp;
  data.OnCancel = CloseApp;
  data.NetType = NetType::Normal;
  ResUIMgr::Inst().Open<UINoNetworkTip>(data);
}

void HotFixCtrl::Update() {
  if (!_needToDownload || _gameStarted) return;
  const float progress = _hotFixModule->Progress();
  // The bar eases towards the download's progress but never runs ahead of it, and reaches full only
  // once the version is committed.
  const float limit = _versionCommitted ? 1.0f : std::min(progress, UncommittedLimit);
  _fakerProgress = std::min(_fakerProgress + Host::Time::deltaTime() * progress, limit);
  _fakerProgress = std::max(_fakerProgress, 0.0f);
  _meter.Sample(Host::Time::realtimeSinceStartupAsDouble(), _hotFixModule->CurDownloadSize(), _hotFixModule->AllSize());
  if (auto* view = LoadProgressView.get()) {
    view->SetTip(HotFixDefine::DownloadingTip);
    view->UpdateProgress(_fakerProgress);
    view->SetDetail(_meter.Text());
  }
  if (_fakerProgress >= 1.0f) {
    set_enabled(false);
    StartGame();
  }
}

void HotFixCtrl::StartGame() {
  if (_gameStarted) return;
  _gameStarted = true;
  _hotFixModule->Clear();
  if (auto* view = LoadProgressView.get()) view->SetDetail("");
  try {
    DarozEzud::AppManager::Inst().Load();
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixCtrl: the game could not start:", e);
  }
  if (auto* view = LoadProgressView.get()) view->SetTip("");
}

void HotFixCtrl::OnDestroy() {
  if (!_hotFixModule) return;
  _hotFixModule->SetHotfixCallback(nullptr);
  _hotFixModule->SetOnFail(nullptr);
  _hotFixModule = nullptr;
}

DZ_REGISTER_COMPONENT(HotFixCtrl, "Velk.NoHotFix.HotFixCtrl");
DZ_REGISTER_UI_METHOD(HotFixCtrl, "OnClickStartDownload", &HotFixCtrl::OnClickStartDownload);
DZ_REGISTER_UI_METHOD(HotFixCtrl, "OnClickCancelDownload", &HotFixCtrl::OnClickCancelDownload);

}  // namespace Velk::NoHotFix
