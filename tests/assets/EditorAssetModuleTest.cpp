/*
 * Runs the editor's asset source against real files in a temporary project. A test writes files
 * below an asset folder, lets the module index them through Init or Scan, and then asks for them
 * by their path below that folder. A load goes from that key through an importer to an object the
 * module hands out again until Unload drops it. The captured console shows which failures are
 * reported and which only give null.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AssetSourceTestSupport.h"
#include "assets/EditorAssetModule.h"
#include "core/MacroDefine.h"
#include "host/assets/AssetImporters.h"
#include "host/scene/GameObject.h"
#include "host/scene/Prefab.h"
#include "host/assets/TextAsset.h"

namespace DarozEzud {
namespace {

class EditorAssetModuleTest : public AssetSourceTest {
 protected:
  EditorAssetModule& module = EditorAssetModule::Inst();
};

TEST_F(EditorAssetModuleTest, InitScansTheProjectOnlyInEditorBuilds) {
  dir.Write("Project/Assets/UI/a.png", "png");
  module.Init({});
  // The file is on disk in both kinds of build, so a false answer here means that Init skipped the
  // scan and not that the file is missing.
  EXPECT_EQ(module.IsFileExist("UI/a.png"), MacroDefine::IsEditor());
}

TEST_F(EditorAssetModuleTest, TheScanKeysFilesByTheirPathBelowTheAssetFolder) {
  // The project lies below a folder whose name also holds "Assets": keys still start below the
  // project's own asset folder.
  const std::string root = (dir.path() / "MyAssets" / "Game" / "Assets").string();
  // Nine files go in and six are indexed: the .meta, .cs and .asmdef files are left out.
  // Scripts/c.asmdef.txt stays in, because only the last extension decides.
  for (const char* file : {"UI/a.png", "UI/a.png.meta", "Scripts/b.cs", "Scripts/c.asmdef", "Scripts/c.asmdef.txt",
                           "Resources/Configs/GameLogicConfig.asset", "Deep/Er/Still/d.prefab", "Odd\\name.txt",
                           "noextension"}) {
    dir.Write("MyAssets/Game/Assets/" + std::string(file), "x");
  }
  module.Scan(root);
  std::vector<std::string> keys;
  // The backslash in the written name comes back as a forward slash, so Odd\name.txt is asked for
  // as Odd/name.txt.
  for (const char* key : {"UI/a.png", "Scripts/c.asmdef.txt", "Resources/Configs/GameLogicConfig.asset",
                          "Deep/Er/Still/d.prefab", "Odd/name.txt", "noextension"}) {
    EXPECT_TRUE(module.IsFileExist(key)) << key;
  }
  EXPECT_EQ(module.Count(), 6u);
  // Besides the skipped kinds, these keys show that lookup respects case and takes neither a
  // leading slash nor the asset folder's own name.
  for (const char* absent : {"UI/a.png.meta", "Scripts/b.cs", "Scripts/c.asmdef", "ui/a.png", "Assets/UI/a.png",
                             "/UI/a.png"}) {
    EXPECT_FALSE(module.IsFileExist(absent)) << absent;
  }

  module.Dispose();
  EXPECT_EQ(module.Count(), 0u);
}

TEST_F(EditorAssetModuleTest, LoadsAssetsFromTheProjectThroughTheImporters) {
  dir.Write("Project/Assets/Configs/Table.txt", "id,name");
  dir.Write("Project/Assets/Prefab/UI/Panel.prefab", R"({"name": "Panel", "components": [{"type": "Transform"}]})");
  module.Scan(Project());

  auto table = module.LoadSync<Host::TextAsset>("Configs/Table.txt");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->text(), "id,name");
  EXPECT_EQ(table->name(), "Table");
  EXPECT_EQ(module.LoadSync("Configs/Table.txt"), table) << "loaded again, the same object";
  // The asset is already loaded as text. Asking for it as another type gives null and logs
  // nothing, which the empty console at the end of the test confirms.
  EXPECT_FALSE(module.LoadSync<Host::Prefab>("Configs/Table.txt")) << "not a template";

  auto panel = module.LoadSync<Host::Prefab>("Prefab/UI/Panel.prefab");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(Host::Instantiate(*panel));
  EXPECT_TRUE(console.Texts().empty());
}

TEST_F(EditorAssetModuleTest, MissingAndUnimportableAssetsAreReportedOnTheConsole) {
  // An importer signals failure by returning null with the reason in *error. The module appends
  // that reason to its own message after the asset path.
  Host::AssetImporters::Register(".broken", [](std::span<const std::byte>, const std::string&,
                                               std::string* error) -> std::shared_ptr<Host::Object> {
    *error = "line 1: not a broken file";
    return nullptr;
  });
  dir.Write("Project/Assets/Data/x.broken", "?");
  module.Scan(Project());
  EXPECT_FALSE(module.LoadSync("UI/none.png"));
  EXPECT_FALSE(module.LoadSync<Host::TextAsset>("UI/none.png"));
  EXPECT_FALSE(module.LoadSync("Data/x.broken"));
  const auto lines = console.Lines();
  // One line for each of the three failed loads: a missing file is reported again on every
  // request, whether a type is given or not.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].severity, Host::LogSeverity::Error);
  EXPECT_EQ(lines[0].text, "[EditorAssetModule] Error : UI/none.png is no exist !!");
  EXPECT_EQ(lines[1].text, lines[0].text);
  EXPECT_EQ(lines[2].text, "[EditorAssetModule] Error : cannot import Data/x.broken: line 1: not a broken file");
}

TEST_F(EditorAssetModuleTest, UnloadDropsAssetsButLeavesSceneObjectsAlone) {
  dir.Write("Project/Assets/Configs/Table.txt", "id,name");
  module.Scan(Project());
  auto first = module.LoadSync("Configs/Table.txt");
  // The test still holds the first object, so its address cannot be reused. The inequality below
  // therefore proves a new read.
  module.Unload(first);
  auto second = module.LoadSync("Configs/Table.txt");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first) << "read again after an unload";

  auto object = Host::GameObject::Create("Kept");
  module.Unload(std::static_pointer_cast<Host::Object>(object->shared_from_this()));
  module.Unload(nullptr);
  // A destruction put off to the end of the frame would take effect in this step, so the object is
  // checked only afterwards.
  player.Step(0.016f);
  EXPECT_TRUE(object);
}

}  // namespace
}  // namespace DarozEzud
