/*
 * Follows prefab templates and the instances made from them through the prefab module. The first
 * request for a path opens a record and takes one reference from the asset module. The record's
 * own count then covers waiting requests and living instances together, and when it reaches zero
 * the record goes and the reference is given back. Instances carry an ObjInfo that registers
 * copies and reports destruction. The tests compare the two counts at each stage, for synchronous
 * and asynchronous loads, withdrawals, copies and failures.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AssetModuleTestSupport.h"
#include "assets/ObjInfo.h"
#include "host/scene/Behaviour.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/assets/TextAsset.h"
#include "host/scene/Transform.h"
#include "util/CRC32.h"

namespace DarozEzud {

// A component with an asset field, as game components have.
class NoteHolder : public Host::Behaviour {
 public:
  std::shared_ptr<Host::TextAsset> note;
  template <class V>
  void Fields(V& v) {
    // The name given here is the key under "fields" in the template's JSON, where the value is an
    // asset path that is resolved to the object.
    v("note", note);
  }
};
DZ_REGISTER_COMPONENT(NoteHolder, "Test.NoteHolder");

// Destroys its own object as it wakes, so a copy of its template does not survive its making.
class SelfDestroying : public Host::Behaviour {
 public:
  template <class V>
  void Fields(V&) {}
  // The object is gone before the call that copies the template returns, so the module has to
  // check the copy after making it.
  void Awake() override { Host::DestroyImmediate(gameObject()); }
};
DZ_REGISTER_COMPONENT(SelfDestroying, "Test.SelfDestroying");

namespace {

using Host::GameObject;
using Host::Ref;

constexpr const char* kPanel = "Prefab/Panel.prefab";
constexpr const char* kOther = "Prefab/Other.prefab";
constexpr const char* kTagged = "Prefab/Tagged.prefab";
constexpr const char* kBroken = "Prefab/Broken.prefab";
constexpr const char* kSleeping = "Prefab/Sleeping.prefab";

class PrefabModuleTest : public AssetModuleTest {
 protected:
  void SetUp() override {
    AssetModuleTest::SetUp();
    // The tagged template brings its own ObjInfo with the path already filled in, and the sleeping
    // one is saved inactive, so its components do not wake when it is copied.
    WriteResources({
        {kPanel, R"({"name": "Panel", "children": [{"name": "Child"}]})"},
        {kOther, R"({"name": "Other"})"},
        {kTagged, R"({"name": "Tagged", "components": [{"type": "DarozEzud.ObjInfo", "fields": {"FilePath": "Prefab/Tagged.prefab"}}]})"},
        {"Prefab/WithNote.prefab", R"({"name": "WithNote", "components": [{"type": "Test.NoteHolder", "fields": {"note": "Notes/a.txt"}}]})"},
        {"Notes/a.txt", "note a"},
        {kBroken, R"({"name": "Broken", "components": [{"type": "Test.SelfDestroying"}]})"},
        {kSleeping, R"({"name": "Sleeping", "active": false})"},
    });
    // The bundle, its manifest entry and the config entry that maps the path to it have to agree
    // on the name "prefabs".
    WriteAssetBundle("prefabs", {{"Prefab/Bundled.prefab", R"({"name": "Bundled"})"}});
    WriteManifest({{"prefabs", {}}});
    WriteConfig({{"Prefab/Bundled.prefab", "prefabs"}});
    Start();
    console.Clear();
  }

  // A request callback that records the instances it gets.
  PrefabLoadCallback Collect(std::vector<Ref<GameObject>>& into) {
    // The vector is captured by reference and has to outlive each request still waiting. A failed
    // request adds an empty reference, so the size counts answers and not living instances.
    return [&into](const std::string&, Ref<GameObject> instance) { into.push_back(instance); };
  }
  // Reads the prefab record's count, which is not the same as RefCount, the asset module's count
  // for the template. It gives -1 when there is no record, to tell that apart from a record at
  // zero.
  static int Count(const std::string& path) {
    auto record = Prefabs().Find(path);
    return record ? record->RefCount : -1;
  }
};

TEST_F(PrefabModuleTest, LoadSyncPlacesTrackedInstancesAndTheLastDestroyReleasesTheTemplate) {
  // The tagged template names this component in its JSON, so it has to be found by its registered
  // name.
  EXPECT_TRUE(Host::ComponentRegistry::Find("DarozEzud.ObjInfo"));
  auto first = GameObject::Create("First");
  auto second = GameObject::Create("Second");
  Ref<GameObject> a = Prefabs().LoadSync(kPanel, first->transform(), false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name(), "Panel(Clone)");
  EXPECT_EQ(a->transform()->parent(), first->transform());
  auto info = a->GetComponent<ObjInfo>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->FilePath, kPanel);
  EXPECT_EQ(info->Crc, CRC32::GetCRC32(kPanel));

  Ref<GameObject> b = Prefabs().LoadSync(kPanel, second->transform(), true);
  EXPECT_EQ(b->transform()->parent(), first->transform()) << "instances are placed as the first request asked";
  EXPECT_EQ(Count(kPanel), 2);
  EXPECT_EQ(RefCount(kPanel), 1) << "the template is taken from the asset module once";

  // The record's count goes from 2 to 1 and the template stays. The second destroy takes it to 0,
  // which removes the record and gives back the single asset reference.
  Prefabs().Destroy(a);
  EXPECT_EQ(Count(kPanel), 1);
  Prefabs().Destroy(b);
  EXPECT_FALSE(Prefabs().Find(kPanel));
  // The asset module still has its entry here, marked Unload with no references. It drops such
  // entries only after some further frames.
  EXPECT_EQ(Assets().Find(kPanel)->Status, AssetObjStatus::Unload);
  EXPECT_EQ(RefCount(kPanel), 0);
  // The engine's destruction reaches ObjInfo, which reports it again: nothing more is counted.
  Step();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(Prefabs().InstanceCount(), 0u);
  EXPECT_TRUE(console.Texts().empty()) << console.Texts().front();
}

TEST_F(PrefabModuleTest, RequestsWaitingForATemplateAreServedTogetherAndLaterOnesAtTheNextUpdate) {
  // The same steps run for a prefab from the resources and for one from an asset bundle, so both
  // sources have to show the same timing and counts.
  for (const char* path : {kPanel, "Prefab/Bundled.prefab"}) {
    SCOPED_TRACE(path);
    std::vector<Ref<GameObject>> got;
    std::vector<int> countsSeen;
    auto counting = [&](const std::string& p, Ref<GameObject> instance) {
      got.push_back(instance);
      // Read inside the callback. With two requests waiting, the first callback sees one instance
      // and one request, which is 2, and the second sees two instances, again 2.
      countsSeen.push_back(Count(p));
    };
    Prefabs().LoadAsync(path, counting, nullptr, false);
    Prefabs().LoadAsync(path, counting, nullptr, false);
    EXPECT_EQ(Count(path), 2);
    EXPECT_EQ(RefCount(path), 1) << "one asset load";
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 2u) << "both in the same delivery";
    EXPECT_TRUE(got[0] && got[1]);
    EXPECT_NE(got[0], got[1]);
    EXPECT_EQ(countsSeen, (std::vector<int>{2, 2})) << "a served request is replaced by its instance";

    // The template is loaded by now, but the callback still waits for the next update, so a caller
    // can rely on it not running before LoadAsync returns.
    Prefabs().LoadAsync(path, counting, nullptr, false);
    EXPECT_EQ(got.size(), 2u) << "never during the call";
    Step();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Count(path), 3);
    // Three instances hold the record, so the third destroy removes it.
    for (const auto& instance : got) Prefabs().Destroy(instance);
    EXPECT_FALSE(Prefabs().Find(path));
  }
}

TEST_F(PrefabModuleTest, AWithdrawnRequestIsNotServedAndALateTemplateGoesBack) {
  std::vector<Ref<GameObject>> kept;
  std::vector<Ref<GameObject>> withdrawn;
  // Kept in a variable because RemoveCallback has to be given the callback that was registered.
  // The same one is used again for the later withdrawals.
  const PrefabLoadCallback withdraw = Collect(withdrawn);
  Prefabs().LoadAsync(kPanel, withdraw, nullptr, false);
  Prefabs().LoadAsync(kPanel, Collect(kept), nullptr, false);
  Prefabs().RemoveCallback(kPanel, withdraw);
  // Withdrawing one of two waiting requests takes the count from 2 to 1, and the load goes on for
  // the other.
  EXPECT_EQ(Count(kPanel), 1);
  ASSERT_TRUE(StepUntil([&] { return !kept.empty(); }));
  EXPECT_TRUE(withdrawn.empty());

  // The last request of a template still loading: the record goes at once; its template arrives later
  // and its reference is given back.
  Prefabs().LoadAsync(kOther, withdraw, nullptr, false);
  // The reference is taken when the load starts, not when it finishes. This is why a late template
  // has something to give back.
  EXPECT_EQ(RefCount(kOther), 1);
  Prefabs().RemoveCallback(kOther, withdraw);
  EXPECT_FALSE(Prefabs().Find(kOther));
  ASSERT_TRUE(StepUntil([&] { return Assets().Find(kOther)->Status != AssetObjStatus::Loading; }));
  EXPECT_EQ(RefCount(kOther), 0);
  EXPECT_EQ(Assets().Find(kOther)->Status, AssetObjStatus::Unload);
  EXPECT_TRUE(withdrawn.empty());

  // Withdrawn and asked for again before the template arrived: one reference stays, for the new record.
  Steps(70);
  // The unused entry has left the asset module after these frames, so the request below starts a
  // load from nothing instead of reviving it.
  ASSERT_FALSE(Assets().Find(kOther));
  std::vector<Ref<GameObject>> again;
  Prefabs().LoadAsync(kOther, withdraw, nullptr, false);
  Prefabs().RemoveCallback(kOther, withdraw);
  Prefabs().LoadAsync(kOther, Collect(again), nullptr, false);
  ASSERT_TRUE(StepUntil([&] { return !again.empty(); }));
  // The withdrawn record's reference was given back and the new record's was kept. A 2 would pin
  // the template for good, and a 0 would let it be unloaded under a living instance.
  EXPECT_EQ(RefCount(kOther), 1);
  EXPECT_TRUE(console.Texts().empty()) << console.Texts().front();
}

TEST_F(PrefabModuleTest, ACopyOfAnInstanceCountsUntilItIsDestroyed) {
  Ref<GameObject> original = Prefabs().LoadSync(kPanel, nullptr, false);
  // The copy is made without the prefab module. Its ObjInfo registers it as it wakes, which takes
  // the count to 2.
  Ref<GameObject> copy = Host::Instantiate(original);
  EXPECT_EQ(Count(kPanel), 2);
  EXPECT_EQ(Prefabs().InstanceCount(), 2u);
  // The original is gone, but the copy still holds the record. Without the copy's own count the
  // template would be released while in use.
  Prefabs().Destroy(original);
  EXPECT_TRUE(Prefabs().Find(kPanel));
  // A copy destroyed by the engine's own destroy is reported by its ObjInfo.
  Host::Destroy(copy);
  // The engine's destroy takes effect during the frame, so the record is checked only after this
  // step.
  Step();
  EXPECT_FALSE(Prefabs().Find(kPanel));
  EXPECT_EQ(RefCount(kPanel), 0);
}

TEST_F(PrefabModuleTest, ATemplateThatCannotBeLoadedLeavesNoRecordAndAnswersWaitingRequests) {
  EXPECT_FALSE(Prefabs().LoadSync("Prefab/Nowhere.prefab", nullptr, false));
  EXPECT_TRUE(console.Contains("[Fatal] 预制体的没有asset filePath ：Prefab/Nowhere.prefab"));
  EXPECT_FALSE(Prefabs().Find("Prefab/Nowhere.prefab"));

  // Listed, but not a template.
  EXPECT_FALSE(Prefabs().LoadSync("Notes/a.txt", nullptr, false));
  EXPECT_FALSE(Prefabs().Find("Notes/a.txt"));

  std::vector<Ref<GameObject>> got;
  // A path no source knows is refused during the call: the error is logged and the callback is not
  // run, as the empty vector at the end shows. A path that exists but is no template is answered
  // later with an empty instance.
  Prefabs().LoadAsync("Prefab/Nowhere.prefab", Collect(got), nullptr, false);
  EXPECT_FALSE(Prefabs().Find("Prefab/Nowhere.prefab"));
  EXPECT_TRUE(console.Contains("[Fatal] Prefab/Nowhere.prefab is no exist!!"));
  bool answered = false;
  Prefabs().LoadAsync("Notes/a.txt", [&](const std::string&, Ref<GameObject> instance) {
    answered = true;
    EXPECT_FALSE(instance);
  }, nullptr, false);
  ASSERT_TRUE(StepUntil([&] { return answered; }));
  EXPECT_FALSE(Prefabs().Find("Notes/a.txt"));
  EXPECT_TRUE(got.empty());
}

TEST_F(PrefabModuleTest, ATemplateCarryingItsOwnObjInfoIsRegisteredOnce) {
  Ref<GameObject> a = Prefabs().LoadSync(kTagged, nullptr, false);
  std::vector<Ref<GameObject>> got;
  Prefabs().LoadAsync(kTagged, Collect(got), nullptr, false);
  // One update is enough, because the synchronous load above already brought the template in.
  Step();
  ASSERT_EQ(got.size(), 1u);
  // Each instance could be registered twice, by its own ObjInfo as it wakes and by the module that
  // made it. Two instances have to count 2, not 4.
  EXPECT_EQ(Count(kTagged), 2);
  EXPECT_EQ(Prefabs().InstanceCount(), 2u);
  // The module uses the ObjInfo that came with the template and adds no second one.
  EXPECT_EQ(a->GetComponents<ObjInfo>().size(), 1u);
  EXPECT_FALSE(console.Contains("AddAssetRef error"));
  Prefabs().Destroy(a);
  Prefabs().Destroy(got[0]);
  EXPECT_FALSE(Prefabs().Find(kTagged));
}

// A copy that does not survive its making leaves no count behind, so the template is not pinned.
TEST_F(PrefabModuleTest, ACopyThatFailsGivesItsRequestsCountBack) {
  EXPECT_FALSE(Prefabs().LoadSync(kBroken, nullptr, false));
  EXPECT_FALSE(Prefabs().Find(kBroken));
  EXPECT_EQ(RefCount(kBroken), 0) << "the template went back to the asset module";

  std::vector<Ref<GameObject>> got;
  Prefabs().LoadAsync(kBroken, Collect(got), nullptr, false);
  Prefabs().LoadAsync(kBroken, Collect(got), nullptr, false);
  // Both requests are answered although neither copy survived. The callbacks get empty references,
  // so a caller waiting for an answer is not left hanging.
  ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }));
  EXPECT_FALSE(got[0]);
  EXPECT_FALSE(got[1]);
  EXPECT_FALSE(Prefabs().Find(kBroken));
  EXPECT_EQ(RefCount(kBroken), 0);
  // Neither the record nor the instance table may keep a trace of the dead copies.
  EXPECT_EQ(Prefabs().InstanceCount(), 0u);
}

TEST_F(PrefabModuleTest, AddAssetRefOfARegisteredInstanceIsAnErrorAndASleepingInstanceWakesQuietly) {
  Ref<GameObject> a = Prefabs().LoadSync(kPanel, nullptr, false);
  ASSERT_TRUE(a);
  // LoadSync has already registered this instance, so registering it by hand is refused and the
  // count stays at 1.
  Prefabs().AddAssetRef(kPanel, a);
  EXPECT_TRUE(console.Contains("[Error] AddAssetRef error ! assetFilePath:Prefab/Panel.prefab"));
  EXPECT_EQ(Count(kPanel), 1);

  // An instance of a template saved inactive registers when made; its tracking component wakes later
  // and finds it counted already.
  console.Clear();
  Ref<GameObject> sleeping = Prefabs().LoadSync(kSleeping, nullptr, false);
  ASSERT_TRUE(sleeping);
  // Components of an inactive object wake only on activation, so ObjInfo runs here for the first
  // time, after the module has counted the instance.
  sleeping->SetActive(true);
  EXPECT_EQ(Count(kSleeping), 1);
  EXPECT_TRUE(console.Texts().empty()) << console.Texts().front();
  Prefabs().Destroy(sleeping);
  Prefabs().Destroy(a);
  EXPECT_EQ(Prefabs().RecordCount(), 0u);
}

TEST_F(PrefabModuleTest, ASynchronousLoadJoiningAWaitingOneTakesTheTemplateOnce) {
  std::vector<Ref<GameObject>> got;
  // The throwing callback is asked for first, so the second one being served proves that the
  // exception did not end the delivery.
  Prefabs().LoadAsync(kPanel, [](const std::string&, Ref<GameObject>) { throw std::runtime_error("boom"); }, nullptr, false);
  Prefabs().LoadAsync(kPanel, Collect(got), nullptr, false);
  Ref<GameObject> now = Prefabs().LoadSync(kPanel, nullptr, false);
  ASSERT_TRUE(now);
  ASSERT_EQ(got.size(), 1u) << "the waiting requests are served during the call";
  EXPECT_TRUE(console.Contains("boom")) << "a failing callback is logged and the others still run";
  // Two served requests and the synchronous instance make 3. The instance whose callback threw
  // counts too, since it exists all the same.
  EXPECT_EQ(Count(kPanel), 3);
  EXPECT_EQ(RefCount(kPanel), 1);
  // The asynchronous load begun above can still arrive in these frames. It must neither serve the
  // requests again nor leave a second reference on the template.
  Steps(5);
  EXPECT_EQ(Prefabs().InstanceCount(), 3u);
  EXPECT_EQ(RefCount(kPanel), 1);
}

TEST_F(PrefabModuleTest, TemplateAssetFieldsResolveThroughTheAssetModule) {
  Ref<GameObject> instance = Prefabs().LoadSync("Prefab/WithNote.prefab", nullptr, false);
  ASSERT_TRUE(instance);
  auto holder = instance->GetComponent<NoteHolder>();
  // The JSON holds only the path "Notes/a.txt", and the shared pointer proves that it was resolved
  // while the template was loaded.
  ASSERT_TRUE(holder && holder->note);
  EXPECT_EQ(holder->note->text(), "note a");
  EXPECT_EQ(RefCount("Notes/a.txt"), 0) << "the copy holds the asset; the module holds no reference for it";
  EXPECT_EQ(Assets().Find("Notes/a.txt")->Status, AssetObjStatus::Unload);
}

}  // namespace
}  // namespace DarozEzud
