#pragma once
// Notches the engine does not report: on some Android devices the engine's safe area is the whole
// screen although the display has a notch. The app's Android layer knows; when it says so, a fixed strip
// at the top of the screen is kept clear.
namespace DarozEzud {

class AndroidNotchUtility {
 public:
  // The Android layer's class that answers the notch query with its static method "hasNotch".
  static constexpr const char* NotchClass = "com.darozezud.app.NotchUtility";

  static inline bool hasNotch = false;

  // Screen pixels kept clear at the top: 45 with a notch, else 0.
  static float TopPadding() { return hasNotch ? 45.0f : 0.0f; }

  // Asks the Android layer when the engine reports no inset; not in the editor and not on other
  // platforms. A failing query is raised to the caller.
  static void InitNotch();
};

}  // namespace DarozEzud
