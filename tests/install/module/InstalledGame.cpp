// The game module of the package test: an entry that reports, once started, the build flags it was
// compiled with, so the test can tell they are the framework's own.
#include <nlohmann/json.hpp>

#include "core/IEntry.h"
#include "core/MacroDefine.h"
#include "diagnostics/Log.h"
#include "host/platform/HotCodeExport.h"

namespace InstallTest {

class GameEntry : public DarozEzud::IEntry {
 public:
  void Init() override {}
  void Start() override {
    using DarozEzud::MacroDefine;
    const nlohmann::json flags = {{"editor", MacroDefine::IsEditor()},   {"release", MacroDefine::IsRelease()},
                                  {"debug", MacroDefine::IsDebug()},     {"android", MacroDefine::IsAndroid()},
                                  {"ios", MacroDefine::IsiOS()},         {"standalone", MacroDefine::IsStandalone()}};
    DZ_LOG_INFO("InstalledGame started {0}", flags.dump());
  }
  void Update(int) override {}
  void LateUpdate(int) override {}
  void LostFocus(bool) override {}
  void Dispose() override {}
};

}  // namespace InstallTest

DZ_EXPORT_TYPES(InstallTest::GameEntry)
