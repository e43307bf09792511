#pragma once
// The UI's reference space and the device's safe area. The UI is laid out in units whose width is the
// configured UI width and whose height follows the screen's aspect ratio; the safe area is the part of
// the screen clear of notches and rounded corners. Values are single precision, as on the device.
#include "host/platform/Math.h"

namespace DarozEzud {

class ScreenAdapter {
 public:
  // The safe area in screen pixels, origin at the bottom-left; set by CalcSafeArea.
  static inline Host::Rect SafeArea;
  // UI units per screen pixel horizontally; set by UIRoot::Init.
  static inline float Scale = 0;

  // (screen width, screen height) in pixels.
  static Host::Vector2 DeviceResolution();
  // (W, W × screen height / screen width), W the configured UI width.
  static Host::Vector2 UIResolution();
  // The engine's safe area, or the whole screen less the notch strip at the top on a device whose notch
  // the engine does not report. An empty safe area is an error and counts as the whole screen.
  static void CalcSafeArea();

  // The safe area's width and height in UI units.
  static float UIResolutionW();
  static float UIResolutionH();
  // The safe area's lower-left corner in UI units.
  static Host::Vector2 SafePoint();
  static float TopPadding();
  static float BottomPadding();
  static float LeftPadding();
  static Host::Vector2 GetSafeUIResolution();
  // The offset of the safe area's centre from the screen's centre, in UI units.
  static Host::Vector2 GetUIPosOffSet();
  static Host::Rect NonRect() { return {0, 0, 0, 0}; }
};

}  // namespace DarozEzud
