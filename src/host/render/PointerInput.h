#pragma once
// Turns a pointer (a mouse button or a finger) into the UI's pointer events on what lies under it. The
// object hit is the topmost graphic that takes pointer hits under the point: canvases from the top of
// the drawing order, later siblings over earlier ones, clipped by their masks. The events go to the
// nearest object from the one hit upwards that handles them. A press and a release on the same
// object are a click; moving further than the drag threshold while pressed starts a drag instead,
// which goes to the drag handler under the press until the release.
#include "host/scene/GameObject.h"
#include "host/platform/Math.h"
#include "host/scene/Ref.h"

namespace Host {

class PointerInput {
 public:
  // Movement in screen pixels before a press becomes a drag.
  static constexpr float kDragThreshold = 10;

  // Positions are screen pixels with the origin at the bottom-left corner.
  void Down(Vector2 position);
  void Move(Vector2 position);
  void Up(Vector2 position);
  // The pointer left (the window lost it): a drag ends where it was, and no click follows.
  void Cancel();

  bool pressed() const { return _pressed; }
  // The object that would take a click now, while pressed; null otherwise.
  GameObject* pressTarget() const { return _pressed ? _clickTarget.get() : nullptr; }
  // The object that takes a click under the pointer's last position, pressed or not.
  GameObject* hoverTarget() const { return _hover.get(); }

  // The topmost graphic that takes pointer hits at `position`, or null.
  static GameObject* Raycast(Vector2 position);

 private:
  Ref<GameObject> _clickTarget;
  Ref<GameObject> _dragTarget;
  Ref<GameObject> _hover;
  bool _pressed = false;
  bool _dragging = false;
  Vector2 _pressAt;
  Vector2 _last;
};

}  // namespace Host
