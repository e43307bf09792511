#pragma once
// A sandboxed application for hot-update tests: persistent data, package and streaming-assets folders
// in one scratch directory, the built-in resources below the package folder, the console log sink,
// and a known server configuration. Everything is put back afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

class HotUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Application::set_persistentDataPath((dir.path() / "persistent").string());
    Host::Application::set_dataPath((dir.path() / "Data").string());
    Host::Application::set_streamingAssetsPath((dir.path() / "Streaming").string());
    Host::Resources::SetRoot((dir.path() / "Data" / "Resources").string());
    Log::SetSink(std::make_shared<ConsoleLog>());
    GameConfigHelper::ResServerUrl = "http://127.0.0.1:8080/res";
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
  }
  void TearDown() override {
    SingletonRegistry::DestroyAll();
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    Host::Application::set_persistentDataPath("");
    Host::Application::set_dataPath("");
    Host::Application::set_streamingAssetsPath("");
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
    Log::SetSink(nullptr);
  }

  std::string Persistent() const { return (dir.path() / "persistent").string(); }
  std::string Patches() const { return Persistent() + "/Patches"; }
  std::string Resources() const { return (dir.path() / "Data" / "Resources").string(); }

  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
};

}  // namespace DarozEzud
