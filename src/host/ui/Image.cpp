/*
 * Draws a sprite or plain colour as one quad, cut down to a share of the rectangle for filled
 * images. The setters mark the vertices dirty, and the next mesh request reaches OnPopulateMesh,
 * which combines the cut from drawnRect with the texture area from spriteUV.
 */
#include "host/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "host/scene/ComponentRegistry.h"
#include "host/scene/RectTransform.h"

namespace Host {

DZ_REGISTER_COMPONENT(Image, "Image");

Image::Image() = default;
Image::~Image() = default;

void Image::set_sprite(std::shared_ptr<Sprite> sprite) {
  if (sprite == _sprite) return;
  _sprite = std::move(sprite);
  SetVerticesDirty();
}

void Image::set_type(Type type) {
  _type = type;
  SetVerticesDirty();
}

void Image::set_fillMethod(FillMethod method) {
  _fillMethod = method;
  SetVerticesDirty();
}

void Image::set_fillOrigin(Origin origin) {
  _fillOrigin = origin;
  SetVerticesDirty();
}

void Image::set_fillAmount(float amount) {
  // NaN needs its own test because std::clamp would pass it through, and as it never equals
  // itself, each call would mark the mesh dirty.
  const float clamped = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
  if (clamped == _fillAmount) return;
  _fillAmount = clamped;
  SetVerticesDirty();
}

Rect Image::drawnRect() const {
  const RectTransform* area = rectTransform();
  if (!area) return {};
  Rect full = area->rect();
  if (_type != Type::Filled) return full;
  const float amount = std::clamp(_fillAmount, 0.0f, 1.0f);
  const bool fromFar = _fillOrigin == Origin::RightOrTop;
  if (_fillMethod == FillMethod::Horizontal) {
    // With x -100, width 200 and amount 0.25 the bar is 50 wide: it starts at -100 from the left,
    // or at 50 from the right.
    const float width = full.width * amount;
    return {fromFar ? full.x + full.width - width : full.x, full.y, width, full.height};
  }
  const float height = full.height * amount;
  return {full.x, fromFar ? full.y + full.height - height : full.y, full.width, height};
}

Rect Image::spriteUV() const {
  if (!_sprite || !_sprite->texture()) return {0, 0, 1, 1};
  const auto& texture = *_sprite->texture();
  const Rect& r = _sprite->textureRect();
  const float w = static_cast<float>(texture.width()), h = static_cast<float>(texture.height());
  // A 64 pixel wide sprite at x 128 in a 256 pixel wide texture gets u 0.5 and width 0.25.
  return {r.x / w, r.y / h, r.width / w, r.height / h};
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  const RectTransform* area = rectTransform();
  if (!area) return;
  const Rect full = area->rect();
  const Rect drawn = drawnRect();
  // A fill amount of 0 ends here with the helper already cleared, which leaves an empty mesh.
  if (drawn.width <= 0 || drawn.height <= 0) return;
  // The texture coordinates follow the cut, so a filled image shows its sprite unstretched.
  const Rect uv = spriteUV();
  // Offset and span of the cut as shares of the full rectangle. The right-hand quarter gives u0
  // 0.75 and us 0.25, so a sprite at u 0.5 with width 0.25 is sampled from 0.6875 over a width of
  // 0.0625.
  const float u0 = full.width > 0 ? (drawn.x - full.x) / full.width : 0;
  const float v0 = full.height > 0 ? (drawn.y - full.y) / full.height : 0;
  const float us = full.width > 0 ? drawn.width / full.width : 1;
  const float vs = full.height > 0 ? drawn.height / full.height : 1;
  AddQuad(vh, drawn, vertexColor(), {uv.x + uv.width * u0, uv.y + uv.height * v0, uv.width * us, uv.height * vs});
}

}  // namespace Host
