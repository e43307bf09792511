#pragma once
// A component with an enabled flag and the engine's script lifecycle. Subclasses override the hooks
// they need; every hook has an empty default.
//
// Order: Awake once (when its GameObject is first active in the hierarchy), OnEnable each time it becomes
// enabled and active, Start once before its first Update, then Update / LateUpdate / OnGUI every frame
// while enabled and active, OnDisable when it stops being so, OnDestroy once when destroyed (only if Awake
// ran). An exception thrown from a hook is reported on the console and the engine goes on.
#include "host/scene/Component.h"

namespace Host {

class Behaviour : public Component {
 public:
  Behaviour();
  ~Behaviour() override;

  bool enabled() const { return _enabled; }
  // Runs OnEnable / OnDisable at once when the GameObject is active in the hierarchy.
  void set_enabled(bool enabled);
  // Enabled and on a GameObject that is active in the hierarchy.
  bool isActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class GameObject;
  friend struct SceneGraph;

  bool _enabled = true;
  bool _awoken = false;
  bool _enableDelivered = false;  // OnEnable ran and OnDisable has not run since
  bool _started = false;
  int _slot = -1;                 // index in the engine's behaviour table
};

}  // namespace Host
