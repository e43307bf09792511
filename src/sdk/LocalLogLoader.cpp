/*
 * Outside the editor, loads the debug console first and then opens the statistics overlay.
 */
#include "sdk/LocalLogLoader.h"

#include "assets/PrefabModule.h"
#include "diagnostics/ProfilerReporter.h"

namespace DarozEzud {

void LocalLogLoader::Start() {
  if (MacroDefine::IsEditor()) return;
  PrefabModule::Inst().LoadSync(DebugConsolePath, {}, false);
  ProfilerReporter::Open();
}

}  // namespace DarozEzud
