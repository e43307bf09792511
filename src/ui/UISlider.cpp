/*
 * Registers the slider component under the name "DarozEzud.UISlider", adding no behaviour.
 */
#include "ui/UISlider.h"

#include "host/scene/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UISlider, "DarozEzud.UISlider");

}  // namespace DarozEzud
