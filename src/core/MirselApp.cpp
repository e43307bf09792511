/*
 * Fills the class-wide handles by looking up children of this object's transform by name, then
 * initialises the UI root.
 */
#include "core/MirselApp.h"

#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "ui/UIRoot.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(MirselApp, "DarozEzud.MirselApp");

namespace {

// A missing child yields a null camera instead of a null dereference.
Host::Ref<Host::Camera> CameraOf(const Host::Ref<Host::Transform>& child) {
  return child ? child->gameObject()->GetComponent<Host::Camera>() : nullptr;
}

}  // namespace

void MirselApp::Awake() {
  Root = Host::Ref<MirselApp>(this);
  SceneCam = CameraOf(transform()->Find("MainCamera"));
  UICam = CameraOf(transform()->Find("UICamera"));
  SceneRoot = transform()->Find("SceneRoot");
  auto uiRoot = transform()->Find("UIRoot");
  UIRoot = uiRoot ? uiRoot->gameObject()->GetComponent<DarozEzud::UIRoot>() : nullptr;
  SoundRoot = transform()->Find("SoundManager");
  // Runs last, so code reached from Init already finds the handles above assigned.
  if (UIRoot) UIRoot->Init();
}

}  // namespace DarozEzud
