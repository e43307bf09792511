/*
 * These tests drive bundle loading, counting and unloading through the module, then check the
 * records, the loader and unloader counts and the callbacks. Bundle files and the two tables are
 * written to disk first, and LoadConfig must run before a load that needs dependencies. A request
 * raises the counts of a bundle and its dependencies at once, while asynchronous reads, callbacks
 * and unloads move forward as frames are stepped. A typical record goes from Ready to Loading to
 * Loaded, then to Unload when its count returns to zero, and is removed once it is unloaded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BundleTestSupport.h"
#include "assets/AssetBundleLoaderSystem.h"
#include "assets/AssetBundleMgr.h"
#include "core/AssetModel.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "host/assets/TextAsset.h"

namespace DarozEzud {
namespace {

using State = AssetBundleState;
using BundlePtr = std::shared_ptr<Host::AssetBundle>;

// Fixture with null-tolerant readers over the shared records, so a test can check a bundle after
// its record has been removed.
class AssetBundleModuleTest : public BundleTest {
 protected:
  static std::shared_ptr<AssetBundleObj> Record(const std::string& name) { return AssetBundleMgr::Find(name); }
  // A missing record reads as -999 rather than 0 or -1, because both of those are real counts in
  // the tests below.
  static std::int32_t Count(const std::string& name) { return Record(name) ? Record(name)->RefCount : -999; }
  // None covers both a missing record and an idle one, so tests that must tell them apart also ask
  // AssetBundleMgr::Has.
  static State StateOf(const std::string& name) { return Record(name) ? Record(name)->State : State::None; }

  // Bundles "a", "b", "c" with a -> b -> c, each holding one text asset, and the tables.
  void WriteChain() {
    WriteBundle("a", {{"A/a.txt", "text of a"}});
    WriteBundle("b", {{"B/b.txt", "text of b"}});
    WriteBundle("c", {{"C/c.txt", "text of c"}});
    WriteManifest({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}});
    WriteConfig({{"A/a.txt", "a"}, {"B/b.txt", "b"}, {"C/c.txt", "c"}});
    // Must come after the two table bundles are written. Until it runs, a load of "a" has no entry
    // that leads to b and c.
    AssetBundleLoaderSystem::LoadConfig();
  }

  // Records every callback as "<tag>:<bundle name or null>".
  AssetBundleLoadCallBack Recorder(const std::string& tag) {
    // The callback keeps a pointer to the fixture, so it has to be delivered or dropped before the
    // test object is destroyed.
    return [this, tag](const BundlePtr& bundle) { calls.push_back(tag + ":" + (bundle ? bundle->bundleName() : "null")); };
  }

  // Shared by all recorders of a test, so its order is the order in which callbacks were delivered
  // across bundles.
  std::vector<std::string> calls;
};

TEST_F(AssetBundleModuleTest, TablesComeFromTheConfigurationAndManifestBundles) {
  // The configuration bundle's file is named by this checksum written in decimal, as the
  // missing-table test below builds it. Changing the hash or the configuration name changes which
  // file is looked for.
  EXPECT_EQ(CRC32::GetCRC32(AssetFilePath::AbConfigName), 219901533u);
  // UI/x.png is listed twice on purpose: the later row replaces the earlier one, so the lookup
  // below gives "second".
  WriteConfig({{"UI/Login/Background.png", "ui/login"}, {"UI/x.png", "first"}, {"UI/x.png", "second"}});
  WriteManifest({{"ui/login", {"ui/common", "shaders"}}, {"ui/common", {}}, {"shaders", {}}});
  EXPECT_FALSE(AssetBundleLoaderSystem::IsFileExist("UI/Login/Background.png"));

  AssetBundleLoaderSystem::LoadConfig();

  EXPECT_TRUE(AssetBundleLoaderSystem::IsFileExist("UI/Login/Background.png"));
  // Asset paths are matched with their case, unlike bundle file paths, which are lowered.
  EXPECT_FALSE(AssetBundleLoaderSystem::IsFileExist("ui/login/background.png"));
  EXPECT_EQ(AssetBundleLoaderSystem::AssetToAB("UI/Login/Background.png"), "ui/login");
  EXPECT_EQ(AssetBundleLoaderSystem::AssetToAB("UI/x.png"), "second");
  ASSERT_NE(AssetBundleLoaderSystem::GetABDepend("ui/login"), nullptr);
  EXPECT_EQ(*AssetBundleLoaderSystem::GetABDepend("ui/login"), (std::vector<std::string>{"ui/common", "shaders"}));
  // A bundle with an empty dependency list gets no entry, so callers must handle null. Of the
  // three manifest bundles just ui/login has dependencies, which makes the count 1.
  EXPECT_EQ(AssetBundleLoaderSystem::GetABDepend("ui/common"), nullptr);
  EXPECT_EQ(AssetBundleLoaderSystem::DependCount(), 1u);

  console.Clear();
  // An unknown asset gives an empty name and a logged error rather than an exception.
  EXPECT_EQ(AssetBundleLoaderSystem::AssetToAB("Missing.png"), "");
  EXPECT_TRUE(console.Contains("[Error] 没有找到 assetName ：Missing.png 对应的ab:"));
  // Both tables were read and their bundles unloaded again.
  EXPECT_TRUE(Host::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleModuleTest, MissingTablesAreFatalAndLeaveNoTable) {
  const std::string platform = PatchFilePath::ToLowerName(AssetFilePath::GetRunTimePlatform());
  // One way for a table to be missing. assetTableRead is true where the asset table is still
  // filled although the manifest fails, which shows that the two tables are read independently to
  // that extent.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string message;
    bool assetTableRead;
  };
  // The prepare lambdas do not run here but inside the loop, after the bundle folder has been
  // emptied, so each case sees just the files it writes itself.
  const Case cases[] = {
      {"no configuration bundle", [this] { WriteManifest({}); }, "[Fatal] 没有加载到ab:asset2AbConfig!!", false},
      {"configuration bundle without the table",
       [this] {
         WriteBundle(std::to_string(CRC32::GetCRC32(AssetFilePath::AbConfigName)), {{"other.txt", "x"}});
         WriteManifest({});
       },
       "[Fatal] ab:asset2AbConfig中没有资源：asset2AbConfig", false},
      {"no manifest bundle", [this] { WriteConfig({{"x.txt", "x"}}); },
       "[Fatal] 没有加载到manifest的AssetBundle:" + platform, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The installed bundle folder, which editor builds keep beside the project rather than in the
    // streaming assets.
    std::filesystem::remove_all(AssetFilePath::StreamPath());
    AssetBundleLoaderSystem::Init();
    c.prepare();
    console.Clear();
    AssetBundleLoaderSystem::LoadConfig();
    EXPECT_TRUE(console.Contains(c.message)) << ::testing::PrintToString(console.Texts());
    EXPECT_EQ(AssetBundleLoaderSystem::IsFileExist("x.txt"), c.assetTableRead);
    EXPECT_EQ(AssetBundleLoaderSystem::GetABDepend("x"), nullptr);
  }
}

TEST_F(AssetBundleModuleTest, ConfigurationOutsideBundleModeIsNotRead) {
  WriteChain();
  const AssetModel model = GameConfigHelper::AssetModel();
  GameConfigHelper::SetAssetModel(AssetModel::AssetBundle);
  AssetBundleLoaderSystem::Init();
  Module().LoadConfig();
  EXPECT_TRUE(AssetBundleLoaderSystem::IsFileExist("A/a.txt"));
  EXPECT_NE(AssetBundleLoaderSystem::GetABDepend("a"), nullptr);
  // Device builds always read bundles; only an editor build can leave bundle mode (the editor-flavour
  // test tree runs this part).
  if (!MacroDefine::IsEditor()) GTEST_SKIP() << "only editor builds have a mode without bundles";
  GameConfigHelper::SetAssetModel(AssetModel::Editor);
  // Confirms that the mode switch took effect; without it the empty tables below would prove
  // nothing.
  ASSERT_FALSE(GameConfigHelper::IsAbModel());
  // The first half filled both tables, so the checks below show that Init followed by LoadConfig
  // leaves them empty outside bundle mode.
  AssetBundleLoaderSystem::Init();
  Module().LoadConfig();
  EXPECT_FALSE(AssetBundleLoaderSystem::IsFileExist("A/a.txt"));
  EXPECT_EQ(AssetBundleLoaderSystem::GetABDepend("a"), nullptr);
  GameConfigHelper::SetAssetModel(model);
}

// One load of "a" takes one reference on each of a, b and c. One release puts all three in the
// Unload state at once, but the files are closed one per frame, beginning with "a".
TEST_F(AssetBundleModuleTest, SyncLoadCountsTheChainAndItsReleaseUnloadsOnePerUpdate) {
  WriteChain();
  const BundlePtr a = Module().Load("a");
  ASSERT_TRUE(a);
  // Inside the bundle an asset is addressed with the "Assets/" prefix, while the asset table and
  // WriteBundle use the path without it.
  EXPECT_EQ(a->LoadAsset<Host::TextAsset>("Assets/A/a.txt")->text(), "text of a");
  EXPECT_EQ((std::vector{Count("a"), Count("b"), Count("c")}), (std::vector{1, 1, 1}));
  EXPECT_EQ(StateOf("c"), State::Loaded);
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 0u);

  Module().Unload("a");
  // Every reference the load took is given back, dependencies of dependencies included.
  EXPECT_EQ((std::vector{StateOf("a"), StateOf("b"), StateOf("c")}), (std::vector{State::Unload, State::Unload, State::Unload}));
  Frame();
  EXPECT_FALSE(a->isLoaded());
  EXPECT_FALSE(AssetBundleMgr::Has("a"));
  EXPECT_TRUE(AssetBundleMgr::Has("b"));
  Frame();
  // After two frames a and b are gone, and the one unloader stays alive because c is still
  // waiting.
  EXPECT_EQ(AssetBundleLoaderSystem::UnLoaderCount(), 1u);
  Frame();
  EXPECT_FALSE(AssetBundleMgr::Has("c"));
  EXPECT_EQ(AssetBundleLoaderSystem::UnLoaderCount(), 0u);
  EXPECT_TRUE(Host::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Two loads give a count of 2. The first release lowers it to 1 and the bundle stays open; the
// second reaches 0 and queues the unload, which the next frame carries out. No manifest is
// written, so x is handled as a bundle without dependencies.
TEST_F(AssetBundleModuleTest, ReleaseOfACountOfTwoOnlyLowersIt) {
  WriteBundle("x");
  Module().Load("x");
  Module().Load("x");
  Module().Unload("x");
  EXPECT_EQ(Count("x"), 1);
  EXPECT_EQ(StateOf("x"), State::Loaded);
  Module().Unload("x");
  EXPECT_EQ(StateOf("x"), State::Unload);
  Frame();
  EXPECT_FALSE(AssetBundleMgr::Has("x"));

  // A release beyond the loads is an error and unloads nothing more.
  const BundlePtr again = Module().Load("x");
  Module().Unload("x");
  Module().Unload("x");
  // A release of a bundle that already waits to unload changes nothing.
  EXPECT_EQ(Count("x"), 0);
  EXPECT_EQ(StateOf("x"), State::Unload);
  EXPECT_FALSE(console.Contains("refCount < 0"));
}

// Releasing an unknown name creates a record with count 0 but does not lower it to -1, and no
// unloader is queued for it.
TEST_F(AssetBundleModuleTest, ReleaseOfANameNeverLoadedMakesAnIdleRecord) {
  Module().Unload("never");
  EXPECT_TRUE(AssetBundleMgr::Has("never"));
  EXPECT_EQ(StateOf("never"), State::None);
  EXPECT_EQ(Count("never"), 0);
  Frame();
  EXPECT_EQ(AssetBundleLoaderSystem::UnLoaderCount(), 0u);
}

TEST_F(AssetBundleModuleTest, BelowZeroIsAnErrorAndTheCountStaysNegative) {
  WriteBundle("x");
  Module().Load("x");
  // A release that reaches zero moves the record to Unload, so the combination of Loaded and count
  // 0 has to be set by hand. The next release takes it to -1, logs the error and leaves the bundle
  // loaded.
  Record("x")->RefCount = 0;
  console.Clear();
  Module().Unload("x");
  EXPECT_TRUE(console.Contains("[Error] 卸载ab出错，饮用计数出错 refCount < 0; abName ：x"));
  EXPECT_EQ(Count("x"), -1);
  EXPECT_EQ(StateOf("x"), State::Loaded);
}

// Callers can rely on the callback not running inside LoadAsync, even for an open bundle. The
// record goes back to Ready, the first frame makes it Loaded and the second delivers the callback.
TEST_F(AssetBundleModuleTest, AsyncRequestOfAnOpenBundleStillCallsBackInALaterUpdate) {
  WriteBundle("x");
  Module().Load("x");
  Module().LoadAsync("x", Recorder("cb"));
  EXPECT_EQ(StateOf("x"), State::Ready);
  // The count rises when the request is made, not when it is answered: 1 from Load plus 1 from
  // LoadAsync.
  EXPECT_EQ(Count("x"), 2);
  EXPECT_TRUE(calls.empty());
  Frame();
  EXPECT_EQ(StateOf("x"), State::Loaded);
  EXPECT_TRUE(calls.empty());
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:x"}));
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 0u);
}

// The second request joins the existing loader but still walks the chain, so a, b and c each count
// 2. Each request therefore needs its own release, taking the counts from 2 to 1 and then to 0.
TEST_F(AssetBundleModuleTest, TwoRequestsShareALoaderAndCallBackInRequestOrder) {
  WriteChain();
  Module().LoadAsync("a", Recorder("first"));
  Module().LoadAsync("a", Recorder("second"));
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 1u);
  EXPECT_EQ((std::vector{Count("a"), Count("b"), Count("c")}), (std::vector{2, 2, 2}));
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"first:a", "second:a"}));
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 0u);
  EXPECT_EQ(AssetBundleLoaderSystem::CurLoadingCount, 0);

  Module().Unload("a");
  EXPECT_EQ((std::vector{Count("a"), Count("b"), Count("c")}), (std::vector{1, 1, 1}));
  Module().Unload("a");
  ASSERT_TRUE(FramesUntil([&] { return AssetBundleLoaderSystem::UnLoaderCount() == 0; }));
  EXPECT_EQ(AssetBundleMgr::Count(), 0u);
  EXPECT_TRUE(Host::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleModuleTest, DependencyCallbacksRunBeforeTheRequestedBundles) {
  WriteChain();
  // Both requests reach b and c, so their loaders overlap on those records, and either one could
  // be the loader that finds b finished.
  Module().LoadAsync("b", Recorder("b"));
  Module().LoadAsync("a", Recorder("a"));
  ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
  // Whichever loader completes first delivers what waits on its records; the requested bundle is last.
  EXPECT_EQ(calls, (std::vector<std::string>{"b:b", "a:a"}));
}

// Thirteen requests compete for ten read slots. The first frame starts n0 to n9, while n10, n11
// and "open" stay Ready until slots free up.
TEST_F(AssetBundleModuleTest, AtMostTenReadsAreInFlightAndReadyRecordsWait) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back("n" + std::to_string(i));
    WriteBundle(names.back());
  }
  WriteBundle("open");
  // Opened beforehand so that its later request needs no file read and shows just the wait for a
  // slot.
  Module().Load("open");
  for (const std::string& name : names) Module().LoadAsync(name, Recorder(name));
  Module().LoadAsync("open", Recorder("open"));
  Frame();
  EXPECT_EQ(AssetBundleLoaderSystem::CurLoadingCount, 10);
  EXPECT_EQ(StateOf("n10"), State::Ready);
  EXPECT_EQ(StateOf("n11"), State::Ready);
  // Even a bundle that is already open waits for a free slot.
  EXPECT_EQ(StateOf("open"), State::Ready);
  // Every frame until all have arrived: never more than ten reads, and the count is the number of
  // bundles actually being read.
  int frames = 0;
  ASSERT_TRUE(FramesUntil([&] {
    ++frames;
    int reading = 0;
    // "open" is left out of this tally because it is already loaded and takes no read of its own.
    for (const std::string& name : names) reading += StateOf(name) == State::Loading ? 1 : 0;
    EXPECT_LE(AssetBundleLoaderSystem::CurLoadingCount, AssetBundleLoaderSystem::Max_Loading_Count) << "frame " << frames;
    EXPECT_EQ(AssetBundleLoaderSystem::CurLoadingCount, reading) << "frame " << frames;
    // Twelve new bundles plus "open" make 13 callbacks.
    return calls.size() == 13;
  }));
  EXPECT_EQ(AssetBundleLoaderSystem::CurLoadingCount, 0);
}

// A synchronous load cannot wait for frames, so it finishes the pending read itself and gives its
// slot back at once. The asynchronous request keeps its own reference, making the count 2, and its
// callback still comes in a later frame.
TEST_F(AssetBundleModuleTest, SyncLoadTakesOverAReadInFlight) {
  WriteBundle("x");
  Module().LoadAsync("x", Recorder("cb"));
  Frame();
  ASSERT_EQ(StateOf("x"), State::Loading);
  ASSERT_EQ(AssetBundleLoaderSystem::CurLoadingCount, 1);
  const BundlePtr x = Module().Load("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(AssetBundleLoaderSystem::CurLoadingCount, 0);
  EXPECT_EQ(StateOf("x"), State::Loaded);
  EXPECT_EQ(Count("x"), 2);
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:x"}));
}

// The release brings the count to 0 and queues the unload; the new request raises it to 1 before a
// frame can close the file. The handle from the first load must stay valid, and the stale unloader
// must go without closing it.
TEST_F(AssetBundleModuleTest, RequestForABundleWaitingToUnloadTakesItBackAndCallsBack) {
  WriteBundle("x");
  const BundlePtr x = Module().Load("x");
  Module().Unload("x");
  ASSERT_EQ(StateOf("x"), State::Unload);
  Module().LoadAsync("x", Recorder("cb"));
  EXPECT_EQ(StateOf("x"), State::Ready);
  Frame();
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:x"}));
  EXPECT_TRUE(x->isLoaded());
  EXPECT_EQ(Count("x"), 1);
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 0u);
  EXPECT_EQ(AssetBundleLoaderSystem::UnLoaderCount(), 0u);
}

// The unloader must look at each record again when its turn comes, not trust the list made at
// release time. Here d3 is requested again after "top" has closed, so d1 and d2 are unloaded and
// d3 is passed over.
TEST_F(AssetBundleModuleTest, UnloaderSkipsDependenciesTakenBackMeanwhile) {
  WriteBundle("top");
  for (const char* name : {"d1", "d2", "d3"}) WriteBundle(name);
  WriteManifest({{"top", {"d1", "d2", "d3"}}, {"d1", {}}, {"d2", {}}, {"d3", {}}});
  // A missing configuration bundle is a fatal error in LoadConfig, so an empty one is written
  // although no asset path is looked up here.
  WriteConfig({});
  AssetBundleLoaderSystem::LoadConfig();
  Module().Load("top");
  Module().Unload("top");
  Frame();
  EXPECT_FALSE(AssetBundleMgr::Has("top"));
  Module().LoadAsync("d3", Recorder("d3"));
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(AssetBundleLoaderSystem::UnLoaderCount(), 0u);
  EXPECT_FALSE(AssetBundleMgr::Has("d1"));
  EXPECT_FALSE(AssetBundleMgr::Has("d2"));
  EXPECT_EQ(StateOf("d3"), State::Loaded);
  EXPECT_EQ(calls, (std::vector<std::string>{"d3:d3"}));
}

TEST_F(AssetBundleModuleTest, ReleaseWhileLoadingIsAppliedOnceLoaded) {
  WriteChain();
  Module().LoadAsync("a", Recorder("cb"));
  Frame();
  ASSERT_EQ(StateOf("c"), State::Loading);
  Module().Unload("a");
  // The counts wait for the reads.
  EXPECT_EQ(Count("c"), 1);
  // Both counts are needed: the unloader count alone can be zero while the reads are still running
  // and the release has not been applied.
  ASSERT_TRUE(FramesUntil([&] { return AssetBundleLoaderSystem::UnLoaderCount() == 0 && AssetBundleLoaderSystem::LoaderCount() == 0; }));
  EXPECT_FALSE(AssetBundleMgr::Has("a"));
  EXPECT_FALSE(AssetBundleMgr::Has("b"));
  EXPECT_FALSE(AssetBundleMgr::Has("c"));
  EXPECT_TRUE(Host::AssetBundle::GetAllLoadedAssetBundles().empty());
  // The request was withdrawn before it arrived: its callback was answered, with nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:null"}));
}

// No frame runs between request and release, so no read slot has been taken. The caller still gets
// exactly one answer, and the record is removed.
TEST_F(AssetBundleModuleTest, ReleaseBeforeTheReadStartsAnswersTheCallbackWithNothing) {
  WriteBundle("x");
  Module().LoadAsync("x", Recorder("cb"));
  Module().Unload("x");
  ASSERT_TRUE(FramesUntil([&] { return AssetBundleLoaderSystem::LoaderCount() == 0 && AssetBundleLoaderSystem::UnLoaderCount() == 0; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:null"}));
  EXPECT_FALSE(AssetBundleMgr::Has("x"));
  EXPECT_EQ(AssetBundleLoaderSystem::CurLoadingCount, 0);
}

// A missing file must not leave its loader waiting for good. The dependency loads normally, and
// the caller is answered with null.
TEST_F(AssetBundleModuleTest, BundleThatCannotBeOpenedCompletesItsLoaderWithNothing) {
  WriteBundle("dep");
  WriteManifest({{"missing", {"dep"}}, {"dep", {}}});
  WriteConfig({});
  AssetBundleLoaderSystem::LoadConfig();
  Module().LoadAsync("missing", Recorder("cb"));
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:null"}));
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 0u);
  // Loaded means that the attempt is over, not that a bundle is held, so code that sees this state
  // must still check the bundle for null.
  EXPECT_EQ(StateOf("missing"), State::Loaded);
  EXPECT_EQ(StateOf("dep"), State::Loaded);
  EXPECT_FALSE(Module().Load("missing"));

  // Once the file is there, a later request opens it.
  WriteBundle("missing");
  // Without this, the earlier "cb:null" would satisfy the wait below before the new request was
  // answered.
  calls.clear();
  Module().LoadAsync("missing", Recorder("again"));
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"again:missing"}));
}

// The dependency walk remembers the bundles it has visited in one request. In the diamond, d is
// reached through b and c but counts 1; in the cycle, the walk from p stops when q leads back to
// p.
TEST_F(AssetBundleModuleTest, WalksCountABundleOncePerRequestAndEndAtCycles) {
  for (const char* name : {"a", "b", "c", "d", "p", "q"}) WriteBundle(name);
  // A diamond a -> b, c -> d, and a cycle p -> q -> p.
  WriteManifest({{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}, {"p", {"q"}}, {"q", {"p"}}});
  WriteConfig({});
  AssetBundleLoaderSystem::LoadConfig();

  Module().Load("a");
  EXPECT_EQ((std::vector{Count("a"), Count("b"), Count("c"), Count("d")}), (std::vector{1, 1, 1, 1}));
  Module().LoadAsync("p", Recorder("p"));
  EXPECT_EQ((std::vector{Count("p"), Count("q")}), (std::vector{1, 1}));
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  Module().Load("q");
  // Loading q also reaches p, so both go from 1 to 2, and it takes one release of each name to
  // bring both back to 0.
  EXPECT_EQ((std::vector{Count("p"), Count("q")}), (std::vector{2, 2}));

  Module().Unload("a");
  Module().Unload("p");
  Module().Unload("q");
  ASSERT_TRUE(FramesUntil([&] { return AssetBundleLoaderSystem::UnLoaderCount() == 0; }));
  EXPECT_EQ(AssetBundleMgr::Count(), 0u);
}

// An exception from one callback must not stop the delivery or cause it to be repeated; the three
// extra frames would reveal a second call.
TEST_F(AssetBundleModuleTest, AFailingCallbackIsLoggedAndTheOthersRunOnce) {
  WriteBundle("x");
  Module().LoadAsync("x", [](const BundlePtr&) { throw std::runtime_error("boom"); });
  Module().LoadAsync("x", Recorder("after"));
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_TRUE(console.Contains("boom"));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"after:x"}));
  EXPECT_EQ(AssetBundleLoaderSystem::LoaderCount(), 0u);
}

TEST_F(AssetBundleModuleTest, ACallbackThatAsksAgainIsAnsweredByALaterDelivery) {
  WriteBundle("x");
  Module().LoadAsync("x", [this](const BundlePtr& bundle) {
    calls.push_back(std::string("outer:") + (bundle ? "x" : "null"));
    // This runs while the callbacks of x are being delivered. The new request must wait for a
    // later frame and not join the current pass, which is why one entry is expected first and two
    // later.
    Module().LoadAsync("x", Recorder("inner"));
  });
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls.size(), 1u);
  ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"outer:x", "inner:x"}));
  EXPECT_EQ(Count("x"), 2);
}

// A name with a parent step or an absolute path is refused. The synchronous call returns null, and
// the asynchronous one still answers its callback with null.
TEST_F(AssetBundleModuleTest, BundleNamesThatWouldLeaveTheBundleFolderAreNotOpened) {
  console.Clear();
  EXPECT_FALSE(Module().Load("../outside"));
  EXPECT_TRUE(console.Contains("AssetBundle ../outside is not opened"));
  Module().LoadAsync("/etc/passwd", Recorder("cb"));
  ASSERT_TRUE(FramesUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"cb:null"}));
}

TEST_F(AssetBundleModuleTest, FilesComeFromThePackageFolderInLowerCase) {
  // Bundle paths are lowered, so "UI/Login" becomes "/ui/login" under the package folder, whereas
  // asset paths below keep their case.
  EXPECT_EQ(AssetFilePath::GetABPath("UI/Login"), AssetFilePath::StreamPath() + "/ui/login");
  EXPECT_EQ(AssetFilePath::GetAssetPath("UI/Login/Background.png"), "Assets/UI/Login/Background.png");
}

}  // namespace
}  // namespace DarozEzud
