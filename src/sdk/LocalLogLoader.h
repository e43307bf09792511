#pragma once
// Opens the in-game debug console and the runtime statistics overlay. The operation exists only in code
// built with DEBUG: it is defined here, in the including code, so that other builds contain neither the
// operation nor a call of it. Call it through DZ_LOCAL_LOG_LOADER_START(), which other builds compile to
// nothing.
#include "core/MacroDefine.h"

#if defined(DEBUG)
#include "assets/PrefabModule.h"
#include "diagnostics/ProfilerReporter.h"
#endif

namespace DarozEzud {

class LocalLogLoader {
 public:
  // The debug console's template, an asset path of the built-in resources.
  static constexpr const char* DebugConsolePath = "Prefab/Debug/DebugConsole.prefab";

#if defined(DEBUG)
  // Editor builds: nothing. Otherwise an instance of the debug console without a parent, then the
  // statistics overlay.
  static void Start() {
    if (MacroDefine::IsEditor()) return;
    PrefabModule::Inst().LoadSync(DebugConsolePath, {}, false);
    ProfilerReporter::Open();
  }
#endif
};

}  // namespace DarozEzud

#if defined(DEBUG)
#define DZ_LOCAL_LOG_LOADER_START() ::DarozEzud::LocalLogLoader::Start()
#else
#define DZ_LOCAL_LOG_LOADER_START() static_cast<void>(0)
#endif
