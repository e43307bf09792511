/*
 * Draws one quad over its rectangle, tinted with the vertex colour. The uv rectangle is written
 * into that quad, so changing it marks the vertices dirty, while an equal one costs no rebuild.
 */
#include "host/ui/RawImage.h"

#include "host/scene/ComponentRegistry.h"
#include "host/scene/RectTransform.h"

namespace Host {

DZ_REGISTER_COMPONENT(RawImage, "RawImage");

RawImage::RawImage() = default;
RawImage::~RawImage() = default;

void RawImage::set_texture(std::shared_ptr<Object> texture) { _texture = std::move(texture); }

void RawImage::set_uvRect(const Rect& uv) {
  if (uv == _uvRect) return;
  _uvRect = uv;
  SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  if (const RectTransform* area = rectTransform()) AddQuad(vh, area->rect(), vertexColor(), _uvRect);
}

}  // namespace Host
