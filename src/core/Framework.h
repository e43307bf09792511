#pragma once
// The one framework object of a running root: it initialises the modules in their fixed order,
// instantiates the application object and forwards the frame loop to the modules and the game entry.
#include <memory>
#include <string_view>
#include <vector>

#include "core/IEntry.h"
#include "core/TimeCorrector.h"

namespace Host {
class Transform;
}

namespace DarozEzud {

class Framework {
 public:
  Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  // Instantiates "App.prefab" under `root` (local space) through the template module.
  void LoadApp(Host::Transform* root);
  // Loads the hot-updated code and starts the game entry; errors reach the caller and leave the
  // frame loop running without an entry.
  void Load();

  void Update();
  void LateUpdate();
  void OnApplicationPause(bool pause);
  void Dispose();

  // Stores the game entry and runs its Init and Start: the last steps of Load, also open to programs
  // that link their game statically.
  void StartEntry(std::shared_ptr<IEntry> entry);
  IEntry* entry() const { return _gameEntry.get(); }

  // The modules in the fixed order of the construction, of every frame's update (before the entry's)
  // and of the disposal (after the entry's), as this build runs them.
  static std::vector<std::string_view> InitOrder();
  static std::vector<std::string_view> UpdateOrder();
  static std::vector<std::string_view> DisposeOrder();

 private:
  TimeCorrector _updateCorrector;
  TimeCorrector _lateUpdateCorrector;
  int _elapseLateUpdate = 0;
  std::shared_ptr<IEntry> _gameEntry;
  // How long the game entry has run, up to the time after which its start counts as done.
  int _entryRunMs = 0;
};

}  // namespace DarozEzud
