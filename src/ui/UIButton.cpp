/*
 * Registers the button component under the name "DarozEzud.UIButton", adding no behaviour.
 */
#include "ui/UIButton.h"

#include "host/scene/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIButton, "DarozEzud.UIButton");

}  // namespace DarozEzud
