#pragma once
// Fits the camera on its object to the screen when it is created: the UI camera shows the UI's
// reference height at 100 UI units per world unit; a world camera keeps at least the design width of
// 10.8 world units in view.
#include "host/scene/Behaviour.h"

namespace DarozEzud {

class CameraScale : public Host::Behaviour {
 public:
  // Set on the object: true for the UI camera.
  bool IsUI = false;
  // The design size in world units, portrait.
  static constexpr float devHeight = 19.2f;
  static constexpr float devWidth = 10.8f;

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    v("IsUI", IsUI);
  }
};

}  // namespace DarozEzud
