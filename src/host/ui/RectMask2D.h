#pragma once
// Clips the UI under it to its rectangle, shrunk by its padding: whatever lies outside is not drawn.
#include "host/scene/Behaviour.h"
#include "host/platform/Math.h"

namespace Host {

class RectTransform;

class RectMask2D : public Behaviour {
 public:
  RectMask2D();
  ~RectMask2D() override;

  // Left, bottom, right, top, in the rectangle's units.
  Vector4 padding() const { return _padding; }
  void set_padding(const Vector4& padding) { _padding = padding; }

  RectTransform* rectTransform() const;
  // The clipping area in the rectangle's local space.
  Rect clipRect() const;

  template <class V>
  void Fields(V& v) {
    v("padding", _padding);
  }

 private:
  Vector4 _padding;
};

}  // namespace Host
