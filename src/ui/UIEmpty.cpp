/*
 * Registers the marker component and reads its place from the object's transform on each call,
 * storing nothing.
 */
#include "ui/UIEmpty.h"

#include "host/scene/ComponentRegistry.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIEmpty, "DarozEzud.UIEmpty");

Host::Vector3 UIEmpty::GetPosition() const { return transform()->position(); }
Host::Vector3 UIEmpty::GetLocalPosition() const { return transform()->localPosition(); }

}  // namespace DarozEzud
