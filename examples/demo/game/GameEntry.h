#pragma once
// The example game's entry: the framework creates it from the hot-loaded game module once the launcher
// has brought the package up to date, then hands it the frame loop.
#include <memory>

#include "assets/PrefabObject.h"
#include "core/IEntry.h"
#include "host/scene/GameObject.h"
#include "host/scene/Object.h"
#include "host/scene/Ref.h"

namespace DarozEzud {
class EventObject;
class IModule;
class ITimer;
}  // namespace DarozEzud

namespace Demo {

class Hud;

class GameEntry : public DarozEzud::IEntry {
 public:
  void Init() override;
  void Start() override;
  void Update(int elapse) override;
  void LateUpdate(int elapse) override;
  void LostFocus(bool pause) override;
  void Dispose() override;

 private:
  // Starts the framework's own hot-updated module, when the package ships one.
  void StartFrameworkPatch();
  void OnHudLoaded(Host::Ref<Host::GameObject> instance);
  void OnThemeLoaded(std::shared_ptr<Host::Object> theme);
  void OnTick(DarozEzud::EventObject* event);

  int _launches = 0;
  int _seconds = 0;
  int _frames = 0;
  Host::Ref<Host::GameObject> _hudObject;
  Host::Ref<Hud> _hud;
  std::shared_ptr<DarozEzud::ITimer> _ticker;
  std::shared_ptr<DarozEzud::IModule> _frameworkPatch;
  // Withdrawn when the game ends before the template arrives.
  DarozEzud::PrefabLoadCallback _onHud;
  std::shared_ptr<Host::Object> _theme;
  // Asset callbacks cannot be withdrawn: they hold this token and do nothing once the game has ended.
  std::shared_ptr<GameEntry*> _alive;
};

}  // namespace Demo
