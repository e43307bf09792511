/*
 * Plays one whole update from the player's side. The fixture lays out an installed 1.0.0 package
 * in a temporary folder, points the global configuration at a loopback server and boots a player
 * on a manual clock; the test publishes 1.0.1, opens the launcher, accepts the prompt and checks
 * what is on disk. ListBytes makes the version lists for both sides, and ServerPath turns the
 * client's own URLs into the server's paths. Nothing moves between frames except the real-time
 * workers, so each wait goes through RunUntil.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "launcher/HotFixCtrl.h"
#include "launcher/ResUIMgr.h"
#include "launcher/UINoNetworkTip.h"
#include "net/DownloadModule.h"
#include "sdk/SDKService.h"
#include "time/TimeModule.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace fs = std::filesystem;
using namespace DarozEzud;
using namespace Velk::NoHotFix;
using DzTest::TestHttpServer;

namespace {

using DzTest::ReadFile;

// The launcher screen over the real hot-update module, the download workers and a loopback server:
// package 1.0.0 updates to 1.0.1 with one file above the prompt's size.
class LauncherFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Application::set_persistentDataPath((dir.path() / "persistent").string());
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    const fs::path resources = dir.path() / "Resources";
    const fs::path example = fs::path(DZ_SOURCE_DIR) / "examples/demo/project/Resources";
    fs::create_directories(resources / "Prefab/UI");
    ResFileConfig list;
    auto add = [&](const std::string& assetPath) {
      auto item = std::make_shared<ResFileItem>();
      // The checksum covers the path with its extension, while the listed path drops it:
      // Prefab/UI/HotFixCtrl.prefab is listed as Prefab/UI/HotFixCtrl, and Version.txt as Version.
      item->Crc = CRC32::GetCRC32(assetPath);
      item->FilePath = (fs::path(assetPath).parent_path() / fs::path(assetPath).stem()).string();
      list.FileList->push_back(item);
    };
    for (const char* panel : {"Prefab/UI/HotFixCtrl.prefab", "Prefab/UI/UINoNetworkTip.prefab"}) {
      fs::copy_file(example / panel, resources / panel);
      add(panel);
    }
    dir.Write("Resources/Version.txt", "1.0.0");
    dir.Write("Resources/VersionFile.bytes", ListBytes({{"base.bin", base, 0}}));
    add("Version.txt");
    add("VersionFile.bytes");
    // Written only after the last add call, since later entries would not reach the file.
    BinaryUtility::Write((resources / "FileList.bytes").string(), list);
    Host::Resources::SetRoot(resources.string());
    Log::SetSink(std::make_shared<ConsoleLog>());
    GameConfigHelper::ResServerUrl = server.Url("/res");
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    GameConfigHelper::IsHotfixMode = true;

    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("LauncherFlowTest");
    ResourceModule::Inst().Init();
    TimeModule::Inst().Initialize();
    DownloadModule::Inst().Init({});
    HotFixModule::Inst().Init();
    // The 16 here is in milliseconds and matches the 0.016 s step in RunUntil; change both
    // together or module time drifts from the player's.
    player.AddFrameStepper([] {
      TimeModule::Inst().Update(16);
      DownloadModule::Inst().Update(16);
    });
  }

  // Configuration and singletons are process-wide, so whatever SetUp sets must be undone here for
  // later tests. The fixture's members outlive this call, so the modules are destroyed while the
  // server and the temporary folder still exist.
  void TearDown() override {
    ResUIMgr::Inst().Reset();
    player.Shutdown();
    SingletonRegistry::DestroyAll();
    SDKService::Reset();
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    Host::Application::set_persistentDataPath("");
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
    GameConfigHelper::IsHotfixMode = false;
    Log::SetSink(nullptr);
  }

  struct Entry {
    std::string name;
    std::string bytes;
    // Third part of the version code: 0 gives 1.0.0 and 1 gives 1.0.1.
    int minVer;
  };
  std::string ListBytes(const std::vector<Entry>& files) {
    FileVersionConf conf;
    for (const auto& file : files) {
      auto entry = std::make_shared<FileVersionData>();
      entry->Size = static_cast<std::int32_t>(file.bytes.size());
      entry->MD5 = TestHttpServer::Md5Hex(file.bytes);
      entry->Name = file.name;
      entry->Version = std::make_shared<VersionCode>(VersionCode{1, 0, file.minVer});
      conf.DataList->push_back(entry);
    }
    // The list is serialised through a file and read back; the counter gives each call a fresh
    // name, list1 and then list2.
    const fs::path path = dir.path() / ("list" + std::to_string(++lists));
    BinaryUtility::Write(path.string(), conf);
    return ReadFile(path);
  }

  // The URL path of a server resource, decoded as the server sees it.
  std::string ServerPath(const std::string& relative) const {
    // Cutting by length works because SetUp builds ResServerUrl from this same server, so call
    // this only after SetUp.
    const std::string encoded = PatchFilePath::GetServerResFile(relative).substr(server.Url("").size());
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      // An escape such as %2F becomes one character, and the loop's own increment passes its
      // second digit. A percent sign without two characters after it is copied as it stands.
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        path += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += encoded[i];
      }
    }
    return path;
  }

  // Frames of 16 ms, with a little real time for the workers, until `done` or 20 seconds.
  bool RunUntil(const std::function<bool()>& done) {
    // The limit is real time, not game time, because the download workers do not follow the manual
    // clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      player.Step(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
  TestHttpServer server;
  Host::Player player;
  int lists = 0;
  const std::string base = TestHttpServer::RandomBytes(5000, 1);
  const std::string big = TestHttpServer::RandomBytes(1200000, 2);
};

TEST_F(LauncherFlowTest, UpdatesAfterTheSizePromptAndStartsTheGameOnlyOnceTheVersionIsCommitted) {
  server.SetResource(ServerPath("Version.txt"), "1.0.1\n");
  // base.bin has the same bytes and version as in the package's list, so only big.bin is new;
  // base.bin itself is not published.
  server.SetResource(ServerPath("1.0.1/VersionFile.bytes"), ListBytes({{"base.bin", base, 0}, {"big.bin", big, 1}}));
  server.SetResource(ServerPath("1.0.1/Assets/big.bin"), big);

  auto ctrl = ResUIMgr::Inst().Open<HotFixCtrl>({});
  ASSERT_TRUE(ctrl);
  ASSERT_TRUE(RunUntil([] {
    auto prompt = ResUIMgr::Inst().Find("UINoNetworkTip");
    return prompt && prompt->gameObject()->activeSelf();
  })) << "no size prompt";
  auto* prompt = dynamic_cast<UINoNetworkTip*>(ResUIMgr::Inst().Find("UINoNetworkTip").get());
  ASSERT_NE(prompt, nullptr);
  // 1200000 / 1048576 is 1.144, shown as 1.14M. Counting the unchanged 5000 bytes of base.bin as
  // well would show 1.15M.
  EXPECT_EQ(prompt->TxtTips->text(), "当前版本为v1.0.0，有1.14M大小的热更包，是否确定下载？");
  prompt->BtnOK->Press();

  ASSERT_TRUE(RunUntil([&] { return ctrl->GameStarted(); })) << "the game never started";
  // By the time the bar is full, the version is in place.
  EXPECT_EQ(ctrl->FakerProgress(), 1.0f);
  EXPECT_EQ(ReadFile(PatchFilePath::GetPatchFile("big.bin")), big);
  EXPECT_TRUE(fs::exists(PatchFilePath::LocalVersionPath()));
  EXPECT_EQ(HotFixModule::Inst().ClientVersion().ToString(), "1.0.1");
}

}  // namespace
