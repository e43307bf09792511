#pragma once
// A scroll view: dragging moves its content inside the viewport along the axes it allows, kept inside
// the viewport unless movement is unrestricted. Its position is reported as a share of the scrollable
// range on each axis (0 at the left / bottom, 1 at the right / top).
#include "host/scene/Behaviour.h"
#include "host/ui/EventSystem.h"
#include "host/platform/Math.h"
#include "host/scene/RectTransform.h"
#include "host/scene/Ref.h"
#include "host/ui/UIEvent.h"

namespace Host {

class Camera;

class ScrollRect : public Behaviour,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
 public:
  // The values the engine's templates use; an elastic view is not offered.
  enum class MovementType : int { Unrestricted = 0, Clamped = 2 };

  ScrollRect();
  ~ScrollRect() override;

  Ref<RectTransform> content() const { return _content; }
  void set_content(Ref<RectTransform> content) { _content = std::move(content); }
  // The visible area: the viewport when set, otherwise the scroll view's own rectangle.
  Ref<RectTransform> viewport() const { return _viewport; }
  void set_viewport(Ref<RectTransform> viewport) { _viewport = std::move(viewport); }
  bool horizontal() const { return _horizontal; }
  void set_horizontal(bool value) { _horizontal = value; }
  bool vertical() const { return _vertical; }
  void set_vertical(bool value) { _vertical = value; }
  MovementType movementType() const { return _movementType; }
  void set_movementType(MovementType type) { _movementType = type; }

  Vector2 normalizedPosition() const;
  void set_normalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }

  bool dragging() const { return _dragging; }
  UIEvent<Vector2>& onValueChanged() { return _onValueChanged; }

  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnDisable() override { _dragging = false; }

  template <class V>
  void Fields(V& v) {
    v("content", _content);
    v("viewport", _viewport);
    v("horizontal", _horizontal);
    v("vertical", _vertical);
    v("movementType", _movementType);
  }

 private:
  struct Bounds {
    Vector2 min, max;
    Vector2 size() const { return max - min; }
  };
  RectTransform* viewRect() const;
  Camera* eventCamera() const;
  // A screen point in the viewport's local space; false when the point's ray misses its plane.
  bool ScreenToViewLocal(Vector2 screen, Vector2& local) const;
  Bounds ViewBounds() const;
  // The content's rectangle in the viewport's space, widened to the viewport where it is smaller.
  Bounds ContentBounds() const;
  // Moves the content to `position`, inside the viewport when clamped; reports a change.
  void SetContentPosition(Vector2 position);

  Ref<RectTransform> _content;
  Ref<RectTransform> _viewport;
  bool _horizontal = true;
  bool _vertical = true;
  MovementType _movementType = MovementType::Clamped;
  bool _dragging = false;
  Vector2 _pointerStart;
  Vector2 _contentStart;
  UIEvent<Vector2> _onValueChanged;
};

}  // namespace Host
