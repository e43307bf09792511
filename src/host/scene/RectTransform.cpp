/*
 * Works out a UI rectangle's geometry from its anchors, pivot, anchored position and size delta.
 * Nothing derived is cached: each query climbs through ParentRect to the parent's rect, so a
 * changed ancestor shows up on the next call. The setters run the same formulas backwards and
 * store only the anchored position, the size delta and the local z.
 */
#include "host/scene/RectTransform.h"

#include "host/scene/ComponentRegistry.h"

namespace Host {

DZ_REGISTER_COMPONENT(RectTransform, "RectTransform");

RectTransform::RectTransform() = default;

RectTransform::~RectTransform() = default;

Rect RectTransform::ParentRect() const {
  if (auto* parentRect = dynamic_cast<const RectTransform*>(parent())) return parentRect->rect();
  return {};
}

Vector2 RectTransform::AnchorReference() const {
  const Rect area = ParentRect();
  // The pivot picks a point between the two anchors. With a parent rect at x -100, width 200,
  // anchors 0.25 and 0.75 and pivot 0.5, x is -100 + 200 * 0.5 = 0.
  return {area.x + area.width * (_anchorMin.x + (_anchorMax.x - _anchorMin.x) * _pivot.x),
          area.y + area.height * (_anchorMin.y + (_anchorMax.y - _anchorMin.y) * _pivot.y)};
}

Rect RectTransform::rect() const {
  const Rect area = ParentRect();
  const float width = area.width * (_anchorMax.x - _anchorMin.x) + _sizeDelta.x;
  const float height = area.height * (_anchorMax.y - _anchorMin.y) + _sizeDelta.y;
  return {-_pivot.x * width, -_pivot.y * height, width, height};
}

Vector2 RectTransform::offsetMin() const {
  return {_anchoredPosition.x - _sizeDelta.x * _pivot.x, _anchoredPosition.y - _sizeDelta.y * _pivot.y};
}

void RectTransform::set_offsetMin(const Vector2& value) {
  const Vector2 shift = value - offsetMin();
  // Changes size and position together so that offsetMax stays put. With pivot 0.5, size delta 100
  // and position 0, moving the minimum from -50 to -30 gives size delta 80 and position 10, and
  // the maximum is still 50.
  _sizeDelta = _sizeDelta - shift;
  _anchoredPosition = _anchoredPosition + Vector2{shift.x * (1 - _pivot.x), shift.y * (1 - _pivot.y)};
}

Vector2 RectTransform::offsetMax() const {
  return {_anchoredPosition.x + _sizeDelta.x * (1 - _pivot.x), _anchoredPosition.y + _sizeDelta.y * (1 - _pivot.y)};
}

void RectTransform::set_offsetMax(const Vector2& value) {
  const Vector2 shift = value - offsetMax();
  _sizeDelta = _sizeDelta + shift;
  _anchoredPosition = _anchoredPosition + Vector2{shift.x * _pivot.x, shift.y * _pivot.y};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const Rect area = ParentRect();
  if (axis == Axis::Horizontal) {
    // Inverts the width formula in rect(): a width of 50 under a 200-wide parent with anchors 0
    // and 1 needs a size delta of -150.
    _sizeDelta.x = size - area.width * (_anchorMax.x - _anchorMin.x);
  } else {
    _sizeDelta.y = size - area.height * (_anchorMax.y - _anchorMin.y);
  }
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
  const Rect area = rect();
  const float left = area.x, bottom = area.y, right = area.x + area.width, top = area.y + area.height;
  corners[0] = TransformPoint({left, bottom, 0});
  corners[1] = TransformPoint({left, top, 0});
  corners[2] = TransformPoint({right, top, 0});
  corners[3] = TransformPoint({right, bottom, 0});
}

Vector3 RectTransform::localPosition() const {
  const Vector2 reference = AnchorReference();
  return {reference.x + _anchoredPosition.x, reference.y + _anchoredPosition.y, _localPosition.z};
}

void RectTransform::set_localPosition(const Vector3& position) {
  const Vector2 reference = AnchorReference();
  _anchoredPosition = {position.x - reference.x, position.y - reference.y};
  _localPosition.z = position.z;
}

}  // namespace Host
