#include "core/Framework.h"

#include "assets/AssetBundleModule.h"
#include "assets/EditorAssetModule.h"
#include "assets/ResourceModule.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "diagnostics/Log.h"
#include "diagnostics/QualityModule.h"
#include "host/OnDemandRendering.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/HotFixModule.h"
#include "net/DownloadModule.h"
#include "net/MultiThreadModule.h"
#include "host/Prefab.h"
#include "host/Resources.h"
#include "host/Time.h"
#include "time/TimeModule.h"
#include "util/Exceptions.h"

namespace DarozEzud {

namespace {

float EngineFrameTime() { return Host::Time::time(); }

}  // namespace

// The module order is fixed; modules join it here as they become part of the framework.
Framework::Framework() : _updateCorrector(&EngineFrameTime), _lateUpdateCorrector(&EngineFrameTime) {
  MultiThreadModule::Inst().Init();
  TimeModule::Inst().Initialize();
  DownloadModule::Inst().Init(std::any());
  FileVersionModule::Inst();
  HotFixModule::Inst().Init();
  AssetBundleModule::Inst().Init(std::any());
  ResourceModule::Inst().Init();
  EditorAssetModule::Inst().Init(std::any());
  QualityModule::Inst().AutoModify();
}

void Framework::LoadApp(Host::Transform* root) {
  auto app = Host::Resources::Load<Host::Prefab>("App");
  if (!app) {
    DZ_LOG_ERROR("Framework.LoadApp: App.prefab is missing from the built-in resources");
    return;
  }
  Host::Instantiate(*app, root, false);
}

void Framework::Load() {
  AssetBundleModule::Inst().LoadConfig();
  // The game entry comes from the hot-updated code; without a hot-code module there is nothing to
  // create it from, and the caller is told so rather than the game silently never starting.
  throw NotSupportedException("Framework.Load: no hot-code module is part of this build, so the entry class '" +
                              GameConfigHelper::EntryClass + "' cannot be created");
}

void Framework::Update() {
  const int elapse = _updateCorrector.GetCorrectedTime();
  DownloadModule::Inst().Update(elapse);
  AssetBundleModule::Inst().Update(elapse);
  TimeModule::Inst().Update(elapse);
  if (_gameEntry) _gameEntry->Update(elapse);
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
  if (_gameEntry) _gameEntry->Dispose();
  DownloadModule::Inst().Dispose();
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
