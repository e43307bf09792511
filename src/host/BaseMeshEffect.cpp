/*
 * Looks the graphic up anew on each call and, if there is one, marks its vertices dirty for a
 * rebuild.
 */
#include "host/BaseMeshEffect.h"

#include "host/GameObject.h"
#include "host/Graphic.h"

namespace Host {

BaseMeshEffect::BaseMeshEffect() = default;
BaseMeshEffect::~BaseMeshEffect() = default;

Graphic* BaseMeshEffect::graphic() const { return GetComponent<Graphic>().get(); }

void BaseMeshEffect::MarkGraphicDirty() const {
  if (Graphic* target = graphic()) target->SetVerticesDirty();
}

}  // namespace Host
