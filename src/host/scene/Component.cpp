#include "host/scene/Component.h"

#include "host/scene/GameObject.h"

namespace Host {

Component::Component() = default;

Component::~Component() = default;

Transform* Component::transform() const { return _gameObject ? _gameObject->transform() : nullptr; }

}  // namespace Host
