/*
 * Turns pointer drags into content movement. OnBeginDrag records the pointer in the view's local
 * space and the content's anchored position; OnDrag adds the pointer's total offset to that start
 * and passes the result to SetContentPosition, which holds locked axes, clamps and reports a
 * change. set_normalizedPosition ends in the same function, so it obeys the same rules. Bounds are
 * measured afresh from the transforms whenever they are needed.
 */
#include "host/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "host/scene/Camera.h"
#include "host/ui/Canvas.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"

namespace Host {

DZ_REGISTER_COMPONENT(ScrollRect, "ScrollRect");

ScrollRect::ScrollRect() = default;
ScrollRect::~ScrollRect() = default;

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* view = _viewport.get()) return view;
  return dynamic_cast<RectTransform*>(transform());
}

// The nearest enabled canvas decides, through its root. A null result makes ScreenToViewLocal use
// screen coordinates directly as world coordinates.
Camera* ScrollRect::eventCamera() const {
  for (const Transform* at = transform(); at; at = at->parent()) {
    auto canvas = at->gameObject()->GetComponent<Canvas>();
    if (!canvas || !canvas->enabled()) continue;
    Canvas* root = canvas->rootCanvas();
    return root->renderMode() == RenderMode::ScreenSpaceOverlay ? nullptr : root->worldCamera().get();
  }
  return nullptr;
}

bool ScrollRect::ScreenToViewLocal(Vector2 screen, Vector2& local) const {
  RectTransform* view = viewRect();
  if (!view) return false;
  Vector3 world{screen.x, screen.y, 0};
  if (Camera* camera = eventCamera()) {
    // The point on the view's plane that the camera shows at this pixel: its distance along the
    // camera's axis is the plane's, as the plane faces the camera.
    const Transform& eye = *camera->transform();
    const Vector3 forward = eye.TransformDirection({0, 0, 1});
    const Vector3 toPlane = view->position() - eye.position();
    const float distance = toPlane.x * forward.x + toPlane.y * forward.y + toPlane.z * forward.z;
    // The negated test also refuses a NaN distance. An orthographic camera passes because its rays
    // are parallel, so depth does not shift the point across the view.
    if (!(distance > 0) && !camera->orthographic()) return false;
    world = camera->ScreenToWorldPoint({screen.x, screen.y, distance});
  }
  const Vector3 point = view->InverseTransformPoint(world);
  local = {point.x, point.y};
  return std::isfinite(local.x) && std::isfinite(local.y);
}

// Needs a non-null viewRect(), as does ContentBounds; the normalized position methods check it,
// and ScreenToViewLocal does on the drag path.
ScrollRect::Bounds ScrollRect::ViewBounds() const {
  const Rect area = viewRect()->rect();
  return {{area.x, area.y}, {area.x + area.width, area.y + area.height}};
}

ScrollRect::Bounds ScrollRect::ContentBounds() const {
  RectTransform* view = viewRect();
  Vector3 corners[4];
  _content->GetWorldCorners(corners);
  // Starts inside out so that the first corner sets both ends; taking all four corners also covers
  // rotated content.
  Bounds bounds{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const auto& corner : corners) {
    const Vector3 p = view->InverseTransformPoint(corner);
    bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)};
    bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y)};
  }
  // Content smaller than the view is treated as filling it, placed by its pivot: it cannot scroll there.
  const Bounds viewBounds = ViewBounds();
  const Vector2 pivot = _content->pivot();
  for (int axis = 0; axis < 2; ++axis) {
    float& low = axis == 0 ? bounds.min.x : bounds.min.y;
    float& high = axis == 0 ? bounds.max.x : bounds.max.y;
    const float viewSize = axis == 0 ? viewBounds.size().x : viewBounds.size().y;
    const float excess = viewSize - (high - low);
    // With a view from 0 to 100 and content from 60 to 100 with pivot 1, the excess of 60 all goes
    // below, giving 0 to 100.
    if (excess > 0) {
      const float p = axis == 0 ? pivot.x : pivot.y;
      low -= excess * p;
      high += excess * (1 - p);
    }
  }
  return bounds;
}

Vector2 ScrollRect::normalizedPosition() const {
  if (!_content || !viewRect()) return {};
  const Bounds view = ViewBounds(), content = ContentBounds();
  auto share = [](float viewMin, float contentMin, float viewSize, float contentSize) {
    // Without a scrollable range the division would be by almost zero, so the answer is just one
    // end or the other.
    if (contentSize - viewSize <= 0.0001f) return viewMin > contentMin + 0.0001f ? 1.0f : 0.0f;
    // A view of 100 starting at 0 over content of 300 starting at -50 gives 50 / 200 = 0.25.
    return (viewMin - contentMin) / (contentSize - viewSize);
  };
  return {share(view.min.x, content.min.x, view.size().x, content.size().x),
          share(view.min.y, content.min.y, view.size().y, content.size().y)};
}

void ScrollRect::set_normalizedPosition(Vector2 position) {
  if (!_content || !viewRect()) return;
  const Bounds view = ViewBounds(), content = ContentBounds();
  Vector2 target = _content->anchoredPosition();
  // The content sits directly in the view: moving it by d in the view's space moves its anchored position by d.
  const float wanted[2] = {view.min.x - position.x * (content.size().x - view.size().x),
                           view.min.y - position.y * (content.size().y - view.size().y)};
  const float current[2] = {content.min.x, content.min.y};
  // An axis with nothing to scroll keeps its position.
  if (content.size().x > view.size().x) target.x += wanted[0] - current[0];
  if (content.size().y > view.size().y) target.y += wanted[1] - current[1];
  SetContentPosition(target);
}

void ScrollRect::SetContentPosition(Vector2 position) {
  if (!_content) return;
  const Vector2 before = _content->anchoredPosition();
  if (!_horizontal) position.x = before.x;
  if (!_vertical) position.y = before.y;
  // Moved before clamping, because the bounds below must be those of the content at its new place.
  _content->set_anchoredPosition(position);
  if (_movementType == MovementType::Clamped) {
    const Bounds view = ViewBounds(), content = ContentBounds();
    Vector2 offset;
    // Content from 20 to 320 in a view from 0 to 100 is shifted by -20. ContentBounds is at least
    // as large as the view, so a gap can open at only one end of an axis.
    if (content.min.x > view.min.x) offset.x = view.min.x - content.min.x;
    else if (content.max.x < view.max.x) offset.x = view.max.x - content.max.x;
    if (content.min.y > view.min.y) offset.y = view.min.y - content.min.y;
    else if (content.max.y < view.max.y) offset.y = view.max.y - content.max.y;
    _content->set_anchoredPosition(_content->anchoredPosition() + offset);
  }
  // Compared after clamping, so pushing against an edge raises no event.
  if (!(_content->anchoredPosition() == before)) _onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (!isActiveAndEnabled() || !_content) return;
  if (!ScreenToViewLocal(eventData.position, _pointerStart)) return;
  _contentStart = _content->anchoredPosition();
  _dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!_dragging || !isActiveAndEnabled() || !_content) return;
  Vector2 local;
  if (!ScreenToViewLocal(eventData.position, local)) return;
  // Measured from the start of the drag, not the last event, so a pointer that overshoots a
  // clamped edge must come back before the content follows again.
  SetContentPosition(_contentStart + (local - _pointerStart));
}

void ScrollRect::OnEndDrag(PointerEventData& /*eventData*/) { _dragging = false; }

}  // namespace Host
