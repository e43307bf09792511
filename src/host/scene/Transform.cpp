/*
 * Links transforms into a tree and converts between local and world placement on demand. Position,
 * rotation and scale are stored relative to the parent, and world values are worked out by walking
 * up the parents. A link is a pair of raw pointers, the child's parent pointer and an entry in the
 * parent's child list; a root object is listed with its scene instead. SetParent reads the world
 * values, calls Detach and then Attach, and afterwards derives new local values from what it read.
 */
#include "host/scene/Transform.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneGraph.h"
#include "host/scene/SceneManager.h"

namespace Host {
namespace {

Vector3 Multiply(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Component-wise division where a zero scale maps to zero rather than to infinity.
Vector3 DivideScale(const Vector3& a, const Vector3& b) {
  auto divide = [](float value, float by) { return by == 0 ? 0.0f : value / by; };
  return {divide(a.x, b.x), divide(a.y, b.y), divide(a.z, b.z)};
}

// The index counts positions after the item has been taken out: moving A to 1 in [A, B, C] gives
// [B, A, C]. An item that is not in the list changes nothing.
template <class T>
void MoveWithin(std::vector<T>& list, T item, int index) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return;
  list.erase(it);
  const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + clamped, item);
}

}  // namespace

DZ_REGISTER_COMPONENT(Transform, "Transform");

Transform::Transform() = default;

Transform::~Transform() = default;

Transform* Transform::root() const {
  const Transform* top = this;
  while (top->_parent) top = top->_parent;
  return const_cast<Transform*>(top);
}

void Transform::SetParent(Ref<Transform> parentRef, bool worldPositionStays) {
  SceneGraph::Scope scope("Transform::SetParent");
  GameObject* object = gameObject();
  Transform* target = parentRef.get();
  if (IsDestroyed() || object->IsDestroyed()) return;
  if (object->_destroying || (target && target->gameObject()->_destroying)) {
    Console::LogError("SetParent: '" + object->name() + "' cannot move while it or its new parent is being destroyed");
    return;
  }
  // IsChildOf counts the transform itself, so this also stops an object from becoming its own
  // parent. A loop in the parent links would keep root() and the world getters from ever ending.
  if (target && target->IsChildOf(this)) {
    Console::LogError("SetParent: '" + target->gameObject()->name() + "' is '" + object->name() +
                      "' itself or one of its descendants and cannot become its parent");
    return;
  }
  // A root that is in no scene yet (handle 0) goes on even though its parent stays null, so that
  // Attach can list it in a scene.
  if (target == _parent && (target || object->_sceneHandle != 0)) return;

  // These must be read before Detach, because they are computed through the old parent chain.
  const Vector3 worldPosition = position();
  const Quaternion worldRotation = rotation();
  const Vector3 worldScale = lossyScale();
  int sceneHandle = 0;
  if (!target) {
    // Only roots carry a scene handle, so a child finds its scene through the top of its old
    // hierarchy, which Detach would cut off. If that top is in no scene, the active scene is used.
    sceneHandle = root()->gameObject()->_sceneHandle;
    if (sceneHandle == 0) sceneHandle = SceneManager::ActiveHandle();
  }
  Detach();
  Attach(target, sceneHandle);
  ParentChanged();
  if (worldPositionStays) {
    if (target) {
      // World rotation is the parent's times the local one, so the parent's inverse gives the
      // local value. Scale is divided in the same way: world 6 under a parent of 2 becomes local
      // 3.
      _localRotation = (Quaternion::Inverse(target->rotation()) * worldRotation).normalized();
      _localScale = DivideScale(worldScale, target->lossyScale());
    } else {
      _localRotation = worldRotation;
      _localScale = worldScale;
    }
    // Converts through the new parent and ends in the virtual set_localPosition, so a subclass can
    // store the position in its own form.
    set_position(worldPosition);
  }
  SceneGraph::RefreshActive(*object);
}

// Only adds links, so the transform must be detached first or it would be listed twice. A child
// gets handle 0 because its scene is that of its root; with no parent and handle 0 the object
// joins no list.
void Transform::Attach(Transform* parent, int sceneHandle) {
  GameObject* object = gameObject();
  if (parent) {
    _parent = parent;
    parent->_children.push_back(this);
    object->_sceneHandle = 0;
  } else {
    object->_sceneHandle = sceneHandle;
    if (sceneHandle) SceneManager::Roots(sceneHandle)->push_back(object);
  }
}

// Leaves no parent and handle 0, which is the state Attach expects. The remaining siblings or
// roots keep their order, and a second call does nothing.
void Transform::Detach() {
  GameObject* object = gameObject();
  if (_parent) {
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    _parent = nullptr;
  } else if (object->_sceneHandle) {
    auto* roots = SceneManager::Roots(object->_sceneHandle);
    roots->erase(std::remove(roots->begin(), roots->end(), object), roots->end());
    object->_sceneHandle = 0;
  }
}

// Swaps the component while the GameObject stays the same. A root needs no change in its scene,
// whose list holds GameObject pointers; a child has its pointer replaced in the parent's list,
// which keeps its sibling index.
RectTransform* Transform::ReplaceWithRect(Transform& old) {
  GameObject& object = *old.gameObject();
  auto rect = std::make_shared<RectTransform>();
  rect->_gameObject = &object;
  rect->_type = &ComponentTypeOf<RectTransform>();
  rect->_parent = old._parent;
  rect->_children = std::move(old._children);
  // The content of a moved-from vector is unspecified, so it is emptied explicitly. The children
  // must then point to the new transform, or their world values would still go through the old
  // one.
  old._children.clear();
  for (Transform* child : rect->_children) child->_parent = rect.get();
  if (old._parent) std::replace(old._parent->_children.begin(), old._parent->_children.end(), &old, static_cast<Transform*>(rect.get()));
  old._parent = nullptr;
  rect->_localRotation = old._localRotation;
  rect->_localScale = old._localScale;
  rect->set_localPosition(old.localPosition());
  old._destroyed = true;
  object._transform = rect.get();
  // The old transform's ownership passes to Bury before the slot is refilled; assigning over the
  // slot would drop that reference on the spot. The transform stays the first component.
  SceneGraph::Bury(std::move(object._components.front()));
  object._components.front() = rect;
  return rect.get();
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    throw std::out_of_range("Transform child index " + std::to_string(index) + " is out of range: '" +
                            gameObject()->name() + "' has " + std::to_string(childCount()) + " children");
  }
  return _children[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (_parent) {
    auto& siblings = _parent->_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
  }
  const GameObject* object = gameObject();
  if (!object->_sceneHandle) return 0;
  const auto* roots = SceneManager::Roots(object->_sceneHandle);
  return static_cast<int>(std::find(roots->begin(), roots->end(), object) - roots->begin());
}

void Transform::SetSiblingIndex(int index) {
  SceneGraph::CheckThread("Transform::SetSiblingIndex");
  if (_parent) {
    MoveWithin(_parent->_children, this, index);
  } else if (GameObject* object = gameObject(); object->_sceneHandle) {
    MoveWithin(*SceneManager::Roots(object->_sceneHandle), object, index);
  }
}

void Transform::SetAsLastSibling() {
  // MoveWithin clamps after removal: with 3 children, index 3 becomes 2, the end of the remaining
  // two. Roots use the largest int for the same effect.
  SetSiblingIndex(_parent ? _parent->childCount() : std::numeric_limits<int>::max());
}

// An empty path gives this transform. "Panel/Bar" takes characters 0 to 4, goes on at 6, and stops
// when start reaches 10, past the size of 9. There is no backtracking: if the first "Panel" has no
// "Bar", a second "Panel" is not tried.
Ref<Transform> Transform::Find(std::string_view path) const {
  const Transform* current = this;
  size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    const Transform* next = nullptr;
    for (Transform* child : current->_children) {
      if (child->gameObject()->name() == name) {
        next = child;
        break;
      }
    }
    if (!next) return {};
    current = next;
    start = end + 1;
  }
  return Ref<Transform>(const_cast<Transform*>(current));
}

// True for the transform itself, and false for a null ancestor.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* at = this; at; at = at->_parent) {
    if (at == ancestor) return true;
  }
  return false;
}

void Transform::set_localPosition(const Vector3& position) { _localPosition = position; }

Vector3 Transform::position() const { return _parent ? _parent->TransformPoint(localPosition()) : localPosition(); }

void Transform::set_position(const Vector3& position) {
  set_localPosition(_parent ? _parent->InverseTransformPoint(position) : position);
}

Quaternion Transform::rotation() const { return _parent ? _parent->rotation() * _localRotation : _localRotation; }

void Transform::set_rotation(const Quaternion& rotation) {
  _localRotation = (_parent ? Quaternion::Inverse(_parent->rotation()) * rotation : rotation).normalized();
}

Vector3 Transform::lossyScale() const {
  return _parent ? Multiply(_parent->lossyScale(), _localScale) : _localScale;
}

// Scales, then rotates, then shifts, and repeats this in each parent. With scale 2, position x 1
// and no rotation, point x 3 becomes 7 in the parent.
Vector3 Transform::TransformPoint(const Vector3& point) const {
  const Vector3 inParent = localPosition() + _localRotation * Multiply(_localScale, point);
  return _parent ? _parent->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint from the root downwards, with the steps reversed: 7 - 1 = 6, and 6 / 2 =
// 3. An axis with zero scale comes back as 0, so the original coordinate there is lost.
Vector3 Transform::InverseTransformPoint(const Vector3& point) const {
  const Vector3 inParent = _parent ? _parent->InverseTransformPoint(point) : point;
  return DivideScale(Quaternion::Inverse(_localRotation) * (inParent - localPosition()), _localScale);
}

}  // namespace Host
