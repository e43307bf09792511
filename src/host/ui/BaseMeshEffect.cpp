/*
 * Finds the graphic on the effect's own object and marks its vertices dirty, doing nothing when
 * there is none.
 */
#include "host/ui/BaseMeshEffect.h"

#include "host/scene/GameObject.h"
#include "host/ui/Graphic.h"

namespace Host {

BaseMeshEffect::BaseMeshEffect() = default;
BaseMeshEffect::~BaseMeshEffect() = default;

Graphic* BaseMeshEffect::graphic() const { return GetComponent<Graphic>().get(); }

void BaseMeshEffect::MarkGraphicDirty() const {
  if (Graphic* target = graphic()) target->SetVerticesDirty();
}

}  // namespace Host
