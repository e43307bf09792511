/*
 * Registers the raw image component under the name "DarozEzud.UIRawImage", adding no behaviour.
 */
#include "ui/UIRawImage.h"

#include "host/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIRawImage, "DarozEzud.UIRawImage");

}  // namespace DarozEzud
