/*
 * Runs the demo from its first call to its end: Init counts the launch, loads the texts and starts
 * the optional framework patch, and Start asks for the HUD template and sets a one-second timer
 * going. The timer publishes the second and frame counts as a Tick event, which comes back through
 * OnTick to the HUD. When the template arrives, the HUD is filled in and the theme is requested.
 * Either load may finish after the game has ended, so Dispose withdraws the first one's callback
 * and lets the second find its token gone.
 */
#include "GameEntry.h"

#include <any>
#include <string>

#include "GameEvents.h"
#include "GameText.h"
#include "Hud.h"
#include "assets/AssetModule.h"
#include "assets/PrefabModule.h"
#include "core/GameConfigHelper.h"
#include "core/IModule.h"
#include "core/MirselApp.h"
#include "diagnostics/Log.h"
#include "events/EventHelper.h"
#include "host/assets/AudioClip.h"
#include "host/platform/HotCodeExport.h"
#include "host/platform/HotCodeRuntime.h"
#include "host/platform/Time.h"
#include "hotupdate/HotCodeModule.h"
#include "launcher/HotFixCtrl.h"
#include "launcher/ResUIMgr.h"
#include "storage/Persistence.h"
#include "time/TimeModule.h"
#include "ui/UIRoot.h"

namespace Demo {

namespace {

// The version this module was built as; the launcher decides which one runs.
constexpr const char* kVersion = DEMO_GAME_VERSION;
constexpr const char* kHudTemplate = "Game/Prefab/Hud.prefab";
constexpr const char* kTheme = "Game/Audio/Theme.wav";
constexpr const char* kFrameworkPatch = "DarozEzud.HotFix.FrameworkPatch";

inline const DarozEzud::PersistenceKey kLaunchCount{"Demo.LaunchCount"};

bool IsAudio(const Host::Object& asset) { return dynamic_cast<const Host::AudioClip*>(&asset) != nullptr; }

}  // namespace

// The event helper is set up before Start adds an observer, and the texts are loaded before the
// HUD is asked for. With nothing stored the count reads 0, so the first launch is 1.
void GameEntry::Init() {
  DarozEzud::EventHelper::Init();
  GameText::Load(DarozEzud::GameConfigHelper::SystemLanguage);
  _launches = DarozEzud::Persistence::Read(kLaunchCount, 0) + 1;
  DarozEzud::Persistence::Write(kLaunchCount, _launches);
  StartFrameworkPatch();
  DZ_LOG_INFO("[demo] DemoGame {0} starts, launch {1} on this device", kVersion, _launches);
}

// The module is found by its type name at run time. Without it, or if the instance is not an
// IModule, _frameworkPatch stays null and the game runs on; Dispose checks for that.
void GameEntry::StartFrameworkPatch() {
  const auto& framework = DarozEzud::HotCodeModule::Inst().DarozEzudAsm();
  const Host::Type* type = framework ? framework->GetType(kFrameworkPatch) : nullptr;
  if (!type) {
    DZ_LOG_WARN("[demo] the package has no framework patch module");
    return;
  }
  _frameworkPatch = std::dynamic_pointer_cast<DarozEzud::IModule>(type->CreateInstance());
  if (_frameworkPatch) _frameworkPatch->Init(std::any(std::string(kVersion)));
}

void GameEntry::Start() {
  DarozEzud::EventHelper::AddObserver(GameEvent::Tick, DZ_EVENT_DELEGATE(GameEntry::OnTick, this));
  Host::Ref<Host::Transform> layer;
  if (auto* root = DarozEzud::MirselApp::UIRoot.get()) layer = root->GetLayer(DarozEzud::UILayer::NORMAL);
  _alive = std::make_shared<GameEntry*>(this);
  // Kept as a member because Dispose must name this same callback to withdraw it.
  _onHud = [this](const std::string&, Host::Ref<Host::GameObject> instance) { OnHudLoaded(instance); };
  DarozEzud::PrefabModule::Inst().LoadAsync(kHudTemplate, _onHud, layer, false);
  // The event lives on this call's stack, so an observer must copy what it needs and not keep the
  // pointer.
  _ticker = DarozEzud::TimeModule::Inst().AddLooperTimer(1000, [this] {
    TickEvent tick;
    tick.seconds = ++_seconds;
    tick.frames = _frames;
    DarozEzud::EventHelper::Notify(GameEvent::Tick, &tick);
  });
}

void GameEntry::OnHudLoaded(Host::Ref<Host::GameObject> instance) {
  auto* object = instance.get();
  if (!object) {
    DZ_LOG_ERROR("[demo] the screen template {0} did not load", kHudTemplate);
    return;
  }
  // Kept before the Hud is looked for, so that Dispose destroys the instance even when it has
  // none.
  _hudObject = instance;
  _hud = object->GetComponent<Hud>();
  auto* hud = _hud.get();
  if (!hud) {
    DZ_LOG_ERROR("[demo] the screen template {0} has no Demo.Hud", kHudTemplate);
    return;
  }
  hud->Show(kVersion, _launches);
  // The game's screen replaces the launcher's.
  Velk::NoHotFix::ResUIMgr::Inst().Close<Velk::NoHotFix::HotFixCtrl>(true);
  DZ_LOG_INFO("[demo] the screen is up");
  auto& assets = DarozEzud::AssetModule::Inst();
  if (!assets.IsFileExist(kTheme)) {
    hud->PlayTheme(nullptr);
    return;
  }
  std::weak_ptr<GameEntry*> alive = _alive;
  assets.LoadAsync(kTheme, [alive](const std::string&, const std::shared_ptr<Host::Object>& asset) {
    // If the game has ended, nobody is left to own the clip, so it is unloaded here.
    if (const auto entry = alive.lock()) (*entry)->OnThemeLoaded(asset);
    else if (asset) DarozEzud::AssetModule::Inst().Unload(asset);
  }, &IsAudio);
}

void GameEntry::OnThemeLoaded(std::shared_ptr<Host::Object> theme) {
  _theme = std::move(theme);
  if (auto* hud = _hud.get()) hud->PlayTheme(std::dynamic_pointer_cast<Host::AudioClip>(_theme));
}

void GameEntry::OnTick(DarozEzud::EventObject* event) {
  const auto* tick = static_cast<const TickEvent*>(event);
  if (auto* hud = _hud.get()) hud->ShowRunning(tick->seconds, tick->frames);
  if (tick->seconds % 5 == 0) DZ_LOG_INFO("[demo] DemoGame {0} running {1} s, {2} frames", kVersion, tick->seconds, tick->frames);
}

void GameEntry::Update(int) { ++_frames; }

void GameEntry::LateUpdate(int) {}

void GameEntry::LostFocus(bool pause) { DZ_LOG_INFO("[demo] {0}", pause ? "paused" : "resumed"); }

// The observer and the timer go first, so no tick is sent to a game being taken apart, and the HUD
// is destroyed before the clip it was given is unloaded. The checks let a game that ends before
// its loads finish pass through here too.
void GameEntry::Dispose() {
  DarozEzud::EventHelper::RemoveObserver(GameEvent::Tick, DZ_EVENT_DELEGATE(GameEntry::OnTick, this));
  if (_ticker) _ticker->Dispose();
  _ticker.reset();
  _alive.reset();
  if (_onHud) DarozEzud::PrefabModule::Inst().RemoveCallback(kHudTemplate, _onHud);
  if (_hudObject) DarozEzud::PrefabModule::Inst().Destroy(_hudObject);
  if (_theme) DarozEzud::AssetModule::Inst().Unload(_theme);
  _theme.reset();
  if (_frameworkPatch) _frameworkPatch->Dispose();
  _frameworkPatch.reset();
  DZ_LOG_INFO("[demo] DemoGame {0} ends after {1} s", kVersion, _seconds);
}

}  // namespace Demo

DZ_EXPORT_TYPES(Demo::GameEntry)
