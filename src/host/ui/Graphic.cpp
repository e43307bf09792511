/*
 * Builds a graphic's mesh on demand and caches it. Setters only mark the vertices dirty or count
 * up the material version; the work happens when mesh() is next called. Rebuild then lets the
 * subclass write its vertices through OnPopulateMesh, passes them through the mesh effects and
 * stores the result.
 */
#include "host/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "host/ui/BaseMeshEffect.h"
#include "host/ui/Canvas.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/assets/Material.h"
#include "host/scene/RectTransform.h"

namespace Host {

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

void Graphic::set_color(const Color& color) {
  // Setting the same colour again costs no rebuild.
  if (color == _color) return;
  _color = color;
  SetVerticesDirty();
}

void Graphic::set_material(std::shared_ptr<Material> material) {
  if (material == _material) return;
  _material = std::move(material);
  SetMaterialDirty();
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Canvas* Graphic::canvas() const {
  for (const Transform* at = transform(); at; at = at->parent()) {
    auto found = at->gameObject()->GetComponent<Canvas>();
    if (found && found->enabled()) return found.get();
  }
  return nullptr;
}

void Graphic::Awake() {
  if (!rectTransform()) gameObject()->AddComponent<RectTransform>();
}

const Mesh& Graphic::mesh() {
  RectTransform* area = rectTransform();
  // Comparing rectangles catches a resize or layout change that marked nothing dirty.
  if (_verticesDirty || (area && !(area->rect() == _meshRect))) Rebuild();
  return _mesh;
}

void Graphic::Rebuild() {
  // Taken before OnPopulateMesh, whose default version draws its quad from this rectangle.
  if (RectTransform* area = rectTransform()) _meshRect = area->rect();
  // Cleared before the vertices are built, so that a SetVerticesDirty call made during the build
  // still leads to another one on the next request.
  _verticesDirty = false;
  VertexHelper vh;
  OnPopulateMesh(vh);
  for (auto& effect : gameObject()->GetComponents<BaseMeshEffect>()) {
    if (!effect->isActiveAndEnabled()) continue;
    // A failing effect is reported and the rest still run, on the vertices as it left them.
    try {
      effect->ModifyMesh(vh);
    } catch (const std::exception& e) {
      ReportException(e, "BaseMeshEffect.ModifyMesh");
    }
  }
  vh.FillMesh(_mesh);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  AddQuad(vh, _meshRect, vertexColor(), {0, 0, 1, 1});
}

Color32 Graphic::vertexColor() const {
  auto channel = [](float value) {
    // Clamping first keeps the result within 0 to 255, as a larger value would wrap in the cast. A
    // channel of 0.5 gives 127.5, which rounds to 128.
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
  };
  return {channel(_color.r), channel(_color.g), channel(_color.b), channel(_color.a)};
}

void AddQuad(VertexHelper& vh, const Rect& area, Color32 color, const Rect& uv) {
  const float left = area.x, bottom = area.y, right = area.x + area.width, top = area.y + area.height;
  const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
  UIVertex quad[4];
  const Vector3 corners[4] = {{left, bottom, 0}, {left, top, 0}, {right, top, 0}, {right, bottom, 0}};
  const Vector4 uvs[4] = {{u0, v0, 0, 0}, {u0, v1, 0, 0}, {u1, v1, 0, 0}, {u1, v0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    quad[i].position = corners[i];
    quad[i].color = color;
    quad[i].uv0 = uvs[i];
  }
  vh.AddUIVertexQuad(quad);
}

}  // namespace Host
