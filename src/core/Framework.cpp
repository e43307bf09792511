#include "core/Framework.h"

#include "assets/AssetBundleModule.h"
#include "assets/AssetModule.h"
#include "assets/EditorAssetModule.h"
#include "assets/PrefabModule.h"
#include "assets/ResourceModule.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "diagnostics/QualityModule.h"
#include "host/OnDemandRendering.h"
#include "host/Time.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/HotCodeModule.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/VersionTrial.h"
#include "net/DownloadModule.h"
#include "net/MultiThreadModule.h"
#include "time/TimeModule.h"
#include "util/Exceptions.h"

namespace DarozEzud {

namespace {

float EngineFrameTime() { return Host::Time::time(); }

}  // namespace

// The module order is fixed: later modules build on what the earlier ones set up.
Framework::Framework() : _updateCorrector(&EngineFrameTime), _lateUpdateCorrector(&EngineFrameTime) {
  MultiThreadModule::Inst().Init();
  TimeModule::Inst().Initialize();
  DownloadModule::Inst().Init(std::any());
  FileVersionModule::Inst();
  HotFixModule::Inst().Init();
  AssetBundleModule::Inst().Init(std::any());
  AssetModule::Inst().Init();
  ResourceModule::Inst().Init();
  EditorAssetModule::Inst().Init(std::any());
  PrefabModule::Inst().Init(std::any());
  HotCodeModule::Inst().Init();
  QualityModule::Inst().AutoModify();
}

void Framework::LoadApp(Host::Transform* root) { PrefabModule::Inst().LoadSync("App.prefab", root, false); }

void Framework::Load() {
  // A hot-updated version on trial counts this start; one whose game cannot be started is taken back
  // at the next start.
  VersionTrial::OnStarting();
  AssetBundleModule::Inst().LoadConfig();
  HotCodeModule& hotCode = HotCodeModule::Inst();
  hotCode.Load();
  hotCode.LoadMetadataForAOTAssemblies();
  const auto created = hotCode.Instantiate(GameConfigHelper::EntryClass);
  if (!created) {
    VersionTrial::OnStartFailed("the entry class '" + GameConfigHelper::EntryClass + "' gave no object");
    throw NullReferenceException("Framework.Load: the entry class '" + GameConfigHelper::EntryClass + "' gave no object");
  }
  auto entry = std::dynamic_pointer_cast<IEntry>(created);
  if (!entry) {
    VersionTrial::OnStartFailed("the entry class '" + GameConfigHelper::EntryClass + "' does not implement IEntry");
    throw InvalidCastException("Framework.Load: the entry class '" + GameConfigHelper::EntryClass +
                               "' does not implement IEntry");
  }
  StartEntry(std::move(entry));
}

void Framework::Update() {
  const int elapse = _updateCorrector.GetCorrectedTime();
  DownloadModule::Inst().Update(elapse);
  AssetBundleModule::Inst().Update(elapse);
  AssetModule::Inst().Update(elapse);
  PrefabModule::Inst().Update(elapse);
  TimeModule::Inst().Update(elapse);
  if (!_gameEntry) return;
  _gameEntry->Update(elapse);
  if (_entryRunMs < VersionTrial::StartedAfterMilliseconds) {
    _entryRunMs += elapse;
    if (_entryRunMs >= VersionTrial::StartedAfterMilliseconds) VersionTrial::OnStarted();
  }
}

void Framework::LateUpdate() {
  _elapseLateUpdate += _lateUpdateCorrector.GetCorrectedTime();
  if (!Host::OnDemandRendering::WillCurrentFrameRender()) return;
  if (_gameEntry) _gameEntry->LateUpdate(_elapseLateUpdate);
  _elapseLateUpdate = 0;
}

void Framework::OnApplicationPause(bool pause) {
  if (_gameEntry) _gameEntry->LostFocus(pause);
}

void Framework::Dispose() {
  if (_gameEntry) {
    _gameEntry->Dispose();
    if (_entryRunMs < VersionTrial::StartedAfterMilliseconds) VersionTrial::OnOrderlyExit();
  }
  DownloadModule::Inst().Dispose();
  PrefabModule::Inst().Dispose();
  AssetModule::Inst().Dispose();
  AssetBundleModule::Inst().Dispose();
  ResourceModule::Inst().Dispose();
  TimeModule::Inst().Dispose();
  MultiThreadModule::Inst().Dispose();
  if (MacroDefine::IsEditor()) EditorAssetModule::Inst().Dispose();
}

void Framework::StartEntry(std::shared_ptr<IEntry> entry) {
  _gameEntry = std::move(entry);
  if (_gameEntry) {
    _gameEntry->Init();
    _gameEntry->Start();
  }
}

}  // namespace DarozEzud
