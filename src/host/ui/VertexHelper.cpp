/*
 * Collects vertices and an index list in which three consecutive entries make a triangle, then
 * copies both into a mesh. AddTriangle checks its indices against the vertices present, so
 * vertices must be added before the triangles that use them. GetUIVertexStream expands the
 * triangles for reworking; after Clear, AddUIVertexTriangleStream takes the result back.
 */
#include "host/ui/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace Host {
namespace {

void CheckIndex(int index, size_t count, const char* what) {
  if (index < 0 || static_cast<size_t>(index) >= count) {
    // The count is made signed before the subtraction, so an empty helper reports 0..-1 and not a
    // wrapped number.
    throw std::out_of_range(std::string(what) + ": vertex index " + std::to_string(index) + " outside 0.." +
                            std::to_string(static_cast<long long>(count) - 1));
  }
}

}  // namespace

void VertexHelper::AddVert(const Vector3& position, Color32 color, const Vector4& uv0) {
  UIVertex vertex;
  vertex.position = position;
  vertex.color = color;
  vertex.uv0 = uv0;
  _vertices.push_back(vertex);
}

void VertexHelper::AddTriangle(int index0, int index1, int index2) {
  // All three are checked before one is stored, so a throw leaves the index list unchanged.
  for (int index : {index0, index1, index2}) CheckIndex(index, _vertices.size(), "AddTriangle");
  _indices.insert(_indices.end(), {index0, index1, index2});
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  const int start = currentVertCount();
  for (const auto& vertex : quad) _vertices.push_back(vertex);
  // With 4 vertices already present the triangles are 4, 5, 6 and 6, 7, 4, sharing a diagonal.
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  // Leftover vertices are ignored: a stream of 7 adds 6, two triangles.
  const size_t whole = stream.size() - stream.size() % 3;
  for (size_t i = 0; i < whole; ++i) {
    _indices.push_back(static_cast<int32_t>(_vertices.size()));
    _vertices.push_back(stream[i]);
  }
}

UIVertex VertexHelper::PopulateUIVertex(int index) const {
  CheckIndex(index, _vertices.size(), "PopulateUIVertex");
  return _vertices[static_cast<size_t>(index)];
}

void VertexHelper::SetUIVertex(const UIVertex& vertex, int index) {
  CheckIndex(index, _vertices.size(), "SetUIVertex");
  _vertices[static_cast<size_t>(index)] = vertex;
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  stream.clear();
  stream.reserve(_indices.size());
  // No check is needed: stored indices were valid when added, and Clear empties both lists
  // together.
  for (int32_t index : _indices) stream.push_back(_vertices[static_cast<size_t>(index)]);
}

void VertexHelper::FillMesh(Mesh& mesh) const {
  mesh.vertices = _vertices;
  mesh.indices = _indices;
}

}  // namespace Host
