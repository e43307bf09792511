#pragma once
// The framework's a toggle: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/Toggle.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIToggle : public Host::Toggle, public IGoComponent {};

}  // namespace DarozEzud
