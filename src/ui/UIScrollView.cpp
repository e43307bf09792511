/*
 * Registers the scroll view component under the name "DarozEzud.UIScrollView", adding no
 * behaviour.
 */
#include "ui/UIScrollView.h"

#include "host/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIScrollView, "DarozEzud.UIScrollView");

}  // namespace DarozEzud
