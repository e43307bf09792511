/*
 * Registers the input field component under the name "DarozEzud.UIInputField", adding no
 * behaviour.
 */
#include "ui/UIInputField.h"

#include "host/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIInputField, "DarozEzud.UIInputField");

}  // namespace DarozEzud
