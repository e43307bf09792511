/*
 * Derives the clipping rectangle from the transform's rectangle and the padding.
 */
#include "host/ui/RectMask2D.h"

#include <algorithm>

#include "host/scene/ComponentRegistry.h"
#include "host/scene/RectTransform.h"

namespace Host {

DZ_REGISTER_COMPONENT(RectMask2D, "RectMask2D");

RectMask2D::RectMask2D() = default;
RectMask2D::~RectMask2D() = default;

RectTransform* RectMask2D::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Rect RectMask2D::clipRect() const {
  const RectTransform* area = rectTransform();
  if (!area) return {};
  const Rect full = area->rect();
  // Width loses both sides: 100 with 10 left and 20 right gives 70. Padding larger than the
  // rectangle yields zero, not a negative size.
  return {full.x + _padding.x, full.y + _padding.y, std::max(0.0f, full.width - _padding.x - _padding.z),
          std::max(0.0f, full.height - _padding.y - _padding.w)};
}

}  // namespace Host
