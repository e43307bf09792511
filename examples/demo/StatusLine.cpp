/*
 * Each line is scheduled from the current game time, so a frame longer than the interval logs once
 * without catching up.
 */
#include "StatusLine.h"

#include "diagnostics/Log.h"
#include "host/ComponentRegistry.h"
#include "host/Time.h"

namespace Demo {

DZ_REGISTER_COMPONENT(StatusLine, "Demo.StatusLine");

void StatusLine::Update() {
  if (Host::Time::time() < _next) return;
  _next = Host::Time::time() + interval;
  DZ_LOG_INFO("[demo] frame {0}, game time {1:F2} s", Host::Time::frameCount(), Host::Time::time());
}

}  // namespace Demo
