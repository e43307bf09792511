#pragma once
// The framework's a drop-down list: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/Dropdown.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIDropdown : public Host::Dropdown, public IGoComponent {};

}  // namespace DarozEzud
