#pragma once
// Base of components that rework the mesh of the UI graphic on the same object whenever that mesh is
// rebuilt (outlines, shadows, gradients). Enabling or disabling the effect rebuilds the graphic's mesh.
#include "host/scene/Behaviour.h"
#include "host/scene/Ref.h"
#include "host/ui/VertexHelper.h"

namespace Host {

class Graphic;

class BaseMeshEffect : public Behaviour {
 public:
  BaseMeshEffect();
  ~BaseMeshEffect() override;

  // The graphic on the same object, or null.
  Graphic* graphic() const;

  // Called with the graphic's vertices each time its mesh is built.
  virtual void ModifyMesh(VertexHelper& vh) = 0;

  void OnEnable() override { MarkGraphicDirty(); }
  void OnDisable() override { MarkGraphicDirty(); }
  void OnDestroy() override { MarkGraphicDirty(); }

 private:
  void MarkGraphicDirty() const;
};

}  // namespace Host
