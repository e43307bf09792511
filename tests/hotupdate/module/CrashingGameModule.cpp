// A game module whose entry takes the process down as it starts, as a broken release would.
#include <cstdlib>

#include "core/IEntry.h"
#include "diagnostics/Log.h"
#include "host/platform/HotCodeExport.h"

namespace Demo {

class GameEntry : public DarozEzud::IEntry {
 public:
  void Init() override { DZ_LOG_INFO("CrashingEntry.Init"); }
  void Start() override { std::abort(); }
  void Update(int) override {}
  void LateUpdate(int) override {}
  void LostFocus(bool) override {}
  void Dispose() override {}
};

}  // namespace Demo

DZ_EXPORT_TYPES(Demo::GameEntry)
