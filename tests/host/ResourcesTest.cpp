/*
 * Checks loading of assets from a folder on disk by extensionless path: name matching, choice by
 * type, refusal of paths outside the root, caching, asynchronous loads and unloading. Each test
 * writes files into a temporary root and loads them through Resources, which hands the bytes to
 * the importer registered for the extension. The cache, root and importers are static, while
 * asynchronous requests complete in frames of the fixture's player. Several tests compare object
 * identity, since a cached asset must come back as the same object and an unloaded one as a new
 * object.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "host/assets/AssetImporters.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "host/assets/TextAsset.h"

namespace {

using Host::Resources;
using Host::TextAsset;

// An asset type of its own, imported from ".probe" files; "fail" as content makes the import fail.
class ProbeAsset : public Host::Object {
 public:
  using Object::Object;
};

// Called from SetUp, so the same extension is registered again for each test that runs in the
// process.
void RegisterProbeImporter() {
  Host::AssetImporters::Register(".probe", [](std::span<const std::byte> bytes, const std::string& name,
                                              std::string* error) -> std::shared_ptr<Host::Object> {
    // The bytes carry no terminating zero, so the view is built from pointer and length.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text == "fail") {
      *error = "line 1: not a probe";
      return nullptr;
    }
    return std::make_shared<ProbeAsset>(name);
  });
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProbeImporter();
    Resources::SetRoot(root.str());
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("HostTest");
  }
  void TearDown() override {
    // The test's own asset pointers are gone by now, so the final unload can empty the cache of
    // what it loaded. Otherwise a later test with a file of the same name could be given an old
    // object.
    player.Shutdown();
    Resources::SetRoot("");
    Resources::UnloadUnusedAssets();
  }

  DzTest::TempDir root;
  Host::Player player;
};

TEST_F(ResourcesTest, LoadsByPathWithoutExtensionWithEitherSlash) {
  root.Write("Configs/GameLogicConfig.asset", "\xEF\xBB\xBF{\"UIResolution\": 1080}");
  auto config = Resources::Load<TextAsset>("Configs\\GameLogicConfig");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->name(), "GameLogicConfig");
  EXPECT_EQ(config->text(), "{\"UIResolution\": 1080}") << "the byte-order mark is not text";
  // The size counts the bytes on disk: 22 characters of JSON plus 3 for the byte-order mark, which
  // text() leaves out.
  EXPECT_EQ(config->dataSize(), 25u);
  EXPECT_EQ(Resources::Load<TextAsset>("Configs/GameLogicConfig"), config) << "one object while cached";
  // Backslashes, "./" and doubled slashes are normalised before the cache lookup, so the spellings
  // share one entry.
  EXPECT_EQ(Resources::Load<TextAsset>("./Configs//GameLogicConfig"), config);
}

TEST_F(ResourcesTest, MissingOrOtherTypeGivesNullAndTypePicksAmongSameNamedFiles) {
  root.Write("UI/icon.dat", "dat bytes");
  root.Write("UI/icon.probe", "probe");
  // Without its last extension this file would be called "icon.dat", so the null result for that
  // path below also shows that it is not served as text.
  root.Write("UI/icon.dat.meta", "meta");
  DzTest::ConsoleCapture console;
  EXPECT_EQ(Resources::Load<TextAsset>("UI/missing"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("Nowhere/icon"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("UI/icon.dat"), nullptr) << "paths carry no extension";
  EXPECT_NE(Resources::Load<ProbeAsset>("UI/icon"), nullptr);
  auto text = Resources::Load<TextAsset>("UI/icon");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "dat bytes");
  EXPECT_NE(Resources::Load("UI/icon"), nullptr);
  EXPECT_TRUE(console.Lines().empty()) << "a missing resource is not an error";
}

// A folder's names are kept between loads once it has been still for a second; files added to it or
// taken from it later are still seen by the next load.
TEST_F(ResourcesTest, FilesAddedToOrTakenFromAFolderAreSeenByTheNextLoad) {
  root.Write("Items/a.probe", "a");
  // Longer than the one second of stillness, so the loads that follow work with remembered names
  // and the later changes really test that they are refreshed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_TRUE(Resources::Load<ProbeAsset>("Items/a"));
  EXPECT_FALSE(Resources::Load<ProbeAsset>("Items/b"));
  root.Write("Items/b.probe", "b");
  EXPECT_TRUE(Resources::Load<ProbeAsset>("Items/b"));
  std::filesystem::remove(root.path() / "Items/b.probe");
  // Nobody holds the asset for b, so this drops it from the cache; a cached object could otherwise
  // hide that the file is gone.
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(Resources::Load<ProbeAsset>("Items/b"));
  EXPECT_TRUE(Resources::Load<ProbeAsset>("Items/a"));
}

TEST_F(ResourcesTest, RefusesPathsThatLeaveTheRoot) {
  DzTest::TempDir outside;
  outside.Write("secret.txt", "secret");
  std::filesystem::create_directories(root.path() / "Links");
  // The link lies inside the root and its path has no "..", so it can be refused only by looking
  // at where it leads.
  std::filesystem::create_symlink(outside.path() / "secret.txt", root.path() / "Links" / "secret.txt");
  root.Write("inside.txt", "inside");
  // When both temporary folders share a parent, this path leads to a file that exists, so the null
  // result is a refusal and not a missing file.
  std::string relativeOut = "../" + outside.path().filename().string() + "/secret";
  for (std::string path : {relativeOut, std::string("Links/../../x"), std::string("..\\secret"),
                           (outside.path() / "secret").string(), std::string("C:/Windows/win"),
                           std::string("Links/secret"), std::string("")}) {
    // A new capture for each path lets the test demand exactly one error per refusal.
    DzTest::ConsoleCapture console;
    EXPECT_EQ(Resources::Load<TextAsset>(path), nullptr) << path;
    ASSERT_EQ(console.Lines().size(), 1u) << path;
    EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
    EXPECT_TRUE(console.Contains("refused path")) << console.Texts()[0];
  }
  EXPECT_EQ(Resources::Load<TextAsset>("Links/../inside"), nullptr) << "\"..\" is refused even inside the root";
}

TEST_F(ResourcesTest, ImporterErrorsNameTheFile) {
  root.Write("Data/broken.probe", "fail");
  DzTest::ConsoleCapture console;
  EXPECT_EQ(Resources::Load("Data/broken"), nullptr);
  // One failure gives one line, holding both the file name with its extension and the importer's
  // own text.
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
  EXPECT_TRUE(console.Contains("Data/broken.probe")) << console.Texts()[0];
  EXPECT_TRUE(console.Contains("line 1: not a probe")) << console.Texts()[0];
}

TEST_F(ResourcesTest, AsyncLoadCompletesOnTheMainThreadInALaterFrame) {
  root.Write("Tables/items.bytes", "1,2,3");
  auto request = Resources::LoadAsync<TextAsset>("Tables/items");
  ASSERT_TRUE(request);
  std::thread::id callbackThread;
  int callbacks = 0;
  request->AddCompleted([&](Host::AsyncOperation& done) {
    ++callbacks;
    callbackThread = std::this_thread::get_id();
    EXPECT_TRUE(done.isDone());
  });
  EXPECT_FALSE(request->isDone());
  // Frames deliver the completion, and the short sleep gives the load time to proceed in between.
  // The limit of 500 turns a load that never finishes into a failed assertion instead of a hang.
  for (int frame = 0; frame < 500 && !request->isDone(); ++frame) {
    player.Step(0.01f);
    if (!request->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(callbacks, 1);
  // The thread id is stored inside the callback, so this shows that the callback ran on the thread
  // that steps the player.
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  auto asset = request->assetAs<TextAsset>();
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->text(), "1,2,3");
  EXPECT_EQ(Resources::Load<TextAsset>("Tables/items"), asset) << "the async result is cached";

  // Already cached: still not inside the starting frame, and a late callback runs at once.
  auto again = Resources::LoadAsync<TextAsset>("Tables/items");
  EXPECT_FALSE(again->isDone());
  player.Step(0.01f);
  ASSERT_TRUE(again->isDone());
  EXPECT_EQ(again->asset(), asset);
  bool late = false;
  again->AddCompleted([&](Host::AsyncOperation&) { late = true; });
  EXPECT_TRUE(late);
}

TEST_F(ResourcesTest, AsyncLoadOfMissingOrRefusedPathCompletesEmpty) {
  DzTest::ConsoleCapture console;
  auto missing = Resources::LoadAsync<TextAsset>("nothing/here");
  auto refused = Resources::LoadAsync<TextAsset>("../etc/passwd");
  // The refusal is logged by LoadAsync itself, before a frame has run, yet the caller still gets a
  // request that completes with a null asset.
  EXPECT_TRUE(console.Contains("refused path"));
  player.Step(0.01f);
  EXPECT_TRUE(missing->isDone());
  EXPECT_TRUE(refused->isDone());
  EXPECT_EQ(missing->asset(), nullptr);
  EXPECT_EQ(refused->asset(), nullptr);
}

TEST_F(ResourcesTest, UnloadingDropsOnlyWhatNobodyHolds) {
  root.Write("a.txt", "a");
  root.Write("b.txt", "b");
  auto held = Resources::Load<TextAsset>("a");
  // The temporary pointer is released at the end of this statement and just the id is kept, so the
  // cache alone holds b.
  int droppedId = Resources::Load<TextAsset>("b")->GetInstanceID();
  EXPECT_EQ(Resources::CachedCount(), 2u);
  auto operation = Resources::UnloadUnusedAssets();
  // The cache shrinks during the call; the returned operation reports done after the next frame.
  EXPECT_EQ(Resources::CachedCount(), 1u);
  player.Step(0.01f);
  EXPECT_TRUE(operation->isDone());
  EXPECT_EQ(Resources::Load<TextAsset>("a"), held);
  // A different id proves that b was read again and not found in the cache.
  EXPECT_NE(Resources::Load<TextAsset>("b")->GetInstanceID(), droppedId);

  // Unlike the sweep above, this removes the entry even though the test still holds the asset.
  Resources::UnloadAsset(held);
  auto reloaded = Resources::Load<TextAsset>("a");
  EXPECT_NE(reloaded, held) << "an unloaded asset is read again";
  EXPECT_EQ(held->text(), "a") << "its holder keeps the old object";
}

}  // namespace
