#include <gtest/gtest.h>

#include <memory>

#include "assets/ObjectManager.h"
#include "assets/ObjectPool.h"
#include "core/Singleton.h"

namespace DarozEzud {
namespace {

struct Item {
  int value = 0;
};

TEST(ObjectPoolTest, HandsOutIdleInstancesFirstAndKeepsAtMostItsLimit) {
  ObjectPool<Item> pool(2);
  EXPECT_EQ(pool.Count(), 2);
  auto first = pool.New(false);
  auto second = pool.New(false);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(pool.NoReclaimCount(), 2);

  // Empty: nothing without leave to make one, and the count stays.
  EXPECT_EQ(pool.New(false), nullptr);
  EXPECT_EQ(pool.NoReclaimCount(), 2);
  auto made = pool.New(true);
  ASSERT_TRUE(made);
  EXPECT_EQ(pool.NoReclaimCount(), 3);

  first->value = 5;
  EXPECT_TRUE(pool.Reclaim(first));
  EXPECT_TRUE(pool.Reclaim(second));
  // The pool holds its limit already: the third is counted back but not kept.
  EXPECT_FALSE(pool.Reclaim(made));
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool.NoReclaimCount(), 0);
  EXPECT_FALSE(pool.Reclaim(nullptr));
  EXPECT_EQ(pool.NoReclaimCount(), 0);

  // Instances come back as they were given back: the pool does not reset them.
  EXPECT_EQ(pool.New(false), second);
  EXPECT_EQ(pool.New(false)->value, 5);
}

TEST(ObjectPoolTest, UnlimitedAfterClearOrWithoutACount) {
  ObjectPool<Item> pool(1);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.MaxCount(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.Reclaim(std::make_shared<Item>()));
  EXPECT_EQ(pool.Count(), 3);

  ObjectPool<Item> none(-1);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_TRUE(none.Reclaim(std::make_shared<Item>()));
}

TEST(ObjectManagerTest, OnePoolPerTypeWhateverCountIsAskedLater) {
  ObjectPool<Item>& pool = ObjectManager::Inst().GetOrCreatePool<Item>(4);
  EXPECT_EQ(pool.Count(), 4);
  EXPECT_EQ(&ObjectManager::Inst().GetOrCreatePool<Item>(50), &pool);
  EXPECT_EQ(pool.MaxCount(), 4);
  EXPECT_TRUE(ObjectManager::Inst().GetObjectFromPool<Item>(50));
  EXPECT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.NoReclaimCount(), 1);
  SingletonRegistry::DestroyAll();
}

}  // namespace
}  // namespace DarozEzud
