/*
 * Runs the launcher screen up to the start of the game. Awake attaches the callbacks to the update
 * module, and Start brings up the SDK, or in the editor only tests the network, before it asks for
 * the version check. From there the module's states arrive in OnHotFixCallback, which leads to a
 * prompt, the download or the game, while Update reads progress and network trouble from the
 * module frame by frame. _needToDownload and _versionCommitted tell both paths how far the update
 * has come. _hotFixModule must be set before any of these steps, as they use it unchecked.
 */
#include "launcher/HotFixCtrl.h"

#include <algorithm>

#include "core/AppManager.h"
#include "core/MacroDefine.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/scene/PersistentCalls.h"
#include "host/platform/SettingsStore.h"
#include "host/platform/Time.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "launcher/DiskSpace.h"
#include "launcher/HotFixDefine.h"
#include "launcher/LaunchOutcome.h"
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

// The prompts' ways out: the user declining the download, and giving up on an update that cannot go on.
void Cancel() { LaunchOutcome::Quit(ExitStatus::Cancelled); }
void GiveUp() { LaunchOutcome::Quit(ExitStatus::UpdateFailed); }
}  // namespace

// A module driven earlier loses its callbacks first, or two modules could move the same screen.
// The new callbacks hold a Ref instead of `this` and do nothing once it yields no controller.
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
    // A stored 0 means muted, whatever the key's name suggests; a missing key reads as 1, so the
    // music plays by default.
    const bool muted = Host::SettingsStore::GetInt(BGMMuteKey, 1) == 0;
    music->set_mute(muted);
    if (!muted && music->clip()) music->Play();
  }
}

void HotFixCtrl::Start() { StartStep(); }

// `again` repeats this whole step, so a retry from the no-network prompt tests the network or
// starts the SDK anew. Outside the editor the version check waits for the SDK to succeed.
void HotFixCtrl::StartStep() {
  Host::Ref<HotFixCtrl> self(this);
  auto again = [self] {
    if (auto* ctrl = self.get()) ctrl->StartStep();
  };
  if (DarozEzud::MacroDefine::IsEditor()) {
    if (DarozEzud::NetHelper::IsNetConnect()) {
      StartVersionCheck();
    } else {
      NoUtility::NoNetworkTip(again, GiveUp);
    }
    return;
  }
  SDKService::InitSDK();
  SDKService::AddSucceed([self] {
    auto* ctrl = self.get();
    if (!ctrl) return;
    DarozEzud::CrashReporterLoader::Start();
    ctrl->StartVersionCheck();
  });
  SDKService::AddFail([again](int code, const std::string& message) {
    DZ_LOG_WARN("HotFixCtrl: the publisher SDK did not start ({0}: {1})", code, message);
    NoUtility::NoNetworkTip(again, GiveUp);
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
      // From here on Update draws the download and BytesFetched starts to count.
      _needToDownload = true;
      break;
    case HotfixState::SaveVersion:
      // The module reports this state only once the new version and file list are in place.
      _versionCommitted = true;
      // The commit flag is set before this call because the Finished case reads it.
      _hotFixModule->Finish();
      break;
    // After a committed download this case does nothing: Update starts the game once ShowDownload
    // has drawn the full bar. With nothing downloaded the game starts right here.
    case HotfixState::Finished:
      // Finished without a commit after a download: the new version was refused and the working one starts.
      if (!_needToDownload || !_versionCommitted) StartGame();
      break;
    default:
      break;
  }
}

// Space is checked before size, so the user is not asked to accept a download that cannot fit. The
// free-space prompt's OK comes back here and runs both checks again.
void HotFixCtrl::OnCompareAssetVersion() {
  if (!DownloadFits()) return;
  // The prompt names what is still to fetch: bytes a resumed download already has are not asked for.
  if (BytesToFetch() >= HotFixDefine::DownloadSizeLimit) {
    const char* tip = DarozEzud::NetHelper::MobileNet() ? HotFixDefine::MobileNetTip : HotFixDefine::WifiTip;
    UINoNetworkTip::DataDef data;
    data.Desc = DarozEzud::Format(tip, _hotFixModule->ClientVersion().ToString(),
                                  DarozEzud::Format("{0:F2}", static_cast<double>(BytesToFetch()) / kMegabyte));
    Host::Ref<HotFixCtrl> self(this);
    data.OnOK = [self] {
      if (auto* ctrl = self.get()) ctrl->OnClickStartDownload();
    };
    data.OnCancel = [self] {
      if (auto* ctrl = self.get()) ctrl->OnClickCancelDownload();
    };
    data.NetType = NetType::Normal;
    OpenPrompt(std::move(data));
    return;
  }
  BeginDownload();
  _fakerProgress = 0;
}

// With AllSize at 900, 300 of it from before this check and 100 bytes in temporary files, 500 are
// left to fetch.
std::int64_t HotFixCtrl::BytesToFetch() const {
  return std::max<std::int64_t>(0, _hotFixModule->AllSize() - _allSizeAtCheck - _hotFixModule->PartialSize());
}

std::int64_t HotFixCtrl::BytesFetched() const {
  if (!_needToDownload) return 0;
  // A resumed file reports the bytes its temporary file held as soon as it starts: those were fetched
  // by an earlier run.
  const std::int64_t fetched = _hotFixModule->CurDownloadSize() - _downloadBase - _hotFixModule->PartialSize();
  // With 200 bytes complete at the start and 100 partial, a count of 450 gives 150 fetched. Before
  // the partial file is reported the count is still 200 and the result -100, which the clamp turns
  // into 0.
  return std::clamp<std::int64_t>(fetched, 0, BytesToFetch());
}

void HotFixCtrl::StartVersionCheck() {
  // Read before the check starts, because the new list adds its bytes to AllSize and would
  // otherwise be subtracted from itself.
  _allSizeAtCheck = _hotFixModule->AllSize();
  _hotFixModule->StartVersionCheck();
}

std::int64_t HotFixCtrl::BytesToWrite() const { return BytesToFetch() - BytesFetched(); }

bool HotFixCtrl::DownloadFits() {
  const std::int64_t needed = BytesToWrite();
  if (needed == 0) return true;
  const std::string folder = DarozEzud::PatchFilePath::AndroidPatchFolder();
  const auto available = DiskSpace::Available(folder);
  if (!available) {
    DZ_LOG_WARN("HotFixCtrl: the free space under {0} is unknown; the download starts anyway", folder);
    return true;
  }
  // An exact fit passes. Otherwise the function opens its own prompt and returns false, so callers
  // just stop.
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
  data.OnCancel = GiveUp;
  data.NetType = NetType::Normal;
  OpenPrompt(std::move(data));
  return false;
}

void HotFixCtrl::BeginDownload() {
  // A meter that has ended ignores further samples, so each download needs a fresh one. The base
  // count must likewise be read before StartDownload lets the module's count move.
  _meter = DownloadMeter();
  _downloadBase = _hotFixModule->CurDownloadSize();
  _hotFixModule->StartDownload();
}

void HotFixCtrl::OnClickStartDownload() {
  // Measured again because the free space may have changed while the size prompt was open.
  if (!DownloadFits()) return;
  BeginDownload();
}

void HotFixCtrl::OnClickCancelDownload() { Cancel(); }

void HotFixCtrl::OnFail(const std::string& msg) {
  DZ_LOG_WARN("HotFixCtrl: the update cannot go on: {0}", msg);
  _failingFor = -1;
  UINoNetworkTip::DataDef data;
  data.NetType = NetType::Normal;
  // Failures are told apart by the text of the message. One that matches none of these constants
  // gets a prompt whose two answers both quit.
  const bool serverFiles = msg == DarozEzud::HotFixModule::BadServerVersion || msg == DarozEzud::HotFixModule::BadFileList ||
                           msg == DarozEzud::HotFixModule::BadListSignature;
  if (serverFiles || msg == DarozEzud::HotFixModule::SaveFailed) {
    // The package is fine: the server's files or the device's storage failed, and a later try may work.
    data.Desc = serverFiles ? HotFixDefine::ServerFilesErrorTip : HotFixDefine::SaveFailedTip;
    Host::Ref<HotFixCtrl> self(this);
    data.OnOK = [self] {
      if (auto* ctrl = self.get()) ctrl->Retry();
    };
  } else {
    data.Desc = HotFixDefine::OldVersionTip;
    data.OnOK = GiveUp;
  }
  data.OnCancel = GiveUp;
  OpenPrompt(std::move(data));
}

// Clears what the failed run left behind. If both flags stayed set, the next Update would show a
// full bar and start the game while the version check was still running.
void HotFixCtrl::Retry() {
  _needToDownload = false;
  _versionCommitted = false;
  _fakerProgress = 0;
  _failingFor = -1;
  if (auto* view = LoadProgressView.get()) {
    view->UpdateProgress(0);
    view->SetDetail("");
  }
  StartVersionCheck();
}

// Wraps both answers so that the prompt state is undone before the chosen action runs. While
// _promptOpen is set, WatchNetwork stays quiet and cannot open a second prompt on top.
void HotFixCtrl::OpenPrompt(UINoNetworkTip::DataDef data) {
  _promptOpen = true;
  ShowProgressView(false);
  Host::Ref<HotFixCtrl> self(this);
  auto answered = [self](std::function<void()> action) {
    return [self, action = std::move(action)] {
      if (auto* ctrl = self.get()) {
        // Must precede the action: an answer such as the free-space OK may open the next prompt at
        // once, and resetting afterwards would mark that one closed and show the progress display
        // beneath it.
        ctrl->_promptOpen = false;
        ctrl->ShowProgressView(true);
      }
      // Runs even when the controller is gone, so quitting still works; an empty action is
      // allowed.
      if (action) action();
    };
  };
  data.OnOK = answered(std::move(data.OnOK));
  data.OnCancel = answered(std::move(data.OnCancel));
  ResUIMgr::Inst().Open<UINoNetworkTip>(data);
}

void HotFixCtrl::ShowProgressView(bool visible) {
  if (auto* view = LoadProgressView.get()) view->gameObject()->SetActive(visible);
}

void HotFixCtrl::OpenNetworkPrompt() {
  UINoNetworkTip::DataDef data;
  data.Desc = HotFixDefine::NetConnectErrorTip;
  Host::Ref<HotFixCtrl> self(this);
  // OK, once the network is back, tries again at once: a version check starts afresh; a running
  // download is being tried again already and gets a new grace period.
  data.OnOK = [self] {
    auto* ctrl = self.get();
    if (!ctrl) return;
    ctrl->_failingFor = -1;
    if (!ctrl->_needToDownload) ctrl->StartVersionCheck();
  };
  data.OnCancel = GiveUp;
  data.NetType = NetType::NetReconnect;
  OpenPrompt(std::move(data));
}

void HotFixCtrl::WatchNetwork() {
  const HotfixState state = _hotFixModule->State();
  // Only states that wait on the network count, and a download no longer does once its version is
  // committed.
  const bool transferring = state == HotfixState::CheckServerVersion || state == HotfixState::DownloadVersionFile ||
                            (state == HotfixState::DownloadFiles && !_versionCommitted);
  if (!transferring || _promptOpen) return;
  const bool offline = !DarozEzud::NetHelper::IsNetConnect();
  const int retries = _hotFixModule->RetryCount();
  auto* view = LoadProgressView.get();
  if (!offline && retries == 0) {
    // Puts back the tip the failure message replaced; during a download ShowDownload rewrites the
    // tip anyway.
    if (_failingFor >= 0 && view && !_needToDownload) view->SetTip(HotFixDefine::CheckVersionTip);
    _failingFor = -1;
    return;
  }
  // The first failing frame sets 0 and later ones add their frame time, so -1 stays reserved for a
  // working network.
  _failingFor = _failingFor < 0 ? 0 : _failingFor + Host::Time::deltaTime();
  if (view) {
    view->SetTip(offline ? DarozEzud::Format(HotFixDefine::NetWaitTip, static_cast<int>(_failingFor))
                         : DarozEzud::Format(HotFixDefine::NetRetryTip, retries));
  }
  if (_failingFor >= HotFixDefine::NetFailurePromptDelay) {
    DZ_LOG_WARN("HotFixCtrl: the network has failed for {0:F0} s ({1} retries); asking the player", _failingFor, retries);
    OpenNetworkPrompt();
  }
}

void HotFixCtrl::ShowDownload() {
  const std::int64_t total = BytesToFetch();
  const std::int64_t fetched = BytesFetched();
  // The bar, the bytes and the speed all come from the bytes fetched; the bar is full only once the
  // new version is committed.
  const float fraction = total == 0 ? 1.0f : static_cast<float>(static_cast<double>(fetched) / static_cast<double>(total));
  // An empty download gives a fraction of 1, yet the bar waits at 0.99 until the commit, and
  // Update takes 1.0 as the signal to start the game.
  _fakerProgress = _versionCommitted ? 1.0f : std::min(fraction, UncommittedLimit);
  _meter.Sample(Host::Time::realtimeSinceStartupAsDouble(), fetched, total);
  if (auto* view = LoadProgressView.get()) {
    view->SetTip(HotFixDefine::DownloadingTip);
    view->UpdateProgress(_fakerProgress);
    view->SetDetail(_meter.Text());
  }
}

void HotFixCtrl::Update() {
  if (_gameStarted) return;
  if (_needToDownload) {
    // Runs before WatchNetwork so that a network warning overwrites the download tip within the
    // same frame.
    ShowDownload();
    if (_fakerProgress >= 1.0f) {
      set_enabled(false);
      StartGame();
      return;
    }
  }
  WatchNetwork();
}

void HotFixCtrl::StartGame() {
  if (_gameStarted) return;
  // Set before Load, so neither the module's callback nor Update can start the game twice, even
  // when loading throws.
  _gameStarted = true;
  _hotFixModule->Clear();
  if (auto* view = LoadProgressView.get()) view->SetDetail("");
  try {
    DarozEzud::AppManager::Inst().Load();
    // Reached only when Load returned without throwing.
    LaunchOutcome::SetGameStarted();
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixCtrl: the game could not start:", e);
    // Nothing on the launcher screen can mend the game's code: the run ends and says so.
    LaunchOutcome::Quit(ExitStatus::GameNotStarted);
  }
  if (auto* view = LoadProgressView.get()) view->SetTip("");
}

// Detaches the callbacks so that the module does not keep calling into a screen that is gone.
void HotFixCtrl::OnDestroy() {
  if (!_hotFixModule) return;
  _hotFixModule->SetHotfixCallback(nullptr);
  _hotFixModule->SetOnFail(nullptr);
  _hotFixModule = nullptr;
}

DZ_REGISTER_COMPONENT(HotFixCtrl, "Velk.NoHotFix.HotFixCtrl");
// The two handlers are registered by string, so whatever refers to them by name depends on these
// spellings.
DZ_REGISTER_UI_METHOD(HotFixCtrl, "OnClickStartDownload", &HotFixCtrl::OnClickStartDownload);
DZ_REGISTER_UI_METHOD(HotFixCtrl, "OnClickCancelDownload", &HotFixCtrl::OnClickCancelDownload);

}  // namespace Velk::NoHotFix
