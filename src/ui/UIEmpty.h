#pragma once
// A component that only marks a place in the UI, for code that positions things there.
#include "host/scene/Behaviour.h"
#include "host/platform/Math.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIEmpty : public Host::Behaviour, public IGoComponent {
 public:
  Host::Vector3 GetPosition() const;
  Host::Vector3 GetLocalPosition() const;
};

}  // namespace DarozEzud
