#pragma once
// The vertices of a UI graphic while its mesh is built: graphics add their quads here, mesh effects
// (BaseMeshEffect) then rework them, and the result fills the graphic's Mesh.
#include <cstdint>
#include <vector>

#include "host/platform/Math.h"

namespace Host {

// One vertex of a UI mesh, with the channels a UI shader may read.
struct UIVertex {
  Vector3 position;
  Vector3 normal{0, 0, -1};
  Vector4 tangent{1, 0, 0, -1};
  Color32 color{255, 255, 255, 255};
  Vector4 uv0, uv1, uv2, uv3;

  friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

// A built mesh: vertices and triangles as index triples.
struct Mesh {
  std::vector<UIVertex> vertices;
  std::vector<int32_t> indices;
};

class VertexHelper {
 public:
  void Clear() {
    _vertices.clear();
    _indices.clear();
  }
  int currentVertCount() const { return static_cast<int>(_vertices.size()); }

  void AddVert(const UIVertex& vertex) { _vertices.push_back(vertex); }
  void AddVert(const Vector3& position, Color32 color, const Vector4& uv0);
  // Throws std::out_of_range for an index outside the vertices added so far.
  void AddTriangle(int index0, int index1, int index2);
  // Four corners in order (bottom-left, top-left, top-right, bottom-right): two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  // Whole triangles, three vertices each, as written by GetUIVertexStream.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);

  // Throws std::out_of_range outside [0, currentVertCount()).
  UIVertex PopulateUIVertex(int index) const;
  void SetUIVertex(const UIVertex& vertex, int index);

  // Every triangle's three vertices in turn, shared vertices repeated.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;
  void FillMesh(Mesh& mesh) const;

 private:
  std::vector<UIVertex> _vertices;
  std::vector<int32_t> _indices;
};

}  // namespace Host
