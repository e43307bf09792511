#pragma once
// The scene-object pool's entry for one instance it handed out: the instance, its template, and
// whether it waits hidden in the pool.
#include <cstdint>

#include "host/scene/GameObject.h"
#include "host/scene/Ref.h"

namespace DarozEzud {

class GoObj {
 public:
  // CRC-32 of the template's asset path.
  std::uint32_t Crc = 0;
  Host::Ref<Host::GameObject> Go;
  bool IsInPool = false;
  // The instance's id, which still names it once it has been destroyed.
  std::int32_t InstanceId = 0;

  void Reset() {
    Crc = 0;
    Go = nullptr;
    IsInPool = false;
    InstanceId = 0;
  }
};

}  // namespace DarozEzud
