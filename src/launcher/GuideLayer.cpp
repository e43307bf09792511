/*
 * Registers the GuideLayer component under a fixed name, adding no behaviour.
 */
#include "launcher/GuideLayer.h"

#include "host/scene/ComponentRegistry.h"

namespace Velk::NoHotFix {

DZ_REGISTER_COMPONENT(GuideLayer, "Velk.NoHotFix.GuideLayer");

}  // namespace Velk::NoHotFix
