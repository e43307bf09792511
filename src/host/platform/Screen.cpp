/*
 * Holds a simulated screen in one shared record that the getters read and the setters write
 * directly. Only the resolution, the density and the safe area get special handling: bad sizes are
 * refused, negative densities become 0, and the safe area is worked out on each read from the
 * stored rectangle and the current size.
 */
#include "host/platform/Screen.h"

#include <algorithm>
#include <string>

#include "host/platform/Console.h"

namespace Host {
namespace {

// These initialisers are also what Reset restores, so a new field needs its default only here. The
// safeAreaSet flag tells "never set" apart from a rectangle that happens to be empty.
struct State {
  int width = 1080;
  int height = 2400;
  float dpi = 420;
  bool fullScreen = true;
  bool safeAreaSet = false;
  Rect safeArea;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  bool autoPortrait = true, autoPortraitUpsideDown = true, autoLandscapeLeft = true, autoLandscapeRight = true;
  int sleepTimeout = SleepTimeout::SystemSetting;
};

State& Shared() {
  static State state;
  return state;
}

}  // namespace

int Screen::width() { return Shared().width; }
int Screen::height() { return Shared().height; }
float Screen::dpi() { return Shared().dpi; }
void Screen::set_dpi(float dpi) { Shared().dpi = std::max(0.0f, dpi); }
bool Screen::fullScreen() { return Shared().fullScreen; }
void Screen::set_fullScreen(bool on) { Shared().fullScreen = on; }

void Screen::SetResolution(int width, int height, bool fullScreen) {
  // Checked before any write, so a refused call leaves fullScreen unchanged too.
  if (width < 1 || height < 1) {
    Console::LogError("Screen: refused resolution " + std::to_string(width) + "x" + std::to_string(height));
    return;
  }
  State& state = Shared();
  state.width = width;
  state.height = height;
  state.fullScreen = fullScreen;
}

Resolution Screen::currentResolution() { return {Shared().width, Shared().height, 60}; }

Rect Screen::safeArea() {
  const State& state = Shared();
  Rect screen{0, 0, static_cast<float>(state.width), static_cast<float>(state.height)};
  if (!state.safeAreaSet) return screen;
  // Edges are clipped rather than sizes: on a 1080-wide screen, x = -50 with width 500 gives edges
  // 0 and 450, so width 450. Using x0 as the lower bound for x1 keeps the width from going
  // negative when the area lies off screen.
  float x0 = std::clamp(state.safeArea.x, 0.0f, screen.width);
  float y0 = std::clamp(state.safeArea.y, 0.0f, screen.height);
  float x1 = std::clamp(state.safeArea.x + state.safeArea.width, x0, screen.width);
  float y1 = std::clamp(state.safeArea.y + state.safeArea.height, y0, screen.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

void Screen::set_safeArea(Rect area) {
  State& state = Shared();
  // Stored unclipped, so an area cut down by a smaller resolution comes back in full when the
  // screen grows again.
  state.safeArea = area;
  state.safeAreaSet = true;
}

void Screen::ClearSafeArea() { Shared().safeAreaSet = false; }

ScreenOrientation Screen::orientation() { return Shared().orientation; }
// Only records the value: width and height are not swapped, and the auto-rotation flags are not
// consulted.
void Screen::set_orientation(ScreenOrientation orientation) { Shared().orientation = orientation; }
bool Screen::autorotateToPortrait() { return Shared().autoPortrait; }
void Screen::set_autorotateToPortrait(bool on) { Shared().autoPortrait = on; }
bool Screen::autorotateToPortraitUpsideDown() { return Shared().autoPortraitUpsideDown; }
void Screen::set_autorotateToPortraitUpsideDown(bool on) { Shared().autoPortraitUpsideDown = on; }
bool Screen::autorotateToLandscapeLeft() { return Shared().autoLandscapeLeft; }
void Screen::set_autorotateToLandscapeLeft(bool on) { Shared().autoLandscapeLeft = on; }
bool Screen::autorotateToLandscapeRight() { return Shared().autoLandscapeRight; }
void Screen::set_autorotateToLandscapeRight(bool on) { Shared().autoLandscapeRight = on; }
int Screen::sleepTimeout() { return Shared().sleepTimeout; }
void Screen::set_sleepTimeout(int seconds) { Shared().sleepTimeout = seconds; }

void Screen::Reset() { Shared() = State{}; }

}  // namespace Host
