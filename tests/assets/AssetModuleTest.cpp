/*
 * Exercises the asset module against real files: built-in resources, bundles, a manifest and an
 * asset-to-bundle table that the fixture writes before the modules start. Tests request assets
 * synchronously, asynchronously, as preloads or as warm-ups, then step frames so that requests
 * finish and callbacks run. They compare two sets of counts, the module's references per path and
 * the bundle system's references per bundle, because a load must give back both. Callbacks are
 * recorded with a frame number, which lets a test tell delivery during the call from delivery at a
 * later update.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AssetModuleTestSupport.h"
#include "assets/AssetHelper.h"
#include "host/scene/GameObject.h"
#include "host/scene/Prefab.h"
#include "host/assets/TextAsset.h"
#include "hotupdate/FileVersionConf.h"
#include "util/SerializeUtility.h"

namespace DarozEzud {
namespace {

std::string TextOf(const std::shared_ptr<Host::Object>& asset) {
  auto text = std::dynamic_pointer_cast<Host::TextAsset>(asset);
  return text ? std::string(text->text()) : std::string("<none>");
}

// What a callback saw.
struct Delivery {
  std::string path;
  // Null when the load ended without an asset. Tests compare this pointer to check that two
  // requests got the same object and not just equal text.
  std::shared_ptr<Host::Object> asset;
  // The fixture's frame counter at the moment of the call; equal numbers mean the same update.
  int frame;
};

// The paths written here cover the sources and the failures: a path in both sources, a listed
// resource without its file, a mapped asset its bundle lacks, and a bundle that has no file.
class AssetModuleLoadTest : public AssetModuleTest {
 protected:
  void SetUp() override {
    AssetModuleTest::SetUp();
    std::vector<Asset> resources{{"Shared/Both.txt", "from resources"}};
    for (int i = 0; i < 7; ++i) resources.emplace_back("Res/" + std::to_string(i) + ".txt", "res " + std::to_string(i));
    WriteResources(resources);
    // Listed, but the file is not in the package.
    std::filesystem::remove(ResourcesDir() + "/Res/6.txt");
    // Shared/Both.txt is also a built-in resource with different text, so the text of a loaded
    // asset tells which source it came from.
    WriteAssetBundle("ui", {{"UI/a.txt", "a"}, {"UI/b.txt", "b"}, {"Shared/Both.txt", "from bundle"}});
    WriteAssetBundle("common", {{"Common/x.txt", "x"}});
    // ui depends on common, so each reference taken on ui shows up on common too. No bundle is
    // written for gone, which makes its opening fail.
    WriteManifest({{"ui", {"common"}}, {"common", {}}, {"gone", {}}});
    WriteConfig({{"UI/a.txt", "ui"},
                 {"UI/b.txt", "ui"},
                 {"UI/Missing.txt", "ui"},
                 {"Shared/Both.txt", "ui"},
                 {"Common/x.txt", "common"},
                 {"Gone/g.txt", "gone"}});
    // Reads the resource list and the bundle tables, so the files above have to be written first.
    Start();
    // Drops what starting up logged, so that tests can demand an empty console.
    console.Clear();
  }

  // A callback that records what it saw and in which frame.
  AssetsLoadCallback Record(std::vector<Delivery>& into) {
    // The callback keeps references to the fixture and to `into`, so the vector must outlive any
    // request still waiting to be delivered.
    return [this, &into](const std::string& path, const std::shared_ptr<Host::Object>& asset) {
      into.push_back({path, asset, frame});
    };
  }
  // The counter rises before the step, so callbacks run by this step record the new number and
  // callbacks run during a call between frames record the old one.
  void Frame() {
    ++frame;
    Step();
  }
  // StepUntil checks the condition before it steps, so the counter rises ahead of each step and
  // once more on the check that ends the wait. Deliveries of one step still share a number and
  // those of different steps differ. A condition that already holds costs no step.
  bool FrameUntil(const std::function<bool()>& done) {
    return StepUntil([&] {
      ++frame;
      return done();
    });
  }
  // Frames (with pauses for worker threads) until the bundle system has forgotten `abName`.
  bool BundleGone(const std::string& abName) {
    return StepUntil([&] { return BundleRefs(abName) == -1; });
  }
  // Counts log entries and not occurrences: an entry holding the fragment twice counts once.
  int Count(const std::string& fragment) const {
    const auto texts = console.Texts();
    return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                          [&](const std::string& text) { return text.find(fragment) != std::string::npos; }));
  }

  int frame = 0;
};

TEST_F(AssetModuleTest, SerialisedRecordsShippedAsTextAssetsReadThroughTheModule) {
  std::ifstream in(DzTest::FixturePath("nrbf/filelist_small.bytes"), std::ios::binary);
  // The whole file is taken as raw bytes, since the record format is binary; formatted reading
  // would skip whitespace bytes.
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteResources({{"Data/filelist.bytes", document}});
  Start();
  const auto list = SerializeUtility::BinaryDeserialize<FileVersionConf>("Data/filelist.bytes");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->DataList.has_value());
  EXPECT_FALSE(list->DataList->empty());
  EXPECT_EQ(SerializeUtility::BinaryDeserialize<FileVersionConf>("Data/missing.bytes"), nullptr);
}

TEST_F(AssetModuleLoadTest, LoadSyncTakesTheFirstSourceThatHoldsThePath) {
  struct Case {
    const char* path;
    bool exists;
  };
  // Existence is answered from the lists and not from the disk, so Res/6.txt counts as existing
  // although its file was removed. The last case differs from a listed path in letter case alone
  // and is not found.
  for (const Case& c : {Case{"Shared/Both.txt", true}, Case{"UI/a.txt", true}, Case{"Res/6.txt", true},
                        Case{"Nowhere.txt", false}, Case{"ui/a.txt", false}}) {
    EXPECT_EQ(Assets().IsFileExist(c.path), c.exists) << c.path;
  }

  EXPECT_EQ(TextOf(Assets().LoadSync<Host::TextAsset>("Shared/Both.txt")), "from resources");
  EXPECT_EQ(BundleRefs("ui"), -1) << "a built-in resource takes no bundle";
  auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
  EXPECT_EQ(TextOf(a), "a");
  EXPECT_EQ(Assets().LoadSync<Host::TextAsset>("UI/a.txt"), a);
  EXPECT_EQ(RefCount("UI/a.txt"), 2);
  EXPECT_EQ(BundleRefs("ui"), 1) << "the second load is served from the record";
  // common was never asked for by name; its reference comes from being a dependency of ui.
  EXPECT_EQ(BundleRefs("common"), 1);
  EXPECT_TRUE(console.Texts().empty());
}

// A type the asset is not gives nothing with an error, and the reference counted for the request goes
// back at once, for a record already held and for a fresh one alike: nothing is pinned.
TEST_F(AssetModuleLoadTest, LoadSyncOfATypeTheAssetIsNotGivesItsReferenceBack) {
  auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
  ASSERT_TRUE(a);
  EXPECT_FALSE(Assets().LoadSync<Host::Prefab>("UI/a.txt"));
  EXPECT_EQ(RefCount("UI/a.txt"), 1) << "the held record keeps only its caller's reference";
  EXPECT_EQ(Assets().Find("UI/a.txt")->Status, AssetObjStatus::Loaded);
  EXPECT_TRUE(console.Contains("[Error] AssetModule LoadSync error : UI/a.txt is not of the type asked for"));

  // One path per source: a fresh bundle asset and a fresh built-in resource must behave alike.
  // UI/b.txt goes first, which decides the unloading order below.
  for (const char* path : {"UI/b.txt", "Res/0.txt"}) {
    SCOPED_TRACE(path);
    console.Clear();
    EXPECT_FALSE(Assets().LoadSync<Host::Prefab>(path));
    EXPECT_EQ(RefCount(path), 0);
    ASSERT_TRUE(Assets().Find(path));
    EXPECT_EQ(Assets().Find(path)->Status, AssetObjStatus::Unload) << "a fresh record waits for its unloading";
    EXPECT_EQ(Count("is not of the type asked for"), 1);
  }
  EXPECT_EQ(BundleRefs("ui"), 2) << "b's bundle reference waits with its record";
  // b began waiting first and goes after the base delay plus 2 updates. Res/0.txt found one record
  // already waiting, so it needs one update more, hence plus 3.
  Steps(AssetHelper::UNLOAD_DELAY_TICK_BASE + 3);
  EXPECT_FALSE(Assets().Find("UI/b.txt"));
  EXPECT_FALSE(Assets().Find("Res/0.txt"));
  EXPECT_EQ(BundleRefs("ui"), 1) << "only a's reference is left";
  EXPECT_EQ(RefCount("UI/a.txt"), 1);
}

TEST_F(AssetModuleLoadTest, PathsNoSourceHoldsAreReportedAndLeaveNothing) {
  EXPECT_FALSE(Assets().LoadSync<Host::TextAsset>("Nowhere.txt"));
  EXPECT_TRUE(console.Contains("[Error] Nowhere.txt is no exist!!"));
  std::vector<Delivery> seen;
  // The synchronous load logs an unknown path as an error, the asynchronous one as fatal and
  // already during the call. The three steps below give a wrongly kept callback time to run.
  Assets().LoadAsync<Host::TextAsset>("Nowhere.txt", Record(seen));
  EXPECT_TRUE(console.Contains("[Fatal] Nowhere.txt is no exist!!"));
  Steps(3);
  EXPECT_TRUE(seen.empty()) << "the callback is dropped";
  EXPECT_FALSE(Assets().Find("Nowhere.txt"));

  // A listed resource the package lacks loads nothing, without a record and without a message.
  console.Clear();
  EXPECT_FALSE(Assets().LoadSync<Host::TextAsset>("Res/6.txt"));
  EXPECT_FALSE(Assets().Find("Res/6.txt"));
}

TEST_F(AssetModuleLoadTest, TwoRequestsForAFreshAssetAreDeliveredTogetherAndEveryBundleReferenceGoesBack) {
  std::vector<Delivery> seen;
  Assets().LoadAsync<Host::TextAsset>("UI/a.txt", Record(seen));
  Assets().LoadAsync<Host::TextAsset>("UI/b.txt", Record(seen));
  // Joins the load of a already under way: the record's count rises to 2, and the bundle is asked
  // for a third time.
  Assets().LoadAsync<Host::TextAsset>("UI/a.txt", Record(seen));
  EXPECT_EQ(RefCount("UI/a.txt"), 2);
  EXPECT_EQ(BundleRefs("ui"), 3) << "every request while loading asks for the bundle again";
  EXPECT_EQ(BundleRefs("common"), 3);
  ASSERT_TRUE(FrameUntil([&] { return seen.size() == 3; }));

  std::vector<std::string> paths;
  for (const auto& delivery : seen) paths.push_back(delivery.path);
  ASSERT_EQ(std::count(paths.begin(), paths.end(), "UI/a.txt"), 2);
  // Deliveries of a and b may arrive in either order, so both of a's are searched for; the second
  // search starts one past the first hit.
  const auto first = std::find(paths.begin(), paths.end(), "UI/a.txt") - paths.begin();
  const auto second = std::find(paths.begin() + first + 1, paths.end(), "UI/a.txt") - paths.begin();
  EXPECT_EQ(seen[first].frame, seen[second].frame) << "both in the update in which the asset arrived";
  EXPECT_EQ(seen[first].asset, seen[second].asset);
  EXPECT_EQ(TextOf(seen[first].asset), "a");
  EXPECT_EQ(Assets().Find("UI/a.txt")->Status, AssetObjStatus::Loaded);

  Assets().Unload(seen[first].asset);
  Assets().Unload(seen[second].asset);
  Assets().Unload(std::find_if(seen.begin(), seen.end(), [](const Delivery& d) { return d.path == "UI/b.txt"; })->asset);
  // Two, not three: the releases of a bring one record from 2 to 0, and b is the other record.
  EXPECT_EQ(Assets().UnloadCount(), 2u);
  // The two records wait 60 and 61 ticks and are gone after 62 and 63 updates, so 70 leaves some
  // slack.
  Steps(70);
  EXPECT_EQ(Assets().UnloadCount(), 0u);
  EXPECT_TRUE(BundleGone("ui"));
  EXPECT_TRUE(BundleGone("common"));
  // The message operand is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(console.Texts().empty()) << console.Texts().front();
}

TEST_F(AssetModuleLoadTest, RequestsOnAnAssetThatIsThereAreDeliveredAtTheNextUpdate) {
  auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
  std::vector<Delivery> seen;
  Assets().LoadAsync<Host::TextAsset>("UI/a.txt", Record(seen));
  EXPECT_TRUE(seen.empty()) << "never during the call";
  EXPECT_EQ(RefCount("UI/a.txt"), 2);
  Frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].asset, a);

  // A release to zero and a request within the delay: the same record comes back, nothing is read.
  const auto record = Assets().Find("UI/a.txt");
  // Two releases match the two references, one from LoadSync and one from LoadAsync; the second
  // brings the count to zero and starts the delay.
  Assets().Unload(a);
  Assets().Unload(a);
  EXPECT_EQ(record->Status, AssetObjStatus::Unload);
  Steps(10);
  // The record returns to Loaded during the call, which stops the pending unloading, while the
  // callback still waits for the next update.
  Assets().LoadAsync<Host::TextAsset>("UI/a.txt", Record(seen));
  EXPECT_EQ(record->Status, AssetObjStatus::Loaded);
  EXPECT_EQ(Assets().Find("UI/a.txt"), record);
  EXPECT_EQ(seen.size(), 1u);
  Frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].asset, a);
  EXPECT_EQ(BundleRefs("ui"), 1);
}

TEST_F(AssetModuleLoadTest, ACallbackAskingForItsAssetAgainIsServedAtTheNextUpdateAndFailuresDoNotStopOthers) {
  auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
  std::vector<Delivery> seen;
  // Registered first, so its exception is thrown before the second callback gets its turn; the
  // module must log it and carry on.
  Assets().LoadAsync<Host::TextAsset>("UI/a.txt",
                                      [](const std::string&, const std::shared_ptr<Host::Object>&) { throw std::runtime_error("boom"); });
  Assets().LoadAsync<Host::TextAsset>("UI/a.txt", [&](const std::string& path, const std::shared_ptr<Host::Object>& asset) {
    seen.push_back({path, asset, frame});
    // Adds a request while the module is delivering this record's callbacks. It must land in the
    // next update, not in the round now running, or a callback that always asks again would never
    // let the update end.
    Assets().LoadAsync<Host::TextAsset>("UI/a.txt", Record(seen));
  });
  Frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(console.Contains("[Fatal] [AssetObject] error : "));
  EXPECT_TRUE(console.Contains("boom"));
  Frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].frame, seen[0].frame + 1);
  // One from LoadSync and three from LoadAsync, including the request made inside the callback.
  // The request whose callback threw keeps its reference as well.
  EXPECT_EQ(RefCount("UI/a.txt"), 4);
}

// A synchronous load of an asset whose asynchronous load is under way: at once, before the bundle has
// opened, and while the asset request runs.
TEST_F(AssetModuleLoadTest, LoadSyncFinishesALoadInFlight) {
  struct Case {
    const char* name;
    std::function<bool()> ready;
  };
  const std::vector<Case> cases{
      {"while the bundle opens", [] { return true; }},
      {"while the asset request runs", [] {
         auto record = Assets().Find("UI/a.txt");
         return record && record->Request != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Delivery> seen;
    Assets().LoadAsync<Host::TextAsset>("UI/a.txt", Record(seen));
    // The first case is ready at once, so no step is taken and the bundle is still opening. The
    // second steps until the record holds an asset request.
    ASSERT_TRUE(FrameUntil(c.ready));
    ASSERT_EQ(Assets().Find("UI/a.txt")->Status, AssetObjStatus::Loading);
    auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
    EXPECT_EQ(TextOf(a), "a");
    ASSERT_EQ(seen.size(), 1u) << "the waiting caller is served during the call";
    EXPECT_EQ(seen[0].asset, a);
    EXPECT_EQ(RefCount("UI/a.txt"), 2);
    // Let every read of the bundle system finish: the asynchronous caller is not called again.
    for (int i = 0; i < 20; ++i) {
      // The engine runs on a manual clock but the reads run on worker threads, so real time has to
      // pass as well as frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame();
    }
    EXPECT_EQ(seen.size(), 1u);
    Assets().Unload(a);
    Assets().Unload(a);
    // With no other record waiting, 62 updates are exactly enough: the 60-tick delay and two more.
    // The record has to be gone before the next case asks for the same path as a fresh load.
    Steps(62);
    EXPECT_FALSE(Assets().Find("UI/a.txt"));
    EXPECT_TRUE(BundleGone("ui")) << "both bundle references went back";
    EXPECT_TRUE(BundleGone("common"));
  }
  EXPECT_TRUE(console.Texts().empty()) << console.Texts().front();
}

// An asynchronous load that ends without an asset calls back with nothing and leaves no record, and
// gives back the bundle references it took.
TEST_F(AssetModuleLoadTest, AnAsynchronousLoadWithoutAnAssetCallsBackWithNothing) {
  struct Case {
    const char* path;
    const char* bundle;  // the bundle it asked for, if any
  };
  // Three ways to fail late: a bundle that opens but lacks the asset, a bundle named in the
  // manifest without a file, and a listed resource without a file.
  for (const Case& c : {Case{"UI/Missing.txt", "ui"}, Case{"Gone/g.txt", "gone"}, Case{"Res/6.txt", nullptr}}) {
    SCOPED_TRACE(c.path);
    console.Clear();
    std::vector<Delivery> seen;
    Assets().LoadAsync<Host::TextAsset>(c.path, Record(seen));
    Assets().LoadAsync<Host::TextAsset>(c.path, Record(seen));
    ASSERT_TRUE(FrameUntil([&] { return !seen.empty(); }));
    // The wait ended at the first delivery, so finding two here shows that both callers were told
    // in the same update.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].asset);
    EXPECT_FALSE(seen[1].asset);
    EXPECT_FALSE(Assets().Find(c.path));
    EXPECT_EQ(Assets().LoadingCount(), 0u);
    EXPECT_TRUE(console.Contains(std::string("the load of ") + c.path + " ended without an asset"));
    if (c.bundle) {
      EXPECT_TRUE(BundleGone(c.bundle));
    }
  }
}

TEST_F(AssetModuleLoadTest, AReleaseIsUnloadedAfterTheBaseDelayPlusTheRecordsAlreadyWaiting) {
  struct Case {
    int waiting;
    int unloadedAt;
  };
  // With 5 records waiting the target gets tick 65, is still there after 66 updates and is gone
  // after the 67th. With none waiting it gets 60 and goes at the base delay plus 2.
  for (const Case& c : {Case{0, AssetHelper::UNLOAD_DELAY_TICK_BASE + 2}, Case{5, 67}}) {
    SCOPED_TRACE(c.waiting);
    // Loading and releasing at once leaves a record with a count of zero, which raises the number
    // waiting by one.
    for (int i = 0; i < c.waiting; ++i) Assets().Unload(Assets().LoadSync<Host::TextAsset>("Res/" + std::to_string(i) + ".txt"));
    auto target = Assets().LoadSync<Host::TextAsset>("Res/5.txt");
    Assets().Unload(target);
    EXPECT_EQ(Assets().Find("Res/5.txt")->UnloadTick, c.waiting + 60);
    Steps(c.unloadedAt - 1);
    EXPECT_TRUE(Assets().Find("Res/5.txt"));
    Step();
    EXPECT_FALSE(Assets().Find("Res/5.txt"));
    // The next case depends on this: a leftover record would add to the target's delay.
    EXPECT_EQ(Assets().UnloadCount(), 0u);
  }
}

TEST_F(AssetModuleLoadTest, UnloadIgnoresWhatItMustAndCatchesRecycledRecords) {
  Assets().Unload(nullptr);
  auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
  Assets().Unload(a);
  Assets().Unload(a);
  EXPECT_TRUE(console.Texts().empty()) << "a count already at zero changes nothing and says nothing";
  EXPECT_EQ(Assets().Find("UI/a.txt")->RefCount, 0);

  // An unknown scene object is destroyed at the end of the frame; an unknown asset is ignored.
  auto go = Host::GameObject::Create("Stray");
  Assets().Unload(go->shared_from_this());
  Assets().Unload(std::make_shared<Host::TextAsset>("loose", std::string("x")));
  EXPECT_TRUE(go);
  Step();
  EXPECT_FALSE(go);

  // A strong record is forgotten at the next update; its asset's entry stays, so a release of that
  // asset after the record was reused for another path is caught.
  auto b = Assets().LoadSync<Host::TextAsset>("UI/b.txt");
  // Turns the held record into a strong one. It takes no reference of its own, so the single
  // release below brings the count to zero.
  Assets().PreLoad("UI/b.txt", nullptr, false);
  Assets().Unload(b);
  Step();
  EXPECT_FALSE(Assets().Find("UI/b.txt"));
  EXPECT_TRUE(Assets().LoadSync<Host::TextAsset>("Res/0.txt"));
  EXPECT_FALSE(Assets().Find("Res/0.txt")->IsWeak) << "a pooled record keeps its last use's kind";
  // The entry of b still leads to the record that now serves Res/0.txt. The module notices that
  // the instance differs, logs the record's present path and leaves its count alone; otherwise the
  // new holder would lose its reference.
  Assets().Unload(b);
  EXPECT_TRUE(console.Contains("[Error] AssetModule Unload error InstanceID no equal ! assetFilePath:Res/0.txt"));
  EXPECT_EQ(RefCount("Res/0.txt"), 1);
}

TEST_F(AssetModuleLoadTest, AStrongAssetStaysInMemoryUntilUnusedAssetsAreReleased) {
  auto a = Assets().LoadSync<Host::TextAsset>("UI/a.txt");
  std::vector<Delivery> seen;
  Assets().PreLoad("UI/a.txt", Record(seen), false);
  ASSERT_EQ(seen.size(), 1u) << "a known asset is reported during the call";
  EXPECT_EQ(seen[0].asset, a);
  Assets().Unload(a);
  Step();
  EXPECT_FALSE(Assets().Find("UI/a.txt")) << "the record is dropped";
  Steps(5);
  EXPECT_EQ(BundleRefs("ui"), 1) << "its bundle stays open";
  EXPECT_EQ(Assets().RetainedBundleRefs(), 1);

  // The record is already gone, so no release by a caller can return this bundle reference; this
  // call gives back the retained ones.
  Assets().ReleaseUnUseAsset();
  EXPECT_EQ(Assets().RetainedBundleRefs(), 0);
  EXPECT_TRUE(BundleGone("ui"));
  EXPECT_TRUE(BundleGone("common"));
}

TEST_F(AssetModuleLoadTest, PreloadsRunOneAtATimeWhileNothingLoadsAndSkipPathsNoSourceHolds) {
  std::vector<Delivery> seen;
  Assets().LoadAsync<Host::TextAsset>("UI/b.txt", Record(seen));
  // Accepted into the queue although no source holds it; the path is looked up when its turn
  // comes, so the count below is 3.
  Assets().PreLoad("Nowhere.txt", Record(seen), true);
  Assets().PreLoad("UI/a.txt", Record(seen), true);
  Assets().PreLoad("Common/x.txt", Record(seen), false);
  EXPECT_EQ(Assets().PreloadCount(), 3u);
  Frame();
  EXPECT_FALSE(Assets().Find("UI/a.txt")) << "a preload waits while something loads";
  ASSERT_TRUE(FrameUntil([&] { return Assets().PreloadCount() == 0; }));
  EXPECT_EQ(Count("Nowhere.txt is no exist!!"), 1) << "reported once, then dropped";
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].path, "UI/a.txt");
  EXPECT_EQ(seen[2].path, "Common/x.txt");
  EXPECT_LT(seen[1].frame, seen[2].frame) << "one at a time";
  // A preload that had to load the asset leaves one reference on it, unlike a preload of an asset
  // already held.
  EXPECT_EQ(RefCount("UI/a.txt"), 1);
  EXPECT_FALSE(Assets().Find("Common/x.txt")->IsWeak);

  // A weak preload of a warmed, unreferenced asset hands it to the delayed unloading.
  bool warmed = false;
  // The warm-up leaves Res/0.txt loaded with a count of zero, a state in which nothing would
  // unload it until the preload below.
  Assets().WarmUp({"Res/0.txt"}, 0, nullptr, [&] { warmed = true; });
  ASSERT_TRUE(FrameUntil([&] { return warmed; }));
  ASSERT_EQ(Assets().Find("Res/0.txt")->Status, AssetObjStatus::Loaded);
  Assets().PreLoad("Res/0.txt", nullptr, true);
  EXPECT_EQ(Assets().Find("Res/0.txt")->Status, AssetObjStatus::Unload);
}

TEST_F(AssetModuleLoadTest, AWarmUpRisesWithTimeAndTheWarmedShareThenCompletes) {
  const std::vector<std::string> list{"UI/a.txt", "UI/b.txt", "Common/x.txt", "Res/0.txt"};
  std::vector<float> progress;
  std::vector<std::string> events;
  int startFrame = -1;
  int completeFrame = -1;
  Assets().WarmUp(
      list, 2.0f,
      [&](float p) {
        if (startFrame < 0) startFrame = frame;
        int warmed = 0;
        for (const auto& path : list) {
          auto record = Assets().Find(path);
          warmed += record && record->Status == AssetObjStatus::Loaded ? 1 : 0;
        }
        // With two of the four paths loaded the value may be at most 0.5, however much time has
        // passed. The small margin absorbs float rounding.
        EXPECT_LE(p, static_cast<float>(warmed) / 4.0f + 1e-6f) << "never ahead of the warmed share";
        progress.push_back(p);
        events.push_back("progress");
      },
      [&] {
        completeFrame = frame;
        events.push_back("complete");
      });
  ASSERT_TRUE(FrameUntil([&] { return completeFrame >= 0; }));
  // A step of 0.016 s out of 2 s may add at most 0.008. The loop leaves out the last value, which
  // may jump to 1.
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
    EXPECT_LE(progress[i] - progress[i - 1], 0.016f / 2.0f + 1e-6f);
    EXPECT_GE(progress[i], progress[i - 1]);
  }
  // 2 s are 125 frames of 0.016 s. The tolerance of 0.02 s lets 124 frames pass (1.984 s) but not
  // 123 (1.968 s).
  EXPECT_GE((completeFrame - startFrame) * 0.016f, 2.0f - 0.02f) << "no sooner than the time allows";
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(events[events.size() - 2], "progress");
  EXPECT_EQ(events.back(), "complete");
  for (const auto& path : list) EXPECT_EQ(RefCount(path), 0) << path << ": warmed without a reference";
  Frame();
  EXPECT_EQ(Assets().WarmUpCount(), 0u);
}

TEST_F(AssetModuleLoadTest, AWarmUpOfNothingOrOfUnknownPathsStillCompletesAndFreesTheQueue) {
  int completed = 0;
  int frames = 0;
  // The unknown path must neither hold up the list it is in nor keep the second warm-up from
  // completing.
  Assets().WarmUp({"Nowhere.txt", "Res/1.txt"}, 0.05f, nullptr, [&] { ++completed; });
  Assets().WarmUp({}, 0.1f, nullptr, [&] { ++completed; });
  ASSERT_TRUE(StepUntil([&] {
    ++frames;
    return completed == 2;
  }));
  EXPECT_EQ(Count("Nowhere.txt is no exist!!"), 1);
  // 0.1 / 0.016 is 6.25, cut to 6. The counter counts checks, which is one more than the steps
  // taken.
  EXPECT_GE(frames, static_cast<int>(0.1f / 0.016f)) << "an empty list waits its time";
}

TEST_F(AssetModuleLoadTest, AHandedOverAssetIsUnloadedAtTheSecondUpdateWithTheBundleReferenceItCameWith) {
  auto loose = std::make_shared<Host::TextAsset>("loose", std::string("x"));
  // The module never loaded this object: it makes a record for the given path, already released,
  // which skips the usual 60-tick delay.
  Assets().Unload(loose, "Loose/x.txt");
  EXPECT_EQ(Assets().Find("Loose/x.txt")->Status, AssetObjStatus::Unload);
  Step();
  EXPECT_TRUE(Assets().Find("Loose/x.txt"));
  Step();
  EXPECT_FALSE(Assets().Find("Loose/x.txt"));

  // Takes a bundle reference outside the asset module. Handing over the asset passes that
  // reference on, so the test itself never releases the bundle.
  auto bundle = AssetBundleModule::Inst().Load("ui");
  ASSERT_TRUE(bundle);
  Assets().Unload(bundle->LoadAsset<Host::TextAsset>("Assets/UI/b.txt"), "UI/b.txt");
  Steps(2);
  EXPECT_TRUE(BundleGone("ui"));

  auto held = Assets().LoadSync<Host::TextAsset>("Res/0.txt");
  // A path that already has a record refuses the handover; replacing the asset would pull it away
  // from the caller who holds it.
  Assets().Unload(loose, "Res/0.txt");
  EXPECT_TRUE(console.Contains("Res/0.txt is already held by the module"));
  EXPECT_EQ(Assets().Find("Res/0.txt")->Asset, held);
}

}  // namespace
}  // namespace DarozEzud
