#pragma once
// The transform of UI objects: a rectangle placed by anchors in its parent's rectangle (anchorMin and
// anchorMax as fractions of the parent's size), a pivot, an anchored position and a size delta.
// A RectTransform without a RectTransform parent anchors to a zero-sized point at the parent's origin,
// so a root's rect is just its sizeDelta.
#include "host/platform/Math.h"
#include "host/scene/Transform.h"

namespace Host {

class RectTransform final : public Transform {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };

  RectTransform();
  ~RectTransform() override;

  Vector2 anchorMin() const { return _anchorMin; }
  void set_anchorMin(const Vector2& value) { _anchorMin = value; }
  Vector2 anchorMax() const { return _anchorMax; }
  void set_anchorMax(const Vector2& value) { _anchorMax = value; }
  Vector2 pivot() const { return _pivot; }
  void set_pivot(const Vector2& value) { _pivot = value; }
  // The pivot's offset from the anchors' reference point.
  Vector2 anchoredPosition() const { return _anchoredPosition; }
  void set_anchoredPosition(const Vector2& value) { _anchoredPosition = value; }
  // The size minus the anchors' span of the parent's size.
  Vector2 sizeDelta() const { return _sizeDelta; }
  void set_sizeDelta(const Vector2& value) { _sizeDelta = value; }

  // Lower-left and upper-right corners relative to the lower-left and upper-right anchors.
  Vector2 offsetMin() const;
  void set_offsetMin(const Vector2& value);
  Vector2 offsetMax() const;
  void set_offsetMax(const Vector2& value);

  // The rectangle in local space, its origin at the pivot.
  Rect rect() const;
  // Sets the size along one axis, keeping the anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // The four corners in world space: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vector3 corners[4]) const;

  // Derived from the anchored position and the parent's rect; setting it moves the anchored position.
  Vector3 localPosition() const override;
  void set_localPosition(const Vector3& position) override;

  template <class V>
  void Fields(V& v) {
    v("anchorMin", _anchorMin);
    v("anchorMax", _anchorMax);
    v("pivot", _pivot);
    v("anchoredPosition", _anchoredPosition);
    v("sizeDelta", _sizeDelta);
    v("localPositionZ", _localPosition.z);
    v("localRotation", _localRotation);
    v("localScale", _localScale);
  }

 private:
  // The parent's rect, or an empty rect at its origin when the parent is not a RectTransform.
  Rect ParentRect() const;
  Vector2 AnchorReference() const;

  Vector2 _anchorMin{0.5f, 0.5f};
  Vector2 _anchorMax{0.5f, 0.5f};
  Vector2 _pivot{0.5f, 0.5f};
  Vector2 _anchoredPosition;
  Vector2 _sizeDelta{100, 100};
};

}  // namespace Host
