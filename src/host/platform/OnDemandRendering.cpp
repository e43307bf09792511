#include "host/platform/OnDemandRendering.h"

#include "host/platform/Application.h"
#include "host/platform/Time.h"

namespace Host {

bool OnDemandRendering::WillCurrentFrameRender() { return Time::frameCount() % _renderFrameInterval == 0; }

int OnDemandRendering::effectiveRenderFrameRate() {
  return Application::EffectiveFrameRate() / _renderFrameInterval;
}

}  // namespace Host
