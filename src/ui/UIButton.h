#pragma once
// The framework's a button: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/Button.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIButton : public Host::Button, public IGoComponent {};

}  // namespace DarozEzud
