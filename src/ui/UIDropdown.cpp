/*
 * Registers the drop-down component under the name "DarozEzud.UIDropdown", adding no behaviour.
 */
#include "ui/UIDropdown.h"

#include "host/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIDropdown, "DarozEzud.UIDropdown");

}  // namespace DarozEzud
