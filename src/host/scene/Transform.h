#pragma once
// Place, rotation and scale of a GameObject relative to its parent, and its place in the hierarchy:
// the parent and the ordered children. Every GameObject has exactly one (its first component).
#include <string_view>
#include <vector>

#include "host/scene/Component.h"
#include "host/platform/Math.h"
#include "host/platform/Quaternion.h"
#include "host/scene/Ref.h"

namespace Host {

class RectTransform;

class Transform : public Component {
 public:
  Transform();
  ~Transform() override;

  Transform* parent() const { return _parent; }
  // The top of this hierarchy (this transform for a root).
  Transform* root() const;
  // Moves this object under `parent` (null: to the root of its scene), as the last child. With
  // `worldPositionStays` the world placement is kept and the local values change; otherwise the local
  // values are kept. A parent inside this object's own hierarchy is refused with a console error.
  void SetParent(Ref<Transform> parent, bool worldPositionStays = true);
  void set_parent(Ref<Transform> parent) { SetParent(std::move(parent), true); }

  int childCount() const { return static_cast<int>(_children.size()); }
  // Throws std::out_of_range outside [0, childCount()).
  Transform* GetChild(int index) const;
  int GetSiblingIndex() const;
  // Clamped to the sibling range; also orders root objects within their scene.
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // A descendant by names separated by '/', each the first child of that name ("Panel/Bar").
  Ref<Transform> Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;

  virtual Vector3 localPosition() const { return _localPosition; }
  virtual void set_localPosition(const Vector3& position);
  Vector3 position() const;
  void set_position(const Vector3& position);

  Quaternion localRotation() const { return _localRotation; }
  void set_localRotation(const Quaternion& rotation) { _localRotation = rotation.normalized(); }
  Quaternion rotation() const;
  void set_rotation(const Quaternion& rotation);
  Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
  void set_localEulerAngles(const Vector3& degrees) { _localRotation = Quaternion::Euler(degrees); }
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(const Vector3& degrees) { set_rotation(Quaternion::Euler(degrees)); }

  Vector3 localScale() const { return _localScale; }
  void set_localScale(const Vector3& scale) { _localScale = scale; }
  // The world scale as the product of the scales up the hierarchy (exact without rotated, skewed parents).
  Vector3 lossyScale() const;

  // Local point to world point, and back.
  Vector3 TransformPoint(const Vector3& point) const;
  Vector3 InverseTransformPoint(const Vector3& point) const;
  Vector3 TransformDirection(const Vector3& direction) const { return rotation() * direction; }

  template <class V>
  void Fields(V& v) {
    v("localPosition", _localPosition);
    v("localRotation", _localRotation);
    v("localScale", _localScale);
  }

 protected:
  // Called when the parent changes, so that a RectTransform can keep its anchored values.
  virtual void ParentChanged() {}

  Vector3 _localPosition;
  Quaternion _localRotation;
  Vector3 _localScale = Vector3::one();

 private:
  friend class GameObject;
  friend class RectTransform;
  friend class SceneManager;
  friend struct SceneGraph;

  // Joins `parent` as its last child, or the roots of scene `sceneHandle` when there is no parent.
  void Attach(Transform* parent, int sceneHandle);
  // Leaves the parent's children or the scene's roots.
  void Detach();
  // Puts a RectTransform in the place of a plain Transform, keeping placement, parent and children.
  static RectTransform* ReplaceWithRect(Transform& old);

  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
};

}  // namespace Host
