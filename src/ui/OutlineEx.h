#pragma once
// An outline around a text or image drawn in one pass: every triangle of the graphic's mesh grows by
// the outline width on each side (its texture coordinates growing with it, so the picture keeps its
// scale), and each vertex carries what the outline shader needs: the triangle's original texture
// rectangle (uv1 minimum, uv2 maximum), the outline colour (uv3 red and green, tangent blue and alpha)
// and the width (normal z).
#include <algorithm>
#include <string_view>
#include <vector>

#include "host/ui/BaseMeshEffect.h"
#include "host/platform/Math.h"
#include "host/ui/VertexHelper.h"

namespace DarozEzud {

class OutlineEx : public Host::BaseMeshEffect {
 public:
  static constexpr std::string_view ShaderName = "DarozEzud/UI/TextOutline";
  static_assert(ShaderName.size() == 24);
  static constexpr const char* MaterialPath = "Material/OutlineMat";

  static constexpr int MinOutlineWidth = 0;
  static constexpr int MaxOutlineWidth = 6;

  Host::Color OutlineColor{0, 0, 0, 1};
  // Kept within MinOutlineWidth..MaxOutlineWidth: a loaded value outside is brought into the range,
  // and the mesh is enlarged by the width brought into the range whatever the field holds.
  int OutlineWidth = 1;

  // Gives the graphic the outline material and the canvas the extra vertex channels, then rebuilds the
  // graphic's mesh; nothing without a graphic on a canvas.
  void Refresh();
  void ModifyMesh(Host::VertexHelper& vh) override;
  // Enlarges every whole triangle of the stream in place; vertices after the last whole triangle stay.
  static void ProcessVertices(std::vector<Host::UIVertex>& vertices, int width, const Host::Color& color);

  const std::vector<Host::UIVertex>& vertexList() const { return _vertexList; }
  bool loadFromResLoader() const { return _loadFromResLoader; }

  void Awake() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    v("OutlineColor", OutlineColor);
    v("OutlineWidth", OutlineWidth);
    OutlineWidth = ClampedWidth();
  }

 private:
  int ClampedWidth() const { return std::clamp(OutlineWidth, MinOutlineWidth, MaxOutlineWidth); }

  void LoadMaterial();

  std::vector<Host::UIVertex> _vertexList;
  bool _loadFromResLoader = false;
};

}  // namespace DarozEzud
