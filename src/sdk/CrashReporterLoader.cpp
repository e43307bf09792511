#include "sdk/CrashReporterLoader.h"

#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "diagnostics/Log.h"
#include "host/platform/CrashReporter.h"

namespace DarozEzud {

void CrashReporterLoader::Start() {
  if (MacroDefine::IsiOS()) {
    Host::CrashReporter::Init(GameConfigHelper::CrashReporter_IosAppID);
  } else if (MacroDefine::IsAndroid()) {
    Host::CrashReporter::Init(GameConfigHelper::CrashReporter_AndroidAppID);
  }
  if (!MacroDefine::IsEditor()) {
    Host::CrashReporter::SetDebugMode(true);
    Host::CrashReporter::EnableUncaughtExceptionHandler();
  }
  // Each report is announced once: it then moves aside, kept for whoever reads it.
  for (const auto& report : Host::CrashReporter::EarlierReports()) {
    DZ_LOG_ERROR("An earlier run crashed; its crash report is {0}", report);
    Host::CrashReporter::Acknowledge(report);
  }
}

}  // namespace DarozEzud
