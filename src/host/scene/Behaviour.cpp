/*
 * Stores a component's enabled flag and passes a real change on to SceneGraph at once when the
 * object is live.
 */
#include "host/scene/Behaviour.h"

#include "host/scene/GameObject.h"
#include "host/scene/SceneGraph.h"

namespace Host {

Behaviour::Behaviour() = default;

Behaviour::~Behaviour() = default;

void Behaviour::set_enabled(bool enabled) {
  SceneGraph::Scope scope("Behaviour::set_enabled");
  if (_enabled == enabled) return;
  _enabled = enabled;
  GameObject* object = gameObject();
  // The flag is already stored here; a behaviour that is inactive or not yet awoken gets no
  // activation call.
  if (IsDestroyed() || !object || !object->activeInHierarchy() || !_awoken) return;
  if (enabled) {
    SceneGraph::ActivateBehaviour(*this);
  } else {
    SceneGraph::DeactivateBehaviour(*this);
  }
}

bool Behaviour::isActiveAndEnabled() const {
  return _enabled && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy();
}

}  // namespace Host
