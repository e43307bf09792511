/*
 * Tests the asset source that serves the engine's resources through a binary list. Init reads the
 * list, keys its entries by the CRC of the asset path and releases the list file. A load looks the
 * asset path up by that CRC and asks the resources for the load path found there. The list alone
 * decides what exists, so the tests set list and disk against each other. Most of them write the
 * list with InitWith, which has to run before the first load.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AssetSourceTestSupport.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "host/scene/GameObject.h"
#include "host/assets/TextAsset.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

class ResourceModuleTest : public AssetSourceTest {
 protected:
  // Writes "FileList" listing each asset path under its load path, then initialises the module.
  void InitWith(const std::vector<std::pair<std::string, std::string>>& listed) {
    ResFileConfig config;
    for (const auto& [assetPath, loadPath] : listed) {
      auto item = std::make_shared<ResFileItem>();
      // The CRC is taken from the asset path with its extension, while FilePath holds the path the
      // resources are asked for. Configs/Other.txt is thus hashed whole and stored with
      // Configs/Other.
      item->Crc = CRC32::GetCRC32(assetPath);
      item->FilePath = loadPath;
      config.FileList->push_back(item);
    }
    // A test may not have written any resource file, and the folder has to exist before the list
    // is written into it.
    fs::create_directories(Project() + "/Resources");
    BinaryUtility::Write(Project() + "/Resources/FileList.bytes", config);
    module.Init();
  }
  std::size_t ErrorLines() const {
    std::size_t count = 0;
    // rfind with position 0 matches only at the start of the line, and the comparison adds 1 or 0.
    // Lines of other severities are not counted.
    for (const auto& line : console.Texts()) count += line.rfind("[Error]", 0) == 0;
    return count;
  }

  ResourceModule& module = ResourceModule::Inst();
};

TEST_F(ResourceModuleTest, DuplicateCrcsKeepTheFirstEntryAndAreReportedOnce) {
  fs::create_directories(Project() + "/Resources");
  fs::copy_file(DzTest::FixturePath("nrbf/resfilelist.bytes"), Project() + "/Resources/FileList.bytes");
  module.Init();
  // The repeated CRC, 4294967295, is the largest 32-bit value, so the message also shows that it
  // is printed unsigned.
  EXPECT_EQ(module.Count(), 2u);
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{
                                 "[Error] 已经存在资源：filePath : Configs/Duplicate, crc ：4294967295"}));
  EXPECT_EQ(Host::Resources::CachedCount(), 0u) << "the list itself is released";
}

TEST_F(ResourceModuleTest, AMissingOrDamagedListServesNothing) {
  module.Init();
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"[Error] FileList is no exist"}));
  EXPECT_FALSE(module.IsFileExist("UI/a.png"));

  // This ends the instance that the fixture's module reference is bound to, so the rest of the
  // test goes through Inst().
  SingletonRegistry::DestroyAll();
  console.Clear();
  // The length is given because the text holds zero bytes: without it the string would end before
  // the first one and the file would be empty.
  dir.Write("Project/Assets/Resources/FileList.bytes", std::string("\x00\x01\x00\x00\x00\xFF\xFF", 7));
  ResourceModule::Inst().Init();
  EXPECT_EQ(ResourceModule::Inst().Count(), 0u);
  EXPECT_TRUE(console.Contains("BinaryUtility error : "));
}

TEST_F(ResourceModuleTest, LoadsListedAssetsByTheirLoadPath) {
  dir.Write("Project/Assets/Resources/Configs/Other.txt", "other");
  // The second entry has no file behind it, which separates being listed from being loadable.
  InitWith({{"Configs/Other.txt", "Configs/Other"}, {"UI/Gone.png", "UI/Gone"}});
  console.Clear();

  auto asset = module.LoadSync<Host::TextAsset>("Configs/Other.txt");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->text(), "other");
  EXPECT_FALSE(module.LoadSync<Host::GameObject>("Configs/Other.txt")) << "not a scene object";

  // The answer comes from the list and not from the disk, so true does not promise that a load
  // succeeds.
  EXPECT_TRUE(module.IsFileExist("UI/Gone.png"));
  EXPECT_FALSE(module.LoadSync<Host::TextAsset>("UI/Gone.png"));
  EXPECT_EQ(ErrorLines(), 0u) << "a listed path whose resource is missing is not this module's error";
}

TEST_F(ResourceModuleTest, UnlistedPathsAreReportedOnceAndGiveNothing) {
  dir.Write("Project/Assets/Resources/Configs/Other.txt", "other");
  // The file is there but the list is empty, so the refusals below come from the list alone.
  InitWith({});
  console.Clear();
  EXPECT_FALSE(module.IsFileExist("Configs/Other.txt"));
  EXPECT_TRUE(console.Texts().empty()) << "asking is no error";
  EXPECT_FALSE(module.LoadSync<Host::TextAsset>("Configs/Other.txt"));
  EXPECT_FALSE(module.LoadAsync("Configs/Other.txt"));
  // One line for the synchronous load and one for the asynchronous one; the question before them
  // added none.
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"[Error] Configs/Other.txt is no exist",
                                                       "[Error] Configs/Other.txt is no exist"}));
}

TEST_F(ResourceModuleTest, AsynchronousLoadsCompleteInALaterFrame) {
  dir.Write("Project/Assets/Resources/Configs/Other.txt", "other");
  InitWith({{"Configs/Other.txt", "Configs/Other"}});
  // The returned request is polled here. For an unlisted path LoadAsync gives null instead, so a
  // caller has to test it before asking isDone.
  auto request = module.LoadAsync("Configs/Other.txt");
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->isDone()) << "never inside the call";
  // The file is read on a worker; frames go on until it has finished, within five seconds.
  for (int frame = 0; frame < 5000 && !request->isDone(); ++frame) {
    player.Step(0.016f);
    if (!request->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(request->isDone());
  auto asset = request->assetAs<Host::TextAsset>();
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->text(), "other");
}

TEST_F(ResourceModuleTest, UnloadDestroysSceneObjectsAtOnceAndOnlyUnloadsOtherAssets) {
  dir.Write("Project/Assets/Resources/Configs/Other.txt", "other");
  InitWith({{"Configs/Other.txt", "Configs/Other"}});
  auto asset = module.LoadSync<Host::TextAsset>("Configs/Other.txt");
  // The list was released during Init, so the single cached entry is this asset.
  ASSERT_EQ(Host::Resources::CachedCount(), 1u);
  module.Unload(asset);
  EXPECT_EQ(Host::Resources::CachedCount(), 0u);
  EXPECT_EQ(asset->text(), "other") << "the holder keeps its object";

  auto object = Host::GameObject::Create("Spawned");
  module.Unload(std::static_pointer_cast<Host::Object>(object->shared_from_this()));
  // No frame is stepped before this check, so a destruction put off to the end of the frame would
  // fail it.
  EXPECT_FALSE(object) << "destroyed before the end of the frame";
  module.Unload(nullptr);
}

}  // namespace
}  // namespace DarozEzud
