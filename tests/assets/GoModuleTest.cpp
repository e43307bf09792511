/*
 * Tests the pool of prefab instances, which files idle objects under their prefab path.
 * Instantiate prefers an idle instance and otherwise has the prefab module make one, while Reclaim
 * either parks the instance under the pool root or destroys it. An idle instance still counts as a
 * use of its template, so the template is released only when the last tracked instance is
 * destroyed. Init has to give the pool its root before instances are reclaimed.
 */
#include <string>
#include <vector>

#include "AssetModuleTestSupport.h"
#include "assets/GoModule.h"
#include "assets/ObjInfo.h"
#include "host/scene/GameObject.h"
#include "host/scene/Transform.h"

namespace DarozEzud {
namespace {

using Host::GameObject;
using Host::Ref;

constexpr const char* kEnemy = "Prefab/Enemy.prefab";

class GoModuleTest : public AssetModuleTest {
 protected:
  void SetUp() override {
    AssetModuleTest::SetUp();
    WriteResources({{kEnemy, R"({"name": "Enemy"})"}});
    Start();
    poolRoot = GameObject::Create("Pool");
    GoModule::Inst().Init(poolRoot->transform());
    // Cleared last, so that a test expecting an empty console sees only what it caused itself.
    console.Clear();
  }

  static GoModule& Pool() { return GoModule::Inst(); }

  Ref<GameObject> poolRoot;
};

TEST_F(GoModuleTest, AReclaimedInstanceIsHiddenAndHandedOutAgain) {
  auto stage = GameObject::Create("Stage");
  Ref<GameObject> enemy = Pool().Instantiate(kEnemy, nullptr, false);
  ASSERT_TRUE(enemy);
  Pool().Reclaim(enemy, false);
  EXPECT_FALSE(enemy->activeSelf());
  EXPECT_EQ(enemy->transform()->parent(), poolRoot->transform());
  EXPECT_EQ(Pool().IdleCount(kEnemy), 1u);
  EXPECT_TRUE(Prefabs().Find(kEnemy)) << "an idle instance keeps its template loaded";

  // The second reclaim must not file the object twice, or two later requests would receive the
  // same instance. It is refused with an error and the idle count stays at 1.
  Pool().Reclaim(enemy, false);
  EXPECT_TRUE(console.Contains("[Error] go:Enemy(Clone)'s 已经存在在对象池中！！"));
  EXPECT_EQ(Pool().IdleCount(kEnemy), 1u);

  Ref<GameObject> again = Pool().Instantiate(kEnemy, stage->transform(), false);
  EXPECT_EQ(again, enemy);
  EXPECT_TRUE(again->activeSelf());
  EXPECT_EQ(again->transform()->parent(), stage->transform());
  EXPECT_EQ(Pool().IdleCount(kEnemy), 0u);

  // Through a callback: during the call for an idle instance, at a later update for a new one.
  Pool().Reclaim(again, false);
  std::vector<Ref<GameObject>> got;
  auto collect = [&](const std::string&, Ref<GameObject> instance) { got.push_back(instance); };
  Pool().Instantiate(kEnemy, collect, stage->transform(), false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], enemy);
  // The only idle instance went out in the call before, so this request needs a new one and the
  // size stays at 1 until the step.
  Pool().Instantiate(kEnemy, collect, stage->transform(), false);
  EXPECT_EQ(got.size(), 1u);
  Step();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[1], enemy);
  // Tracked covers instances in use as well as idle ones: the first enemy and the new one make 2.
  // After the reclaim below only the new one is idle, so IdleCount gives 1.
  EXPECT_EQ(Pool().TrackedCount(), 2u);
  Pool().Reclaim(got[1], false);
  EXPECT_EQ(Pool().IdleCount(kEnemy), 1u);
}

TEST_F(GoModuleTest, ReclaimWithDestroyGoesThroughTheTemplateModule) {
  Ref<GameObject> a = Pool().Instantiate(kEnemy, nullptr, false);
  Ref<GameObject> b = Pool().Instantiate(kEnemy, nullptr, false);
  Pool().Reclaim(b, false);
  Pool().Reclaim(a, true);
  // This instance is idle when it is destroyed, so it has to leave the idle list as well as the
  // tracking.
  Pool().Reclaim(b, true);
  EXPECT_EQ(Pool().IdleCount(kEnemy), 0u) << "an idle instance destroyed here is not handed out again";
  EXPECT_EQ(Pool().TrackedCount(), 0u);
  EXPECT_FALSE(Prefabs().Find(kEnemy));
  // The references turn false once the frame has carried out the destruction.
  Step();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(console.Texts().empty()) << console.Texts().front();
}

TEST_F(GoModuleTest, ReclaimRefusesWhatThePoolCannotTake) {
  auto stray = GameObject::Create("Stray");
  Pool().Reclaim(stray, false);
  EXPECT_TRUE(console.Contains("[Error] go:Stray's 不存在对象池中！！"));

  Ref<GameObject> bare = Pool().Instantiate(kEnemy, nullptr, false);
  // Without its ObjInfo the instance is still known to the pool, hence a different error from the
  // stray object's, but it is not taken back as idle.
  Host::DestroyImmediate(Ref<Host::Component>(bare->GetComponent<ObjInfo>()));
  Pool().Reclaim(bare, false);
  EXPECT_TRUE(console.Contains("[Error] go:Enemy(Clone)'s ObjInfo is null"));
  EXPECT_EQ(Pool().IdleCount(kEnemy), 0u);

  // An idle instance destroyed by other means is not handed out.
  Ref<GameObject> idle = Pool().Instantiate(kEnemy, nullptr, false);
  Pool().Reclaim(idle, false);
  Host::DestroyImmediate(idle);
  Ref<GameObject> fresh = Pool().Instantiate(kEnemy, nullptr, false);
  ASSERT_TRUE(fresh);
  // The dead entry is passed over and a live, active instance is made in its place.
  EXPECT_TRUE(fresh->activeSelf());

  EXPECT_FALSE(Pool().Instantiate("Prefab/Nowhere.prefab", nullptr, false));
}

}  // namespace
}  // namespace DarozEzud
