/*
 * Swaps in the outline material, asks the canvas for extra vertex channels and rewrites the
 * graphic's triangles so that the shader has room and data for the outline. Awake runs Refresh,
 * which prepares the material and channels and marks the vertices dirty; the rebuild passes
 * through ModifyMesh, which hands the triangle stream to ProcessVertices and puts it back. The
 * load flag ties LoadMaterial to OnDestroy, so that a material the graphic already had is not
 * unloaded here.
 */
#include "ui/OutlineEx.h"

#include <algorithm>
#include <cmath>

#include "diagnostics/Log.h"
#include "host/ui/Canvas.h"
#include "host/scene/ComponentRegistry.h"
#include "host/ui/Graphic.h"
#include "host/assets/Material.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(OutlineEx, "DarozEzud.OutlineEx");

namespace {

float Magnitude(Host::Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The engine's normalisation: vectors too short to have a direction become zero.
Host::Vector2 Normalized(Host::Vector2 v) {
  const float length = Magnitude(v);
  return length > 1e-5f ? Host::Vector2{v.x / length, v.y / length} : Host::Vector2{};
}

Host::Vector2 XY(const Host::Vector3& v) { return {v.x, v.y}; }
Host::Vector2 XY(const Host::Vector4& v) { return {v.x, v.y}; }

// Texture change per mesh unit along an edge; an edge of no length adds nothing, where the division
// would spread infinities through the texture coordinates.
Host::Vector2 PerUnit(Host::Vector2 uv, Host::Vector2 edge) {
  const float length = Magnitude(edge);
  return length > 0 ? uv * (1 / length) : Host::Vector2{};
}

}  // namespace

void OutlineEx::Awake() {
  Host::BaseMeshEffect::Awake();
  Refresh();
}

void OutlineEx::Refresh() {
  Host::Graphic* target = graphic();
  if (!target) return;
  Host::Canvas* canvas = target->canvas();
  if (!canvas) return;
  LoadMaterial();
  using Channels = Host::AdditionalCanvasShaderChannels;
  Channels channels = canvas->additionalShaderChannels();
  // These are the five vertex fields ProcessVertices fills besides position and uv0; the shader
  // reads them only if the canvas passes them on.
  for (Channels needed : {Channels::TexCoord1, Channels::TexCoord2, Channels::TexCoord3, Channels::Tangent,
                          Channels::Normal}) {
    if (!Host::HasChannel(channels, needed)) channels = channels | needed;
  }
  canvas->set_additionalShaderChannels(channels);
  target->SetVerticesDirty();
}

void OutlineEx::LoadMaterial() {
  Host::Graphic* target = graphic();
  if (!target) return;
  // A graphic without its own material draws with the default UI one, which is not the outline shader.
  if (auto current = target->material(); current && current->shaderName() == ShaderName) return;
  // When the load fails the graphic keeps its present material, the flag stays false, and Refresh
  // still goes on to the channels.
  auto material = Host::Resources::Load<Host::Material>(MaterialPath);
  if (!material) {
    DZ_LOG_ERROR("没有找到材质OutlineMat.mat");
    return;
  }
  _loadFromResLoader = true;
  target->set_material(std::move(material));
}

void OutlineEx::ModifyMesh(Host::VertexHelper& vh) {
  // The stream holds three vertices per triangle, so each triangle can grow alone without moving a
  // neighbour's corners. The helper is cleared before the stream goes back, or the old mesh would
  // be drawn as well.
  vh.GetUIVertexStream(_vertexList);
  ProcessVertices(_vertexList, ClampedWidth(), OutlineColor);
  vh.Clear();
  vh.AddUIVertexTriangleStream(_vertexList);
}

void OutlineEx::ProcessVertices(std::vector<Host::UIVertex>& vertices, int width, const Host::Color& color) {
  const float w = static_cast<float>(width);
  // Written as i + 2 < size because size - 2 would wrap around on an empty list. With 7 vertices,
  // i takes 0 and 3, and the seventh is left alone.
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    Host::UIVertex* v[3] = {&vertices[i], &vertices[i + 1], &vertices[i + 2]};
    // Positions and texture coordinates are copied first, because the loop below changes the
    // vertices while the edges and limits must come from the original triangle.
    const Host::Vector2 p1 = XY(v[0]->position), p2 = XY(v[1]->position), p3 = XY(v[2]->position);
    const Host::Vector2 t1 = XY(v[0]->uv0), t2 = XY(v[1]->uv0), t3 = XY(v[2]->uv0);

    // The middle of the bounding box, not the average of the corners: each corner moves away from
    // it, so the box grows by w on all four sides.
    const Host::Vector2 centre{(std::min({p1.x, p2.x, p3.x}) + std::max({p1.x, p2.x, p3.x})) / 2,
                               (std::min({p1.y, p2.y, p3.y}) + std::max({p1.y, p2.y, p3.y})) / 2};
    const Host::Vector2 e12 = p2 - p1, e23 = p3 - p2;
    // The edge lying more along x measures the horizontal texture change, the other the vertical.
    // For (0,0), (0,10), (20,10) the first edge is vertical, so e23 becomes triX.
    const bool firstAlongX = std::fabs(Normalized(e12).x) > std::fabs(Normalized(e23).x);
    const Host::Vector2 triX = firstAlongX ? e12 : e23;
    const Host::Vector2 triY = firstAlongX ? e23 : e12;
    const Host::Vector2 uvX = firstAlongX ? t2 - t1 : t3 - t2;
    const Host::Vector2 uvY = firstAlongX ? t3 - t2 : t2 - t1;
    const Host::Vector2 uvMin{std::min({t1.x, t2.x, t3.x}), std::min({t1.y, t2.y, t3.y})};
    const Host::Vector2 uvMax{std::max({t1.x, t2.x, t3.x}), std::max({t1.y, t2.y, t3.y})};
    // The sign makes the rate count towards +x whichever way the edge runs: a texture change of
    // 0.5 over 10 units gives 0.05, and -0.5 over an edge of -10 also gives 0.05. An offset of 2
    // then shifts uv0 by 0.1.
    const Host::Vector2 uvPerX = PerUnit(uvX, triX) * (triX.x > 0 ? 1.0f : -1.0f);
    const Host::Vector2 uvPerY = PerUnit(uvY, triY) * (triY.y > 0 ? 1.0f : -1.0f);

    for (Host::UIVertex* vertex : v) {
      const float ox = vertex->position.x > centre.x ? w : -w;
      const float oy = vertex->position.y > centre.y ? w : -w;
      vertex->position.x += ox;
      vertex->position.y += oy;
      const Host::Vector2 shift = uvPerX * ox + uvPerY * oy;
      vertex->uv0.x += shift.x;
      vertex->uv0.y += shift.y;
      vertex->uv1 = {uvMin.x, uvMin.y, 0, 0};
      vertex->uv2 = {uvMax.x, uvMax.y, 0, 0};
      vertex->normal = {0, 0, w};
      vertex->tangent = {0, 0, color.b, color.a};
      vertex->uv3 = {color.r, color.g, 0, 0};
    }
  }
}

void OutlineEx::OnDestroy() {
  Host::Graphic* target = graphic();
  // Only a material loaded by LoadMaterial is released; it is unloaded while the graphic can still
  // name it, then detached.
  if (_loadFromResLoader && target && target->material()) {
    Host::Resources::UnloadAsset(target->material());
    target->set_material(nullptr);
    _loadFromResLoader = false;
  }
  Host::BaseMeshEffect::OnDestroy();
}

}  // namespace DarozEzud
