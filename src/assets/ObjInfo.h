#pragma once
// Carried by every template instance: the template it was made from. It registers a copy the game makes
// of an instance (which copies this component with its path) as one more live instance, and reports
// the instance's destruction, so the template stays loaded exactly as long as instances of it live.
#include <cstdint>
#include <string>

#include "host/scene/Behaviour.h"

namespace DarozEzud {

class ObjInfo : public Host::Behaviour {
 public:
  // CRC-32 of the template's asset path.
  std::uint32_t Crc = 0;
  // The template's asset path; empty on a component that is not yet an instance's.
  std::string FilePath;

  template <class V>
  void Fields(V& v) {
    v("Crc", Crc);
    v("FilePath", FilePath);
  }

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace DarozEzud
