// The asset module outside bundle mode, which only editor builds have: assets come from the project's
// asset folder, and built-in resources still come first.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AssetModuleTestSupport.h"
#include "assets/EditorAssetModule.h"
#include "core/MacroDefine.h"
#include "host/platform/Application.h"
#include "host/assets/AssetImporters.h"
#include "host/assets/TextAsset.h"

namespace DarozEzud {
namespace {

// Fixture that fills a temporary project folder and a resource, then starts the module in editor
// mode. Order matters: the mode, the files and the data path are set before the source and module
// start.
class AssetModuleEditorTest : public AssetModuleTest {
 protected:
  void SetUp() override {
    AssetModuleTest::SetUp();
    if (!MacroDefine::IsEditor()) GTEST_SKIP() << "the editor source exists in editor builds only";
    GameConfigHelper::SetAssetModel(AssetModel::Editor);
    // Stands for an importer that fails, reporting through the error string and a null result.
    Host::AssetImporters::Register(".broken", [](std::span<const std::byte>, const std::string&,
                                                 std::string* error) -> std::shared_ptr<Host::Object> {
      *error = "not importable";
      return nullptr;
    });
    dir.Write("Project/Assets/Configs/Table.txt", "from the project");
    dir.Write("Project/Assets/Data/x.broken", "?");
    WriteResources({{"Res/a.txt", "from resources"}});
    Host::Application::set_dataPath((dir.path() / "Project" / "Assets").string());
    EditorAssetModule::Inst().Init({});
    Start();
    console.Clear();
  }
  void TearDown() override {
    // The data path is static state, so it is cleared to keep later tests from seeing this test's
    // folder.
    Host::Application::set_dataPath("");
    AssetModuleTest::TearDown();
  }
};

TEST_F(AssetModuleEditorTest, ProjectAssetsArriveAtTheSecondUpdateAndResourcesWhenTheirRequestIsDone) {
  ASSERT_FALSE(GameConfigHelper::IsAbModel());
  std::vector<std::string> seen;
  auto record = [&](const std::string& path, const std::shared_ptr<Host::Object>& asset) {
    auto text = std::dynamic_pointer_cast<Host::TextAsset>(asset);
    seen.push_back(path + "=" + (text ? std::string(text->text()) : "<none>"));
  };
  // Searches instead of comparing positions, because the resource may arrive before or after the
  // project asset.
  const auto has = [&](const std::string& delivery) { return std::find(seen.begin(), seen.end(), delivery) != seen.end(); };
  Assets().LoadAsync<Host::TextAsset>("Configs/Table.txt", record);
  Assets().LoadAsync<Host::TextAsset>("Res/a.txt", record);
  // The project asset waits exactly one update; the resource comes whenever its request, which runs
  // beside the frames, is done.
  Step();
  EXPECT_FALSE(has("Configs/Table.txt=from the project"));
  Step();
  EXPECT_TRUE(has("Configs/Table.txt=from the project"));
  ASSERT_TRUE(StepUntil([&] { return seen.size() == 2; }));
  EXPECT_TRUE(has("Res/a.txt=from resources"));

  auto table = Assets().LoadSync<Host::TextAsset>("Configs/Table.txt");
  // The asset is held twice by now, once through LoadAsync and once through LoadSync, so two
  // releases are needed before it can be dropped.
  Assets().Unload(table);
  Assets().Unload(table);
  Steps(62);
  EXPECT_FALSE(Assets().Find("Configs/Table.txt"));
  // The test still holds the old object, so a reloaded one cannot share its address and the
  // pointers must differ.
  EXPECT_NE(EditorAssetModule::Inst().LoadSync("Configs/Table.txt"), table) << "unloaded from the editor source";
}

// The error is logged during the request itself, while the null answer comes with the later steps,
// and no entry for the path remains.
TEST_F(AssetModuleEditorTest, AProjectAssetThatDoesNotImportIsReportedAndAnsweredWithNothing) {
  std::vector<std::shared_ptr<Host::Object>> seen;
  Assets().LoadAsync<Host::TextAsset>("Data/x.broken",
                                      [&](const std::string&, const std::shared_ptr<Host::Object>& asset) { seen.push_back(asset); });
  EXPECT_TRUE(console.Contains("[Error] 编辑器模式未加载到资源 assetFilePath：Data/x.broken"));
  Steps(3);
  // Guards the index below and shows that the callback ran once.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]);
  EXPECT_FALSE(Assets().Find("Data/x.broken"));
}

}  // namespace
}  // namespace DarozEzud
