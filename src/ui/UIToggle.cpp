/*
 * Registers the toggle component by name; its behaviour is inherited unchanged.
 */
#include "ui/UIToggle.h"

#include "host/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIToggle, "DarozEzud.UIToggle");

}  // namespace DarozEzud
