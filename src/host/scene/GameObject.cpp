#include "host/scene/GameObject.h"

#include "host/platform/Console.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneGraph.h"
#include "host/scene/SceneManager.h"
#include "host/scene/Transform.h"

namespace Host {

Ref<GameObject> GameObject::Create(std::string name, bool rect) {
  SceneGraph::Scope scope("GameObject::Create");
  return Ref<GameObject>(SceneGraph::NewObject(std::move(name), rect, false));
}

GameObject::GameObject(Passkey, std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  SceneGraph::Scope scope("GameObject::SetActive");
  if (_destroyed || _activeSelf == active) return;
  _activeSelf = active;
  SceneGraph::RefreshActive(*this);
}

Scene GameObject::scene() const {
  if (_destroyed) return {};
  const int handle = _transform->root()->gameObject()->_sceneHandle;
  return handle ? Scene(handle) : Scene();
}

Ref<Component> GameObject::AddComponent(std::string_view className) {
  const ComponentType* type = ComponentRegistry::Find(className);
  if (!type) {
    Console::LogError("AddComponent on '" + name() + "': no component class is registered as '" +
                      std::string(className) + "'");
    return {};
  }
  return AddComponent(*type);
}

Ref<Component> GameObject::AddComponent(const ComponentType& type) {
  SceneGraph::Scope scope("GameObject::AddComponent");
  if (_destroyed || _destroying) {
    Console::LogError("AddComponent<" + type.DisplayName() + ">: '" + name() + "' is being destroyed");
    return {};
  }
  const bool wantsRect = type.type == typeid(RectTransform);
  if (type.type == typeid(Transform) || wantsRect) {
    if (!wantsRect || dynamic_cast<RectTransform*>(_transform)) {
      Console::LogError("'" + name() + "' already has a " + _transform->componentType().DisplayName() +
                        "; an object has exactly one transform");
      return {};
    }
    return Ref<Component>(Transform::ReplaceWithRect(*_transform));
  }
  Component* component = SceneGraph::Attach(*this, type);
  auto* behaviour = dynamic_cast<Behaviour*>(component);
  if (behaviour && _activeInHierarchy) SceneGraph::ActivateBehaviour(*behaviour);
  return Ref<Component>(component);
}

Ref<Component> GameObject::GetComponent(std::string_view className) const {
  const ComponentType* type = ComponentRegistry::Find(className);
  if (!type) return {};
  for (const auto& component : _components) {
    if (!component->IsDestroyed() && type->isInstance(*component)) return Ref<Component>(component.get());
  }
  return {};
}

Ref<GameObject> GameObject::FindByInstanceID(int instanceId) { return Ref<GameObject>(SceneGraph::Find(instanceId)); }

bool GameObject::VisitHierarchyImpl(bool includeInactive, Visitor visitor, void* context) const {
  if (!includeInactive && !_activeInHierarchy) return true;
  if (!visitor(context, *this)) return false;
  for (Transform* child : _transform->_children) {
    if (!child->gameObject()->VisitHierarchyImpl(includeInactive, visitor, context)) return false;
  }
  return true;
}

const GameObject* GameObject::ParentObject() const {
  Transform* parent = _transform->parent();
  return parent ? parent->gameObject() : nullptr;
}

void Destroy(Ref<GameObject> object, float delay) {
  SceneGraph::CheckThread("Destroy");
  if (GameObject* target = object.get()) SceneGraph::ScheduleDestroy(target->shared_from_this(), delay);
}

void Destroy(Ref<Component> component, float delay) {
  SceneGraph::CheckThread("Destroy");
  if (Component* target = component.get()) SceneGraph::ScheduleDestroy(target->shared_from_this(), delay);
}

void DestroyImmediate(Ref<GameObject> object) {
  if (GameObject* target = object.get()) SceneGraph::DestroyNow(*target);
}

void DestroyImmediate(Ref<Component> component) {
  if (Component* target = component.get()) SceneGraph::DestroyNow(*target);
}

}  // namespace Host
