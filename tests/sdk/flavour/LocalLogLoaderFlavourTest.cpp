// Built once per flavour: the debug console loader exists only in code built with DEBUG, and there it
// opens the example's debug console and statistics overlay.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "TestSupport.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "diagnostics/ProfilerReporter.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "host/scene/SceneManager.h"
#include "sdk/LocalLogLoader.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace {

using namespace DarozEzud;
namespace fs = std::filesystem;

// Start is looked up on a template parameter, so a class without it makes the concept false
// instead of stopping the compilation. That lets both flavours test for its presence.
template <class T>
concept HasStart = requires { T::Start(); };

#if defined(DEBUG)
// Builds a small resource folder from the example's two templates, lists them, and runs the loader
// inside a booted player. The temporary folder is declared first, so it outlives all that reads
// from it.
TEST(LocalLogLoaderTest, OpensTheExampleDebugConsoleAndTheOverlay) {
  static_assert(HasStart<LocalLogLoader>);
  DzTest::TempDir dir;
  const fs::path resources = dir.path() / "Resources";
  const fs::path example = fs::path(DZ_SOURCE_DIR) / "examples/demo/project/Resources";
  // Creates "Prefab" as well as "Prefab/Debug"; copy_file does not create missing folders.
  fs::create_directories(resources / "Prefab/Debug");
  fs::copy_file(example / LocalLogLoader::DebugConsolePath, resources / LocalLogLoader::DebugConsolePath);
  fs::copy_file(example / "Prefab/ProfilerReporter.prefab", resources / "Prefab/ProfilerReporter.prefab");
  ResFileConfig list;
  // The first element names the pair type, from which the second, a plain braced list, takes its
  // own. Each pair maps an asset path, whose CRC is the key, to a load path without the ".prefab"
  // ending.
  for (const auto& [assetPath, loadPath] : {std::pair<std::string, std::string>{LocalLogLoader::DebugConsolePath,
                                                                                "Prefab/Debug/DebugConsole"},
                                            {"Prefab/ProfilerReporter.prefab", "Prefab/ProfilerReporter"}}) {
    auto item = std::make_shared<ResFileItem>();
    item->Crc = CRC32::GetCRC32(assetPath);
    item->FilePath = loadPath;
    list.FileList->push_back(item);
  }
  // The list has to be on disk before ResourceModule's Init below, which reads it.
  BinaryUtility::Write((resources / "FileList.bytes").string(), list);
  Host::Resources::SetRoot(resources.string());
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  {
    Host::Player player;
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("SdkTest");
    // Cleared so that the check after the loader's call cannot be met by an overlay from before.
    ProfilerReporter::Inst = nullptr;
    // The framework reads the resource list at start-up.
    ResourceModule::Inst().Init();
    DZ_LOCAL_LOG_LOADER_START();
    bool consoleFound = false;
    for (const auto& root : Host::SceneManager::GetActiveScene().GetRootGameObjects()) {
      // Compares the beginning of the name, so anything appended to it does not matter.
      consoleFound = consoleFound || root->name().starts_with("DebugConsole");
    }
    EXPECT_TRUE(consoleFound);
    EXPECT_TRUE(ProfilerReporter::Inst);
    for (const auto& line : console.Texts()) EXPECT_EQ(line.find("[Error]"), std::string::npos) << line;
    SingletonRegistry::DestroyAll();
    player.Shutdown();
  }
  // Runs after the player's scope has closed. The static pointer is dropped before unused assets
  // are unloaded and the root is taken away.
  ProfilerReporter::Inst = nullptr;
  Host::Resources::UnloadUnusedAssets();
  Host::Resources::SetRoot("");
  Log::SetSink(nullptr);
}
#else
// The class itself still exists in this flavour, but has no Start, and the macro must still
// compile as a statement.
TEST(LocalLogLoaderTest, OtherBuildsHaveNoLoaderAndItsCallDoesNothing) {
  static_assert(!HasStart<LocalLogLoader>);
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  ProfilerReporter::Inst = nullptr;
  // Without a player, templates or resource list, a call that ran would report errors.
  DZ_LOCAL_LOG_LOADER_START();
  EXPECT_TRUE(console.Texts().empty());
  EXPECT_FALSE(ProfilerReporter::Inst);
  Log::SetSink(nullptr);
}
#endif

}  // namespace
