#include "core/MirselApp.h"

#include "host/ComponentRegistry.h"
#include "host/GameObject.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(MirselApp, "DarozEzud.MirselApp");

namespace {

Host::Ref<Host::Camera> CameraOf(const Host::Ref<Host::Transform>& child) {
  return child ? child->gameObject()->GetComponent<Host::Camera>() : nullptr;
}

}  // namespace

void MirselApp::Awake() {
  Root = Host::Ref<MirselApp>(this);
  SceneCam = CameraOf(transform()->Find("MainCamera"));
  UICam = CameraOf(transform()->Find("UICamera"));
  SceneRoot = transform()->Find("SceneRoot");
  SoundRoot = transform()->Find("SoundManager");
}

}  // namespace DarozEzud
