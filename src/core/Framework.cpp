/*
 * Runs the modules and the game entry through their whole life. Construction walks the init table,
 * Load brings in the hot code and starts the entry it names, each Update steps the modules and
 * then the entry, and Dispose ends the entry before the modules it may still use. VersionTrial
 * hears of each stage: a start under way, a start that failed, an entry that has run long enough,
 * or an exit before that point.
 */
#include "core/Framework.h"

#include <span>
#include <string_view>
#include <vector>

#include "assets/AssetBundleModule.h"
#include "assets/AssetModule.h"
#include "assets/EditorAssetModule.h"
#include "assets/PrefabModule.h"
#include "assets/ResourceModule.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "diagnostics/QualityModule.h"
#include "host/platform/OnDemandRendering.h"
#include "host/platform/Time.h"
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

// The module order is fixed: later modules build on what the earlier ones set up. Each list is the
// order itself, walked by the construction, the frame loop and the disposal.
struct Step {
  // Reported by the order queries and, for disposal, compared by Runs, so renaming an entry here
  // can change which steps are skipped.
  std::string_view module;
  // A plain function pointer, so the lambdas in the tables cannot capture; each fetches its module
  // through Inst() when the step runs, not when the table is built.
  void (*run)();
};
struct UpdateStep {
  std::string_view module;
  void (*run)(int elapse);
};

// FileVersionModule has no init call here: fetching its instance is the whole step.
const Step kInitSteps[] = {
    {"MultiThreadModule", [] { MultiThreadModule::Inst().Init(); }},
    {"TimeModule", [] { TimeModule::Inst().Initialize(); }},
    {"DownloadModule", [] { DownloadModule::Inst().Init(std::any()); }},
    {"FileVersionModule", [] { FileVersionModule::Inst(); }},
    {"HotFixModule", [] { HotFixModule::Inst().Init(); }},
    {"AssetBundleModule", [] { AssetBundleModule::Inst().Init(std::any()); }},
    {"AssetModule", [] { AssetModule::Inst().Init(); }},
    {"ResourceModule", [] { ResourceModule::Inst().Init(); }},
    {"EditorAssetModule", [] { EditorAssetModule::Inst().Init(std::any()); }},
    {"PrefabModule", [] { PrefabModule::Inst().Init(std::any()); }},
    {"HotCodeModule", [] { HotCodeModule::Inst().Init(); }},
    {"QualityModule", [] { QualityModule::Inst().AutoModify(); }},
};

// Every step of a frame gets the same elapse value, taken once at the top of Update.
const UpdateStep kUpdateSteps[] = {
    {"DownloadModule", [](int elapse) { DownloadModule::Inst().Update(elapse); }},
    {"AssetBundleModule", [](int elapse) { AssetBundleModule::Inst().Update(elapse); }},
    {"AssetModule", [](int elapse) { AssetModule::Inst().Update(elapse); }},
    {"PrefabModule", [](int elapse) { PrefabModule::Inst().Update(elapse); }},
    {"TimeModule", [](int elapse) { TimeModule::Inst().Update(elapse); }},
};

// The editor asset module is disposed in editor builds only.
const Step kDisposeSteps[] = {
    {"DownloadModule", [] { DownloadModule::Inst().Dispose(); }},
    {"PrefabModule", [] { PrefabModule::Inst().Dispose(); }},
    {"AssetModule", [] { AssetModule::Inst().Dispose(); }},
    {"AssetBundleModule", [] { AssetBundleModule::Inst().Dispose(); }},
    {"ResourceModule", [] { ResourceModule::Inst().Dispose(); }},
    {"TimeModule", [] { TimeModule::Inst().Dispose(); }},
    {"MultiThreadModule", [] { MultiThreadModule::Inst().Dispose(); }},
    {"EditorAssetModule", [] { EditorAssetModule::Inst().Dispose(); }},
};

// Shared by Dispose and DisposeOrder, so the reported order matches what is really disposed. It
// filters disposal only: the init table runs in full in every build.
bool Runs(const Step& step) { return MacroDefine::IsEditor() || step.module != "EditorAssetModule"; }

// Callers must spell out S, because it cannot be deduced through the conversion from array to
// span. A null `runs` keeps every step. The returned views point at string literals, so they stay
// valid for the whole run.
template <class S>
std::vector<std::string_view> Names(std::span<const S> steps, bool (*runs)(const S&) = nullptr) {
  std::vector<std::string_view> names;
  for (const S& step : steps) {
    if (!runs || runs(step)) names.push_back(step.module);
  }
  return names;
}

}  // namespace

Framework::Framework() : _updateCorrector(&EngineFrameTime), _lateUpdateCorrector(&EngineFrameTime) {
  for (const Step& step : kInitSteps) step.run();
}

std::vector<std::string_view> Framework::InitOrder() { return Names<Step>(kInitSteps); }
std::vector<std::string_view> Framework::UpdateOrder() { return Names<UpdateStep>(kUpdateSteps); }
std::vector<std::string_view> Framework::DisposeOrder() { return Names<Step>(kDisposeSteps, &Runs); }

void Framework::LoadApp(Host::Transform* root) { PrefabModule::Inst().LoadSync("App.prefab", root, false); }

void Framework::Load() {
  // A hot-updated version on trial counts this start; one whose game cannot be started is taken back
  // at the next start.
  VersionTrial::OnStarting();
  AssetBundleModule::Inst().LoadConfig();
  HotCodeModule& hotCode = HotCodeModule::Inst();
  // The hot code has to be loaded before Instantiate can look up a class that lives in it.
  hotCode.Load();
  hotCode.LoadMetadataForAOTAssemblies();
  const auto created = hotCode.Instantiate(GameConfigHelper::EntryClass);
  if (!created) {
    // Reported before the throw, which leaves this function and hands the error to the caller.
    VersionTrial::OnStartFailed("the entry class '" + GameConfigHelper::EntryClass + "' gave no object");
    throw NullReferenceException("Framework.Load: the entry class '" + GameConfigHelper::EntryClass + "' gave no object");
  }
  // Gives null when the object is not an IEntry, which keeps a wrong type apart from the missing
  // object handled above; on success both pointers share ownership.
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
  for (const UpdateStep& step : kUpdateSteps) step.run(elapse);
  // Without an entry the modules are still stepped, but no run time is counted towards the trial.
  if (!_gameEntry) return;
  _gameEntry->Update(elapse);
  // Counts until the threshold is reached, then this test fails for good and OnStarted is not
  // called again. Were the threshold 5000 and each frame 16 ms, update 312 would reach 4992 and
  // update 313, at 5008, would report the start.
  if (_entryRunMs < VersionTrial::StartedAfterMilliseconds) {
    _entryRunMs += elapse;
    if (_entryRunMs >= VersionTrial::StartedAfterMilliseconds) VersionTrial::OnStarted();
  }
}

void Framework::LateUpdate() {
  // Added before the render check so that skipped frames are not lost: 16 ms on a skipped frame
  // and 17 ms on the next rendered one reach the entry as 33.
  _elapseLateUpdate += _lateUpdateCorrector.GetCorrectedTime();
  if (!Host::OnDemandRendering::WillCurrentFrameRender()) return;
  if (_gameEntry) _gameEntry->LateUpdate(_elapseLateUpdate);
  // Cleared even when there is no entry, so one started later is not handed the time that passed
  // before it.
  _elapseLateUpdate = 0;
}

void Framework::OnApplicationPause(bool pause) {
  if (_gameEntry) _gameEntry->LostFocus(pause);
}

void Framework::Dispose() {
  if (_gameEntry) {
    _gameEntry->Dispose();
    // Still below the threshold means OnStarted has not been called, so the trial is told that
    // this short run ended in order.
    if (_entryRunMs < VersionTrial::StartedAfterMilliseconds) VersionTrial::OnOrderlyExit();
  }
  for (const Step& step : kDisposeSteps) {
    if (Runs(step)) step.run();
  }
}

void Framework::StartEntry(std::shared_ptr<IEntry> entry) {
  // Stored before Init and Start so that entry() already returns it while they run. A null
  // argument leaves only the modules running.
  _gameEntry = std::move(entry);
  if (_gameEntry) {
    _gameEntry->Init();
    _gameEntry->Start();
  }
}

}  // namespace DarozEzud
