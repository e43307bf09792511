/*
 * Derives both answers from the interval, which its setter keeps at 1 or more: at interval 3,
 * frames 3 and 6 render and a rate of 60 becomes 20.
 */
#include "host/OnDemandRendering.h"

#include "host/Application.h"
#include "host/Time.h"

namespace Host {

bool OnDemandRendering::WillCurrentFrameRender() { return Time::frameCount() % _renderFrameInterval == 0; }

int OnDemandRendering::effectiveRenderFrameRate() {
  return Application::EffectiveFrameRate() / _renderFrameInterval;
}

}  // namespace Host
