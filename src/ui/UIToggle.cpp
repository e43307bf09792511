/*
 * Registers the toggle component under the name "DarozEzud.UIToggle", adding no behaviour.
 */
#include "ui/UIToggle.h"

#include "host/scene/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIToggle, "DarozEzud.UIToggle");

}  // namespace DarozEzud
