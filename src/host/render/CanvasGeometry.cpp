/*
 * Maps rectangles of UI nodes to screen pixels and decides which nodes belong to a canvas's walk.
 * A walk gets its camera from CameraOf, asks InWalkOf at each node, turns rectangles into pixels
 * with ScreenRect, narrows its clip with Intersect and tests points with Contains. Nothing is kept
 * between calls.
 */
#include "host/render/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

#include "host/scene/Camera.h"
#include "host/scene/GameObject.h"
#include "host/ui/Canvas.h"
#include "host/scene/Transform.h"

namespace Host::CanvasGeometry {

Camera* CameraOf(const Canvas& canvas) {
  const Canvas* root = canvas.rootCanvas();
  if (!root || root->renderMode() == RenderMode::ScreenSpaceOverlay) return nullptr;
  return root->worldCamera().get();
}

Rect ScreenRect(const Transform& node, const Rect& local, Camera* camera) {
  const Vector3 corners[4] = {node.TransformPoint({local.x, local.y, 0}),
                              node.TransformPoint({local.x, local.y + local.height, 0}),
                              node.TransformPoint({local.x + local.width, local.y + local.height, 0}),
                              node.TransformPoint({local.x + local.width, local.y, 0})};
  // The bounds start inside out, so the first corner with usable numbers sets them all.
  float left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
  for (const auto& corner : corners) {
    const Vector3 screen = camera ? camera->WorldToScreenPoint(corner) : corner;
    left = std::min(left, screen.x);
    right = std::max(right, screen.x);
    bottom = std::min(bottom, screen.y);
    top = std::max(top, screen.y);
  }
  // Bounds are still infinite here when a corner lies at infinity or no corner gave a number:
  // std::min and std::max keep the old bound when the new value is NaN.
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top)) return {};
  // Far outside any screen: kept in a range where pixel arithmetic stays exact.
  constexpr float kLimit = 1e6f;
  left = std::clamp(left, -kLimit, kLimit);
  right = std::clamp(right, -kLimit, kLimit);
  bottom = std::clamp(bottom, -kLimit, kLimit);
  top = std::clamp(top, -kLimit, kLimit);
  return {left, bottom, right - left, top - bottom};
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float left = std::max(a.x, b.x), bottom = std::max(a.y, b.y);
  const float right = std::min(a.x + a.width, b.x + b.width), top = std::min(a.y + a.height, b.y + b.height);
  // Touching is not meeting: {0, 0, 10, 10} and {10, 0, 5, 5} give left 10 and right 10, so the
  // result is empty.
  if (right <= left || top <= bottom) return {left, bottom, 0, 0};
  return {left, bottom, right - left, top - bottom};
}

bool Contains(const Rect& rect, Vector2 point) {
  // The left and bottom edges belong to the rectangle, the right and top ones do not. A point on
  // an edge shared by two neighbours thus hits one of them, and an empty rectangle contains
  // nothing.
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

bool InWalkOf(Transform& node, const Canvas& canvas) {
  GameObject& object = *node.gameObject();
  if (!object.activeInHierarchy()) return false;
  // Comes before the nested test, or a canvas drawn in its own place would be shut out of its own
  // walk.
  if (&node == canvas.transform()) return true;
  auto nested = object.GetComponent<Canvas>();
  return !(nested && nested->enabled() && nested->drawnInOwnPlace());
}

}  // namespace Host::CanvasGeometry
