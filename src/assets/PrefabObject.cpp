/*
 * Clears a template record for reuse and counts its generation up so that older PrefabObjectRefs
 * stop matching.
 */
#include "assets/PrefabObject.h"

namespace DarozEzud {

void PrefabObject::Reset() {
  Crc = 0;
  LockCallbackCount = 0;
  FilePath.clear();
  CallbackList.clear();
  GoInstanceIdSet.clear();
  Asset.reset();
  Parent = nullptr;
  InWorldSpace = false;
  RefCount = 0;
  ++_generation;
}

}  // namespace DarozEzud
