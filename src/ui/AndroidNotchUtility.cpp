#include "ui/AndroidNotchUtility.h"

#include "core/MacroDefine.h"
#include "host/platform/AndroidBridge.h"
#include "host/platform/Screen.h"

namespace DarozEzud {

void AndroidNotchUtility::InitNotch() {
  if (MacroDefine::IsEditor() || !MacroDefine::IsAndroid()) return;
  // The engine already reports an inset: it knows the notch.
  if (Host::Screen::safeArea().height < static_cast<float>(Host::Screen::height())) return;
  // The handle is released when it goes out of scope, also when the call fails.
  Host::AndroidJavaClass notch(NotchClass);
  hasNotch = notch.CallStatic<bool>("hasNotch");
}

}  // namespace DarozEzud
