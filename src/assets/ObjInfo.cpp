#include "assets/ObjInfo.h"

#include "assets/PrefabModule.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(ObjInfo, "DarozEzud.ObjInfo");

// Without a template module there is nothing to tell; one is not made just for this. An instance of a
// template saved inactive wakes after the module registered it: it is counted already.
void ObjInfo::Awake() {
  if (FilePath.empty() || !PrefabModule::HasInstance()) return;
  PrefabModule& module = PrefabModule::Inst();
  if (module.IsInstance(gameObject())) return;
  module.AddAssetRef(FilePath, gameObject());
}

void ObjInfo::OnDestroy() {
  if (!PrefabModule::HasInstance()) return;
  PrefabModule::Inst().Destroy(gameObject());
}

}  // namespace DarozEzud
