// The game module of the hot-code tests: an entry class and classes that cannot become one.
#include <cstdint>
#include <string>

#include "assets/AssetModule.h"
#include "core/GameConfigHelper.h"
#include "core/IEntry.h"
#include "diagnostics/Log.h"
#include "host/platform/HotCodeExport.h"
#include "util/Exceptions.h"

namespace Demo {

// Logs what it sees of the framework, so tests can tell that the module talks to the very instances
// the program uses.
class GameEntry : public DarozEzud::IEntry {
 public:
  void Init() override {
    const auto assets = reinterpret_cast<std::uintptr_t>(&DarozEzud::AssetModule::Inst());
    DZ_LOG_INFO("GameEntry.Init channel={0} assets={1}", DarozEzud::GameConfigHelper::Channel, std::to_string(assets));
  }
  void Start() override { DZ_LOG_INFO("GameEntry.Start"); }
  void Update(int elapse) override { DZ_LOG_INFO("GameEntry.Update {0}", elapse); }
  void LateUpdate(int elapse) override { DZ_LOG_INFO("GameEntry.LateUpdate {0}", elapse); }
  void LostFocus(bool pause) override { DZ_LOG_INFO("GameEntry.LostFocus {0}", pause); }
  void Dispose() override { DZ_LOG_INFO("GameEntry.Dispose"); }
};

class NotAnEntry {
 public:
  int value = 7;
};

class NeedsArgument {
 public:
  explicit NeedsArgument(int given) : value(given) {}

  int value;
};

class FailingConstructor {
 public:
  FailingConstructor() { throw DarozEzud::InvalidOperationException("the constructor refuses to run"); }
};

}  // namespace Demo

DZ_EXPORT_TYPES(Demo::GameEntry, Demo::NotAnEntry, Demo::NeedsArgument, Demo::FailingConstructor)
