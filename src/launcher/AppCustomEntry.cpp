/*
 * Switches the engine's analytics and performance reporting off first and only then opens the
 * HotFixCtrl screen, so the launcher starts with both disabled. The component is registered under
 * a fixed name.
 */
#include "launcher/AppCustomEntry.h"

#include "host/platform/Application.h"
#include "host/scene/ComponentRegistry.h"
#include "launcher/HotFixCtrl.h"
#include "launcher/ResUIMgr.h"

namespace Velk::NoHotFix {

void AppCustomEntry::Awake() {
  Host::Analytics::set_enabled(false);
  Host::Analytics::set_deviceStatsEnabled(false);
  Host::Analytics::set_initializeOnStartup(false);
  Host::Analytics::set_limitUserTracking(false);
  Host::PerformanceReporting::set_enabled(false);
  ResUIMgr::Inst().Open<HotFixCtrl>({});
}

DZ_REGISTER_COMPONENT(AppCustomEntry, "Velk.NoHotFix.AppCustomEntry");

}  // namespace Velk::NoHotFix
