/*
 * Registers the clipping mask component under the name "DarozEzud.UIRectMask", adding no
 * behaviour.
 */
#include "ui/UIRectMask.h"

#include "host/scene/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIRectMask, "DarozEzud.UIRectMask");

}  // namespace DarozEzud
