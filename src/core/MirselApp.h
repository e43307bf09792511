#pragma once
// The component on the root of the application object ("App.prefab"): it publishes the cameras and
// the scene, UI and sound roots that the launcher and the game place their objects under, and starts the
// UI root.
#include "host/scene/Behaviour.h"
#include "host/scene/Camera.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

class UIRoot;

class MirselApp : public Host::Behaviour {
 public:
  static inline Host::Ref<MirselApp> Root;
  static inline Host::Ref<Host::Camera> SceneCam;   // child "MainCamera"
  static inline Host::Ref<Host::Camera> UICam;      // child "UICamera"
  static inline Host::Ref<Host::Transform> SceneRoot;  // child "SceneRoot"
  static inline Host::Ref<DarozEzud::UIRoot> UIRoot;   // the UIRoot component of child "UIRoot"
  static inline Host::Ref<Host::Transform> SoundRoot;  // child "SoundManager"

  void Awake() override;
};

}  // namespace DarozEzud
