// The updating side of the end-to-end test: an installed package brought up to the server's version by
// the hot-update module, driven frame by frame through the host player as the launcher would drive it.
//   dz-e2e-updater PERSISTENT STREAMING RESOURCES SERVER_URL [--key PUBLIC_KEY] [--start ENTRY_CLASS]
// Prints one line per reported state ("state <name>"), "committed" when the version is committed,
// "fail: <reason>" on a dead end; exits 0 once finished, 3 on a failure, 4 when nothing happens for 20 s.
// --key sets the code-signing key. --start then starts the game as the framework does (code loaded from
// the bundles, the entry class created and started) and runs it for 11 s of game time: it prints
// "game started <version>" and "game ran", or exits 5 when the game cannot be started.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "assets/ResourceModule.h"
#include "core/Framework.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/CrashReporter.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/VersionCodeOps.h"
#include "net/DownloadModule.h"

int main(int argc, char** argv) {
  using namespace DarozEzud;
  std::string entryClass;
  std::string key;
  bool usage = argc < 5 || (argc - 5) % 2 != 0;
  for (int i = 5; !usage && i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--start") {
      entryClass = argv[i + 1];
    } else if (flag == "--key") {
      key = argv[i + 1];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::cerr << "usage: dz-e2e-updater PERSISTENT STREAMING RESOURCES SERVER_URL [--key PUBLIC_KEY] [--start ENTRY_CLASS]\n";
    return 2;
  }
  Log::SetSink(std::make_shared<ConsoleLog>());
  Host::Application::set_persistentDataPath(argv[1]);
  Host::Application::set_streamingAssetsPath(argv[2]);
  Host::Resources::SetRoot(argv[3]);
  Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  GameConfigHelper::ResServerUrl = argv[4];
  GameConfigHelper::Product = "Demo";
  GameConfigHelper::Channel = "Official";
  GameConfigHelper::IsHotfixMode = true;
  GameConfigHelper::CodeSigningPublicKey = key;

  Host::Player player;
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot("Updater");
  ResourceModule::Inst().Init();
  DownloadModule::Inst().Init({});
  HotFixModule& hotfix = HotFixModule::Inst();
  hotfix.Init();
  int exitCode = -1;
  hotfix.SetHotfixCallback([&](HotfixState state) {
    std::cout << "state " << ToString(state) << std::endl;
    if (state == HotfixState::CompareAssetVersion) hotfix.StartDownload();
    if (state == HotfixState::SaveVersion) {
      std::cout << "committed" << std::endl;
      hotfix.Finish();
    }
    if (state == HotfixState::Finished) exitCode = 0;
  });
  hotfix.SetOnFail([&](const std::string& reason) {
    std::cout << "fail: " << reason << std::endl;
    exitCode = 3;
  });
  hotfix.StartVersionCheck();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (exitCode < 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      exitCode = 4;
      break;
    }
    player.Step(0.016f);
    DownloadModule::Inst().Update(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  if (exitCode == 0 && !entryClass.empty()) {
    GameConfigHelper::EntryClass = entryClass;
    const std::string version = hotfix.ClientVersion().ToString();
    // As the launcher does before a game starts: a crash is reported, and what the game said last
    // reaches the console.
    Host::CrashReporter::EnableUncaughtExceptionHandler();
    Framework framework;
    try {
      framework.Load();
      std::cout << "game started " << version << std::endl;
      for (int frame = 0; frame < 11000 / 16; ++frame) {
        player.Step(0.016f);
        framework.Update();
      }
      std::cout << "game ran" << std::endl;
    } catch (const std::exception& e) {
      std::cout << "game not started: " << e.what() << std::endl;
      exitCode = 5;
    }
    framework.Dispose();
  }
  SingletonRegistry::DestroyAll();
  player.Shutdown();
  Log::SetSink(nullptr);
  return exitCode;
}
