/*
 * Sets a camera's orthographic size once, on Awake: a UI camera takes it from ScreenAdapter and
 * returns before the world camera's aspect test is reached.
 */
#include "ui/CameraScale.h"

#include "diagnostics/Log.h"
#include "host/scene/Camera.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/platform/Screen.h"
#include "ui/ScreenAdapter.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(CameraScale, "DarozEzud.CameraScale");

void CameraScale::Awake() {
  auto camera = GetComponent<Host::Camera>();
  if (!camera) {
    DZ_LOG_ERROR("CameraScale on '{0}' finds no camera on its object", gameObject()->name());
    return;
  }
  if (IsUI) {
    // The orthographic size is half the visible height: a UI height of 1920 gives 9.6, so 19.2
    // world units.
    camera->set_orthographicSize(ScreenAdapter::UIResolution().y * 0.005f);
    return;
  }
  const float aspect = static_cast<float>(Host::Screen::width()) / static_cast<float>(Host::Screen::height());
  if (2 * camera->orthographicSize() * aspect < devHeight) camera->set_orthographicSize(devWidth / (2 * aspect));
}

}  // namespace DarozEzud
