/*
 * Registers the component and defines its defaulted constructor and destructor.
 */
#include "host/ui/Selectable.h"

#include "host/scene/ComponentRegistry.h"

namespace Host {

DZ_REGISTER_COMPONENT(Selectable, "Selectable");

Selectable::Selectable() = default;
Selectable::~Selectable() = default;

}  // namespace Host
