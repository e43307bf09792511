// The framework's hot-updatable module of the example: code the framework ships beside the game's, updated
// with the package. The game starts it with its own version; it reports what the package runs on.
#include <any>
#include <string>

#include "core/IModule.h"
#include "diagnostics/Log.h"
#include "host/platform/HotCodeExport.h"
#include "hotupdate/PatchFilePath.h"

namespace DarozEzud::HotFix {

class FrameworkPatch : public Host::HotObject, public IModule {
 public:
  void Init(const std::any& intent) override {
    const auto* game = std::any_cast<std::string>(&intent);
    DZ_LOG_INFO("[hotfix] framework patch {0} for game {1} on {2}", DEMO_GAME_VERSION, game ? *game : std::string("?"),
                PatchFilePath::GetRunTimePlatform());
  }
  void Dispose() override { DZ_LOG_INFO("[hotfix] framework patch {0} stops", DEMO_GAME_VERSION); }
};

}  // namespace DarozEzud::HotFix

DZ_EXPORT_TYPES(DarozEzud::HotFix::FrameworkPatch)
