// What the builder writes, loaded by the framework as a device build loads it: the tables through the
// bundle module, assets through the asset module, a template through the template module with a
// material from another bundle, and the packaged version files through the resource list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "BundleBuilder.h"
#include "TestSupport.h"
#include "assets/AssetBundleLoaderSystem.h"
#include "assets/AssetBundleModule.h"
#include "assets/AssetModule.h"
#include "assets/PrefabModule.h"
#include "assets/ResourceModule.h"
#include "core/AssetModel.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/assets/AssetBundle.h"
#include "host/platform/Clock.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/assets/Material.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "host/assets/Sprite.h"
#include "host/assets/TextAsset.h"
#include "host/assets/Texture2D.h"

namespace {

namespace fs = std::filesystem;
using namespace DarozEzud;

// A panel that shows a material, as a game's template component would.
class TiledPanel : public Host::Component {
 public:
  // Filled from the template's "fields" object. The value there is an asset path, so after loading
  // this holds the loaded material and not the path.
  std::shared_ptr<Host::Material> material;
  std::string title;
  // Passes each field to the visitor with its key. The keys must equal those in the template's
  // "fields", here "material" and "title", for the values to reach this component.
  template <class V>
  void Fields(V& v) {
    v("material", material);
    v("title", title);
  }
};
// The text given here is what a template's "type" must say. Login.prefab written in SetUp uses the
// same text, which is how GetComponent can find the panel later.
DZ_REGISTER_COMPONENT(TiledPanel, "BuildTest.TiledPanel");

std::string PngText(int w, int h) {
  auto bytes = Host::Texture2D("t", w, h).EncodeToPNG();
  // The length is passed along because PNG data contains zero bytes, which would otherwise end the
  // string early.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class BuiltBundlesLoadTest : public ::testing::Test {
 protected:
  // Builds first and starts the framework second: the host folders must point at the output before
  // the modules that read from them are initialised.
  void SetUp() override {
    project.Write("UI/Common/Button.png", PngText(40, 20));
    // Four different border values, so that a swapped side shows up in the test. They fit the 40
    // by 20 image: 10 + 20 across, 5 + 0 down.
    project.Write("UI/Common/Button.png.meta", R"({"sprite": {"border": {"left": 10, "bottom": 5, "right": 20, "top": 0}}})");
    project.Write("UI/Common/Tiled.mat", R"({"shader": "UI/Tiled", "renderQueue": 3000})");
    project.Write("UI/Login/Login.prefab", R"({"name": "Login", "components": [{"type": "BuildTest.TiledPanel",
        "fields": {"material": "UI/Common/Tiled.mat", "title": "Welcome"}}]})");
    project.Write("Resources/Configs/Note.txt", "packaged note");
    std::string error;
    auto rules = BuildRules::Parse(R"({"bundles": [{"match": "UI/Login", "bundle": "ui/login"},
                                                  {"match": "UI/Common", "bundle": "ui/common"}]})", &error);
    ASSERT_TRUE(rules) << error;
    BundleBuildReport report = BundleBuilder({project.str(), *rules, "Android", out.str(), "1.2.0", {}}, nullptr).Build();
    // A failed assertion here leaves SetUp at once; gtest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());

    Host::Application::set_streamingAssetsPath((out.path() / "StreamingAssets").string());
    Host::Application::set_persistentDataPath((out.path() / "Persistent").string());
    Host::Resources::SetRoot((out.path() / "Resources").string());
    Log::SetSink(std::make_shared<ConsoleLog>());
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("BuildTest");
    GameConfigHelper::SetAssetModel(AssetModel::AssetBundle);
    AssetBundleModule::Inst().Init({});
    ResourceModule::Inst().Init();
    AssetBundleModule::Inst().LoadConfig();
    AssetModule::Inst().Init();
    PrefabModule::Inst().Init({});
  }
  // Undoes SetUp's global state. The singletons go before the player and the bundles they work
  // with, and the static paths are cleared because the temporary folders vanish with the fixture.
  // The log sink goes last, so it stays in place during the steps above.
  void TearDown() override {
    SingletonRegistry::DestroyAll();
    player.Shutdown();
    Host::AssetBundle::UnloadAllAssetBundles(true);
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    Host::Application::set_streamingAssetsPath("");
    Host::Application::set_persistentDataPath("");
    Log::SetSink(nullptr);
  }
  // One frame of 16 ms: the player takes seconds, the modules milliseconds. The modules are
  // updated by hand after the player.
  void Step() {
    player.Step(0.016f);
    AssetBundleModule::Inst().Update(16);
    AssetModule::Inst().Update(16);
    PrefabModule::Inst().Update(16);
  }

  DzTest::TempDir project;
  DzTest::TempDir out;
  Host::Player player;
};

TEST_F(BuiltBundlesLoadTest, TheFrameworkReadsTheTablesAndLoadsTheAssets) {
  if (!GameConfigHelper::IsAbModel()) GTEST_SKIP() << "this flavour reads assets from the project, not from bundles";
  EXPECT_TRUE(AssetBundleLoaderSystem::IsFileExist("UI/Login/Login.prefab"));
  EXPECT_EQ(AssetBundleLoaderSystem::AssetToAB("UI/Common/Tiled.mat"), "ui/common");
  // The result is a pointer that is null for a bundle without dependencies, as ui/common shows
  // below, so it is checked before it is dereferenced.
  ASSERT_TRUE(AssetBundleLoaderSystem::GetABDepend("ui/login"));
  EXPECT_EQ(*AssetBundleLoaderSystem::GetABDepend("ui/login"), std::vector<std::string>{"ui/common"});
  EXPECT_EQ(AssetBundleLoaderSystem::GetABDepend("ui/common"), nullptr);

  auto sprite = AssetModule::Inst().LoadSync<Host::Sprite>("UI/Common/Button.png");
  ASSERT_TRUE(sprite);
  // The vector's order is left, bottom, right, top.
  EXPECT_EQ(sprite->border(), (Host::Vector4{10, 5, 20, 0}));

  // The template names a material of the other bundle; loading it opens both.
  auto login = PrefabModule::Inst().LoadSync("UI/Login/Login.prefab", nullptr, false);
  ASSERT_TRUE(login);
  auto panel = login->GetComponent<TiledPanel>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->title, "Welcome");
  ASSERT_TRUE(panel->material);
  EXPECT_EQ(panel->material->renderQueue(), 3000);
  std::vector<std::string> open;
  for (const auto& bundle : Host::AssetBundle::GetAllLoadedAssetBundles()) open.push_back(bundle->name());
  // Sorted so the check does not depend on the order of loading. It also demands that the
  // configuration and manifest bundles are no longer open.
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{"ui/common", "ui/login"}));

  bool arrived = false;
  AssetModule::Inst().LoadAsync<Host::Material>("UI/Common/Tiled.mat", [&](const std::string&, const std::shared_ptr<Host::Object>& asset) {
    // A failed load that hands over null, or an asset of another type, leaves the flag false, so
    // the wait below runs out and the test fails.
    arrived = std::dynamic_pointer_cast<Host::Material>(asset) != nullptr;
  });
  // The bound keeps a lost callback from hanging the test: at most 2000 frames, each with a real
  // pause of 1 ms that gives background loading time to finish.
  for (int frame = 0; frame < 2000 && !arrived; ++frame) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(arrived);

  // The packaged version files and resources come through the resource list.
  auto version = AssetModule::Inst().LoadSync<Host::TextAsset>("Version.txt");
  ASSERT_TRUE(version);
  // The version text is the one SetUp passed to the builder.
  EXPECT_EQ(version->text(), "1.2.0");
  EXPECT_TRUE(AssetModule::Inst().LoadSync<Host::TextAsset>("VersionFile.bytes"));
  auto note = AssetModule::Inst().LoadSync<Host::TextAsset>("Configs/Note.txt");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), "packaged note");
}

}  // namespace
