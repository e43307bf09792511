#pragma once
// A booted player with built-in resources and a project asset folder in a scratch directory, the
// console log sink, and fresh modules for every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

class AssetSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Application::set_dataPath(Project());
    Host::Resources::SetRoot(Project() + "/Resources");
    Log::SetSink(std::make_shared<ConsoleLog>());
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("AssetSourceTest");
  }
  void TearDown() override {
    SingletonRegistry::DestroyAll();
    player.Shutdown();
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    Host::Application::set_dataPath("");
    Log::SetSink(nullptr);
  }

  // The project's asset folder; the built-in resources are its "Resources" folder.
  std::string Project() const { return (dir.path() / "Project" / "Assets").string(); }

  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
  Host::Player player;
};

}  // namespace DarozEzud
