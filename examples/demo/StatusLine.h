#pragma once
// The example's heartbeat: one console line per interval with the frame count and the game time, so a
// run shows the frame loop going.
#include "host/Behaviour.h"

namespace Demo {

class StatusLine : public Host::Behaviour {
 public:
  float interval = 1.0f;
  template <class V>
  void Fields(V& v) { v("interval", interval); }

  void Update() override;

 private:
  float _next = 0;
};

}  // namespace Demo
