#pragma once
// A scene object: a name, an active flag, a tag and an ordered list of components, the first of which is
// always its Transform (a RectTransform for UI objects). Created objects start at the root of the active
// scene. Main thread only: the scene graph checks this and throws when touched from another thread.
//
// Handles: accessors that name a fixed relation (Component::gameObject(), transform(), Transform::parent(),
// GetChild) return plain pointers, valid while the object lives; creation and look-ups (Create,
// AddComponent, GetComponent..., Find, Instantiate) return Ref<T>, the handle to keep across frames.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/scene/Component.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/Object.h"
#include "host/scene/Ref.h"
#include "host/scene/Scene.h"

namespace Host {

class Transform;

class GameObject final : public Object {
  struct Passkey {};

 public:
  // A new, active object at the root of the active scene, with a Transform, or a RectTransform when `rect`.
  static Ref<GameObject> Create(std::string name = "New Game Object", bool rect = false);

  GameObject(Passkey, std::string name);
  ~GameObject() override;

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  // Runs OnEnable / OnDisable (and Awake on first activation) down the hierarchy as objects change state.
  void SetActive(bool active);

  const std::string& tag() const { return _tag; }
  void set_tag(std::string tag) { _tag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return _tag == tag; }

  // The render layer, 0 to 31 (LayerMask.h names them); other values leave it unchanged.
  int layer() const { return _layer; }
  void set_layer(int layer) {
    if (layer >= 0 && layer < 32) _layer = layer;
  }

  Transform* transform() const { return _transform; }
  // The scene of the hierarchy's root.
  Scene scene() const;
  bool IsDestroyed() const { return _destroyed; }

  // Adds a new T. Awake and OnEnable run at once when this object is active in the hierarchy.
  // Adding a RectTransform replaces a plain Transform (keeping place, parent and children); a second
  // transform of the same kind is refused with a console error and an empty handle.
  template <class T>
    requires std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>
  Ref<T> AddComponent() {
    return RefCast<T>(AddComponent(ComponentTypeOf<T>()));
  }
  // Adds a component by registered class name; unknown names give a console error and an empty handle.
  Ref<Component> AddComponent(std::string_view className);
  Ref<Component> AddComponent(const ComponentType& type);

  // The first component that is a T, or empty.
  template <class T>
  Ref<T> GetComponent() const {
    for (const auto& component : _components) {
      if (auto* cast = dynamic_cast<T*>(component.get()); cast && !component->IsDestroyed()) return Ref<T>(cast);
    }
    return {};
  }
  // The first component that is an instance of the class registered under `className`, or empty.
  Ref<Component> GetComponent(std::string_view className) const;

  template <class T>
  std::vector<Ref<T>> GetComponents() const {
    std::vector<Ref<T>> found;
    for (const auto& component : _components) {
      if (auto* cast = dynamic_cast<T*>(component.get()); cast && !component->IsDestroyed()) found.emplace_back(cast);
    }
    return found;
  }

  // Depth first, this object first; inactive objects are searched only when asked.
  template <class T>
  Ref<T> GetComponentInChildren(bool includeInactive = false) const {
    Ref<T> found;
    VisitHierarchy(includeInactive, [&found](const GameObject& object) {
      found = object.GetComponent<T>();
      return !found;
    });
    return found;
  }
  template <class T>
  std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<Ref<T>> found;
    VisitHierarchy(includeInactive, [&found](const GameObject& object) {
      for (auto& component : object.GetComponents<T>()) found.push_back(std::move(component));
      return true;
    });
    return found;
  }
  // This object first, then its ancestors.
  template <class T>
  Ref<T> GetComponentInParent() const {
    for (const GameObject* object = this; object; object = object->ParentObject()) {
      if (auto found = object->GetComponent<T>()) return found;
    }
    return {};
  }

  // Every component, the transform first.
  std::vector<Ref<Component>> GetAllComponents() const { return GetComponents<Component>(); }
  size_t componentCount() const { return _components.size(); }

  // The live object with this instance id, or empty.
  static Ref<GameObject> FindByInstanceID(int instanceId);

 private:
  friend class Transform;
  friend class RectTransform;
  friend class Behaviour;
  friend class SceneManager;
  friend struct SceneGraph;

  using Visitor = bool (*)(void*, const GameObject&);
  template <class F>
  void VisitHierarchy(bool includeInactive, F&& visit) const {
    VisitHierarchyImpl(includeInactive, [](void* context, const GameObject& object) {
      return (*static_cast<std::remove_reference_t<F>*>(context))(object);
    }, &visit);
  }
  bool VisitHierarchyImpl(bool includeInactive, Visitor visitor, void* context) const;
  const GameObject* ParentObject() const;

  std::vector<std::shared_ptr<Component>> _components;
  Transform* _transform = nullptr;
  std::string _tag = "Untagged";
  int _layer = 0;
  int _sceneHandle = 0;  // the scene whose roots list this object; 0 for children and detached objects
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _constructing = false;  // being built by Instantiate: no lifecycle until the copy is complete
  bool _destroyed = false;
  bool _destroying = false;  // its destruction has begun: no re-parenting, no new components
};

// Destroys the object at the end of the frame (after `delay` game seconds when given): OnDisable, then
// OnDestroy, children and components included. It stays usable until then.
void Destroy(Ref<GameObject> object, float delay = 0);
void Destroy(Ref<Component> component, float delay = 0);
// The same at once: handles to the object read as absent when this returns.
void DestroyImmediate(Ref<GameObject> object);
void DestroyImmediate(Ref<Component> component);

// Moves a root object (or the root object of a component) into the scene that survives scene loads.
void DontDestroyOnLoad(Ref<GameObject> object);
void DontDestroyOnLoad(Ref<Component> component);

// A copy of a live object and everything under it, made through the components' field descriptions;
// references inside the copied hierarchy point into the copy, others stay. The copy's root is named
// "<name>(Clone)". Without a parent it goes to the root of the active scene, at the original's world
// placement. Awake / OnEnable run for the copy's active parts before this returns.
Ref<GameObject> Instantiate(Ref<GameObject> original, Ref<Transform> parent = nullptr, bool worldPositionStays = false);

template <class T>
Ref<T> Component::GetComponent() const {
  return _gameObject ? _gameObject->GetComponent<T>() : Ref<T>();
}

}  // namespace Host
