#pragma once
// Opens the in-game debug console and the runtime statistics overlay, in debug builds. Call it through
// DZ_LOCAL_LOG_LOADER_START(), which other builds compile to nothing.
#include "core/MacroDefine.h"

namespace DarozEzud {

class LocalLogLoader {
 public:
  // The debug console's template, an asset path of the built-in resources.
  static constexpr const char* DebugConsolePath = "Prefab/Debug/DebugConsole.prefab";

  // Editor builds: nothing. Otherwise an instance of the debug console without a parent, then the
  // statistics overlay.
  static void Start();
};

}  // namespace DarozEzud

#if defined(DEBUG)
#define DZ_LOCAL_LOG_LOADER_START() ::DarozEzud::LocalLogLoader::Start()
#else
#define DZ_LOCAL_LOG_LOADER_START() \
  if (false) {                      \
    ::DarozEzud::LocalLogLoader::Start(); \
  }
#endif
