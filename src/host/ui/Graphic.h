#pragma once
// Base of the UI's visible widgets (images, raw images, texts): a colour, an optional material, whether
// it takes pointer hits, and a mesh built from its rectangle. The mesh is rebuilt when it is asked for
// after the graphic was marked dirty or its rectangle changed; mesh effects on the same object
// (BaseMeshEffect) then rework it.
#include <memory>

#include "host/scene/Behaviour.h"
#include "host/assets/Material.h"
#include "host/platform/Math.h"
#include "host/ui/VertexHelper.h"

namespace Host {

class Canvas;
class RectTransform;

class Graphic : public Behaviour {
 public:
  Graphic();
  ~Graphic() override;

  const Color& color() const { return _color; }
  void set_color(const Color& color);
  // The graphic's own material, or null for the default UI material.
  virtual std::shared_ptr<Material> material() const { return _material; }
  void set_material(std::shared_ptr<Material> material);
  bool raycastTarget() const { return _raycastTarget; }
  void set_raycastTarget(bool value) { _raycastTarget = value; }

  RectTransform* rectTransform() const;
  // The nearest enabled canvas on this object or above it; null when there is none.
  Canvas* canvas() const;

  // The mesh is built again on the next request.
  void SetVerticesDirty() { _verticesDirty = true; }
  bool verticesDirty() const { return _verticesDirty; }
  // The material or its properties changed: what draws the graphic binds it again.
  void SetMaterialDirty() { ++_materialVersion; }
  // Counts material changes, so that a renderer sees when to bind the material again.
  int materialVersion() const { return _materialVersion; }

  // The current mesh, rebuilt first when dirty or when the rectangle changed.
  const Mesh& mesh();
  // Builds the mesh now: the graphic's own vertices, then every enabled mesh effect on the object in
  // component order.
  void Rebuild();

  // A graphic needs a RectTransform: a plain transform is replaced by one.
  void Awake() override;
  void OnEnable() override { SetVerticesDirty(); }

  template <class V>
  void Fields(V& v) {
    v("color", _color);
    v("material", _material);
    v("raycastTarget", _raycastTarget);
  }

 protected:
  // The graphic's own vertices; by default one quad over the rectangle in the graphic's colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  Color32 vertexColor() const;

  Color _color{1, 1, 1, 1};
  std::shared_ptr<Material> _material;
  bool _raycastTarget = true;

 private:
  Mesh _mesh;
  Rect _meshRect;
  bool _verticesDirty = true;
  int _materialVersion = 0;
};

// The quad of `area`, corners bottom-left, top-left, top-right, bottom-right, with uv0 spanning `uv`
// (x, y the lower corner; width, height the span).
void AddQuad(VertexHelper& vh, const Rect& area, Color32 color, const Rect& uv);

}  // namespace Host
