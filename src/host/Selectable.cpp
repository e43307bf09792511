/*
 * Registers the Selectable component and defines its defaulted constructor and destructor.
 */
#include "host/Selectable.h"

#include "host/ComponentRegistry.h"

namespace Host {

DZ_REGISTER_COMPONENT(Selectable, "Selectable");

Selectable::Selectable() = default;
Selectable::~Selectable() = default;

}  // namespace Host
