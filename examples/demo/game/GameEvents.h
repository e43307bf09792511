#pragma once
// The example game's event ids and the payloads they carry on the application event bus.
#include <cstdint>

#include "events/EventObject.h"

namespace Demo {

enum GameEvent : std::uint16_t {
  // Once a second while the game runs.
  Tick = 1001,
};

class TickEvent final : public DarozEzud::EventObject {
 public:
  int seconds = 0;
  int frames = 0;
};

}  // namespace Demo
