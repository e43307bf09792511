#pragma once
// The device screen: size in pixels, density, the safe area clear of notches and rounded corners,
// orientation and its auto-rotation flags, and the sleep time-out. Every value is settable so that
// programs and tests can pose as a given phone.
#include "host/platform/Math.h"

namespace Host {

enum class ScreenOrientation : int {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

// Values of Screen::sleepTimeout besides a number of seconds.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

struct Resolution {
  int width = 0;
  int height = 0;
  int refreshRate = 60;
};

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static void set_dpi(float dpi);
  static bool fullScreen();
  static void set_fullScreen(bool on);
  // Sizes below one pixel are refused with an error on the console.
  static void SetResolution(int width, int height, bool fullScreen);
  static Resolution currentResolution();

  // Screen pixels with the origin at the bottom-left; the whole screen unless a safe area was set.
  // A set safe area stays in force across resolution changes, clipped to the screen.
  static Rect safeArea();
  static void set_safeArea(Rect area);
  static void ClearSafeArea();

  static ScreenOrientation orientation();
  static void set_orientation(ScreenOrientation orientation);
  static bool autorotateToPortrait();
  static void set_autorotateToPortrait(bool on);
  static bool autorotateToPortraitUpsideDown();
  static void set_autorotateToPortraitUpsideDown(bool on);
  static bool autorotateToLandscapeLeft();
  static void set_autorotateToLandscapeLeft(bool on);
  static bool autorotateToLandscapeRight();
  static void set_autorotateToLandscapeRight(bool on);

  // Seconds of inactivity before the screen dims, or one of the SleepTimeout values.
  static int sleepTimeout();
  static void set_sleepTimeout(int seconds);

  // Back to the default phone: 1080 x 2400 pixels at 420 dpi, portrait, full-screen safe area.
  static void Reset();
};

}  // namespace Host
