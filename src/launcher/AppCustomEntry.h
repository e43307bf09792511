#pragma once
// Placed on the application object: when it is created it switches off the engine's usage analytics and
// performance reporting and opens the launcher screen.
#include "host/scene/Behaviour.h"

namespace Velk::NoHotFix {

class AppCustomEntry : public Host::Behaviour {
 public:
  void Awake() override;
};

}  // namespace Velk::NoHotFix
