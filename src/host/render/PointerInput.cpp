/*
 * Turns pointer positions into click and drag events for UI objects. Raycast goes through the
 * canvases from the last drawn to the first, Hit finds the last graphic drawn under the point, and
 * HandlerFor climbs from there to the object that takes the event. Down fixes the click and drag
 * targets, Move sends drag events once the threshold is passed, and Up or Cancel ends the press.
 */
#include "host/render/PointerInput.h"

#include <cmath>

#include "host/scene/Behaviour.h"
#include "host/ui/Canvas.h"
#include "host/render/CanvasGeometry.h"
#include "host/ui/EventSystem.h"
#include "host/ui/Graphic.h"
#include "host/ui/RectMask2D.h"
#include "host/scene/RectTransform.h"

namespace Host {
namespace {

bool Enabled(const Component& component) {
  // A Behaviour has a switch of its own besides its object's; other components count as enabled
  // while their object is active.
  if (auto* behaviour = dynamic_cast<const Behaviour*>(&component)) return behaviour->isActiveAndEnabled();
  return component.gameObject()->activeInHierarchy();
}

template <class Handler>
bool Handles(GameObject& object) {
  for (auto& component : object.GetComponents<Component>()) {
    // The handler interface is not a base of Component, so the cast looks at the component's real
    // type to find it.
    if (dynamic_cast<Handler*>(component.get()) && Enabled(*component)) return true;
  }
  return false;
}

// The nearest object from `hit` upwards with an enabled handler of the kind.
template <class Handler>
GameObject* HandlerFor(GameObject* hit) {
  for (Transform* at = hit ? hit->transform() : nullptr; at; at = at->parent()) {
    if (Handles<Handler>(*at->gameObject())) return at->gameObject();
  }
  return nullptr;
}

// The last graphic under `position` in the drawing order of `node`'s subtree.
void Hit(Transform& node, const Canvas& canvas, Camera* camera, Rect clip, Vector2 position, GameObject*& found) {
  if (!CanvasGeometry::InWalkOf(node, canvas)) return;
  GameObject& object = *node.gameObject();
  if (auto mask = object.GetComponent<RectMask2D>(); mask && mask->enabled()) {
    // `clip` is this call's own copy: the mask narrows it for the node and its descendants, not
    // for siblings.
    clip = CanvasGeometry::Intersect(clip, CanvasGeometry::ScreenRect(node, mask->clipRect(), camera));
  }
  // Only masks cut a subtree off here. A child that lies outside its parent's rectangle can still
  // be hit.
  if (!CanvasGeometry::Contains(clip, position)) return;
  for (auto& graphic : object.GetComponents<Graphic>()) {
    if (!graphic->enabled() || !graphic->raycastTarget()) continue;
    const RectTransform* rect = graphic->rectTransform();
    if (rect && CanvasGeometry::Contains(CanvasGeometry::ScreenRect(*rect, rect->rect(), camera), position)) {
      // The search goes on after a match, so a later graphic or a child, drawn over this one,
      // replaces it.
      found = &object;
    }
  }
  for (int i = 0; i < node.childCount(); ++i) Hit(*node.GetChild(i), canvas, camera, clip, position, found);
}

template <class Handler, class Call>
void Send(const Ref<GameObject>& target, Call&& call) {
  // The target is looked up at each send, and a null one drops the event.
  if (GameObject* object = target.get()) EventSystem::Execute<Handler>(*object, call);
}

}  // namespace

GameObject* PointerInput::Raycast(Vector2 position) {
  const auto order = Canvas::DrawOrder();
  // Wider than the 1e6 that ScreenRect clamps to, so the starting clip cuts off no graphic.
  constexpr float kEverywhere = 1e7f;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Canvas& canvas = **it;
    // Placement comes before the walk, in the same order as the terminal renderer draws, so both
    // work from the same positions.
    canvas.UpdatePlacement();
    GameObject* found = nullptr;
    Hit(*canvas.transform(), canvas, CanvasGeometry::CameraOf(canvas),
        {-kEverywhere, -kEverywhere, 2 * kEverywhere, 2 * kEverywhere}, position, found);
    if (found) return found;
  }
  return nullptr;
}

void PointerInput::Down(Vector2 position) {
  // A second press without a release ends the first, so a drag under way still gets its OnEndDrag.
  if (_pressed) Cancel();
  GameObject* hit = Raycast(position);
  _pressed = true;
  _dragging = false;
  _pressAt = _last = position;
  _clickTarget = HandlerFor<IPointerClickHandler>(hit);
  _dragTarget = HandlerFor<IBeginDragHandler>(hit);
  _hover = _clickTarget;
}

void PointerInput::Move(Vector2 position) {
  const Vector2 delta = position - _last;
  _last = position;
  if (!_pressed) {
    _hover = HandlerFor<IPointerClickHandler>(Raycast(position));
    return;
  }
  if (!_dragging) {
    const Vector2 moved = position - _pressAt;
    // Without a drag target a press stays a possible click however far it moves. With one, a press
    // at (0, 0) moved to (6, 0) is below the threshold; the next move to (12, 0) sends OnBeginDrag
    // at (0, 0), then OnDrag at (12, 0) with delta (6, 0).
    if (!_dragTarget || std::hypot(moved.x, moved.y) < kDragThreshold) return;
    _dragging = true;
    // A drag is no click.
    _clickTarget = nullptr;
    PointerEventData begin{_pressAt, {0, 0}};
    Send<IBeginDragHandler>(_dragTarget, [&](IBeginDragHandler& handler) { handler.OnBeginDrag(begin); });
  }
  PointerEventData drag{position, delta};
  Send<IDragHandler>(_dragTarget, [&](IDragHandler& handler) { handler.OnDrag(drag); });
}

void PointerInput::Up(Vector2 position) {
  if (!_pressed) return;
  // The release is a move first: when it is the first position past the threshold, it starts the
  // drag that ends just below, and no click is sent.
  Move(position);
  _pressed = false;
  if (_dragging) {
    _dragging = false;
    PointerEventData end{position, {0, 0}};
    Send<IEndDragHandler>(_dragTarget, [&](IEndDragHandler& handler) { handler.OnEndDrag(end); });
  } else if (GameObject* target = _clickTarget.get();
             target && HandlerFor<IPointerClickHandler>(Raycast(position)) == target) {
    // The cast was repeated at the release, so an object covered or disabled since the press takes
    // no click.
    PointerEventData click{position, {0, 0}};
    Send<IPointerClickHandler>(_clickTarget, [&](IPointerClickHandler& handler) { handler.OnPointerClick(click); });
  }
  _clickTarget = nullptr;
  _dragTarget = nullptr;
  // Found afresh after the events, whose handlers may have changed what lies under the pointer.
  _hover = HandlerFor<IPointerClickHandler>(Raycast(position));
}

void PointerInput::Cancel() {
  if (_pressed && _dragging) {
    PointerEventData end{_last, {0, 0}};
    Send<IEndDragHandler>(_dragTarget, [&](IEndDragHandler& handler) { handler.OnEndDrag(end); });
  }
  _pressed = false;
  _dragging = false;
  _clickTarget = nullptr;
  _dragTarget = nullptr;
  // The pointer has no known place now; the next Move or Down finds a hover target again.
  _hover = nullptr;
}

}  // namespace Host
