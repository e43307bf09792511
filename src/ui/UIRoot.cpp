/*
 * Fixes the screen's orientation and derives the factors that turn screen pixels into UI units.
 * Init has to run before any conversion: both ratios start at 0, so until then ScreenToUIPoint
 * maps every point to zero. World positions pass through the app's scene camera to a screen point
 * and then through that same conversion.
 */
#include "ui/UIRoot.h"

#include "core/MirselApp.h"
#include "diagnostics/Log.h"
#include "host/scene/Camera.h"
#include "host/scene/ComponentRegistry.h"
#include "host/platform/Screen.h"
#include "ui/AndroidNotchUtility.h"
#include "ui/ScreenAdapter.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIRoot, "DarozEzud.UIRoot");

void UIRoot::Init() {
  Host::Screen::set_autorotateToPortrait(false);
  Host::Screen::set_autorotateToPortraitUpsideDown(false);
  Host::Screen::set_autorotateToLandscapeLeft(false);
  Host::Screen::set_autorotateToLandscapeRight(false);
  Host::Screen::set_orientation(Host::ScreenOrientation::Portrait);
  Host::Screen::SetResolution(Host::Screen::width(), Host::Screen::height(), true);
  AndroidNotchUtility::InitNotch();
  ScreenAdapter::CalcSafeArea();
  // Needs the safe area calculated just above: a UI width of 750 over a safe width of 1000 pixels
  // gives 0.75.
  SafeRatio_X = ScreenAdapter::UIResolutionW() / ScreenAdapter::SafeArea.width;
  SafeRatio_Y = ScreenAdapter::UIResolutionH() / ScreenAdapter::SafeArea.height;
  // Unlike the ratios, this divides by the whole screen's width, not the safe area's.
  ScreenAdapter::Scale = ScreenAdapter::UIResolution().x / static_cast<float>(Host::Screen::width());
}

Host::Ref<Host::Transform> UIRoot::GetLayer(UILayer layer) const {
  switch (layer) {
    case UILayer::BACKGROUND: return BackLayer;
    case UILayer::NORMAL: return NormalLayer;
    case UILayer::POPUP: return PopupLayer;
    case UILayer::LOADING: return LoadingLayer;
    case UILayer::GUIDE: return GuideLayer;
  }
  return nullptr;
}

Host::Vector2 UIRoot::ScreenToUIPoint(Host::Vector2 screenPoint) const {
  // With a safe area starting at x 40 and a ratio of 0.75, screen x 240 becomes (240 - 40) * 0.75
  // = 150. Nothing is clamped, so screen x 0 gives -30.
  return {(screenPoint.x - ScreenAdapter::SafeArea.x) * SafeRatio_X,
          (screenPoint.y - ScreenAdapter::SafeArea.y) * SafeRatio_Y};
}

Host::Vector2 UIRoot::WorldToUIPoint(Host::Vector3 worldPosition) const {
  Host::Camera* camera = MirselApp::SceneCam.get();
  if (!camera) {
    DZ_LOG_ERROR("UIRoot.WorldToUIPoint: the app has no scene camera");
    return {};
  }
  const Host::Vector3 screen = camera->WorldToScreenPoint(worldPosition);
  return ScreenToUIPoint({screen.x, screen.y});
}

Host::Vector2 UIRoot::GetOffSet() const {
  Host::Camera* camera = MirselApp::SceneCam.get();
  if (!camera) {
    DZ_LOG_ERROR("UIRoot.GetOffSet: the app has no scene camera");
    return {};
  }
  const Host::Vector3 position = camera->transform()->position();
  return {position.x, position.y};
}

}  // namespace DarozEzud
