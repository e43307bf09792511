/*
 * Converts the screen's size and safe area from pixels into UI units for layout code. CalcSafeArea
 * must run before the safe-area getters, since they read the stored SafeArea, and after the notch
 * query, since it reads hasNotch. The screen size is read afresh on each call, so SafeArea has to
 * be recalculated when the screen changes.
 */
#include "ui/ScreenAdapter.h"

#include "core/GameConfigHelper.h"
#include "diagnostics/Log.h"
#include "host/platform/Screen.h"
#include "ui/AndroidNotchUtility.h"

namespace DarozEzud {
namespace {

float ScreenWidth() { return static_cast<float>(Host::Screen::width()); }
float ScreenHeight() { return static_cast<float>(Host::Screen::height()); }

}  // namespace

Host::Vector2 ScreenAdapter::DeviceResolution() { return {ScreenWidth(), ScreenHeight()}; }

Host::Vector2 ScreenAdapter::UIResolution() {
  const float width = GameConfigHelper::UIResolution.x;
  // With a configured width of 1080, a 1440 by 2960 screen gives a height of 2220.
  return {width, width * ScreenHeight() / ScreenWidth()};
}

void ScreenAdapter::CalcSafeArea() {
  if (AndroidNotchUtility::hasNotch) {
    // The origin is at the bottom, so a smaller height cuts the strip off the top.
    SafeArea = {0, 0, ScreenWidth(), ScreenHeight() - AndroidNotchUtility::TopPadding()};
    return;
  }
  SafeArea = Host::Screen::safeArea();
  // The negated comparisons also catch NaN.
  if (!(SafeArea.width > 0) || !(SafeArea.height > 0)) {
    // Every ratio below divides by the safe area's size: an empty one would spread infinities through
    // the layout.
    DZ_LOG_ERROR("The screen reports an empty safe area ({0}, {1}, {2}, {3}); the whole screen is used", SafeArea.x,
                 SafeArea.y, SafeArea.width, SafeArea.height);
    SafeArea = {0, 0, ScreenWidth(), ScreenHeight()};
  }
}

float ScreenAdapter::UIResolutionW() { return SafeArea.width / ScreenWidth() * UIResolution().x; }

float ScreenAdapter::UIResolutionH() { return SafeArea.height / ScreenHeight() * UIResolution().y; }

Host::Vector2 ScreenAdapter::SafePoint() {
  const Host::Vector2 ui = UIResolution();
  return {ui.x * SafeArea.x / ScreenWidth(), ui.y * SafeArea.y / ScreenHeight()};
}

// What remains above the safe area: of 2220 units, 2100 safe and 45 below leave 75.
float ScreenAdapter::TopPadding() { return UIResolution().y - UIResolutionH() - SafePoint().y; }

float ScreenAdapter::BottomPadding() { return SafePoint().y; }

float ScreenAdapter::LeftPadding() { return SafePoint().x; }

Host::Vector2 ScreenAdapter::GetSafeUIResolution() { return {UIResolutionW(), UIResolutionH()}; }

Host::Vector2 ScreenAdapter::GetUIPosOffSet() {
  const Host::Vector2 point = SafePoint();
  const Host::Vector2 ui = UIResolution();
  // With those numbers y is 45 + (2100 - 2220) / 2 = -15: the centre lies 15 units lower.
  return {point.x + (UIResolutionW() - ui.x) * 0.5f, point.y + (UIResolutionH() - ui.y) * 0.5f};
}

}  // namespace DarozEzud
