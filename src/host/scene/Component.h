#pragma once
// Base of everything attached to a GameObject: the Transform, behaviours and engine widgets.
// A component belongs to one GameObject for its whole life and dies with it.
#include <string>

#include "host/scene/Object.h"
#include "host/scene/Ref.h"

namespace Host {

class GameObject;
class Transform;
struct ComponentType;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  // The owner and its transform; plain pointers valid while this component lives. Store a Ref to keep
  // one across frames.
  GameObject* gameObject() const { return _gameObject; }
  Transform* transform() const;

  // Destroyed by Destroy (at the end of the frame), DestroyImmediate, or with its GameObject.
  bool IsDestroyed() const { return _destroyed; }
  // The description used to create, bind and copy components of this class.
  const ComponentType& componentType() const { return *_type; }

  // GetComponent<T>() and friends of the owner, for symmetry with the engine's component API.
  template <class T>
  Ref<T> GetComponent() const;

 private:
  friend class GameObject;
  friend class Transform;
  friend struct SceneGraph;

  GameObject* _gameObject = nullptr;
  const ComponentType* _type = nullptr;
  bool _destroyed = false;
};

}  // namespace Host

// Component::GetComponent is defined with GameObject.
#include "host/scene/GameObject.h"
