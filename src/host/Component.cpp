/*
 * Finds a component's transform through its owner, or nullptr without an owner.
 */
#include "host/Component.h"

#include "host/GameObject.h"

namespace Host {

Component::Component() = default;

Component::~Component() = default;

Transform* Component::transform() const { return _gameObject ? _gameObject->transform() : nullptr; }

}  // namespace Host
